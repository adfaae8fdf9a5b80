/*
 * Checks the diffuser through its public fields as well as its output: the values configure
 * derives from the sample rate, the filter designs, and the path of sound. The two inputs are
 * summed and band-limited, ten taps read the result at their own delays, and the taps then feed
 * ten low-passed lines through a mixing matrix. Each test builds its own configured instance, so
 * no state passes between tests. Many comparisons are exact, so they depend on the order of the
 * float operations as well as on the numbers.
 */
#include "engine/EarlyDiffuser.h"

#include "tests/support/SignalGenerators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace
{
constexpr float tenDegrees = 0.17453294f;

std::unique_ptr<EarlyDiffuser> makeDiffuser (float sampleRate, bool modulationOn)
{
    auto diffuser = std::make_unique<EarlyDiffuser>();
    diffuser->configure (sampleRate, modulationOn);
    return diffuser;
}


// The cut-off of a TPT coefficient g2 = 2 tan (w / 2).
double cutoffHz (float g2, float sampleRate)
{
    // Solves the formula for w = 2 atan (g2 / 2) and turns that angle into hertz. A g2 of 2 gives
    // w = pi / 2, which is 12000 Hz at 48 kHz.
    return std::atan (static_cast<double> (g2) * 0.5) * 2.0 * sampleRate / (2.0 * M_PI);
}

// Evaluates the biquad on the unit circle, where z1 and z2 are delays of one and two samples. The
// feedback terms a1 and a2 are added in the denominator, with its leading coefficient normalised
// to 1; storing them with the opposite sign would give wrong magnitudes here.
double magnitudeAt (const EarlyDiffuser::LineFilter& f, double hz, double sampleRate)
{
    const auto z1 = std::polar (1.0, -2.0 * M_PI * hz / sampleRate);
    const auto z2 = z1 * z1;
    const auto c = [] (float x) { return static_cast<double> (x); };
    return std::abs ((c (f.b0) + c (f.b1) * z1 + c (f.b2) * z2) / (1.0 + c (f.a1) * z1 + c (f.a2) * z2));
}
} // namespace

TEST (EarlyDiffuser, SettingsAt48kHz)
{
    const auto diffuser = makeDiffuser (48000.0f, true);

    const float tapDelays[] = { 911, 1203, 619, 87, 657, 772, 315, 1055, 446, 234 };
    const float lineLengths[] = { 1456.01f, 1064.01f, 1360.01f, 752.01f, 608.01f,
                                  184.01f,  440.01f,  1136.01f, 1088.01f, 944.01f };
    const float lineDecays[] = { 0.890f, 0.918f, 0.897f, 0.942f, 0.953f, 0.985f, 0.965f, 0.913f, 0.917f, 0.927f };
    const float tapGains[] = { 0.935f, 0.913f, -0.957f, 0.999f, 0.954f, -0.946f, 0.981f, 0.924f, -0.971f, 0.987f };

    for (size_t i = 0; i < 10; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (diffuser->tapDelay[i], tapDelays[i]);
        EXPECT_EQ (diffuser->lineLength[i], lineLengths[i]);
        // The decays and gains are listed to three decimals, so the tolerance is half of the last
        // digit.
        EXPECT_NEAR (diffuser->lineDecay[i], lineDecays[i], 0.0005f);
        EXPECT_NEAR (diffuser->tapGain[i], tapGains[i], 0.0005f);
        // 48032 is one second at this rate plus 32 samples.
        EXPECT_EQ (diffuser->lines[i].data.size(), 48032u);

        // The stored matrix is transposed: its first index is the tap, its second the line. The
        // line's decay is already multiplied in.
        for (size_t j = 0; j < 10; ++j)
            EXPECT_EQ (diffuser->mixMatrix[j][i], earlyMixMatrix[i][j] * diffuser->lineDecay[i]);
    }

    EXPECT_EQ (diffuser->inputLine.data.size(), 48032u);
    EXPECT_NEAR (diffuser->modDepth, 0.138242f, 1e-6f);
    EXPECT_NEAR (cutoffHz (diffuser->inputLowPass.g2, 48000.0f), 7978.0, 1.0);
    EXPECT_NEAR (cutoffHz (diffuser->inputHighPass.g2, 48000.0f), 148.6, 0.1);
    // The step is 2 sin (w / 2), undone here by the arcsine. 6000 is 48000 / 8, so w is the angle
    // turned per eight samples.
    EXPECT_NEAR (2.0f * std::asin (diffuser->lfoStep[0] * 0.5f) * 6000.0f / (2.0f * M_PI), 0.47883 * 1.015, 1e-4);
}

