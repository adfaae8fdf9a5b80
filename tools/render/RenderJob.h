#pragma once

#include "host/EffectHost.h"

#include "OutputFile.h"
#include "ProgressLine.h"
#include "RenderOptions.h"
#include "SoundFileInput.h"
#include "WavFileWriter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

/** One run of the render tool: reads the input file (or makes the demo signal), runs it through
    the effect in the stand-in host as a mono or stereo insert at the file's rate, renders the
    effect's tail after it and writes a WAV file. The input is read until it ends, whatever its
    header announces; a shorter input than announced gets one warning, and so does an input
    whose header gives no length. An output known at the start to be too large for a WAV file
    is refused before anything is rendered. The output is written to a temporary file beside
    it and put in place only when complete, so a failure or an interruption leaves no partial
    file. */
class RenderJob
{
public:
    explicit RenderJob (const RenderOptions& optionsToUse);

    /** Does the whole job; a failure carries a one-line message. */
    juce::Result run();

    static constexpr double minSampleRate = 8000.0;
    static constexpr double maxSampleRate = 384000.0;

private:
    juce::Result runSteps();
    juce::Result openInput();
    juce::Result prepareEffect();
    juce::Result checkOutputPath();
    juce::Result checkOutputLength() const;
    juce::Result render (WavFileWriter& writer);
    int readInput (juce::AudioBuffer<float>& block, juce::int64 position, int numSamples);
    void warnIfShort (juce::int64 inputLength);
    void showProgress (juce::int64 position, std::optional<juce::int64> inputLength);
    juce::Result failedToWrite (const juce::Result& reason) const;
    juce::String describeInput() const;

    RenderOptions options;
    SoundFileInput file; // not opened for the demo
    juce::AudioBuffer<float> demo;
    OutputFile output;
    ProgressLine progress;
    EffectHost host;

    int numChannels = 0;
    double sampleRate = 0.0;
    std::optional<juce::int64> announcedLength, expectedLength; // as SoundFileInput gives them
    juce::int64 tailLength = 0;
};
