#include "engine/LevelCompressor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A compressor prepared at 48 kHz and set for an amount, as the engine leaves it.
LevelCompressor makeCompressor (double amount)
{
    LevelCompressor compressor;
    compressor.prepare (48000.0);
    compressor.setAmount (amount);
    return compressor;
}

// Feeds a constant pair long enough for the envelopes and the gain smoother to settle; returns
// the last output.
std::pair<double, double> settle (LevelCompressor& compressor, double left, double right)
{
    std::pair<double, double> out;

    for (int n = 0; n < 48000; ++n)
        out = compressor.processSample (left, right);

    return out;
}
} // namespace

TEST (LevelCompressor, PolesAt48kHz)
{
    LevelCompressor compressor;
    compressor.prepare (48000.0);

    EXPECT_NEAR (compressor.attackCoeff, 0.9948052, 5e-8);
    EXPECT_NEAR (compressor.releaseCoeff, 0.9937695, 5e-8);
    EXPECT_NEAR (compressor.smoothingCoeff, 0.9991323, 5e-8);
}

TEST (LevelCompressor, EnvelopeRisesInFourAndFallsInThreeMilliseconds)
{
    auto compressor = makeCompressor (127.0);
    const double oneOverE = std::exp (-1.0);

    // The envelope follows the cube of the mean power, 1 for a full-scale pair: a rise over 4 ms
    // (192 samples) reaches 1 - 1/e, and a fall over 3.3333335 ms (160 samples) takes 1/e of that.
    for (int n = 0; n < 192; ++n)
        compressor.processSample (1.0, 1.0);

    const double risen = compressor.envelope;
    EXPECT_NEAR (risen, 1.0 - oneOverE, 1e-3);

    // The smoothed envelope lags behind with its 24 ms.
    EXPECT_LT (compressor.smoothedEnvelope, 0.2 * risen);

    for (int n = 0; n < 160; ++n)
        compressor.processSample (0.0, 0.0);

    EXPECT_NEAR (compressor.envelope, risen * oneOverE, 1e-3);
}

TEST (AmountToThreshold, MovesFromZeroToMinus30Db)
{
    struct Case
    {
        float amount;
        float expected;
        float tolerance; // 0 means exact
    };

    const Case cases[] = {
        {0.0f, 1.0f, 0.0f},
        {63.5f, 0.2447f, 1e-4f}, // -12.2 dB, given to four digits
        {127.0f, 0.031622775f, 0.0f},
        {200.0f, amountToThreshold (127.0f), 0.0f},
        {-1.0f, amountToThreshold (0.0f), 0.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.amount);
        if (c.tolerance == 0.0f)
            EXPECT_EQ (amountToThreshold (c.amount), c.expected);
        else
            EXPECT_NEAR (amountToThreshold (c.amount), c.expected, c.tolerance);
    }
}

TEST (LevelCompressor, SettingsFollowTheAmount)
{
    struct Case
    {
        double amount;
        float belowGain;
        float outputGain;
        float tolerance; // for belowGain; 0 means exact
    };

    const Case cases[] = {
        {0.0, 1.0f, 1.0f, 0.0f},
        {63.5, 1.929f, 0.8413951f, 1e-3f},     // +5.7 dB, given to four digits
        {127.0, 5.0118804f, 0.7079458f, 0.0f}, // +14 dB through the tables (nominally 5.011872)
        {200.0, 5.0118804f, 0.7079458f, 0.0f},
        {-5.0, 1.0f, 1.0f, 0.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.amount);
        const auto compressor = makeCompressor (c.amount);

        if (c.tolerance == 0.0f)
            EXPECT_EQ (compressor.belowGain, c.belowGain);
        else
            EXPECT_NEAR (compressor.belowGain, c.belowGain, c.tolerance);

        // The trim is given to seven decimals: within a unit in the last place of the float.
        EXPECT_NEAR (compressor.outputGain, c.outputGain, 1e-7f);
    }
}

TEST (LevelCompressor, FullScaleSettlesAtHalfGainAtFullAmount)
{
    auto compressor = makeCompressor (127.0);
    const auto [left, right] = settle (compressor, 1.0, 1.0);

    // Level 0 (RMS 1) against a -30 dB threshold: 2^(-0.2 x 4.98) = 0.5012 (-6 dB), times the trim.
    constexpr double expectedGain = 0.501187;
    EXPECT_NEAR (compressor.gain, expectedGain, 1e-4);
    EXPECT_NEAR (left, expectedGain * 0.7079458, 1e-4);
    EXPECT_EQ (right, left);
}

TEST (LevelCompressor, CompressesThreeToOneAboveTheThreshold)
{
    // Both levels lie above the -30 dB threshold: doubling the input raises the output by a third
    // of the step in log2.
    auto quiet = makeCompressor (127.0);
    auto loud = makeCompressor (127.0);
    const double quietOut = settle (quiet, 0.1, 0.1).first;
    const double loudOut = settle (loud, 0.2, 0.2).first;

    EXPECT_NEAR (loudOut / quietOut, std::cbrt (2.0), 1e-3);
}

TEST (LevelCompressor, SilenceSettlesAtTheBoost)
{
    auto compressor = makeCompressor (127.0);
    settle (compressor, 0.0, 0.0);

    EXPECT_NEAR (compressor.gain, compressor.belowGain, 1e-4);
}

TEST (LevelCompressor, InputIsClippedToTenBeforeTheGain)
{
    struct Case
    {
        double left;
        float clipped;
    };

    const Case cases[] = {{20.0, 10.0f}, {-20.0, -10.0f}, {1e9, 10.0f}, {9.5, 9.5f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.left);
        auto compressor = makeCompressor (127.0);
        const auto [left, right] = settle (compressor, c.left, 0.0);

        EXPECT_EQ (left, static_cast<double> (compressor.gain * c.clipped * compressor.outputGain));
        EXPECT_EQ (right, 0.0);
        EXPECT_LE (std::abs (left), 10.0 * 10.0 * compressor.outputGain);
    }
}

TEST (LevelCompressor, FadesInFromSilenceAfterEveryPrepare)
{
    // At amount 0 a quiet input sits below the 0 dB threshold, so the target gain is 1 and the
    // output follows the smoother alone: 1 - 0.995^n.
    constexpr double input = 0.1;
    auto compressor = makeCompressor (0.0);

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        double previous = 0.0;

        for (int n = 1; n <= 1000; ++n)
        {
            const double out = compressor.processSample (input, input).first;
            ASSERT_GT (out, previous) << "sample " << n;
            previous = out;

            if (n == 1)
            {
                EXPECT_NEAR (out, 0.005 * input, 1e-9);
            }
            else if (n == 200)
            {
                EXPECT_NEAR (out, (1.0 - std::pow (0.995, 200)) * input, 1e-6); // 63 %
            }
        }

        compressor.prepare (48000.0);
        EXPECT_EQ (compressor.gain, 0.0f);
    }
}