TEST (EarlyDiffuser, TablesAreOrthogonal)
{
    // A mistyped digit would break this.
    for (size_t a = 0; a < 10; ++a)
    {
        for (size_t b = 0; b < 10; ++b)
        {
            // Summed in double, so the tolerance only has to cover the rounding of the table
            // entries.
            double dot = 0.0;

            for (size_t j = 0; j < 10; ++j)
                dot += static_cast<double> (earlyMixMatrix[a][j]) * earlyMixMatrix[b][j];

            EXPECT_NEAR (dot, a == b ? 1.0 : 0.0, 1.1e-6) << a << ", " << b;
        }
    }

    EXPECT_EQ (*std::min_element (earlyTapTimes.begin(), earlyTapTimes.end()), 0.4179f);
}

TEST (EarlyDiffuser, LineFiltersCutOffNear11127Hz)
{
    const auto diffuser = makeDiffuser (48000.0f, true);
    const auto& filter = diffuser->lineFilters[0];

    // Two coincident poles at the cut-off: 1 at DC, 1/2 (-6 dB) at the cut-off.
    EXPECT_NEAR (magnitudeAt (filter, 0.0, 48000.0), 1.0, 1e-6);
    EXPECT_NEAR (magnitudeAt (filter, 11127.0, 48000.0), 0.5, 0.002);
    EXPECT_NEAR (magnitudeAt (filter, 11027.0, 48000.0), 0.5, 0.01);

    // All ten lines share one design, which is why the other checks look at index 0 alone.
    for (const auto& other : diffuser->lineFilters)
        EXPECT_EQ (other.b0, filter.b0);
}

TEST (EarlyDiffuser, LineFilterAngleIsHeldAt22050Hz)
{
    // 2 pi fc / fs exceeds 0.9975 pi at 22050 Hz and below, so every such rate gets the one
    // design of the held angle.
    const auto at22050 = makeDiffuser (22050.0f, true);
    const auto at16000 = makeDiffuser (16000.0f, true);
    const auto at48000 = makeDiffuser (48000.0f, true);
    const auto& held = at22050->lineFilters[0];

    // The cut-off is 12000 Hz times the last line's decay. A decay of 0.927 gives 11124 Hz, an
    // angle of about 3.17 at 22050 Hz. That lies past pi, where tan (w / 2) has already gone
    // through its pole, hence the hold just below pi.
    EXPECT_GT (at22050->lineDecay[9] * 12000.0f * 6.2831855f / 22050.0f, 3.1337388f);
    EXPECT_EQ (held.b0, at16000->lineFilters[0].b0);
    EXPECT_EQ (held.a1, at16000->lineFilters[0].a1);
    EXPECT_EQ (held.a2, at16000->lineFilters[0].a2);
    EXPECT_NE (held.b0, at48000->lineFilters[0].b0);

    // Uses the engine's tangent approximation, since std::tan this close to its pole could give a
    // noticeably different value. The denominator below is (g + 2) squared, the two coincident
    // poles.
    const float g = 2.0f * tanApprox (3.1337388f * 0.5f);
    EXPECT_FLOAT_EQ (held.b0, g * g / (g * g + 4.0f * g + 4.0f));
}

TEST (EarlyDiffuser, WithoutModulationTapsReadAtTapDelayMinusOne)
{
    auto diffuser = makeDiffuser (48000.0f, false);

    // The band-limited first input sample, as the diffuser's own input filters give it.
    auto lowPass = diffuser->inputLowPass;
    // These are copies taken before any sample runs, so their memory is still clear and using them
    // leaves the diffuser untouched.
    auto highPass = diffuser->inputHighPass;
    const float u0 = highPass.processSample (lowPass.processSample (1.0f));
    // With a zero here the arrival checks below would compare zero with zero and prove nothing.
    ASSERT_NE (u0, 0.0f);

    std::vector<EarlyDiffuser::Output> outputs;

    for (int n = 0; n < 3000; ++n)
        outputs.push_back (diffuser->processSample (n == 0 ? 1.0f : 0.0f, 0.0f));

    for (size_t i = 0; i < 10; ++i)
    {
        SCOPED_TRACE (i);
        // Offset 0 is the newest sample, so a delay of 911 reads offset 910 and the impulse
        // appears at sample 910.
        const auto arrival = static_cast<size_t> (diffuser->tapDelay[i]) - 1;
        EXPECT_EQ (diffuser->tapOffset[i], static_cast<int> (arrival));
        EXPECT_EQ (diffuser->tapFraction[i], 0.0f);

        for (size_t n = 0; n < arrival; ++n)
            ASSERT_EQ (outputs[n].taps[i], 0.0f) << "sample " << n;

        EXPECT_EQ (outputs[arrival].taps[i], u0 * diffuser->tapGain[i]);
    }

    EXPECT_EQ (diffuser->tapOffset[3], 86);

    // Only tap 3 has arrived at sample 86; each line gives its share of it lineLength samples
    // later, through its low-pass (whose first output is b0 times its input).
    const float tap3 = outputs[86].taps[3];

    for (size_t k = 0; k < 10; ++k)
    {
        SCOPED_TRACE (k);
        const auto arrival = 86 + static_cast<size_t> (diffuser->lineLength[k]);

        for (size_t n = 0; n < arrival; ++n)
            ASSERT_EQ (outputs[n].lines[k], 0.0f) << "sample " << n;

        // The brackets matter: grouping the float products differently could change the last bit
        // and fail the exact comparison.
        EXPECT_EQ (outputs[arrival].lines[k], diffuser->lineFilters[k].b0 * (diffuser->mixMatrix[3][k] * tap3));
    }
}

