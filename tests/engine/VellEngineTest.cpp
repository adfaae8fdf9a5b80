/*
 * Runs VellEngine on seeded noise or silence and checks both the audio and the engine's public
 * fields. The engine overwrites the buffers it is given, so a test that compares audio takes a
 * copy first. Consecutive process calls on one engine form a single stream: the amount, tank fade
 * and delay contents one call leaves behind decide how the next begins, so the order and length of
 * the calls are part of each expectation. Amounts run up to 127 and the gate sits at 1.0, a value
 * that still counts as closed.
 */
#include "engine/VellEngine.h"

#include "engine/LookupTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
// One fixed seed for every engine, so two engines given the same calls can be compared bit for
// bit.
constexpr uint64_t seed = 2367234919ull;

// Both channels have the same length; size() reads the left one and relies on that.
struct Stereo
{
    std::vector<float> left, right;

    explicit Stereo (size_t n = 0) : left (n), right (n) {}
    size_t size() const { return left.size(); }
};

// Left and right are drawn in turn from one generator, so the channels differ, while the same
// seed, length and level give the same signal again.
Stereo noise (size_t n, uint32_t noiseSeed, float level = 0.5f)
{
    Stereo s (n);
    std::mt19937 rng (noiseSeed);
    std::uniform_real_distribution<float> dist (-level, level);
    for (size_t i = 0; i < n; ++i)
    {
        s.left[i] = dist (rng);
        s.right[i] = dist (rng);
    }
    return s;
}

// The 1024 passed to prepare does not limit the calls made here: some tests process 2048 or 3000
// samples at once.
std::unique_ptr<VellEngine> preparedEngine (double sampleRate = 48000.0)
{
    auto engine = std::make_unique<VellEngine>();
    engine->prepare (sampleRate, 1024, seed);
    return engine;
}

// Works in place on samples start to start + count - 1. Nothing checks the range, so start + count
// must not exceed s.size(). A count of 0 is allowed and still reaches the engine. With smooth left
// false the amount jumps; with true it ramps.
void process (VellEngine& engine, Stereo& s, size_t start, size_t count, double amount, double bpm = 120.0,
              bool smooth = false)
{
    engine.process (s.left.data() + start, s.right.data() + start, (int) count, amount, bpm, smooth);
}

// Stricter than ==, which takes 0.0f and -0.0f as equal and never matches a NaN with itself. A
// pass-through has to keep the exact bits.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

// Feeds silence to a copy of the stage, so the engine's own delay is not advanced by the check.
// The 40000 samples are about 0.83 s at 48 kHz; a delay longer than that would go unnoticed, which
// matters if a test picks a slower tempo.
bool tempoLinesSilent (const VellEngine& engine)
{
    // A delayed echo would still be in the lines if they had not been cleared: probe the
    // stage with an impulse-free input and look for output.
    TempoDelay probe = engine.tempoDelay;
    for (int i = 0; i < 40000; ++i)
    {
        const auto [l, r] = probe.processSample (0.0, 0.0);
        if (l != 0.0 || r != 0.0)
            return false;
    }
    return true;
}
} // namespace

//==============================================================================
TEST (VellEngine, PassesAudioBitForBitAtOrBelowTheGate)
{
    // The amounts include 1.0, which pins the gate as inclusive, and -5.0, which lies below the
    // range.
    for (double rate : { 22050.0, 44100.0, 48000.0, 96000.0 })
        for (int blockSize : { 1, 64, 1024 })
            for (double amount : { 0.0, 0.5, 1.0, -5.0 })
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, blocks of " << blockSize << ", amount " << amount);
                auto engine = preparedEngine (rate);
                auto input = noise (4096, 7);
                input.left[5] = 1.0e-40f; // a denormal passes too
                // Far outside the noise range of 0.5 and beyond full scale, so any clipping on the
                // idle path would show.
                input.right[9] = -3.5f;
                auto output = input;

                // All three block sizes divide 4096; the std::min shortens the last block only if
                // a size is added that does not.
                for (size_t start = 0; start < output.size(); start += (size_t) blockSize)
                    process (*engine, output, start, std::min ((size_t) blockSize, output.size() - start), amount);

                for (size_t i = 0; i < input.size(); ++i)
                {
                    ASSERT_TRUE (sameBits (output.left[i], input.left[i])) << i;
                    ASSERT_TRUE (sameBits (output.right[i], input.right[i])) << i;
                }
                EXPECT_FALSE (engine->tankOn);
                EXPECT_EQ (engine->lastAmount, -1.0) << "no amount update ran";
            }
}

