#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The stand-in host's output for the input, through the render tool: the same effect at the
    same amount (as the plug-in shows it, 0..100), tempo and block size, with no tail. Empty,
    with a test failure, when the tool fails. */
juce::AudioBuffer<float> renderWithStandIn (const juce::AudioBuffer<float>& input, double sampleRate,
                                            const juce::String& vell, double bpm, int blockSize);
