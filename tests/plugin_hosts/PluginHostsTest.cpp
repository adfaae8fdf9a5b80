#include "HostedBundle.h"
#include "StandInRender.h"

#include "tests/support/TestSignal.h"

#include <gtest/gtest.h>

// The built bundles in the framework's own VST3 and LV2 hosts: found with their identity,
// published, laid out, processing exactly as in the stand-in host, and saved and restored.

namespace
{
using Set = juce::AudioChannelSet;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Not 120, the effect's tempo when the host gives none, so the tempo has to arrive; exact as a
// float, the type in which LV2 carries it.
constexpr double bpm = 96.0;

// A second of input: past the first tap of the tempo delay at this tempo.
constexpr int testLength = 48000;

juce::AudioProcessor::BusesLayout mainLayout (const Set& input, const Set& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return layout;
}

class PluginInHost : public ::testing::TestWithParam<BundleFormat>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        auto instance = bundle.createInstance (sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    /** The main layouts the format lets the host choose. JUCE's LV2 wrapper gives the plug-in
        one fixed set of ports, those of its default stereo layout: an LV2 host runs the effect
        as stereo, and a mono track through it as a stereo one. */
    std::vector<Set> acceptedLayouts() const
    {
        if (GetParam() == BundleFormat::lv2)
            return { Set::stereo() };

        return { Set::mono(), Set::stereo() };
    }

    HostedBundle bundle { GetParam() };
};
} // namespace

TEST_P (PluginInHost, FindsThePluginWithItsNameAndManufacturer)
{
    const auto& types = bundle.getTypes();
    ASSERT_EQ (types.size(), 1);

    const auto& type = *types.getFirst();
    EXPECT_EQ (type.pluginFormatName, nameOf (GetParam()));
    EXPECT_EQ (type.name, "Veltrane Nevrin");
    EXPECT_EQ (type.manufacturerName, "Veltrane");
    EXPECT_FALSE (type.isInstrument);

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Veltrane Nevrin");
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getLatencySamples(), 0);
}

TEST_P (PluginInHost, ListsTheParameterVell)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    // Each format adds its own bypass beside it; "Vell" is the plug-in's one parameter.
    int named = 0;

    for (auto* parameter : instance->getParameters())
        named += parameter->getName (100) == "Vell" ? 1 : 0;

    EXPECT_EQ (named, 1);

    const auto* vell = findParameter (*instance, "Vell");
    ASSERT_NE (vell, nullptr);
    EXPECT_EQ (vell->getDefaultValue(), 0.0f);
    EXPECT_EQ (vell->getValue(), 0.0f);
    EXPECT_TRUE (vell->isAutomatable());
    EXPECT_FALSE (vell->isDiscrete());

    // VST3 carries the plug-in's own value text; LV2 has no such call, and its hosts show the
    // raw value, 0 to 127.
    if (GetParam() == BundleFormat::vst3)
    {
        EXPECT_EQ (vell->getText (0.5f, 100), "50");
    }
}

TEST_P (PluginInHost, AcceptsItsLayoutsAndRefusesMonoToStereo)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const auto accepted = acceptedLayouts();

    for (const auto& layout : { Set::mono(), Set::stereo() })
    {
        SCOPED_TRACE (layout.getDescription());
        const bool expected = std::find (accepted.begin(), accepted.end(), layout) != accepted.end();
        EXPECT_EQ (instance->checkBusesLayoutSupported (mainLayout (layout, layout)), expected);
    }

    EXPECT_FALSE (instance->checkBusesLayoutSupported (mainLayout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (instance->setBusesLayout (mainLayout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (mainLayout (Set::stereo(), Set::mono())));
}

TEST_P (PluginInHost, ProcessesExactlyAsTheStandInHost)
{
    StillPlayHead playHead (bpm);

    for (const auto& layout : acceptedLayouts())
    {
        const auto input = makeNoise (layout.size(), testLength, 7);

        // The amounts as the plug-in shows them, and as the host sets them: 75 is the raw 95.25
        // and the normalised 0.75, both exact.
        for (const auto& [vell, normalised] : { std::pair { "0", 0.0f }, std::pair { "75", 0.75f } })
        {
            SCOPED_TRACE (layout.getDescription() + " at vell " + vell);

            auto instance = createInstance();
            ASSERT_NE (instance, nullptr);
            ASSERT_TRUE (instance->setBusesLayout (mainLayout (layout, layout)));
            instance->setPlayHead (&playHead);
            instance->prepareToPlay (sampleRate, blockSize);

            auto* parameter = findParameter (*instance, "Vell");
            ASSERT_NE (parameter, nullptr);
            parameter->setValue (normalised);

            const auto output = renderThrough (*instance, input, blockSize);
            instance->releaseResources();

            const auto reference = renderWithStandIn (input, sampleRate, vell, bpm, blockSize);
            ASSERT_EQ (reference.getNumSamples(), testLength);
            EXPECT_TRUE (sameSamples (output, reference));

            if (normalised == 0.0f)
                EXPECT_TRUE (sameSamples (output, input)); // at amount 0 the audio passes untouched
            else
                EXPECT_FALSE (sameSamples (output, input));
        }
    }
}

TEST_P (PluginInHost, ReturnsTheSameStateAfterASaveAndARestore)
{
    juce::MemoryBlock saved;
    {
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (sampleRate, blockSize);
        findParameter (*instance, "Vell")->setValue (0.75f);

        // A running host: the new value reaches the plug-in with the next block.
        renderThrough (*instance, makeNoise (2, blockSize, 1), blockSize);
        instance->releaseResources();
        instance->getStateInformation (saved);
    }

    auto restored = createInstance();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    juce::MemoryBlock again;
    restored->getStateInformation (again);
    EXPECT_EQ (again, saved);

    // An LV2 host learns the plug-in's values from its output port, so after the next block.
    restored->prepareToPlay (sampleRate, blockSize);
    renderThrough (*restored, makeNoise (2, blockSize, 1), blockSize);
    restored->releaseResources();
    EXPECT_EQ (findParameter (*restored, "Vell")->getValue(), 0.75f);
}

INSTANTIATE_TEST_SUITE_P (Bundles, PluginInHost, ::testing::Values (BundleFormat::vst3, BundleFormat::lv2),
                          [] (const auto& testInfo) { return nameOf (testInfo.param).toStdString(); });
