/*
 * Checks the fast exp2 and log2 lookups, the fader curve and the logarithmic range mapping against
 * known values, edge inputs and the table contents. Cases are listed as input, expected value and
 * tolerance, and expectCase judges them. The fader tests fetch one shared curve and pass it to
 * both conversions, position to gain and back.
 */
#include "engine/LookupTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct Case
{
    const char* what;
    float input;
    float expected;
    float tolerance; // 0 means bit-exact
};

void expectCase (const Case& c, float actual)
{
    SCOPED_TRACE (c.what);
    if (c.tolerance == 0.0f)
        EXPECT_EQ (actual, c.expected);
    else
        EXPECT_NEAR (actual, c.expected, c.tolerance);
}

// NaN compares false with everything, so the clamp it falls to depends on how the comparisons are
// written. The fader cases pin it to the top end.
const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();
} // namespace

// The table holds 512 entries per octave from 2^-32 to 2^32. An input of 0.5 falls on entry (0.5 +
// 32) x 512 = 16640 exactly, while -10.3 falls at 11110.4 and has to be interpolated.
TEST (FastExp2, EdgeValues)
{
    const Case cases[] = {
        { "0", 0.0f, 1.0f, 0.0f },
        { "1", 1.0f, 2.0f, 0.0f },
        { "32", 32.0f, 4294967296.0f, 0.0f },
        { "above the top clamps", 40.0f, 4294967296.0f, 0.0f },
        { "+infinity clamps", infinity, 4294967296.0f, 0.0f },
        { "below the bottom clamps", -40.0f, std::ldexp (1.0f, -32), 0.0f },
        { "-infinity clamps", -infinity, std::ldexp (1.0f, -32), 0.0f },
        { "0.5", 0.5f, 1.4142135f, 2e-7f },
        { "-10.3 between entries", -10.3f, std::exp2 (-10.3f), 1e-8f },
    };

    for (const auto& c : cases)
        expectCase (c, fastExp2 (c.input));
}

// The table ends at 10, so larger arguments get about log2(10) = 3.3219: 20 does too, though its
// true logarithm is 4.3219.
TEST (FastLog2, EdgeValues)
{
    const Case cases[] = {
        { "2", 2.0f, 1.0f, 1e-6f },
        { "0.5", 0.5f, -1.0f, 1e-6f },
        { "1", 1.0f, 0.0f, 1e-6f },
        { "10", 10.0f, 3.321928f, 1e-5f },
        { "20 stays on the last segment", 20.0f, 3.321928f, 1e-3f },
        { "0 reaches back to log2 of 1e-6", 0.0f, -9.6815f, 1e-3f },
        { "0.001", 0.001f, -8.709f, 1e-3f },
        { "0.0316", 0.0316f, std::log2 (0.0316f), 3.2e-6f },
    };

    for (const auto& c : cases)
        expectCase (c, fastLog2 (c.input));
}

TEST (FastLog2, FiniteForEveryArgument)
{
    // 3.0e38 is close to the largest float, about 3.4e38, so scaling it up overflows to infinity.
    // Converting an infinite or out-of-range float to an integer is undefined in C++, so the
    // argument must be limited first.
    for (float x : { -1e30f, -1.0f, 1e-30f, 1e8f, 1e30f, 3.0e38f, infinity, -infinity })
        EXPECT_TRUE (std::isfinite (fastLog2 (x))) << x;

    // NaN may give NaN, but must not read outside the table (the sanitizer build checks that).
    (void) fastLog2 (notANumber);
}

TEST (FaderCurve, TellingEntries)
{
    const auto& curve = getFaderCurve();
    const std::pair<int, float> nominalDb[] = {
        { 0, -70.0f },   { 1, -66.4f },  { 2, -63.3733f }, { 3, -60.92f }, { 4, -59.04f },
        { 10, -48.6f },  { 20, -34.4f }, { 30, -24.2f },   { 36, -20.0f }, { 40, -18.0f },
        { 85, 0.0f },    { 100, 6.0f },
    };

    for (const auto& [j, db] : nominalDb)
        EXPECT_NEAR (20.0f * std::log10 (curve[(size_t) j]), db, 2e-4f) << "entry " << j;

    EXPECT_EQ (curve[85], 1.0f) << "the zero snap makes 0 dB exact";
    EXPECT_EQ (curve[0], std::pow (10.0f, -70.0f * 0.05f));

    // faderGainToPosition needs a strictly rising curve: two equal entries would leave one gain
    // with two positions.
    for (size_t j = 1; j < curve.size(); ++j)
        EXPECT_LT (curve[j - 1], curve[j]) << "ascending at " << j;
}

