/*
 * Stands between a plug-in host and one audio processor: it describes the processor's supported
 * channel configurations, prepares and runs it, and carries its parameters and saved state. The
 * constructor publishes the parameters into three parallel lists, published, parameters and
 * hostValues, which the parameter and chunk calls address by one index found from the id. render
 * gives only silence until initialise has accepted a layout and rate, and again after uninitialise
 * or a refused initialise. describe needs no running instance: it makes a temporary one, asks it
 * about each pairing of layouts and hands over the result.
 */
#include "host/EffectHost.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
juce::String idOf (const juce::AudioProcessorParameter& parameter)
{
    // A parameter without an id of its own goes by its index as text, "0" for the first.
    if (const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&parameter))
        return withId->paramID;

    return juce::String (parameter.getParameterIndex());
}

// A sane bound for a damaged parameter chunk's count.
constexpr int maxChunkParameters = 100000;

//==============================================================================
// The wrapper's build settings (juce_add_plugin in the root CMakeLists.txt).
constexpr bool bypassAllowed = ! JucePlugin_AAXDisableBypass;
constexpr bool multiMonoAllowed = ! JucePlugin_AAXDisableMultiMono;

#if defined(JucePlugin_AAXDisableAudioSuite) && JucePlugin_AAXDisableAudioSuite
constexpr bool audioSuiteAllowed = false;
#else
constexpr bool audioSuiteAllowed = true;
#endif

/** The channel layouts of the host's stem formats, in the order the framework's wrapper asks
    them: mono, stereo, then the surround and ambisonic layouts. */
const std::vector<juce::AudioChannelSet>& stemLayouts()
{
    using Set = juce::AudioChannelSet;
    static const std::vector<Set> layouts { Set::mono(),
                                            Set::stereo(),
                                            Set::createLCR(),
                                            Set::createLCRS(),
                                            Set::quadraphonic(),
                                            Set::create5point0(),
                                            Set::create5point1(),
                                            Set::create6point0(),
                                            Set::create6point1(),
                                            Set::create7point0SDDS(),
                                            Set::create7point1SDDS(),
                                            Set::create7point0(),
                                            Set::create7point1(),
                                            Set::create7point0point2(),
                                            Set::create7point1point2(),
                                            Set::ambisonic (1),
                                            Set::ambisonic (2),
                                            Set::ambisonic (3) };
    return layouts;
}

int32_t stemFormatOf (const juce::AudioChannelSet& layout)
{
    if (layout == juce::AudioChannelSet::mono())
        return EffectHost::monoStemFormat;

    if (layout == juce::AudioChannelSet::stereo())
        return EffectHost::stereoStemFormat;

    return EffectHost::unknownStemFormat;
}

/** The processor's layout with the given main buses and every other bus disabled. */
juce::AudioProcessor::BusesLayout mainBusesOnly (const juce::AudioProcessor& processor,
                                                 const juce::AudioChannelSet& input,
                                                 const juce::AudioChannelSet& output)
{
    // Starts from the processor's own layout to keep its number of buses, which the framework's
    // layout check requires to match. Only bus 0 of each side is then enabled.
    auto layout = processor.getBusesLayout();

    for (auto& set : layout.inputBuses)
        set = juce::AudioChannelSet::disabled();

    for (auto& set : layout.outputBuses)
        set = juce::AudioChannelSet::disabled();

    if (! layout.inputBuses.isEmpty())
        layout.inputBuses.getReference (0) = input;

    if (! layout.outputBuses.isEmpty())
        layout.outputBuses.getReference (0) = output;

    return layout;
}

/** What the processor answers once, for every configuration. */
struct ProcessorAnswers
{
    bool midiInput = false;
    bool midiOutput = false;
    bool hasEditor = false;
};

