#include "host/EffectHost.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

// The plug-in's identity: its build settings, and the description the host receives when it
// scans the library.

namespace
{
using Set = juce::AudioChannelSet;
using Property = EffectHost::Property;

/** A four-character code packed with the first character in the highest byte. */
constexpr int32_t code (const char (&c)[5])
{
    return static_cast<int32_t> ((static_cast<uint32_t> (static_cast<uint8_t> (c[0])) << 24) |
                                 (static_cast<uint32_t> (static_cast<uint8_t> (c[1])) << 16) |
                                 (static_cast<uint32_t> (static_cast<uint8_t> (c[2])) << 8) |
                                 static_cast<uint32_t> (static_cast<uint8_t> (c[3])));
}

static_assert (code ("Velt") == 0x56656c74);

EffectHost::Description describePlugin()
{
    EffectHost::Description description;
    EXPECT_EQ (EffectHost::describe (&description), EffectHost::describeSucceeded);
    return description;
}

/** Counts the processors made and alive, so a test sees the temporary one come and go. */
struct Census
{
    static inline int made = 0;
    static inline int alive = 0;
};

/** Accepts every layout, carries extra names, has no editor and wants MIDI: everything in
    which it differs from the plug-in shows in the description. */
class AnythingProcessor final : public juce::AudioProcessor
{
public:
    AnythingProcessor()
        : juce::AudioProcessor (
              BusesProperties().withInput ("Input", Set::stereo(), true).withOutput ("Output", Set::stereo(), true))
    {
        ++Census::made;
        ++Census::alive;
    }

    ~AnythingProcessor() override { --Census::alive; }

    const juce::String getName() const override { return "Anything"; }
    juce::StringArray getAlternateDisplayNames() const override
    {
        return { "Anything", "Veltrane Nevrin", "Any", "Anything" };
    }

    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return false; }

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

juce::AudioProcessor* makeAnythingProcessor()
{
    return new AnythingProcessor();
}
} // namespace

TEST (PluginIdentity, BuildSettingsNameTheProductAndAskForNoMidi)
{
    EXPECT_STREQ (JucePlugin_Name, "Veltrane Nevrin");
    EXPECT_STREQ (JucePlugin_Desc, "Veltrane Nevrin vell effect");
    EXPECT_STREQ (JucePlugin_Manufacturer, "Veltrane");
    EXPECT_STREQ (JucePlugin_VersionString, "1.0.5");
    EXPECT_STREQ (JucePlugin_LV2URI, "urn:veltrane:nevrin");

    EXPECT_EQ (JucePlugin_IsSynth, 0);
    EXPECT_EQ (JucePlugin_IsMidiEffect, 0);
    EXPECT_EQ (JucePlugin_WantsMidiInput, 0);
    EXPECT_EQ (JucePlugin_ProducesMidiOutput, 0);

    // The formats Linux hosts load; AAX needs an SDK this build does not have.
    EXPECT_EQ (JucePlugin_Build_VST3, 1);
    EXPECT_EQ (JucePlugin_Build_LV2, 1);
    EXPECT_EQ (JucePlugin_Build_AAX, 0);
}

TEST (PluginIdentity, DescribesTheEffectFromTheBuildSettings)
{
    const auto description = describePlugin();

    EXPECT_EQ (description.effectId, "com.veltrane.nevrin");
    EXPECT_EQ (description.manufacturerName, "Veltrane");
    EXPECT_EQ (description.packageNames, juce::StringArray ({ "Veltrane Nevrin vell effect", "Veltrane Nevrin" }));
    EXPECT_EQ (description.versionCode, 0x10005);
    EXPECT_EQ (description.category, 8); // reverb
    EXPECT_EQ (description.manufacturerCode, code ("Velt"));
    EXPECT_EQ (description.productCode, code ("Nvrn"));

    // The processor's one name is the plug-in name, which the host gets once.
    EXPECT_EQ (description.names, juce::StringArray ({ "Veltrane Nevrin" }));
}

TEST (PluginIdentity, DescribesWhatEveryInstancePublishes)
{
    const auto description = describePlugin();

    ASSERT_EQ (description.parameters.size(), 2u);
    EXPECT_EQ (description.parameters[0].id, "vell");
    EXPECT_EQ (description.parameters[0].name, "Vell");
    EXPECT_EQ (description.parameters[1].id, "MasterBypassID");
    EXPECT_EQ (description.parameters[1].name, "Master Bypass");
    EXPECT_TRUE (description.parameters[1].discrete);
    EXPECT_EQ (description.parameters[1].defaultValue, 0.0);

    EXPECT_EQ (description.chunkIds, juce::StringArray ({ "elck", "juce" }));
    EXPECT_EQ (description.latencySamples, 0);
}

