#pragma once

#include "RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** One run of the render tool: reads the input file (or makes the demo signal), runs it through
    the effect in the stand-in host as a mono or stereo insert at the file's rate, renders the
    effect's tail after it and writes a WAV file. The output is written to a temporary file
    beside it and renamed into place only when complete, so a failure leaves no partial file. */
class RenderJob
{
public:
    explicit RenderJob (const RenderOptions& optionsToUse);
    ~RenderJob();

    /** Does the whole job; a failure carries a one-line message. */
    juce::Result run();

    static constexpr double minSampleRate = 8000.0;
    static constexpr double maxSampleRate = 384000.0;

private:
    juce::Result openInput();
    juce::Result checkOutputPath() const;
    juce::Result render (juce::AudioFormatWriter& writer);
    bool readInput (juce::AudioBuffer<float>& block, juce::int64 position, int numSamples);
    void showProgress (juce::int64 done, juce::int64 total);

    RenderOptions options;
    juce::AudioFormatManager formats;
    std::unique_ptr<juce::AudioFormatReader> reader; // none for the demo
    juce::AudioBuffer<float> demo;

    int numChannels = 0;
    double sampleRate = 0.0;
    juce::int64 inputLength = 0;

    double startMs = 0.0, lastProgressMs = 0.0;
    bool progressShown = false;
};