//==============================================================================
// The tank alone (the other stages masked off), against a reverb tank driven by hand.
class TankCrossfade : public testing::Test
{
protected:
    // The reference must be prepared at the rate preparedEngine() uses by default, since the
    // outputs are compared exactly. input stays dry for the reference while the engine overwrites
    // output.
    void SetUp() override
    {
        engine = preparedEngine();
        engine->stageMask = VellEngine::stageReverbTank;
        reference = std::make_unique<ReverbTank>();
        reference->prepare (48000.0f, true, true);
        input = noise (600, 3);
        output = input;
    }

    // Advances the reference by one sample, so call it once per sample, in order, and just for the
    // samples in which the engine's tank runs; a skipped or extra call shifts its state for good.
    // The last argument grows with the amount: 127 gives 0.5, 100 gives about 0.394 and 0.5 about
    // 0.002. Left is returned, right comes back through the reference parameter.
    float referenceTank (size_t i, float& right, double amount)
    {
        float out[2];
        reference->processSample (out, input.left[i], input.right[i], 0.03f, 1.9953f,
                                  static_cast<float> (amount) / 127.0f * 0.5f);
        right = out[1];
        return out[0];
    }

    // A raised cosine from 0 to 1: with length 48, position 0 gives 0, position 24 gives 0.5 and
    // position 48 would give 1.
    static float fadeGain (int position, int length)
    {
        return 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * (float) position / (float) length);
    }

    std::unique_ptr<VellEngine> engine;
    std::unique_ptr<ReverbTank> reference;
    Stereo input, output;
};

// A new engine has no earlier dry output to fade from, so an active first call must match the bare
// tank from sample 0, with no fade gain applied.
TEST_F (TankCrossfade, FirstActiveSampleRunsTheTankAtFullLevel)
{
    process (*engine, output, 0, 200, 127.0);

    for (size_t i = 0; i < 200; ++i)
    {
        float right;
        const float left = referenceTank (i, right, 127.0);
        ASSERT_EQ (output.left[i], left) << i;
        ASSERT_EQ (output.right[i], right) << i;
    }
}

// The call at amount 0 settles the tank as off, which makes the following rise a fade rather than
// a full-level start. The reference never sees samples 0 to 99, so a match also shows that the
// engine's tank holds nothing from them.
TEST_F (TankCrossfade, LaterRiseClearsTheTankAndFadesItIn)
{
    process (*engine, output, 0, 100, 0.0);
    process (*engine, output, 100, 500, 100.0);

    for (size_t i = 100; i < 600; ++i)
    {
        float right;
        const float left = referenceTank (i, right, 100.0);
        const int position = (int) i - 100;
        float expectedLeft = left, expectedRight = right;

        // 48 samples are one millisecond at 48 kHz. From position 48 on, the expected output is
        // the tank alone.
        if (position < 48)
        {
            const float g = fadeGain (position, 48);
            // Kept in this form on purpose of the exact comparison: an algebraically equal mix
            // such as dry + g * (wet - dry) can round differently.
            expectedLeft = (1.0f - g) * input.left[i] + g * left;
            expectedRight = (1.0f - g) * input.right[i] + g * right;
        }

        ASSERT_EQ (output.left[i], expectedLeft) << i;
        ASSERT_EQ (output.right[i], expectedRight) << i;
    }
    EXPECT_EQ (output.left[100], input.left[100]) << "the first faded sample is the dry input";
}

TEST_F (TankCrossfade, FallBelowTheGateFadesTheTankOut)
{
    std::vector<float> unusedRight (1);
    process (*engine, output, 0, 300, 127.0);
    // Brings the reference to the state the engine's tank has after 300 samples; the outputs
    // themselves are not needed.
    for (size_t i = 0; i < 300; ++i)
        referenceTank (i, unusedRight[0], 127.0);

    process (*engine, output, 300, 300, 0.5);

    for (size_t i = 300; i < 600; ++i)
    {
        const int position = (int) i - 300;
        // Once the fade is over the dry signal must come back bit for bit, and the reference is no
        // longer advanced.
        if (position >= 48)
        {
            ASSERT_TRUE (sameBits (output.left[i], input.left[i])) << i;
            continue;
        }

        float right;
        // The tank keeps running during the fade and already uses the new amount, hence 0.5 here
        // and not 127.
        const float left = referenceTank (i, right, 0.5);
        // Mirrors the fade-in: the gain is 1 at position 0, so the fade starts from the full tank
        // signal, and 0.5 at position 24.
        const float g = 1.0f - fadeGain (position, 48);
        ASSERT_EQ (output.left[i], (1.0f - g) * input.left[i] + g * left) << i;
        ASSERT_EQ (output.right[i], (1.0f - g) * input.right[i] + g * right) << i;
    }
}

