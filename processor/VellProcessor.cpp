#include "processor/VellProcessor.h"

#include "editor/VellEditor.h"
#include "processor/NumberText.h"
#include "processor/PlayHeadReading.h"
#include "processor/StateBlockReader.h"
#include "processor/VellParameter.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double tailLengthSeconds = 20.0;

// The framework's names for a parameter's node in the state tree.
const juce::Identifier parameterNodeType ("PARAM");
const juce::Identifier parameterIdProperty ("id");
const juce::Identifier parameterValueProperty ("value");

// The largest input magnitude handed to the engine: 60 dB above full scale, beyond any real
// signal. Louder samples would drive the envelopes so far that a tail from them takes minutes to
// die away, or overflow the filters for good.
constexpr float maxInputMagnitude = 1000.0f;

// The rates the engine can be prepared for; a host may hand any double to prepareToPlay.
constexpr double minSampleRate = 1.0;
constexpr double maxSampleRate = 768000.0;

/** A child naming the parameter. The framework sets the parameter from every such child of a
    loaded tree in turn, whatever its type, and binds it to the last. */
bool isParameterNode (const juce::ValueTree& child)
{
    return child.getProperty (parameterIdProperty).toString() == VellParameter::id;
}

/** Applies the text function to the property when it holds a text. */
void boundText (juce::ValueTree tree, const juce::Identifier& property, juce::String (*bound) (const juce::String&))
{
    if (const auto* value = tree.getPropertyPointer (property); value != nullptr && value->isString())
        tree.setProperty (property, bound (value->toString()), nullptr);
}

/** The raw value the parameter holds once the framework has set it from a loaded value, given
    the value it held before. A NaN leaves it as it was; any other value, an infinite one
    included, is limited to the range and goes through the framework's normalised round trip,
    which moves a few values by their last bit and, made again, moves nothing. */
float valueTakenFrom (const juce::RangedAudioParameter& parameter, float loaded, float before)
{
    if (std::isnan (loaded))
        return before;

    return parameter.convertFrom0to1 (parameter.convertTo0to1 (loaded));
}

/** The last child naming the parameter: the one the framework binds it to. */
juce::ValueTree lastParameterNode (const juce::ValueTree& tree)
{
    juce::ValueTree node;

    for (auto child : tree)
        if (isParameterNode (child))
            node = child;

    return node;
}

/** Whether every state saved from the tree reads back: as it is, once the parameter has moved
    (its node then holds another value text, at most as long as the longest) and once an editor
    has stored its width. The framework's writer escapes what the text held, so the saved block
    can be longer than the loaded one. */
bool savesReadably (const juce::ValueTree& tree)
{
    auto later = tree.createCopy();
    lastParameterNode (later).setProperty (parameterValueProperty, VellParameter::longestValueText, nullptr);

    for (const bool withWidth : { false, true })
    {
        if (withWidth)
            later.setProperty (VellParameter::editorWidthProperty, VellParameter::maxEditorWidth, nullptr);

        const auto xml = later.createXml();
        juce::MemoryBlock block;

        if (xml == nullptr)
            return false;

        juce::AudioProcessor::copyXmlToBinary (*xml, block);

        if (StateBlockReader::readXml (block.getData(), static_cast<int> (block.getSize())) == nullptr)
            return false;
    }

    return true;
}

bool isUsableSampleRate (double sampleRate)
{
    return sampleRate >= minSampleRate && sampleRate <= maxSampleRate;
}

/** Sets non-finite samples to 0 and limits the others to +-maxInputMagnitude. An ordinary
    sample costs one comparison of its magnitude. */
void sanitiseInput (float* samples, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = samples[i];

        if (! (std::abs (x) <= maxInputMagnitude))
            samples[i] = std::isfinite (x) ? std::copysign (maxInputMagnitude, x) : 0.0f;
    }
}
} // namespace

VellProcessor::VellProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , apvts (*this, nullptr, VellParameter::stateType, VellParameter::createLayout())
{
    amountParameter = apvts.getRawParameterValue (VellParameter::id);
}

VellProcessor::~VellProcessor() = default;

const juce::String VellProcessor::getName() const
{
    return "Veltrane Nevrin";
}

void VellProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    bypassed = false;
    wasPlaying = false;

    // A rate the effect cannot run at leaves it unprepared, holding no storage: blocks pass
    // unchanged until a prepare with a usable rate.
    if (! isUsableSampleRate (sampleRate))
    {
        engine = VellEngine();
        monoScratch = juce::AudioBuffer<float>();
        return;
    }

    maxBlockSize = std::max (1, samplesPerBlock);

    // Keeps its storage when the shape is unchanged; the samples are not cleared.
    monoScratch.setSize (1, maxBlockSize);

    engine.prepare (sampleRate, maxBlockSize, engineSeed);
}

void VellProcessor::releaseResources()
{
    // The storage stays until the next prepare or destruction.
}

void VellProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    bypassed = false;

    const auto host = readPlayHead (getPlayHead());

    if (host.hasPosition)
    {
        // The transport has just stopped: cut the tail before this block is processed.
        if (wasPlaying && ! host.playing)
            engine.reset();

        wasPlaying = host.playing;
    }

    const auto numChannels = buffer.getNumChannels();

    // Before the first prepare there is no scratch channel and no prepared engine: the audio
    // passes as it came.
    if (numChannels == 0 || monoScratch.getNumSamples() == 0)
        return;

    auto amount = static_cast<double> (amountParameter->load());

    if (! std::isfinite (amount))
        amount = 0.0;

    const bool isMono = numChannels == 1;
    const auto numSamples = buffer.getNumSamples();

    for (int start = 0; start < numSamples;)
    {
        const auto n = std::min (numSamples - start, maxBlockSize);
        auto* left = buffer.getWritePointer (0, start);
        auto* right = isMono ? monoScratch.getWritePointer (0) : buffer.getWritePointer (1, start);

        if (isMono)
            juce::FloatVectorOperations::copy (right, left, n);

        sanitiseInput (left, n);
        sanitiseInput (right, n);

        engine.process (left, right, n, amount, host.bpm, false);

        // A mono track hears the mean of the two sides, the sum rounded first.
        if (isMono)
        {
            for (int i = 0; i < n; ++i)
            {
                const float sum = left[i] + right[i];
                left[i] = sum * 0.5f;
            }
        }

        start += n;
    }
}

void VellProcessor::processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    // The dry audio stays as the host delivered it; the tail is cut once, when bypass begins.
    if (bypassed)
        return;

    engine.reset();
    bypassed = true;
}

double VellProcessor::getTailLengthSeconds() const
{
    return tailLengthSeconds;
}

bool VellProcessor::acceptsMidi() const
{
    return false;
}

bool VellProcessor::producesMidi() const
{
    return false;
}

void VellProcessor::reset()
{
    engine.reset();
    bypassed = false;
    wasPlaying = false;
}

juce::AudioProcessorEditor* VellProcessor::createEditor()
{
    return new VellEditor (*this);
}

bool VellProcessor::hasEditor() const
{
    return true;
}

int VellProcessor::getNumPrograms()
{
    return 1;
}

int VellProcessor::getCurrentProgram()
{
    return 0;
}

void VellProcessor::setCurrentProgram (int) {}

const juce::String VellProcessor::getProgramName (int)
{
    return {};
}

void VellProcessor::changeProgramName (int, const juce::String&) {}

void VellProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState brings the parameter's node up to date under the tree's lock first.
    const juce::ScopedLock lock (stateLock);
    const auto state = apvts.copyState();

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void VellProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A damaged block, or a tree of another kind, leaves everything as it was.
    const auto xml = StateBlockReader::readXml (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (VellParameter::stateType))
        return;

    auto newState = juce::ValueTree::fromXml (*xml);
    boundText (newState, VellParameter::editorWidthProperty, NumberText::withBoundedInteger);
    storeValuesTheParameterTakes (newState);

    // A tree whose saved state would not load again is refused as well: the session saved after
    // it would come back without it.
    if (! savesReadably (newState))
        return;

    // From here the framework alone touches the live tree, under its own lock.
    const juce::ScopedLock lock (stateLock);
    apvts.replaceState (newState);
}

void VellProcessor::storeValuesTheParameterTakes (juce::ValueTree& newState) const
{
    // The framework sets the parameter from every node naming it, in turn, binds it to the last,
    // and writes the parameter back into that node only when its value changes. Each node is given
    // the value the parameter holds once it has read the node, so that the loaded tree already
    // says what the parameter holds.
    const auto& parameter = *apvts.getParameter (VellParameter::id);
    const auto defaultValue = parameter.convertFrom0to1 (parameter.getDefaultValue());
    auto held = amountParameter->load();
    bool named = false;

    for (auto child : newState)
    {
        if (! isParameterNode (child))
            continue;

        boundText (child, parameterValueProperty, NumberText::withBoundedExponent);
        held = valueTakenFrom (parameter, static_cast<float> (child.getProperty (parameterValueProperty, defaultValue)),
                               held);
        child.setProperty (parameterValueProperty, held, nullptr);
        named = true;
    }

    // A state without a node for "vell" keeps the parameter's value. The framework (in this
    // version) would create the missing node empty and so set the parameter to its default;
    // a node holding the current value gives the parameter its value back unchanged.
    if (! named)
    {
        juce::ValueTree node (parameterNodeType);
        node.setProperty (parameterIdProperty, VellParameter::id, nullptr);
        node.setProperty (parameterValueProperty, held, nullptr);
        newState.appendChild (node, nullptr);
    }
}

void VellProcessor::storeEditorWidth (int width)
{
    const juce::ScopedLock lock (stateLock);
    apvts.state.setProperty (VellParameter::editorWidthProperty,
                             juce::jlimit (VellParameter::minEditorWidth, VellParameter::maxEditorWidth, width), nullptr);
}

int VellProcessor::loadEditorWidth()
{
    const juce::ScopedLock lock (stateLock);
    return apvts.state.getProperty (VellParameter::editorWidthProperty, VellParameter::defaultEditorWidth);
}

bool VellProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    return in == out && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VellProcessor();
}
