#include "engine/LadderFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <math.h>
#include <vector>

namespace
{
// A ladder prepared at a rate with its inputs set directly.
LadderFilter makeLadder (float sampleRate, float baseNote, float resonance, float envelopeDepth = 0.0f)
{
    LadderFilter ladder;
    ladder.prepare (sampleRate);
    ladder.baseNote = baseNote;
    ladder.resonance = resonance;
    ladder.envelopeDepth = envelopeDepth;
    return ladder;
}

// One stereo sample as the engine runs it: left, then right, then the refresh count.
std::pair<float, float> runSample (LadderFilter& ladder, float left, float right)
{
    const float outLeft = ladder.processSample (ladder.channels[0], left);
    const float outRight = ladder.processSample (ladder.channels[1], right);

    if (++ladder.refreshCounter == LadderFilter::refreshInterval)
        ladder.refreshCounter = 0;

    ladder.primed = true;
    return { outLeft, outRight };
}

std::vector<float> leftImpulseResponse (LadderFilter& ladder, int length)
{
    std::vector<float> out;

    for (int i = 0; i < length; ++i)
        out.push_back (runSample (ladder, i == 0 ? 1.0f : 0.0f, 0.0f).first);

    return out;
}

// The C library's function evaluated at run time (the volatile keeps the compiler from folding it).
float libraryCall (float (*function) (float), float x)
{
    volatile float argument = x;
    return function (argument);
}
} // namespace

TEST (LadderFilter, NoteFrequencies)
{
    struct Case
    {
        float note;
        float hz;
        float tolerance;
    };

    const Case cases[] = {
        { 0.0f, 8.1759f, 5e-5f }, { 69.0f, 440.003f, 5e-4f }, { 135.0f, 19912.27f, 5e-3f },
        { 57.0f, 220.0f, 2e-3f }, { -300.0f, 0.0f, 0.0f }, // below the table
    };

    for (const auto& c : cases)
        EXPECT_NEAR (LadderFilter::noteToFrequency (c.note), c.hz, c.tolerance) << "note " << c.note;

    EXPECT_EQ (LadderFilter::noteToFrequency (2000.0f), LadderFilter::noteTable()[2400]) << "top of the table";
}

TEST (LadderFilter, NoteTableSpansTwoToTheTwentiethEitherWay)
{
    const auto& table = LadderFilter::noteTable();
    EXPECT_EQ (table[1200], 1.0f);
    EXPECT_EQ (table[0], std::ldexp (1.0f, -20));
    EXPECT_EQ (table[2400], std::ldexp (1.0f, 20));
    EXPECT_EQ (table[1260], 2.0f);
    EXPECT_EQ (&table, &LadderFilter::noteTable()) << "built once and shared";
}

TEST (LadderFilter, TablesHoldTheLibraryFunctionsValues)
{
    // glibc's tanhf differs in the last bit from a correctly rounded tanh at four of the
    // entries, which is what a compiler that folds the calls would store.
    const auto& tanhValues = LadderFilter::tanhTable();

    for (int i = 0; i < LadderFilter::tanhTableSize; ++i)
        EXPECT_EQ (tanhValues[(size_t) i], libraryCall (tanhf, static_cast<float> (i - 30) / 10.0f)) << i;

    const auto& notes = LadderFilter::noteTable();

    for (int i = 0; i < LadderFilter::noteTableSize; ++i)
        EXPECT_EQ (notes[(size_t) i], libraryCall (exp2f, static_cast<float> ((i - 1200) / 60.0))) << i;
}

TEST (LadderFilter, TanhTableEnds)
{
    const auto& table = LadderFilter::tanhTable();
    EXPECT_NEAR (table[0], -0.99505f, 1e-5f);
    EXPECT_EQ (table[30], 0.0f);
    EXPECT_NEAR (table[60], 0.99505f, 1e-5f);
    EXPECT_NEAR (table[61], std::tanh (3.1), 1e-6);
}

