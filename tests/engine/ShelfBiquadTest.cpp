/*
 * Checks a low shelf through its coefficients, its state and its output: exact pass-through before
 * a design and at 0 dB, known coefficients at one rate, the gain at both ends of the spectrum, and
 * what clear() and a redesign leave alone. The gains come from settledGain, which takes its shelf
 * by value, so the Nyquist measurement does not start from the state the DC one left behind.
 */
#include "engine/ShelfBiquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
constexpr double fullCutDb = -15.0;
const double fullCutGain = std::pow (10.0, fullCutDb / 20.0); // 0.17783

const double sampleRates[] = {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0};

// The steady-state amplitude of the shelf's answer to a constant or to a tone at Nyquist.
double settledGain (ShelfBiquad shelf, double sampleRate, bool atNyquist)
{
    const int length = static_cast<int> (sampleRate); // one second: far longer than the shelf rings
    double y = 0.0;

    for (int n = 0; n < length; ++n)
        y = shelf.processSample (atNyquist && (n % 2 != 0) ? -1.0 : 1.0);

    // Each rate in the table is even, so the last Nyquist input is -1 and a unity shelf settles
    // near -1; without abs() it would miss the expected 1.
    return std::abs (y);
}
} // namespace

TEST (ShelfBiquad, NewShelfPassesItsInput)
{
    ShelfBiquad shelf;

    for (double x : {1.0, -0.25, 3.5, 0.0, 1e-3})
        EXPECT_EQ (shelf.processSample (x), x);
}

TEST (ShelfBiquad, CoefficientsAtFullCut)
{
    ShelfBiquad shelf;
    shelf.designLowShelf (48000.0, fullCutDb);

    // Seven decimals as given, so half a unit of the seventh.
    constexpr double tolerance = 5e-8;
    EXPECT_NEAR (shelf.b0, 0.9624603, tolerance);
    EXPECT_NEAR (shelf.b1, -1.8703960, tolerance);
    EXPECT_NEAR (shelf.b2, 0.9082611, tolerance);
    EXPECT_NEAR (shelf.a1, -1.8696438, tolerance);
    EXPECT_NEAR (shelf.a2, 0.8714736, tolerance);
}

TEST (ShelfBiquad, ZeroDbShelfPassesItsInputExactly)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<double> sample (-1.0, 1.0);

    for (double sampleRate : sampleRates)
    {
        SCOPED_TRACE (sampleRate);
        ShelfBiquad shelf;
        shelf.designLowShelf (sampleRate, 0.0);

        for (int n = 0; n < 2000; ++n)
        {
            const double x = sample (random);
            ASSERT_EQ (shelf.processSample (x), x) << "sample " << n;
        }
    }
}

TEST (ShelfBiquad, FullCutAtDcAndUnityAtNyquistAtEveryRate)
{
    for (double sampleRate : sampleRates)
    {
        SCOPED_TRACE (sampleRate);
        ShelfBiquad shelf;
        shelf.designLowShelf (sampleRate, fullCutDb);

        EXPECT_NEAR (settledGain (shelf, sampleRate, false), fullCutGain, 1e-6);
        EXPECT_NEAR (settledGain (shelf, sampleRate, true), 1.0, 1e-6);
    }
}

TEST (ShelfBiquad, ClearSilencesTheStateAndKeepsTheDesign)
{
    ShelfBiquad fresh;
    fresh.designLowShelf (48000.0, fullCutDb);

    ShelfBiquad used = fresh;
    for (int n = 0; n < 100; ++n)
        used.processSample (n % 3 == 0 ? 0.8 : -0.3);

    // A redesign keeps the state: the shelf changes its cut without a click.
    const double z1 = used.z1;
    // A different cut makes the redesign a real one; designing the full cut again then restores
    // the coefficients that fresh has, leaving clear() with just the state to undo.
    used.designLowShelf (48000.0, -7.5);
    EXPECT_EQ (used.z1, z1);
    used.designLowShelf (48000.0, fullCutDb);

    used.clear();
    for (int n = 0; n < 100; ++n)
    {
        // An impulse into two equal designs: state left over in used would show at sample 0 or in
        // the tail.
        const double x = n == 0 ? 1.0 : 0.0;
        ASSERT_EQ (used.processSample (x), fresh.processSample (x)) << "sample " << n;
    }
}