TEST (VellEngine, TankFadeLastsAboutAMillisecond)
{
    // The length is the rate over 1000, rounded down: 44100 gives 44, and 1999 gives 1 where
    // rounding to nearest would give 2.
    const std::pair<double, int> cases[] = {
        { 48000.0, 48 }, { 44100.0, 44 }, { 96000.0, 96 }, { 1999.0, 1 }, { 1000.0, 1 }, { 2000.0, 2 },
    };

    for (const auto& [rate, length] : cases)
    {
        auto engine = preparedEngine (rate);
        EXPECT_EQ (engine->tankFadeLength, length) << rate;
        // A position equal to the length means that no fade is in progress after prepare.
        EXPECT_EQ (engine->tankFadePosition, length) << rate;
    }
}

TEST (VellEngine, OtherStagesStopAtOnceAtTheGate)
{
    auto engine = preparedEngine();
    auto signal = noise (4000, 11);
    process (*engine, signal, 0, 2000, 127.0);

    auto input = noise (2000, 12);
    auto output = input;
    process (*engine, output, 0, 2000, 1.0);

    // While the tank fades out, its share (a little wet at amount 1) is all that differs.
    EXPECT_NE (output.left[0], input.left[0]);
    // After the 48 fade samples the signal is untouched although the delays were full of sound, so
    // their tails are cut and not left to ring out.
    for (size_t i = 48; i < 2000; ++i)
        ASSERT_TRUE (sameBits (output.left[i], input.left[i]) && sameBits (output.right[i], input.right[i])) << i;
}

//==============================================================================
TEST (VellEngine, ClearsStoppedStagesAfterACallWithoutActiveSamples)
{
    // A call of length 0 has no active samples either, so it must clear the stages just as an idle
    // block does.
    struct Case
    {
        const char* what;
        int idleLength;
    };

    for (const Case& c : { Case { "idle block", 256 }, Case { "call of length 0", 0 } })
    {
        SCOPED_TRACE (c.what);
        auto engine = preparedEngine();
        auto signal = noise (4096, 5);
        process (*engine, signal, 0, 2048, 127.0);
        // These three checks make sure there is state to clear; without them the expectations
        // below could pass on an engine that never filled its stages.
        ASSERT_TRUE (engine->wasActive);
        ASSERT_NE (engine->compressor.envelope, 0.0);
        ASSERT_FALSE (tempoLinesSilent (*engine));

        process (*engine, signal, 2048, (size_t) c.idleLength, 0.0);

        EXPECT_FALSE (engine->wasActive);
        EXPECT_EQ (engine->compressor.envelope, 0.0);
        EXPECT_EQ (engine->compressor.smoothedEnvelope, 0.0);
        EXPECT_EQ (engine->lowShelf[0].z1, 0.0);
        EXPECT_EQ (engine->lowShelf[1].z2, 0.0);
        EXPECT_TRUE (tempoLinesSilent (*engine));
        EXPECT_EQ (engine->lastAmount, 127.0) << "a return to the same amount does not redesign";
    }
}

// State is cleared only after a call with no active sample at all. Going down, the ramp takes 240
// steps of about 0.529, so some 238 samples are still above the gate before the last 62 fall to
// it. Going up, only the first sample is below. Both calls therefore contain active samples and
// nothing is cleared.
TEST (VellEngine, DipWithinACallKeepsTheState)
{
    auto engine = preparedEngine();
    auto signal = noise (4096, 5);
    process (*engine, signal, 0, 2048, 127.0);

    // Ramp down through the gate and back up within one call of 600 samples.
    process (*engine, signal, 2048, 300, 0.0, 120.0, true);
    process (*engine, signal, 2348, 300, 127.0, 120.0, true);

    EXPECT_TRUE (engine->wasActive);
    EXPECT_NE (engine->compressor.envelope, 0.0);
    EXPECT_FALSE (tempoLinesSilent (*engine));
}

TEST (VellEngine, ResetClearsAudioStateAndKeepsTempo)
{
    auto engine = preparedEngine();
    auto signal = noise (2048, 5);
    process (*engine, signal, 0, 2048, 127.0, 90.0);
    engine->reset();

    EXPECT_EQ (engine->lastBpm, 90.0);
    // Active amounts are above 1, so -1.0 can never equal one and the next active sample has to
    // design its parameters afresh.
    EXPECT_EQ (engine->lastAmount, -1.0);
    EXPECT_TRUE (engine->firstBlock);
    EXPECT_FALSE (engine->tankStateKnown);
    EXPECT_EQ (engine->compressor.envelope, 0.0);
    EXPECT_TRUE (tempoLinesSilent (*engine));
}