EffectHost::Configuration describeConfiguration (const juce::AudioProcessor& processor, const ProcessorAnswers& answers,
                                                 const juce::AudioChannelSet& input,
                                                 const juce::AudioChannelSet& output)
{
    EffectHost::Configuration configuration;
    configuration.input = input;
    configuration.output = output;
    configuration.inputStemFormat = stemFormatOf (input);
    configuration.outputStemFormat = stemFormatOf (output);
    configuration.nativePluginId = processor.getAAXPluginIDForMainBusConfig (input, output, false);
    configuration.audioSuitePluginId = processor.getAAXPluginIDForMainBusConfig (input, output, true);
    configuration.midiInput = answers.midiInput;
    configuration.midiOutput = answers.midiOutput;

    // A processor with its own editor does not use the host's generic one.
    const int32_t usesGenericGui = answers.hasEditor ? 0 : 1;

    auto& properties = configuration.properties;
    properties = {
        { EffectHost::manufacturerIdProperty, JucePlugin_AAXManufacturerCode },
        { EffectHost::productIdProperty, JucePlugin_AAXProductId },
        { EffectHost::canBypassProperty, bypassAllowed ? 1 : 0 },
        { EffectHost::inputStemFormatProperty, configuration.inputStemFormat },
        { EffectHost::outputStemFormatProperty, configuration.outputStemFormat },
        { EffectHost::usesGenericGuiProperty, usesGenericGui },
        { EffectHost::nativePluginIdProperty, configuration.nativePluginId },
    };

    if (audioSuiteAllowed)
        properties.push_back ({ EffectHost::audioSuitePluginIdProperty, configuration.audioSuitePluginId });

    properties.push_back ({ EffectHost::multiMonoSupportProperty, multiMonoAllowed ? 1 : 0 });
    properties.push_back ({ EffectHost::observesTransportStateProperty, 1 });
    return configuration;
}
} // namespace

EffectHost::EffectHost (Factory createProcessor)
    : processor (createProcessor())
{
    // The processor now asks this object for the transport and reports parameter changes to it, so
    // both links are cut again in the destructor.
    processor->setPlayHead (this);
    processor->addListener (this);
    publishParameters();
}

EffectHost::~EffectHost()
{
    uninitialise();
    processor->removeListener (this);
    processor->setPlayHead (nullptr);
}

//==============================================================================
int EffectHost::describe (Description* descriptor, Factory createProcessor)
{
    if (descriptor == nullptr)
        return noDescriptorError;

    // The host may scan the library before anything else in it has started the framework.
    const juce::ScopedJuceInitialiser_GUI framework;

    // Filled here and moved out at the end, so the caller's description is replaced only as a
    // whole.
    Description description;
    description.effectId = JUCE_STRINGIFY (JucePlugin_AAXIdentifier);
    description.manufacturerName = JucePlugin_Manufacturer;
    description.packageNames = { JucePlugin_Desc, JucePlugin_Name };
    description.versionCode = JucePlugin_VersionCode;
    description.category = JucePlugin_AAXCategory;
    description.manufacturerCode = JucePlugin_AAXManufacturerCode;
    description.productCode = JucePlugin_AAXProductId;

    {
        // The temporary processor, deleted at the end of this block; published as an instance
        // would publish it.
        const EffectHost temporary (createProcessor);
        const auto& processor = *temporary.processor;

        description.names = processor.getAlternateDisplayNames();
        // The plug-in's own name goes first, and removing duplicates keeps the first of equal
        // names, so it stays there.
        description.names.insert (0, JucePlugin_Name);
        description.names.removeDuplicates (false);

        ProcessorAnswers answers;
        answers.midiInput = processor.isMidiEffect() || processor.acceptsMidi();
        answers.midiOutput = processor.isMidiEffect() || processor.producesMidi();
        answers.hasEditor = processor.hasEditor();

        // A side without a bus offers the host nothing but the disabled layout.
        const std::vector<juce::AudioChannelSet> none { juce::AudioChannelSet::disabled() };
        // 18 layouts on both sides make 324 pairs to ask about; a processor without inputs has 18.
        const auto& inputs = processor.getBusCount (true) > 0 ? stemLayouts() : none;
        const auto& outputs = processor.getBusCount (false) > 0 ? stemLayouts() : none;

        for (const auto& input : inputs)
            for (const auto& output : outputs)
                if (processor.checkBusesLayoutSupported (mainBusesOnly (processor, input, output)))
                    description.configurations.push_back (describeConfiguration (processor, answers, input, output));

        description.parameters = temporary.getParameters();
        description.chunkIds = temporary.getChunkIds();
        description.latencySamples = processor.getLatencySamples();
    }

    *descriptor = std::move (description);
    return describeSucceeded;
}