TEST (FaderCurve, StepsGrowBelowMinus18Db)
{
    const auto& curve = getFaderCurve();
    const auto stepDb = [&] (int j) { return 20.0f * std::log10 (curve[(size_t) j] / curve[(size_t) j - 1]); };

    EXPECT_NEAR (stepDb (100), 0.4f, 1e-4f);
    EXPECT_NEAR (stepDb (41), 0.4f, 1e-4f);
    EXPECT_NEAR (stepDb (40), 0.44f, 1e-4f);
    EXPECT_NEAR (stepDb (4), 1.88f, 1e-4f);
    EXPECT_NEAR (stepDb (3), 2.4533f, 1e-3f);
    EXPECT_NEAR (stepDb (2), 3.0267f, 1e-3f);
    EXPECT_NEAR (stepDb (1), 3.6f, 1e-3f);
}

// Position times 100 is the place on the curve: 0.855 gives 85.5, the mean of entries 85 and 86.
// The interpolation is linear in gain, not in decibels.
TEST (FaderCurve, PositionToGain)
{
    const auto& curve = getFaderCurve();
    const Case cases[] = {
        { "0.85 lands exactly on 0 dB", 0.85f, 1.0f, 0.0f },
        { "1", 1.0f, curve[100], 0.0f },
        { "above 1", 3.0f, curve[100], 0.0f },
        { "NaN", notANumber, curve[100], 0.0f },
        { "0", 0.0f, curve[0], 0.0f },
        { "negative", -0.5f, curve[0], 0.0f },
        { "0.4 lands on -18 dB", 0.4f, curve[40], 0.0f },
        { "halfway between 85 and 86", 0.855f, 0.5f * (curve[85] + curve[86]), 1e-6f },
    };

    for (const auto& c : cases)
        expectCase (c, faderPositionToGain (curve, c.input));

    EXPECT_NEAR (faderPositionToGain (curve, 1.0f), 1.9952624f, 1e-6f);
    EXPECT_NEAR (faderPositionToGain (curve, 0.0f), 0.00031622776f, 1e-10f);
    EXPECT_NEAR (faderPositionToGain (curve, 0.4f), 0.12589f, 1e-5f);
}

TEST (FaderCurve, GainToPosition)
{
    const auto& curve = getFaderCurve();
    const Case cases[] = {
        { "0 dB", 1.0f, 0.85f, 0.0f },
        { "silence", 0.0f, 0.0f, 0.0f },
        { "above the top", 5.0f, 1.0f, 0.0f },
        { "NaN", notANumber, 1.0f, 0.0f },
        { "-70 dB", 0.00031622776f, 0.0f, 1e-6f },
    };

    for (const auto& c : cases)
        expectCase (c, faderGainToPosition (curve, c.input));

    for (int j = 0; j < 100; ++j)
        EXPECT_NEAR (faderGainToPosition (curve, curve[(size_t) j]), (float) j / 100.0f, 1e-6f) << j;
}

TEST (MapLogRange, Values)
{
    // The mapping is geometric, lo x (hi / lo)^t: halfway from 1 to 4 is 1 x 4^0.5 = 2, not 2.5.
    EXPECT_EQ (mapLogRange (0.5f, 1.0f, 4.0f), 2.0f);
    EXPECT_NEAR (mapLogRange (57.0f / 126.0f, 0.222f, 500.0f), 7.2948f, 1e-3f);

    for (const auto& [lo, hi] : { std::pair { 0.222f, 500.0f }, { 20.0f, 20000.0f }, { 1.0f, 2.0f } })
    {
        EXPECT_NEAR (mapLogRange (0.0f, lo, hi), lo, lo * 1e-5f);
        EXPECT_NEAR (mapLogRange (1.0f, lo, hi), hi, hi * 1e-5f);
    }
}

// The argument is an exponent with the float bias of 127 added, so 130 gives 2^3 = 8. 255 gives
// infinity, and 0 or less gives zero.
TEST (MapLogRange, PowerOfTwoEnds)
{
    EXPECT_EQ (exp2FromBiasedExponent (127.0f), 1.0f);
    EXPECT_EQ (exp2FromBiasedExponent (0.0f), 0.0f);
    EXPECT_EQ (exp2FromBiasedExponent (-20.0f), 0.0f);
    EXPECT_EQ (exp2FromBiasedExponent (255.0f), std::numeric_limits<float>::infinity());
    EXPECT_EQ (exp2FromBiasedExponent (130.0f), 8.0f);
}

TEST (LookupTables, BuiltByTheirRules)
{
    const auto exp2Table = buildExp2Table();
    EXPECT_EQ (exp2Table[0], std::ldexp (1.0f, -32));
    EXPECT_EQ (exp2Table[16384], 1.0f);
    EXPECT_EQ (exp2Table[32768], 4294967296.0f);
    EXPECT_GT (exp2Table[32770], exp2Table[32769]);

    const auto log2Table = buildLog2Table();
    EXPECT_EQ (log2Table[0], std::log2 (0.000001f));
    EXPECT_NEAR (log2Table[8192], std::log2 (10.0f), 1e-6f);
}

TEST (LookupTables, FaderCurveIsBuiltOnceAndShared)
{
    EXPECT_EQ (&getFaderCurve(), &getFaderCurve());
}
