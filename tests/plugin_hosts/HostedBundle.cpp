/*
 * Opens a built VST3 or LV2 bundle with JUCE's host for that format, creates instances from it and
 * runs audio through them. The constructor does the whole scan, and createInstance later uses the
 * first type it found. A scan that finds nothing shows only as an empty list, which createInstance
 * turns into an error text.
 */
#include "HostedBundle.h"

juce::String nameOf (BundleFormat format)
{
    return format == BundleFormat::vst3 ? "VST3" : "LV2";
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// enum.
void PrintTo (BundleFormat format, std::ostream* out)
{
    *out << nameOf (format);
}

HostedBundle::HostedBundle (BundleFormat bundleFormat)
    : HostedBundle (bundleFormat, builtLocation (bundleFormat))
{
}

HostedBundle::HostedBundle (BundleFormat bundleFormat, const juce::File& location)
{
    if (bundleFormat == BundleFormat::vst3)
    {
        format = std::make_unique<juce::VST3PluginFormat>();
        format->findAllTypesForFile (types, location.getFullPathName());
        return;
    }

    // The LV2 host finds plug-ins by URI, and only in the folders it was asked to search: it
    // does not read LV2_PATH.
    format = std::make_unique<juce::LV2PluginFormat>();
    // Searches subfolders too, and leaves out plug-ins that need asynchronous instantiation.
    const auto uris = format->searchPathsForPlugins (juce::FileSearchPath (location.getFullPathName()), true, false);

    if (uris.contains (NEVRIN_LV2_URI))
        format->findAllTypesForFile (types, NEVRIN_LV2_URI);
}

juce::File HostedBundle::builtLocation (BundleFormat bundleFormat)
{
    return juce::File (bundleFormat == BundleFormat::vst3 ? NEVRIN_VST3_BUNDLE : NEVRIN_LV2_FOLDER);
}

std::unique_ptr<juce::AudioPluginInstance> HostedBundle::createInstance (double sampleRate, int blockSize,
                                                                         juce::String& error)
{
    // getFirst gives nullptr on an empty array, which the call below would dereference.
    if (types.isEmpty())
    {
        error = "no plug-in found in the bundle";
        return nullptr;
    }

    return format->createInstanceFromDescription (*types.getFirst(), sampleRate, blockSize, error);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> StillPlayHead::getPosition() const
{
    PositionInfo info;
    info.setBpm (bpm);
    info.setTimeInSamples (0);
    info.setTimeInSeconds (0.0);
    info.setIsPlaying (false);
    info.setIsRecording (false);
    return info;
}

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name)
{
    // The first match wins. Names are asked for at up to 100 characters, so a longer one would be
    // cut and not match.
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    return nullptr;
}

juce::AudioBuffer<float> renderThrough (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                        int blockSize)
{
    juce::AudioBuffer<float> output;
    output.makeCopyOf (input);

    juce::MidiBuffer midi;

    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        const auto numSamples = std::min (blockSize, output.getNumSamples() - start);
        // Refers to the output's own memory from start on, so the processor writes straight into
        // the result.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, numSamples);
        // Events the processor left in the buffer would otherwise be fed back to it with the next
        // block.
        midi.clear();
        processor.processBlock (block, midi);
    }

    return output;
}