TEST (LadderFilter, CutoffAndWarpAtTheFirstUpdate)
{
    struct Case
    {
        float sampleRate;
        float note;
        float fc;
        float f;
    };

    // The values are given to seven digits; a cutoff above 0.98 is held there, as is a note above 135.
    const Case cases[] = {
        { 48000.0f, 20.0f, 0.0010815f, 0.0044039f },
        { 48000.0f, 69.0f, 0.0183335f, 0.0507254f },
        { 48000.0f, 135.0f, 0.8296781f, 1.1221886f },
        { 48000.0f, 400.0f, 0.8296781f, 1.1221886f },
        { 22050.0f, 135.0f, 0.98f, LadderFilter::warpCutoff (0.98f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, note " << c.note);
        auto ladder = makeLadder (c.sampleRate, c.note, 1.0f);
        runSample (ladder, 0.0f, 0.0f);

        const float fc = ladder.channels[0].smoothedCutoff;
        EXPECT_NEAR (fc, c.fc, 1e-7f);
        EXPECT_NEAR (LadderFilter::warpCutoff (fc), c.f, 2e-7f);
        EXPECT_EQ (ladder.channels[0].coefficients.pole, 1.0f - LadderFilter::warpCutoff (fc));
        EXPECT_EQ (ladder.channels[1].smoothedCutoff, fc) << "both channels refresh together";
    }
}

TEST (LadderFilter, EnvelopeTimes)
{
    // Attack 0.1 ms, release 85.79286 ms and smoothing 0.6 ms, single-precision times widened
    // to double, as one-pole coefficients.
    const auto ladder = makeLadder (48000.0f, 20.0f, 0.2f);
    const double samplesPerMs = static_cast<double> (48000.0f * 0.001f);
    EXPECT_DOUBLE_EQ (ladder.attackCoeff, std::exp (-1.0 / (samplesPerMs * static_cast<double> (0.1f))));
    EXPECT_DOUBLE_EQ (ladder.releaseCoeff, std::exp (-1.0 / (samplesPerMs * static_cast<double> (85.79286f))));
    EXPECT_DOUBLE_EQ (ladder.smoothingCoeff, std::exp (-1.0 / (samplesPerMs * static_cast<double> (0.6f))));
    EXPECT_EQ (ladder.inverseNyquist, 1.0f / 24000.0f);
}

TEST (LadderFilter, ImpulseResponses)
{
    struct Case
    {
        float resonance;
        float expected[5];
    };

    // Without the ladder's answer yet, the first output is the high-pass input gain; the
    // resonance path shows from the second sample on.
    const Case cases[] = {
        { 1.0f, { 0.94869f, -0.099285f, -0.092803f, -0.086676f, -0.080892f } },
        { 0.0f, { 0.94869f, -0.099282f, -0.092788f, -0.086634f, -0.080804f } },
    };

    for (const auto& c : cases)
    {
        auto ladder = makeLadder (48000.0f, 60.0f, c.resonance);
        const auto out = leftImpulseResponse (ladder, 5);

        EXPECT_EQ (out[0], ladder.channels[0].coefficients.highPassInputGain);

        for (size_t i = 0; i < 5; ++i)
            EXPECT_NEAR (out[i], c.expected[i], i == 0 ? 5e-6f : 5e-7f)
                << "resonance " << c.resonance << " sample " << i;
    }
}

TEST (LadderFilter, RefreshesEveryTenSamplesWithATenSampleRamp)
{
    auto ladder = makeLadder (48000.0f, 20.0f, 0.2f);
    runSample (ladder, 0.0f, 0.0f);
    const auto start = ladder.channels[0].coefficients;

    // A new base note waits for the next refresh at sample 10.
    ladder.baseNote = 100.0f;
    ladder.resonance = 1.5f;

    for (int i = 1; i < 10; ++i)
    {
        runSample (ladder, 0.0f, 0.0f);
        EXPECT_EQ (ladder.channels[0].coefficients.pole, start.pole) << i;
        EXPECT_EQ (ladder.channels[0].coefficients.resonance, start.resonance) << i;
    }

    // The refresh smooths the cutoff (0.9 of the old, 0.1 of the new) and ramps each
    // coefficient to its target in ten equal steps, the first in the refresh sample itself.
    const float oldCutoff = ladder.channels[0].smoothedCutoff;
    runSample (ladder, 0.0f, 0.0f);
    const float newCutoff = oldCutoff * 0.9f + LadderFilter::noteToFrequency (100.0f) * ladder.inverseNyquist * 0.1f;
    EXPECT_EQ (ladder.channels[0].smoothedCutoff, newCutoff);

    const float targetPole = 1.0f - LadderFilter::warpCutoff (ladder.channels[0].smoothedCutoff);
    const float step = (targetPole - start.pole) * 0.1f;
    EXPECT_EQ (ladder.channels[0].increments.pole, step);

    for (int k = 1; k < 10; ++k)
    {
        EXPECT_NEAR (ladder.channels[0].coefficients.pole, start.pole + step * static_cast<float> (k), 1e-6f) << k;
        EXPECT_NEAR (ladder.channels[0].coefficients.resonance, 0.2f + 0.13f * static_cast<float> (k), 1e-6f) << k;
        runSample (ladder, 0.0f, 0.0f);
    }

    EXPECT_NEAR (ladder.channels[0].coefficients.pole, targetPole, 1e-6f) << "at the target by the next refresh";
    EXPECT_NEAR (ladder.channels[0].coefficients.resonance, 1.5f, 1e-6f);
    EXPECT_EQ (ladder.refreshCounter, 0);
}

TEST (LadderFilter, EnvelopeRaisesTheCutoff)
{
    // The refresh takes the note from the smoothed envelope as it stood before the sample.
    auto loud = makeLadder (48000.0f, 40.0f, 1.0f, 25.796875f);
    auto quiet = loud;

    for (int i = 0; i < 10; ++i)
        runSample (loud, 0.9f, 0.0f);

    const auto envelope = static_cast<float> (loud.channels[0].smoothedEnvelope);
    const float oldCutoff = loud.channels[0].smoothedCutoff;
    runSample (loud, 0.9f, 0.0f);

    const float hz = LadderFilter::noteToFrequency (envelope * 25.796875f + 40.0f);
    EXPECT_EQ (loud.channels[0].smoothedCutoff, oldCutoff * 0.9f + hz * loud.inverseNyquist * 0.1f);

    // Held loud, the envelope settles near the input's level and the cutoff follows it.
    for (int i = 0; i < 400; ++i)
    {
        runSample (loud, 0.9f, 0.0f);
        runSample (quiet, 0.0f, 0.0f);
    }

    EXPECT_NEAR (loud.channels[0].smoothedEnvelope, 0.9, 0.01);
    EXPECT_GT (loud.channels[0].smoothedCutoff, quiet.channels[0].smoothedCutoff * 3.0f);
    EXPECT_EQ (loud.channels[1].smoothedCutoff, quiet.channels[1].smoothedCutoff) << "each side follows its own level";
}

TEST (LadderFilter, SilenceStaysExactlyZero)
{
    for (const float resonance : { 0.2f, 1.0f, 1.7531249f })
    {
        auto ladder = makeLadder (48000.0f, 82.77478f, resonance, 25.796875f);

        for (int i = 0; i < 4800; ++i)
        {
            const auto [left, right] = runSample (ladder, 0.0f, 0.0f);
            ASSERT_EQ (left, 0.0f) << "resonance " << resonance << " sample " << i;
            ASSERT_EQ (right, 0.0f) << "resonance " << resonance << " sample " << i;
        }
    }
}

TEST (LadderFilter, ConstantInputDecaysToZero)
{
    auto ladder = makeLadder (48000.0f, 51.38739f, 0.9765624f, 12.898438f);
    float last = 1.0f;

    for (int i = 0; i < 48000; ++i)
        last = runSample (ladder, 0.5f, -0.5f).first;

    EXPECT_LT (std::abs (last), 1e-4f);
}

TEST (LadderFilter, LoudInputStaysBoundedThroughTheSaturation)
{
    // Beyond +-3 the feedback stays on the table's outermost segment, so even a very loud
    // input at the highest resonance leaves the filter finite and ringing no louder than it.
    auto ladder = makeLadder (48000.0f, 82.77478f, 1.7531249f, 25.796875f);
    float peak = 0.0f;

    for (int i = 0; i < 48000; ++i)
    {
        const float input = (i / 24) % 2 == 0 ? 50.0f : -50.0f;
        const float out = runSample (ladder, input, 0.0f).first;
        ASSERT_TRUE (std::isfinite (out)) << i;
        peak = std::max (peak, std::abs (out));
    }

    EXPECT_LT (peak, 500.0f);
}

TEST (LadderFilter, ResetSilencesAndSetsTheNextCoefficientsAtOnce)
{
    auto ladder = makeLadder (48000.0f, 60.0f, 1.0f);

    for (int i = 0; i < 37; ++i)
        runSample (ladder, 0.8f, -0.3f);

    ladder.reset();
    EXPECT_EQ (ladder.refreshCounter, 0);
    EXPECT_FALSE (ladder.primed);
    EXPECT_EQ (ladder.channels[0].envelope, 0.0);
    EXPECT_EQ (ladder.sampleRate, 48000.0f);

    // After the reset the filter answers like a fresh one.
    auto fresh = makeLadder (48000.0f, 60.0f, 1.0f);
    EXPECT_EQ (leftImpulseResponse (ladder, 30), leftImpulseResponse (fresh, 30));
}