//==============================================================================
TEST (VellEngine, TempoFallbacksAndClamping)
{
    struct Case
    {
        double bpm;
        double effectiveBpm;
        float centreMs;
    };

    // The centre is half a beat, 30000 / bpm in milliseconds. A tempo of 10 is raised to 20 and
    // gives 1500; 1000 is lowered to 400 and gives 75. Zero, negative, infinite and NaN tempos
    // give 120, hence 250.
    const Case cases[] = {
        { 120.0, 120.0, 250.0f },
        { 0.0, 120.0, 250.0f },
        { -30.0, 120.0, 250.0f },
        { std::numeric_limits<double>::infinity(), 120.0, 250.0f },
        { std::numeric_limits<double>::quiet_NaN(), 120.0, 250.0f },
        { 10.0, 20.0, 1500.0f },
        { 1000.0, 400.0, 75.0f },
        { 87.0, 87.0, 30000.0f / 87.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bpm);
        // A new engine per case, so no tempo from an earlier case can take part in the fallback.
        auto engine = preparedEngine();
        Stereo s (16);
        process (*engine, s, 0, 16, 64.0, c.bpm);

        TempoDelay expected;
        expected.prepare (48000.0);
        expected.setTempo (c.effectiveBpm);

        EXPECT_EQ (engine->scatterDelay.centreMs, c.centreMs);
        for (size_t k = 0; k < 3; ++k)
            EXPECT_EQ (engine->tempoDelay.delaySamples[k], expected.delaySamples[k]);

        // lastBpm holds the tempo after the fallback but before the limits: 10 stays 10 although
        // the delays run at 20.
        const double kept = std::isfinite (c.bpm) && c.bpm > 0.0 ? c.bpm : 120.0;
        EXPECT_EQ (engine->lastBpm, kept) << "the value before the clamp";
    }
}

//==============================================================================
TEST (VellEngine, AmountIsClamped)
{
    // Equal seeds and equal input leave the amount as the only difference, so 200 must behave
    // exactly like 127.
    auto reference = preparedEngine();
    auto clamped = preparedEngine();
    auto a = noise (3000, 21);
    auto b = a;
    process (*reference, a, 0, 3000, 127.0);
    process (*clamped, b, 0, 3000, 200.0);

    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_TRUE (sameBits (a.left[i], b.left[i]) && sameBits (a.right[i], b.right[i])) << i;
}

TEST (VellEngine, ParametersAtFullAmount)
{
    auto engine = preparedEngine();
    Stereo s (1);
    // One silent sample is enough, because the first active sample writes all of these parameters.
    process (*engine, s, 0, 1, 127.0);

    EXPECT_EQ (engine->scatterDelay.feedback, 0.6753906f);
    EXPECT_EQ (engine->scatterDelay.spreadMs, 500.0f);
    EXPECT_NEAR (engine->scatterDelay.dryGain, 0.5f, 6e-8f); // cos of the float pi / 2 is not quite 0
    EXPECT_NEAR (engine->scatterDelay.wetGain, 0.5f, 6e-8f);
    EXPECT_EQ (engine->ladder.baseNote, 82.77478f);
    EXPECT_EQ (engine->ladder.resonance, 1.7531249f);
    EXPECT_EQ (engine->ladder.envelopeDepth, 25.796875f);

    ShelfBiquad shelf;
    shelf.designLowShelf (48000.0, -15.0);
    for (const auto& channelShelf : engine->lowShelf)
    {
        EXPECT_EQ (channelShelf.b0, shelf.b0);
        EXPECT_EQ (channelShelf.b1, shelf.b1);
        EXPECT_EQ (channelShelf.b2, shelf.b2);
        EXPECT_EQ (channelShelf.a1, shelf.a1);
        EXPECT_EQ (channelShelf.a2, shelf.a2);
    }

    EXPECT_EQ (engine->tempoDelay.wetLevel, 1.0f);
    EXPECT_EQ (engine->tempoDelay.leftGains[0], 1.0f);
    EXPECT_EQ (engine->tempoDelay.rightGains[2], 1.0f);
    // The float value of 1 / sqrt (2): squared and summed over both sides it gives 1, so the
    // middle entry has the same total power as one at full gain on a single side.
    EXPECT_EQ (engine->tempoDelay.leftGains[1], 0.70710677f);
    EXPECT_EQ (engine->tempoDelay.rightGains[1], 0.70710677f);

    // The threshold is stored as a base-2 logarithm, so the expected value goes through the same
    // function. 0.031622775 is -30 dB, and the output gain below is -3 dB.
    EXPECT_EQ (engine->compressor.thresholdLog2, fastLog2 (0.031622775f));
    EXPECT_NEAR (engine->compressor.outputGain, 0.7079458f, 1e-7f); // the seven digits of 0.70794576
}

