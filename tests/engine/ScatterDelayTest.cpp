#include "engine/ScatterDelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr uint64_t engineSeed = 2367234919;

// A stage prepared at a rate, its inputs set for a clean view of the echoes.
ScatterDelay makeDelay (float sampleRate, float centreMs, float spreadMs, float feedback)
{
    ScatterDelay delay;
    delay.prepare (sampleRate, engineSeed);
    delay.centreMs = centreMs;
    delay.spreadMs = spreadMs;
    delay.feedback = feedback;
    delay.dryGain = 0.0f;
    delay.wetGain = 1.0f;
    return delay;
}

// Runs a unit impulse on the left input followed by silence; returns the outputs.
std::vector<std::pair<double, double>> impulseResponse (ScatterDelay& delay, int length)
{
    std::vector<std::pair<double, double>> out;

    for (int i = 0; i < length; ++i)
        out.push_back (delay.processSample ({ i == 0 ? 1.0 : 0.0, 0.0 }));

    return out;
}

// With centre 0 and spread 1 every tap delay is the generator's draw u itself.
constexpr float drawTolerance = 1e-7f; // the draws are given to seven digits
} // namespace

TEST (ScatterDelay, DefaultsBeforePreparation)
{
    const ScatterDelay delay;
    EXPECT_EQ (delay.sampleRate, 48000.0f);
    EXPECT_EQ (delay.samplesPerMs, 48.0f);
    EXPECT_EQ (delay.centreMs, 250.0f);
    EXPECT_EQ (delay.feedback, 0.6753906f);
    EXPECT_EQ (delay.dryGain, 1.0f);
    EXPECT_EQ (delay.wetGain, 0.0f);
    EXPECT_TRUE (delay.needsSeeding);
    EXPECT_TRUE (delay.lines[0].samples.empty());
}

TEST (ScatterDelay, PrepareSizesTheLinesForFiveSeconds)
{
    const std::pair<float, size_t> cases[] = {
        { 44100.0f, 220508 },
        { 48000.0f, 240008 },
        { 96000.0f, 480008 },
        { 1000.0f, 5008 },
    };

    for (const auto& [rate, length] : cases)
    {
        ScatterDelay delay;
        delay.centreMs = 40.0f;
        delay.prepare (rate, engineSeed);
        EXPECT_EQ (delay.lines[0].samples.size(), length) << rate;
        EXPECT_EQ (delay.lines[1].samples.size(), length) << rate;
        EXPECT_EQ (delay.centreMs, 250.0f) << "prepare restores the centre for 120 bpm";
    }
}

TEST (ScatterDelay, SamplesPerMsIsTheSinglePrecisionProduct)
{
    ScatterDelay delay;
    delay.prepare (48000.0f, engineSeed);
    EXPECT_EQ (delay.samplesPerMs, 48000.0f * 0.001f);
    EXPECT_NE (delay.samplesPerMs, 48.0f) << "48.0000038 in single precision";
}

TEST (ScatterDelay, EngineSeedDrawsTheKnownSequence)
{
    auto delay = makeDelay (48000.0f, 0.0f, 1.0f, 0.6753906f);

    delay.processSample ({ 0.0, 0.0 });
    EXPECT_NEAR (delay.baseDelayMs[0], 0.8605568f, drawTolerance);
    EXPECT_NEAR (delay.baseDelayMs[2], 0.9390165f, drawTolerance);
    EXPECT_NEAR (delay.baseDelayMs[1], 0.2668424f, drawTolerance);
    EXPECT_NEAR (delay.baseDelayMs[3], 0.7474601f, drawTolerance);

    // Each of the next four slot changes redraws one tap, in the order 2, 1, 3, 0.
    const std::pair<int, float> redraws[] = {
        { 2, 0.4100510f },
        { 1, 0.2743463f },
        { 3, 0.2906002f },
        { 0, 0.8871749f },
    };

    for (const auto& [tap, u] : redraws)
    {
        const auto before = delay.baseDelayMs;
        const int slot = delay.slot;

        while (delay.slot == slot)
            delay.processSample ({ 0.0, 0.0 });

        EXPECT_NEAR (delay.baseDelayMs[(size_t) tap], u, drawTolerance) << "tap " << tap;

        for (size_t other = 0; other < 4; ++other)
        {
            if (other != (size_t) tap)
            {
                EXPECT_EQ (delay.baseDelayMs[other], before[other]) << "tap " << other << " kept";
            }
        }
    }
}

