/*
 * Makes seeded noise and compares audio buffers bit for bit.
 */
#include "TestSignal.h"

#include <cstring>

juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, int seed)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (seed);

    // One generator fills the channels in turn, so swapping the loops would change the samples for
    // a given seed.
    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, random.nextFloat() - 0.5f);

    return buffer;
}

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    const auto bytes = static_cast<size_t> (a.getNumSamples()) * sizeof (float);

    // Comparing bytes tells 0.0 from -0.0 and lets identical NaNs match; empty buffers skip
    // memcmp.
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (bytes > 0 && std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), bytes) != 0)
            return false;

    return true;
}