//==============================================================================
bool EffectHost::initialise (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output,
                             double newSampleRate)
{
    auto layout = processor->getBusesLayout();

    // A refusal also stops a host that was running: it releases the processor, and render clears
    // its outputs until a later call succeeds.
    const auto refuse = [this]
    {
        uninitialise();
        return false;
    };

    // Written as a negated test, so that a NaN rate, which is not greater than 0 either, is
    // refused too.
    if (! (newSampleRate > 0.0 && std::isfinite (newSampleRate)))
        return refuse();

    // A format on a side that has no bus cannot be honoured.
    if ((layout.inputBuses.isEmpty() && ! input.isDisabled()) ||
        (layout.outputBuses.isEmpty() && ! output.isDisabled()))
        return refuse();

    // Only the main buses are replaced; any further bus keeps its current layout.
    if (! layout.inputBuses.isEmpty())
        layout.inputBuses.getReference (0) = input;

    if (! layout.outputBuses.isEmpty())
        layout.outputBuses.getReference (0) = output;

    if (! processor->checkBusesLayoutSupported (layout))
        return refuse();

    // Compared before the layout is applied, since afterwards the two would be equal.
    const bool layoutChanged = layout != processor->getBusesLayout();

    if (layoutChanged && ! processor->setBusesLayout (layout))
        return refuse();

    // An unchanged request on a prepared processor does nothing, so its audio state carries on.
    if (layoutChanged || ! prepared || newSampleRate != sampleRate)
    {
        uninitialise();
        sampleRate = newSampleRate;
        // Sized after the new layout is in force, because the channel count follows from it;
        // render fills in the pointers at each block.
        channels.assign (static_cast<size_t> (processor->getTotalNumOutputChannels()), nullptr);

        // The last block size, or the largest so far if that is larger: 1024 at first.
        prepare (sampleRate, lastBlockSize);
        prepared = true;
    }

    return true;
}

void EffectHost::uninitialise()
{
    // Reached from the destructor, a refusal and a renewed initialise; the flag keeps
    // releaseResources from running on an unprepared processor.
    if (! prepared)
        return;

    prepared = false;
    processor->releaseResources();
}

void EffectHost::prepare (double rate, int blockSize)
{
    // The maximum only grows: after 1024, a request for 512 still prepares for 1024.
    maxBlockSize = std::max (maxBlockSize, blockSize);
    processor->setRateAndBufferSizeDetails (rate, maxBlockSize);
    processor->prepareToPlay (rate, maxBlockSize);
}