TEST (ScatterDelay, SeedsWithTheirRemainderActAlike)
{
    // A seed is taken modulo 2^31 - 1, and a remainder of 0 starts the generator at 1.
    const std::pair<uint64_t, uint64_t> equivalent[] = {
        { engineSeed, engineSeed - 2147483647 },
        { 0, 1 },
        { 2147483647, 1 },
        { 5 + 3 * 2147483647ull, 5 },
    };

    for (const auto& [a, b] : equivalent)
    {
        ScatterDelay first, second;
        first.prepare (48000.0f, a);
        second.prepare (48000.0f, b);
        first.processSample ({ 0.0, 0.0 });
        second.processSample ({ 0.0, 0.0 });
        EXPECT_EQ (first.baseDelayMs, second.baseDelayMs) << a << " and " << b;
    }
}

TEST (ScatterDelay, SlotChangesEvery2932SamplesAt48kHz)
{
    auto delay = makeDelay (48000.0f, 250.0f, 500.0f, 0.6753906f);
    std::vector<int> changes;
    int slot = delay.slot;

    for (int sample = 1; changes.size() < 4; ++sample)
    {
        delay.processSample ({ 0.0, 0.0 });

        if (delay.slot != slot)
        {
            changes.push_back (sample);
            EXPECT_EQ (delay.slot, (slot + 1) % 4);
            slot = delay.slot;
        }

        ASSERT_GE (delay.phase, 0.0f);
        ASSERT_LT (delay.phase, 512.0f);
    }

    EXPECT_EQ (changes, (std::vector<int> { 2933, 2933 + 2932, 2933 + 2 * 2932, 2933 + 3 * 2932 }));
}

TEST (ScatterDelay, ImpulseWithEqualTapsEchoesAcrossTheLines)
{
    // Spread 0 makes all four delays 1 ms, so the window gains cancel out.
    auto delay = makeDelay (48000.0f, 1.0f, 0.0f, 0.6753906f);
    const auto out = impulseResponse (delay, 240);

    struct Echo
    {
        int sample;
        bool left;
        double value;
    };

    // samplesPerMs is 48.0000038, so the left echo leaks a little into sample 49.
    const Echo echoes[] = {
        { 48, true, 0.999996 },  { 49, true, 0.0000038 },  { 96, false, 0.675385 },
        { 145, true, 0.456147 }, { 193, false, 0.308076 },
    };

    for (const auto& e : echoes)
    {
        const double actual = e.left ? out[(size_t) e.sample].first : out[(size_t) e.sample].second;
        EXPECT_NEAR (actual, e.value, 1e-6) << "sample " << e.sample << (e.left ? " left" : " right");
    }

    // Everything else is silent but for the small leaks that follow each echo.
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double left = i == 48 || i == 145 ? 0.0 : out[i].first;
        const double right = i == 96 || i == 193 ? 0.0 : out[i].second;
        EXPECT_LT (std::abs (left), 1e-5) << "left " << i;
        EXPECT_LT (std::abs (right), 1e-5) << "right " << i;
    }
}

TEST (ScatterDelay, DelaysAreClampedToTheLine)
{
    // At 1 kHz a millisecond is a sample and the line holds 5008 samples: delays are read
    // between 0 (the sample just written) and 5006.
    struct Case
    {
        float centreMs;
        int echoAt;
    };

    const Case cases[] = {
        { 7.0f, 7 }, { 0.0f, 0 }, { -3.0f, 0 }, { 5006.0f, 5006 }, { 5007.0f, 5006 }, { 100000.0f, 5006 },
    };

    for (const auto& c : cases)
    {
        auto delay = makeDelay (1000.0f, c.centreMs, 0.0f, 0.0f);
        const auto out = impulseResponse (delay, 5010);

        for (int i = 0; i < (int) out.size(); ++i)
            EXPECT_NEAR (out[(size_t) i].first, i == c.echoAt ? 1.0 : 0.0, 1e-6)
                << "centre " << c.centreMs << " sample " << i;
    }
}