TEST (VellEngine, ParametersAtHalfAmount)
{
    auto engine = preparedEngine();
    Stereo s (1);
    process (*engine, s, 0, 1, 63.5);

    // Half the amount gives a quarter of the full 500, so the spread follows the square of the
    // amount. Dry is (1 + cos (pi / 4)) / 2 = 0.8535534 and wet is the rest up to 1.
    EXPECT_EQ (engine->scatterDelay.spreadMs, 125.0f);
    EXPECT_NEAR (engine->scatterDelay.dryGain, 0.8535534f, 1e-7f);
    EXPECT_NEAR (engine->scatterDelay.wetGain, 0.1464466f, 1e-7f);
    EXPECT_NEAR (engine->ladder.baseNote, 51.38739f, 1e-5f);
    EXPECT_NEAR (engine->ladder.resonance, 0.9765624f, 1e-6f);
    EXPECT_NEAR (engine->ladder.envelopeDepth, 12.898438f, 1e-5f);
    EXPECT_NEAR (20.0f * std::log10 (engine->tempoDelay.wetLevel), -17.0f, 0.5f);
}

//==============================================================================
TEST (VellEngine, SmoothedAmountRampsAndTheGateFollows)
{
    auto engine = preparedEngine();
    auto input = noise (1000, 31);
    auto output = input;
    // An unsmoothed call at 0 fixes where the ramp starts.
    process (*engine, output, 0, 100, 0.0);
    process (*engine, output, 100, 900, 127.0, 120.0, true);

    // 240 steps to 127: the first step (0.529) stays below the gate, the second (1.058) is above.
    EXPECT_TRUE (sameBits (output.left[100], input.left[100]));
    EXPECT_FALSE (sameBits (output.left[101], input.left[101]));
    EXPECT_EQ (engine->smoothedAmount.getCurrentValue(), 127.0);
    EXPECT_EQ (engine->lastAmount, 127.0);
}

TEST (VellEngine, RampLengthFollowsTheRate)
{
    // The ramp lasts 5 ms, rounded down to whole samples: 44100 gives 220.5 and so 220 steps.
    for (const auto& [rate, steps] : { std::pair { 48000.0, 240 }, { 44100.0, 220 }, { 96000.0, 480 } })
    {
        auto engine = preparedEngine (rate);
        Stereo s ((size_t) steps + 1);
        process (*engine, s, 0, 1, 0.0);
        // Stops one step short of the target, so the single sample after it must be the one that
        // ends the ramp.
        process (*engine, s, 0, (size_t) steps - 1, 127.0, 120.0, true);
        EXPECT_TRUE (engine->smoothedAmount.isSmoothing()) << rate;
        process (*engine, s, 0, 1, 127.0, 120.0, true);
        EXPECT_FALSE (engine->smoothedAmount.isSmoothing()) << rate;
    }
}

TEST (VellEngine, UnchangedAmountDoesNotRedesign)
{
    auto engine = preparedEngine();
    auto s = noise (512, 41);
    process (*engine, s, 0, 256, 90.0);

    // Markers that a redesign would overwrite.
    engine->lowShelf[0].b0 = 1.0;
    engine->lowShelf[0].b1 = engine->lowShelf[0].b2 = engine->lowShelf[0].a1 = engine->lowShelf[0].a2 = 0.0;
    engine->tempoDelay.wetLevel = 0.25f;
    engine->compressor.outputGain = 0.5f;
    // A negative spread cannot come from the parameter mapping, so its disappearance proves that
    // the value was written again.
    engine->scatterDelay.spreadMs = -1.0f;

    process (*engine, s, 256, 256, 90.0);

    EXPECT_EQ (engine->lowShelf[0].b0, 1.0);
    EXPECT_EQ (engine->tempoDelay.wetLevel, 0.25f);
    EXPECT_EQ (engine->compressor.outputGain, 0.5f);
    EXPECT_NE (engine->scatterDelay.spreadMs, -1.0f) << "per-sample parameters are written every active sample";
}
