/*
 * Tests a reverb built on ten feedback delay lines, partly by reading its delays, gains and
 * buffers directly and partly by running signals through processSample. makeTank supplies a
 * prepared tank, run feeds it a stereo signal and collects the interleaved output, and decayGain
 * recovers a line's gain from the scaled matrix. The tank keeps its state between calls, so the
 * order matters: prepare sizes and empties it, samples fill it, and clear or another prepare
 * silences it again. Before the first prepare it hands the input straight through.
 */
#include "engine/ReverbTank.h"

#include "tests/support/SignalGenerators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// The engine's arguments.
constexpr float earlyLevel = 0.03f;
constexpr float lateLevel = 1.9953f;
// The half-mix test compares the dry gain exactly with a cosine of this constant, so a change in
// its last digit can break that test.
constexpr float halfPi = 1.5707964f;

std::unique_ptr<ReverbTank> makeTank (float sampleRate, bool earlyModulation = true, bool lateModulation = true)
{
    auto tank = std::make_unique<ReverbTank>();
    tank->prepare (sampleRate, earlyModulation, lateModulation);
    return tank;
}


// Runs the tank over a left and a right signal; returns the outputs interleaved.
std::vector<float> run (ReverbTank& tank, const std::vector<float>& left, const std::vector<float>& right, float mix)
{
    std::vector<float> out;
    out.reserve (2 * left.size());

    // The left signal sets the length, so the right one must be at least as long. The tank is not
    // cleared here: a second run continues from the state the first one left.
    for (size_t i = 0; i < left.size(); ++i)
    {
        float pair[2];
        tank.processSample (pair, left[i], right[i], earlyLevel, lateLevel, mix);
        out.push_back (pair[0]);
        out.push_back (pair[1]);
    }

    return out;
}


// Line k's decay gain: the length of matrix row k, since feedbackMatrix is orthogonal.
double decayGain (const ReverbTank& tank, size_t k)
{
    double sum = 0.0;

    for (size_t j = 0; j < 10; ++j)
        sum += static_cast<double> (tank.matrix[j][k]) * tank.matrix[j][k];

    return std::sqrt (sum);
}

} // namespace

TEST (ReverbTank, DelaysAt48kHz)
{
    const auto tank = makeTank (48000.0f);

    const float lineDelays[] = { 1616.01f, 2040.01f, 1296.01f, 1592.01f, 3736.01f,
                                 4312.01f, 2264.01f, 1824.01f, 1384.01f, 7216.01f };
    const float allpassALengths[] = { 544.01f, 1216.01f, 832.01f, 872.01f, 504.01f,
                                      1856.01f, 432.01f, 560.01f, 832.01f, 392.01f };
    const float allpassBLengths[] = { 160.01f, 112.01f, 360.01f, 208.01f, 256.01f,
                                      104.01f, 552.01f, 176.01f, 120.01f, 112.01f };

    for (size_t k = 0; k < 10; ++k)
    {
        SCOPED_TRACE (k);
        EXPECT_EQ (tank->lineDelay[k], lineDelays[k]);
        EXPECT_EQ (tank->allpassA[k].length, allpassALengths[k]);
        EXPECT_EQ (tank->allpassB[k].length, allpassBLengths[k]);
        EXPECT_EQ (tank->lateLines[k].data.size(), 48032u);
        EXPECT_EQ (tank->allpassA[k].buffer.data.size(), 48032u);
        EXPECT_EQ (tank->allpassB[k].buffer.data.size(), 48032u);
    }

    for (const auto& buffer : { tank->earlyOut[0], tank->earlyOut[1], tank->lateOut[0], tank->lateOut[1] })
        EXPECT_EQ (buffer.data.size(), 48032u);

    EXPECT_EQ (tank->earlyOffset, 8);
    EXPECT_EQ (tank->lateOffset, 1480);
}

