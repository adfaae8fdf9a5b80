#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <ostream>

/** The plug-in formats of the built bundles. */
enum class BundleFormat
{
    vst3,
    lv2
};

juce::String nameOf (BundleFormat format);

/** Names the format in test output. */
void PrintTo (BundleFormat format, std::ostream* out);

/** One built bundle, opened by the framework's host of its format: the plug-in types found
    in it, and new instances of them. */
class HostedBundle
{
public:
    /** The bundle of that format that the build made. */
    explicit HostedBundle (BundleFormat bundleFormat);

    /** A bundle elsewhere: for VST3 the ".vst3" bundle itself, for LV2 the folder that holds the
        ".lv2" bundle, as a host's search path names it. */
    HostedBundle (BundleFormat bundleFormat, const juce::File& location);

    /** Where the build made the bundle of that format, in the form the second constructor takes. */
    static juce::File builtLocation (BundleFormat bundleFormat);

    /** The plug-in types the host finds in the bundle. */
    const juce::OwnedArray<juce::PluginDescription>& getTypes() const { return types; }

    /** A new instance of the bundle's first type, or nullptr with the host's error. */
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize, juce::String& error);

private:
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::OwnedArray<juce::PluginDescription> types;
};

/** A transport that stands still at a fixed tempo, as in an offline render. */
class StillPlayHead final : public juce::AudioPlayHead
{
public:
    explicit StillPlayHead (double bpmToReport)
        : bpm (bpmToReport)
    {
    }

    juce::Optional<PositionInfo> getPosition() const override;

private:
    double bpm;
};

/** The instance's parameter of that name, or nullptr. */
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name);

/** Runs the input through a prepared instance in blocks of blockSize, in place, as a host
    renders an insert; returns the output. */
juce::AudioBuffer<float> renderThrough (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                        int blockSize);
