#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Reproducible white noise in -0.5..0.5, different for every seed and channel. */
juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, int seed);

/** True when both buffers have the same shape and the same bits in every sample. */
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);