TEST (ReverbTank, DelaysFollowTheRate)
{
    struct Case
    {
        float sampleRate;
        float lineDelay0;
        float lineDelay9; // 0: not checked
        int earlyOffset;
        int lateOffset;
    };

    const Case cases[] = {
        { 44100.0f, 1480.01f, 6632.01f, 8, 1360 },
        { 48000.0f, 1616.01f, 7216.01f, 8, 1480 },
        { 96000.0f, 3224.01f, 0.0f, 16, 2960 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        const auto tank = makeTank (c.sampleRate);
        EXPECT_EQ (tank->lineDelay[0], c.lineDelay0);

        if (c.lineDelay9 != 0.0f)
        {
            EXPECT_EQ (tank->lineDelay[9], c.lineDelay9);
        }

        EXPECT_EQ (tank->earlyOffset, c.earlyOffset);
        EXPECT_EQ (tank->lateOffset, c.lateOffset);
        EXPECT_EQ (tank->lateLines[9].data.size(), static_cast<size_t> (c.sampleRate) + 32);

        // Every delay sits on the grid: a multiple of 8, plus 0.01.
        for (size_t k = 0; k < 10; ++k)
            for (float delay : { tank->lineDelay[k], tank->allpassA[k].length, tank->allpassB[k].length })
                EXPECT_NEAR (std::fmod (delay, 8.0f), 0.01f, 0.001f) << delay;
    }
}

TEST (ReverbTank, GainsAt48kHz)
{
    const auto tank = makeTank (48000.0f);

    EXPECT_NEAR (decayGain (*tank, 0), 0.91064, 1e-5);
    EXPECT_NEAR (decayGain (*tank, 5), 0.77896, 1e-5);
    EXPECT_NEAR (decayGain (*tank, 9), 0.65836, 1e-5);

    // The loop gain is the damping shelf's high-frequency gain.
    EXPECT_NEAR (tank->dampers[0].highGain, 0.90173f, 1e-5f);
    EXPECT_NEAR (tank->dampers[5].highGain, 0.75606f, 1e-5f);
    EXPECT_NEAR (tank->dampers[9].highGain, 0.70879f, 1e-5f);

    // The allpasses lose level at the same rate as the lines: 544 samples are 0.01133 s, or 0.274
    // dB, which gives 0.96898.
    EXPECT_NEAR (tank->allpassA[0].decay, 0.96898f, 1e-5f);
    EXPECT_NEAR (tank->allpassB[0].decay, 0.99077f, 1e-5f);
    // The expected gain is the next float below 0.823f, so the literal 0.823f itself would fail
    // this exact comparison.
    EXPECT_EQ (tank->allpassA[0].gain, std::nextafter (0.823f, 0.0f));

    EXPECT_NEAR (tank->lfoStep[0], 0.00047272f, 5e-9f);
    EXPECT_NEAR (tank->lfoStep[1], 0.00046187f, 5e-9f);
}

TEST (ReverbTank, DampersAreHighShelves)
{
    const auto tank = makeTank (48000.0f);

    for (size_t k : { 0u, 5u, 9u })
    {
        SCOPED_TRACE (k);
        const auto& damper = tank->dampers[k];
        // The shelf leaves low frequencies alone and reaches highGain only towards the top of the
        // band, hence the wider tolerance at 20 kHz.
        EXPECT_NEAR (testsignals::sineGain (damper, 50.0, 48000.0), 1.0, 0.002);
        EXPECT_NEAR (testsignals::sineGain (damper, 20000.0, 48000.0), damper.highGain, 0.01);
    }
}

TEST (ReverbTank, LevelsAreTheSameAtEveryRate)
{
    for (float sampleRate : { 44100.0f, 48000.0f, 96000.0f })
    {
        SCOPED_TRACE (sampleRate);
        const auto tank = makeTank (sampleRate);
        EXPECT_FLOAT_EQ (tank->earlyGain, 0.19311692f);
        EXPECT_FLOAT_EQ (tank->lateGain, 0.20890516f);
        // The two width values are the sine and cosine of 82.5 degrees, so their squares add up to
        // 1.
        EXPECT_FLOAT_EQ (tank->widthSin, 0.9914449f);
        EXPECT_FLOAT_EQ (tank->widthCos, 0.13052613f);
    }
}

TEST (ReverbTank, FeedbackMatrixIsOrthogonal)
{
    // A mistyped digit would break this.
    for (size_t a = 0; a < 10; ++a)
    {
        for (size_t b = 0; b < 10; ++b)
        {
            double dot = 0.0;

            // An orthogonal matrix mixes the lines without adding or losing energy, which leaves
            // the decay to the line gains and filters. decayGain relies on this too.
            for (size_t j = 0; j < 10; ++j)
                dot += static_cast<double> (feedbackMatrix[a][j]) * feedbackMatrix[b][j];

            EXPECT_NEAR (dot, a == b ? 1.0 : 0.0, 4e-8) << a << ", " << b;
        }
    }
}

TEST (ReverbTank, MixZeroPassesTheInputExactly)
{
    auto tank = makeTank (48000.0f);
    const auto left = testsignals::noise (20000, 1);
    const auto right = testsignals::noise (20000, 2);
    const auto out = run (*tank, left, right, 0.0f);

    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_EQ (out[2 * i], left[i]) << i;
        ASSERT_EQ (out[2 * i + 1], right[i]) << i;
    }

    // The network ran all the same.
    EXPECT_NE (tank->feedback[0], 0.0f);
    EXPECT_NE (tank->lateOut[1].read (0), 0.0f);
}

