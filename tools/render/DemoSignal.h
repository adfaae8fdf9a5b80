#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A few seconds of stereo material made in code, for a render without an input file: a plucked
    arpeggio over a kick and hi-hats at 120 beats per minute, then the last notes ringing out.
    The same samples on every run. */
juce::AudioBuffer<float> makeDemoSignal (double sampleRate);

/** The rate the demo is made at when there is no input to take a rate from. */
constexpr double demoSampleRate = 48000.0;