TEST (EarlyDiffuser, ModulationSwingsEveryTapByTheDepth)
{
    auto diffuser = makeDiffuser (48000.0f, true);
    std::vector<float> shortest (diffuser->tapDelay.begin(), diffuser->tapDelay.end());
    std::vector<float> longest (10, 0.0f);

    // More than one turn of the slowest oscillator (about 2.1 s).
    for (int n = 0; n < 2 * 48000 + 10000; ++n)
    {
        diffuser->processSample (0.0f, 0.0f);

        for (size_t i = 0; i < 10; ++i)
        {
            // Adds back the one taken off for the offset, giving the delay in samples.
            const float d = static_cast<float> (diffuser->tapOffset[i] + 1) + diffuser->tapFraction[i];
            shortest[i] = std::min (shortest[i], d);
            longest[i] = std::max (longest[i], d);
        }
    }

    for (size_t i = 0; i < 10; ++i)
    {
        SCOPED_TRACE (i);
        // Tap 3, for example, swings by 87 * 0.138242, about 12.03 samples, so its delay runs from
        // about 74.97 to 99.03.
        const float swing = diffuser->tapDelay[i] * diffuser->modDepth;
        EXPECT_NEAR (longest[i], diffuser->tapDelay[i] + swing, 0.01f * swing + 0.01f);
        EXPECT_NEAR (shortest[i], diffuser->tapDelay[i] - swing, 0.01f * swing + 0.01f);
    }
}

TEST (EarlyDiffuser, OppositeInputsCancel)
{
    auto diffuser = makeDiffuser (48000.0f, true);
    const auto signal = testsignals::noise (6000, 7);

    for (float x : signal)
    {
        // x + (-x) is exactly zero in floating point, so exact zeros can be demanded even with
        // modulation running.
        const auto out = diffuser->processSample (x, -x);

        for (size_t i = 0; i < 10; ++i)
        {
            ASSERT_EQ (out.taps[i], 0.0f);
            ASSERT_EQ (out.lines[i], 0.0f);
        }
    }
}

TEST (EarlyDiffuser, ClearRestartsLikeAFreshDiffuser)
{
    auto used = makeDiffuser (48000.0f, true);
    const auto fresh = makeDiffuser (48000.0f, true);
    const auto signal = testsignals::noise (5000, 3);

    // Fills the lines and filter memories and moves the oscillators on, so that clear has
    // something to undo.
    for (float x : signal)
        used->processSample (x, 0.5f * x);

    used->clear();

    // The oscillators restart at 10, 20, ... 100 degrees.
    for (size_t i = 0; i < 10; ++i)
    {
        const double theta = static_cast<double> (i + 1) * tenDegrees;
        EXPECT_NEAR (used->lfoCos[i], std::cos (theta), 1e-7) << i;
        EXPECT_NEAR (used->lfoSin[i], std::sin (theta), 1e-7) << i;
        EXPECT_EQ (used->lfoCos[i], fresh->lfoCos[i]);
        EXPECT_EQ (used->lfoSin[i], fresh->lfoSin[i]);
    }

    EXPECT_EQ (used->refreshCounter, 7);

    // From then on it is indistinguishable from a newly configured diffuser.
    for (float x : signal)
    {
        const auto a = used->processSample (x, 0.25f);
        const auto b = fresh->processSample (x, 0.25f);

        for (size_t i = 0; i < 10; ++i)
        {
            ASSERT_EQ (a.taps[i], b.taps[i]);
            ASSERT_EQ (a.lines[i], b.lines[i]);
        }
    }
}