TEST (ReverbTank, HalfMixPassesTheDryInputAtMinus3dB)
{
    auto tank = makeTank (48000.0f);
    float out[2];
    tank->processSample (out, 1.0f, 0.0f, earlyLevel, lateLevel, 0.5f);

    // The wet part is still in the output delays, so the first sample is the dry share alone.
    EXPECT_EQ (out[0], std::cos (0.5f * halfPi));
    EXPECT_NEAR (out[0], 0.70710677f, 1e-7f);
    EXPECT_EQ (out[1], 0.0f);
}

TEST (ReverbTank, SilenceAfterClearOrPrepare)
{
    auto tank = makeTank (48000.0f);
    const auto signal = testsignals::noise (48000, 5);
    const std::vector<float> silence (20000, 0.0f);

    // A failed ASSERT leaves only this lambda, so the later steps still run, and the trace tells
    // which of them failed.
    const auto expectSilent = [&] (const char* after)
    {
        SCOPED_TRACE (after);
        const auto out = run (*tank, silence, silence, 0.5f);

        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ (out[i], 0.0f) << i;
    };

    run (*tank, signal, signal, 0.5f);
    tank->clear();
    expectSilent ("clear");

    run (*tank, signal, signal, 0.5f);
    // The buffers go from 48032 samples to 44132 here and back again below, so old sound must
    // vanish both when they shrink and when they grow.
    tank->prepare (44100.0f, true, true);
    expectSilent ("prepare at a lower rate");

    run (*tank, signal, signal, 0.5f);
    tank->prepare (48000.0f, true, true);
    expectSilent ("prepare at a higher rate");
}

TEST (ReverbTank, OneChannelReachesBothOutputs)
{
    auto tank = makeTank (48000.0f);
    const auto pulse = testsignals::impulse (24000);
    const std::vector<float> silence (pulse.size(), 0.0f);
    const auto fromLeft = run (*tank, pulse, silence, 0.5f);
    tank->clear();
    const auto fromRight = run (*tank, silence, pulse, 0.5f);

    double energy[2] = {};
    bool sidesDiffer = false;

    // The outputs are interleaved, so starting at 2 skips the first frame, which holds the dry
    // pulse. An even i is left, and i ^ 1 is the other side of the same frame.
    for (size_t i = 2; i < fromLeft.size(); ++i)
    {
        energy[i % 2] += static_cast<double> (fromLeft[i]) * fromLeft[i];
        sidesDiffer = sidesDiffer || fromLeft[i] != fromLeft[i ^ 1u];

        // The diffuser hears the sum of the channels: past the dry sample both inputs give
        // the same reverb.
        ASSERT_EQ (fromLeft[i], fromRight[i]) << i;
    }

    EXPECT_GT (energy[0], 1e-4);
    EXPECT_GT (energy[1], 1e-4);
    EXPECT_TRUE (sidesDiffer);
}