void EffectHost::render (const float* const* inputs, float* const* outputs, int numSamples)
{
    if (numSamples < 0)
        return;

    // Held for the whole block, so that suspendProcessing, which takes the same lock, cannot
    // change the state halfway.
    const juce::ScopedLock lock (processor->getCallbackLock());

    if (! prepared || processor->isSuspended())
    {
        for (int i = 0; i < processor->getTotalNumOutputChannels(); ++i)
            juce::FloatVectorOperations::clear (outputs[i], numSamples);

        return;
    }

    const auto numOutputs = static_cast<int> (channels.size());
    const auto numInputs = processor->getTotalNumInputChannels();

    if (numOutputs == 0)
        return;

    // The processor works in place on the output channels, which start as a copy of the input.
    for (int i = 0; i < numOutputs; ++i)
    {
        // The host may pass other arrays at each block, so the pointers are set anew. With mono in
        // and stereo out, channel 0 gets the input and channel 1 zeros; where the host already
        // works in place, the copy is skipped, as memcpy must not be given overlapping arrays.
        channels[static_cast<size_t> (i)] = outputs[i];

        if (i >= numInputs)
            juce::FloatVectorOperations::clear (outputs[i], numSamples);
        else if (outputs[i] != inputs[i])
            std::memcpy (outputs[i], inputs[i], static_cast<size_t> (numSamples) * sizeof (float));
    }

    if (numSamples != lastBlockSize)
    {
        // With 1024 as the largest so far, a block of 256 only tells the processor the new size;
        // one of 2048 prepares it again for 2048.
        lastBlockSize = numSamples;
        processor->setRateAndBufferSizeDetails (sampleRate, lastBlockSize);

        // Only a block longer than any so far needs a new preparation, here on the audio thread.
        if (numSamples > maxBlockSize)
            prepare (sampleRate, numSamples);
    }

    juce::AudioBuffer<float> buffer (channels.data(), numOutputs, numSamples);
    // The list starts each block empty, so MIDI the processor wrote last time does not come back
    // as input.
    midi.clear();

    // A processor with a bypass parameter of its own is expected to act on it inside processBlock;
    // only one without gets the framework's bypassed call.
    if (isBypassOn() && processor->getBypassParameter() == nullptr)
        processor->processBlockBypassed (buffer, midi);
    else
        processor->processBlock (buffer, midi);
}

bool EffectHost::isBypassOn() const
{
    return bypassParameter->getValue() >= 0.5f;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> EffectHost::getPosition() const
{
    // Only these three are filled in; the framework reports every other field, such as the time in
    // samples, as absent.
    PositionInfo info;
    info.setBpm (transport.bpm);
    info.setIsPlaying (transport.playing);
    info.setIsRecording (transport.recording);
    return info;
}

//==============================================================================
void EffectHost::publishParameters()
{
    bypassParameter = processor->getBypassParameter();

    if (bypassParameter == nullptr)
    {
        // Owned here and not added to the processor, which therefore does not know of it.
        ownedBypass = std::make_unique<juce::AudioParameterBool> (bypassParameterId, bypassParameterName, false);
        bypassParameter = ownedBypass.get();
    }

    auto add = [this] (juce::AudioProcessorParameter& parameter, const juce::String& id)
    {
        Parameter entry;
        entry.id = id;
        entry.name = parameter.getName (31);
        entry.shortName = parameter.getName (4);
        entry.defaultValue = parameter.getDefaultValue();
        // A parameter that does not define its steps reports 0x7fffffff by default, hence the cap.
        entry.numSteps = std::min (parameter.getNumSteps(), maxParameterSteps);
        entry.automatable = parameter.isAutomatable();
        entry.discrete = parameter.isDiscrete();

        published.push_back (entry);
        parameters.push_back (&parameter);
        hostValues.push_back (parameter.getValue());
    };

    // The processor's bypass parameter is published under the host's id for it, not under its own,
    // so the host finds bypass by one id in either case.
    for (auto* parameter : processor->getParameters())
        add (*parameter, parameter == bypassParameter ? juce::String (bypassParameterId) : idOf (*parameter));

    // Added last, which keeps the indices of the processor's parameters equal to their places in
    // these lists.
    if (ownedBypass != nullptr)
        add (*ownedBypass, bypassParameterId);
}

int EffectHost::findIndex (const juce::String& id) const
{
    for (size_t i = 0; i < published.size(); ++i)
        if (published[i].id == id)
            return static_cast<int> (i);

    return -1;
}

juce::AudioProcessorParameter* EffectHost::findParameter (const juce::String& id) const
{
    const auto index = findIndex (id);
    return index >= 0 ? parameters[static_cast<size_t> (index)] : nullptr;
}

double EffectHost::getParameterValue (const juce::String& id) const
{
    const auto index = findIndex (id);
    // The value on the host's side, as last set or reported. An unknown id gives 0, which looks
    // the same as a parameter at 0.
    return index >= 0 ? hostValues[static_cast<size_t> (index)] : 0.0;
}

bool EffectHost::setParameterValue (const juce::String& id, double normalisedValue)
{
    const auto index = findIndex (id);

    if (index < 0)
        return false;

    const auto newValue = static_cast<float> (juce::jlimit (0.0, 1.0, normalisedValue));
    // Recorded even when the parameter already has the value; setChunk relies on that to bring the
    // host's side up to date without notifying anyone.
    hostValues[static_cast<size_t> (index)] = newValue;

    auto& parameter = *parameters[static_cast<size_t> (index)];

    if (newValue != parameter.getValue())
    {
        parameter.setValue (newValue);
        parameter.sendValueChangedMessageToListeners (newValue);
    }

    return true;
}

bool EffectHost::setParameterFromText (const juce::String& id, const juce::String& text)
{
    const auto* parameter = findParameter (id);
    return parameter != nullptr && setParameterValue (id, parameter->getValueForText (text));
}

juce::String EffectHost::getParameterText (const juce::String& id, double normalisedValue, int maximumLength) const
{
    const auto* parameter = findParameter (id);
    return parameter != nullptr ? parameter->getText (static_cast<float> (normalisedValue), maximumLength)
                                : juce::String();
}

// Brings in changes that start in the processor, such as those from its editor.
void EffectHost::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue)
{
    // The processor's parameters come first, in their own order.
    if (juce::isPositiveAndBelow (parameterIndex, processor->getParameters().size()))
        hostValues[static_cast<size_t> (parameterIndex)] = newValue;
}