TEST (ScatterDelay, ZeroDelayReadsTheLineInputWithItsFeedback)
{
    // The left line takes the previous sample's right echo, the right line this sample's left echo.
    auto delay = makeDelay (48000.0f, 0.0f, 0.0f, 0.5f);
    const std::pair<double, double> expected[] = { { 1.0, 0.5 }, { 0.25, 0.125 }, { 0.0625, 0.03125 } };

    for (size_t i = 0; i < 3; ++i)
    {
        const auto [left, right] = delay.processSample ({ i == 0 ? 1.0 : 0.0, 0.0 });
        EXPECT_NEAR (left, expected[i].first, 1e-7) << i;
        EXPECT_NEAR (right, expected[i].second, 1e-7) << i;
    }
}

TEST (ScatterDelay, DryOnlyPassesTheInputRoundedToFloat)
{
    auto delay = makeDelay (48000.0f, 250.0f, 500.0f, 0.6753906f);
    delay.dryGain = 1.0f;
    delay.wetGain = 0.0f;

    for (int i = 0; i < 20000; ++i)
    {
        const double left = std::sin (i * 0.01) * 0.7 + 1e-9;
        const double right = std::cos (i * 0.013) * 0.3;
        const auto out = delay.processSample ({ left, right });
        ASSERT_EQ (out.first, static_cast<double> (static_cast<float> (left))) << i;
        ASSERT_EQ (out.second, static_cast<double> (static_cast<float> (right))) << i;
    }
}

TEST (ScatterDelay, ClearSilencesAndContinuesTheRandomSequence)
{
    auto delay = makeDelay (48000.0f, 0.0f, 1.0f, 0.6753906f);

    for (int i = 0; i < 100; ++i)
        delay.processSample ({ 1.0, -1.0 });

    const float phase = delay.phase;
    delay.clear();
    EXPECT_EQ (delay.phase, phase) << "the phase runs on across a clear";
    EXPECT_EQ (delay.slot, 0);

    // The seeding after the clear discards one value and takes the next four: taps 0 and 1
    // get the draws that would otherwise have gone to the first two slot changes.
    delay.wetGain = 1.0f;
    const auto out = delay.processSample ({ 0.0, 0.0 });
    EXPECT_NEAR (delay.baseDelayMs[0], 0.4100510f, drawTolerance);
    EXPECT_NEAR (delay.baseDelayMs[1], 0.2743463f, drawTolerance);
    EXPECT_EQ (out.first, 0.0);
    EXPECT_EQ (out.second, 0.0);

    // Only prepare restarts the sequence.
    delay.prepare (48000.0f, engineSeed);
    delay.centreMs = 0.0f;
    delay.processSample ({ 0.0, 0.0 });
    EXPECT_NEAR (delay.baseDelayMs[0], 0.8605568f, drawTolerance);
}

TEST (ScatterDelay, TapChangesDoNotClick)
{
    // With a ramp as input and no feedback, each output sample tells the effective delay of
    // its line. The window must have silenced a tap before it jumps to a new delay, so the
    // effective delay moves smoothly, never by the thousands of samples a redraw spans.
    auto delay = makeDelay (48000.0f, 250.0f, 500.0f, 0.0f);
    double previousLeft = 0.0, previousRight = 0.0;
    int redraws = 0, slot = 0;

    for (int i = 0; i < 4 * 48000; ++i)
    {
        const double ramp = static_cast<double> (i);
        const auto [left, right] = delay.processSample ({ ramp, ramp });
        const double delayLeft = ramp - left;
        const double delayRight = ramp - right;

        redraws += delay.slot != slot ? 1 : 0;
        slot = delay.slot;

        if (i > 48000)
        {
            ASSERT_LT (std::abs (delayLeft - previousLeft), 8.0) << "left at sample " << i;
            ASSERT_LT (std::abs (delayRight - previousRight), 8.0) << "right at sample " << i;
        }

        previousLeft = delayLeft;
        previousRight = delayRight;
    }

    EXPECT_GT (redraws, 60);
}
