/*
 * Runs the processor directly, with no host around it, once for each signal in a table and at two
 * amounts. The signal fills the first block only; the same buffer is then cleared and processed
 * again and again, so whatever comes out later stems from the processor's own memory. Finiteness
 * is watched over the whole run, the level only over its last stretch.
 */
#include "processor/VellParameter.h"
#include "processor/VellProcessor.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

// One block of audio that no host should send, then silence: every output sample stays finite,
// and once the tail has had its 20 seconds the output is below -100 dBFS, as after ordinary loud
// input.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// 20 * 48000 / 512 is exactly 1875 blocks.
constexpr int tailBlocks = static_cast<int> (20.0 * sampleRate) / blockSize;
// 48000 / 512 is 93.75, cut to 93 blocks: just under a second.
constexpr int measuredBlocks = static_cast<int> (sampleRate) / blockSize;
const float minus100dB = std::pow (10.0f, -100.0f / 20.0f);

// One input signal. The name becomes part of the test's name, so it must be unique and free of
// spaces and punctuation.
struct Insult
{
    const char* name;
    std::function<float (int)> sample; // of the sample index
};

float alternating (float magnitude, int i)
{
    return (i % 2 == 0) ? magnitude : -magnitude;
}

// The last entry is ordinary loud input, held to the same limits as the extreme ones. The
// denormals run from 1 to 100 times the smallest float, all still below the normal range.
const Insult insults[] = {
    { "PlusMinus1e38", [] (int i) { return alternating (1.0e38f, i); } },
    { "PlusMinusFloatMax", [] (int i) { return alternating (FLT_MAX, i); } },
    { "AlternatingSign1e30", [] (int i) { return alternating (1.0e30f, i); } },
    { "DC1e20", [] (int) { return 1.0e20f; } },
    { "NotANumber", [] (int) { return std::numeric_limits<float>::quiet_NaN(); } },
    { "PlusMinusInfinity", [] (int i) { return alternating (std::numeric_limits<float>::infinity(), i); } },
    { "Denormals", [] (int i) { return alternating (FLT_TRUE_MIN * static_cast<float> (1 + i % 100), i); } },
    { "OrdinaryFullScale", [] (int i) { return std::sin (static_cast<float> (i) * 12.9898f); } },
};

class HostileAudio : public testing::TestWithParam<Insult>
{
};
} // namespace

TEST_P (HostileAudio, LeavesNoLastingDamage)
{
    for (const float amount : { 63.5f, 127.0f }) // 50 and 100 as the knob shows them
    {
        SCOPED_TRACE (amount);
        // A new processor for each amount, so nothing left by the first run can reach the second.
        VellProcessor processor;
        auto& parameter = *processor.apvts.getParameter (VellParameter::id);
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (amount));
        processor.prepareToPlay (sampleRate, blockSize);

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> block (2, blockSize);

        // The right channel runs one sample ahead, so the alternating signals have opposite signs
        // in the two channels: at index 0 the left is positive and the right negative.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (channel, i, GetParam().sample (i + channel));

        float peak = 0.0f;
        bool finite = true;

        // Block 0 carries the signal, blocks 1 to 1875 are the tail, and the 93 blocks from 1876
        // to 1968 are measured.
        for (int b = 0; b <= tailBlocks + measuredBlocks; ++b)
        {
            processor.processBlock (block, midi);

            for (int channel = 0; channel < 2; ++channel)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto x = block.getSample (channel, i);
                    finite = finite && std::isfinite (x);

                    // std::max keeps the old peak when x is not a number, so the peak alone would
                    // miss it; the finite flag does not.
                    if (b > tailBlocks)
                        peak = std::max (peak, std::abs (x));
                }
            }

            // Processing is in place: without this the output would be fed back in as the next
            // input.
            block.clear();
        }

        EXPECT_TRUE (finite);
        EXPECT_LT (peak, minus100dB);
    }
}

INSTANTIATE_TEST_SUITE_P (OneBlockThenSilence, HostileAudio, testing::ValuesIn (insults),
                          [] (const testing::TestParamInfo<Insult>& insult)
                          { return std::string (insult.param.name); });