//==============================================================================
juce::MemoryBlock EffectHost::getChunk (const juce::String& chunkId)
{
    // Stays empty for an id that is neither of the two.
    juce::MemoryBlock data;

    if (chunkId == stateChunkId)
    {
        processor->getStateInformation (data);
    }
    else if (chunkId == parameterChunkId)
    {
        // The chunk is a 4-byte count, then for each parameter the id with a closing zero and an
        // 8-byte value: one parameter with a 4-letter id takes 4 + 5 + 8 = 17 bytes. The stream
        // cuts the block to the written size when it is destroyed, which happens before data is
        // returned.
        juce::MemoryOutputStream out (data, false);
        out.writeInt (static_cast<int> (published.size()));

        for (size_t i = 0; i < published.size(); ++i)
        {
            out.writeString (published[i].id);
            out.writeDouble (hostValues[i]);
        }
    }

    return data;
}

bool EffectHost::setChunk (const juce::String& chunkId, const juce::MemoryBlock& data)
{
    if (chunkId == stateChunkId)
    {
        // The framework's call reports no result, so this branch returns true whatever the data
        // was.
        processor->setStateInformation (data.getData(), static_cast<int> (data.getSize()));

        // The host's side learns every loaded value; its own bypass stays as the host set it.
        for (size_t i = 0; i < published.size(); ++i)
            if (parameters[i] != ownedBypass.get())
                setParameterValue (published[i].id, parameters[i]->getValue());

        return true;
    }

    if (chunkId != parameterChunkId)
        return false;

    juce::MemoryInputStream in (data, false);

    // Reading past the end gives 0, so a shorter chunk would otherwise pass for a valid one with
    // no parameters.
    if (data.getSize() < sizeof (int32_t))
        return false;

    const auto count = in.readInt();

    if (count < 0 || count > maxChunkParameters)
        return false;

    // Collected first and applied after the whole chunk has been read, so that a truncated one
    // changes nothing.
    std::vector<std::pair<juce::String, double>> values;

    for (int i = 0; i < count; ++i)
    {
        auto id = in.readString();

        // Also catches an id cut off by the end of the data, after which nothing remains.
        if (in.getNumBytesRemaining() < static_cast<juce::int64> (sizeof (double)))
            return false;

        values.emplace_back (std::move (id), in.readDouble());
    }

    // Unknown ids are passed over, a repeated id ends at its last value, and bytes after the last
    // entry are ignored.
    for (const auto& [id, value] : values)
        setParameterValue (id, value);

    return true;
}
