/*
 * Tests the tangent approximation first, then the coefficient built on it, then the finished
 * filter's response to sines. The low and high pass are one design with different output weights,
 * so the copy made for the high pass keeps the cut-off and k.
 */
#include "engine/TptFilter.h"

#include "tests/support/SignalGenerators.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (TptFilter, TanApproxFollowsTan)
{
    for (float x = 0.0f; x < 1.5f; x += 0.001f)
    {
        const double expected = std::tan (static_cast<double> (x));
        // The error allowed is relative, and looser from 1 up, where tan climbs towards its pole.
        // The added 1e-7 keeps the tolerance above zero at x = 0, where expected is 0.
        const double tolerance = (x < 1.0f ? 1e-6 : 1e-3) * expected + 1e-7;
        ASSERT_NEAR (tanApprox (x), expected, tolerance) << x;
    }
}

TEST (TptFilter, CoefficientIsHeldBelowNyquist)
{
    // The hold starts a little below Nyquist: 23950 Hz is 3.13505 rad per sample, already over
    // 3.13374. Unheld, 30000 Hz would put the half angle at 1.96, past pi / 2, where tan is
    // negative.
    const float held = 2.0f * tanApprox (3.1337388f * 0.5f);
    EXPECT_EQ (TptFilter::coefficientFor (23950.0f, 48000.0f), held);
    EXPECT_EQ (TptFilter::coefficientFor (30000.0f, 48000.0f), held);
    EXPECT_NEAR (TptFilter::coefficientFor (12000.0f, 48000.0f), 2.0f, 2e-6f) << "2 tan (pi / 4)";

    TptFilter filter;
    filter.setCutoff (1000.0f, 48000.0f);
    EXPECT_EQ (filter.g2, TptFilter::coefficientFor (1000.0f, 48000.0f));
}

TEST (TptFilter, LowAndHighPassResponses)
{
    // A Butterworth design (Q = 0.707): unity in its pass band, 1/k at its cut-off.
    TptFilter lowPass;
    lowPass.setCutoff (1000.0f, 48000.0f);
    lowPass.k = 1.4142135f;
    lowPass.lowGain = 1.0f;

    auto highPass = lowPass;
    highPass.lowGain = 0.0f;
    highPass.highGain = 1.0f;

    EXPECT_NEAR (testsignals::sineGain (lowPass, 20.0, 48000.0), 1.0, 1e-3);
    EXPECT_NEAR (testsignals::sineGain (lowPass, 1000.0, 48000.0), 1.0 / 1.4142135, 1e-3);
    EXPECT_LT (testsignals::sineGain (lowPass, 10000.0, 48000.0), 0.011);

    EXPECT_NEAR (testsignals::sineGain (highPass, 15000.0, 48000.0), 1.0, 1e-3);
    EXPECT_NEAR (testsignals::sineGain (highPass, 1000.0, 48000.0), 1.0 / 1.4142135, 1e-3);
    // A decade below the cut-off a second-order slope leaves about (100 / 1000)^2 = 0.01, just
    // inside the bound.
    EXPECT_LT (testsignals::sineGain (highPass, 100.0, 48000.0), 0.011);

    // All weights 0: the filter outputs 0.
    EXPECT_EQ (TptFilter {}.processSample (1.0f), 0.0f);
}