TEST (PluginIdentity, PublishesMonoToMonoAndStereoToStereoOnly)
{
    struct Expected
    {
        Set layout;
        int32_t stemFormat;
        int32_t nativeId, audioSuiteId;
    };

    const Expected expected[] {
        { Set::mono(), 1, code ("jcbb"), code ("jybb") },
        { Set::stereo(), 0x10002, code ("jccc"), code ("jycc") },
    };

    const auto description = describePlugin();
    ASSERT_EQ (description.configurations.size(), std::size (expected));

    for (size_t i = 0; i < std::size (expected); ++i)
    {
        const auto& configuration = description.configurations[i];
        const auto& want = expected[i];
        SCOPED_TRACE (want.layout.getDescription());

        EXPECT_EQ (configuration.input, want.layout);
        EXPECT_EQ (configuration.output, want.layout);
        EXPECT_EQ (configuration.inputStemFormat, want.stemFormat);
        EXPECT_EQ (configuration.outputStemFormat, want.stemFormat);
        EXPECT_EQ (configuration.nativePluginId, want.nativeId);
        EXPECT_EQ (configuration.audioSuitePluginId, want.audioSuiteId);
        EXPECT_FALSE (configuration.midiInput);
        EXPECT_FALSE (configuration.midiOutput);

        // In the order the host receives them.
        const std::vector<Property> properties {
            { 11, code ("Velt") },     // manufacturer ID
            { 12, code ("Nvrn") },     // product ID
            { 60, 1 },                 // can bypass
            { 51, want.stemFormat },   // input stem format
            { 52, want.stemFormat },   // output stem format
            { 151, 0 },                // uses the host's generic GUI: no, it has an editor
            { 13, want.nativeId },     // native plug-in ID
            { 14, want.audioSuiteId }, // AudioSuite plug-in ID
            { 304, 1 },                // multi-mono support
            { 309, 1 },                // observes the transport state
        };
        EXPECT_EQ (configuration.properties, properties);
    }
}

TEST (PluginIdentity, PluginIdsAreUniqueAndTheSameOnEveryScan)
{
    const auto first = describePlugin();
    const auto second = describePlugin();
    ASSERT_EQ (first.configurations.size(), second.configurations.size());

    std::set<int32_t> ids;

    for (size_t i = 0; i < first.configurations.size(); ++i)
    {
        EXPECT_EQ (first.configurations[i].nativePluginId, second.configurations[i].nativePluginId);
        EXPECT_EQ (first.configurations[i].audioSuitePluginId, second.configurations[i].audioSuitePluginId);
        ids.insert (first.configurations[i].nativePluginId);
        ids.insert (first.configurations[i].audioSuitePluginId);
    }

    EXPECT_EQ (ids.size(), 2 * first.configurations.size());
}

TEST (PluginIdentity, WithoutADescriptorMakesNoProcessorAndReportsANullObject)
{
    Census::made = 0;
    EXPECT_EQ (EffectHost::describe (nullptr, makeAnythingProcessor), -20004);
    EXPECT_EQ (Census::made, 0);
}

TEST (PluginIdentity, AProcessorOfAnotherKindShowsEveryAnswerInTheDescription)
{
    Census::made = 0;
    EffectHost::Description description;
    ASSERT_EQ (EffectHost::describe (&description, makeAnythingProcessor), EffectHost::describeSucceeded);

    // One temporary processor, deleted again.
    EXPECT_EQ (Census::made, 1);
    EXPECT_EQ (Census::alive, 0);

    // The plug-in name first, then the processor's names, each once.
    EXPECT_EQ (description.names, juce::StringArray ({ "Veltrane Nevrin", "Anything", "Any" }));

    // Every pair of the wrapper's 18 stem layouts is asked, and each accepted pair gets IDs of
    // its own; layouts other than mono and stereo carry no stem code here.
    constexpr size_t numLayouts = 18;
    ASSERT_EQ (description.configurations.size(), numLayouts * numLayouts);

    std::set<int32_t> ids;

    for (const auto& configuration : description.configurations)
    {
        ids.insert (configuration.nativePluginId);
        ids.insert (configuration.audioSuitePluginId);
        EXPECT_TRUE (configuration.midiInput);
        EXPECT_FALSE (configuration.midiOutput);
        EXPECT_EQ (configuration.properties[5], (Property { 151, 1 })); // no editor: the generic GUI
    }

    EXPECT_EQ (ids.size(), 2 * numLayouts * numLayouts);

    const auto& monoToStereo = description.configurations[1];
    EXPECT_EQ (monoToStereo.input, Set::mono());
    EXPECT_EQ (monoToStereo.output, Set::stereo());
    EXPECT_EQ (monoToStereo.nativePluginId, code ("jcbc"));
    EXPECT_EQ (monoToStereo.audioSuitePluginId, code ("jybc"));

    const auto& lastPair = description.configurations.back();
    EXPECT_EQ (lastPair.input, Set::ambisonic (3));
    EXPECT_EQ (lastPair.inputStemFormat, EffectHost::unknownStemFormat);
}