TEST (ReverbTank, ModulatedLinesInterpolateWithModulationOff)
{
    // A unit sample placed d samples behind the next write shows which offsets a line's read
    // mixes: the line's output passes its damper and allpasses, linear and at rest, so the
    // ratio of two such outputs is the ratio of the read weights.
    const auto lineOutput = [] (size_t line, int distance)
    {
        auto tank = makeTank (48000.0f, false, false);
        tank->lateLines[line].push (1.0f);

        // The unit sample is already one behind the next write, so distance - 1 zeros bring it to
        // the wanted distance. A new tank for each call keeps the rest of the network silent.
        for (int n = 1; n < distance; ++n)
            tank->lateLines[line].push (0.0f);

        float out[2];
        tank->processSample (out, 0.0f, 0.0f, earlyLevel, lateLevel, 0.5f);
        return static_cast<double> (tank->feedback[line]);
    };

    const auto tank = makeTank (48000.0f, false, false);

    for (size_t line : { 0u, 5u })
    {
        SCOPED_TRACE (line);
        const float delay = tank->lineDelay[line];
        const int n = static_cast<int> (delay);
        const double phi = delay - static_cast<float> (n); // about 0.01

        // Floats between 4096 and 8192 lie 2^-11 = 0.00049 apart, so 4312.01 can be off by
        // 0.00024, which the tolerance has to cover.
        EXPECT_NEAR (phi, 0.01, 0.0003);
        // A delay of n + phi weights offset n by 1 - phi and offset n + 1 by phi, so the ratio is
        // near 0.01 / 0.99 = 0.0101.
        EXPECT_NEAR (lineOutput (line, n + 1) / lineOutput (line, n), phi / (1.0 - phi), 1e-6);
    }

    // The other lines read the whole offset alone.
    const int n1 = static_cast<int> (tank->lineDelay[1]);
    EXPECT_NE (lineOutput (1, n1), 0.0);
    EXPECT_EQ (lineOutput (1, n1 + 1), 0.0);
}

TEST (ReverbTank, ImpulseResponseIsStableAndDecays)
{
    constexpr int seconds = 30;
    constexpr int rate = 48000;
    auto tank = makeTank (static_cast<float> (rate));
    std::vector<double> energy (seconds, 0.0);
    bool finite = true;

    for (int n = 0; n < seconds * rate; ++n)
    {
        float out[2];
        tank->processSample (out, n == 0 ? 1.0f : 0.0f, 0.0f, earlyLevel, lateLevel, 0.5f);
        finite = finite && std::isfinite (out[0]) && std::isfinite (out[1]);
        // The squares need double precision: after 30 s at 24 dB per second the tail is near
        // 1e-36, and its square of about 1e-72 would underflow to zero in a float.
        energy[(size_t) (n / rate)] += static_cast<double> (out[0]) * out[0] + static_cast<double> (out[1]) * out[1];
    }

    EXPECT_TRUE (finite);

    for (size_t s = 1; s < energy.size(); ++s)
        EXPECT_LT (energy[s], energy[s - 1]) << "second " << s;

    // The lines lose 19^3 (76.7 dB) per 1.15 times the decay time of about 2.7625 s: 24.15 dB
    // per second, so the tail falls by 60 dB in about 2.48 s.
    const double dbPerSecond = 10.0 * std::log10 (energy[2] / energy[seconds - 1]) / (seconds - 3);
    EXPECT_NEAR (dbPerSecond, 20.0 * std::log10 (19.0 * 19.0 * 19.0) / (1.15 * 2.7624516), 0.5);
}

TEST (ReverbTank, BeforePrepareTheInputPasses)
{
    auto tank = std::make_unique<ReverbTank>();
    float out[2];
    tank->processSample (out, 0.25f, -0.5f, earlyLevel, lateLevel, 0.5f);
    EXPECT_EQ (out[0], 0.25f);
    EXPECT_EQ (out[1], -0.5f);

    // Clearing does not count as preparing: the input must still pass unchanged, even at half mix.
    tank->clear();
    tank->processSample (out, 0.25f, -0.5f, earlyLevel, lateLevel, 0.5f);
    EXPECT_EQ (out[0], 0.25f);
}
