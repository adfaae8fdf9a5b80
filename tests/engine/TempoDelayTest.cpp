#include "engine/TempoDelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <numeric>
#include <random>
#include <vector>

namespace
{
// A tempo delay as the engine prepares it: 48 kHz, cleared, 120 bpm.
TempoDelay makeDelay (double sampleRate = 48000.0)
{
    TempoDelay delay;
    delay.prepare (sampleRate);
    delay.clear();
    delay.setTempo (120.0);
    return delay;
}

// Takes the band filters out of the feedback paths, so that a line is its delay and interpolator.
void bypassFilters (TempoDelay& delay)
{
    for (auto& line : delay.lines)
        line.highPass = line.lowPass = TempoDelay::Biquad{};
}

struct StereoOut
{
    std::vector<double> left, right;
};

StereoOut processImpulse (TempoDelay& delay, double left, double right, size_t length)
{
    StereoOut out;

    for (size_t n = 0; n < length; ++n)
    {
        const auto [l, r] = delay.processSample (n == 0 ? left : 0.0, n == 0 ? right : 0.0);
        out.left.push_back (l);
        out.right.push_back (r);
    }

    return out;
}

// A biquad's answer to x by direct form I, in double.
std::vector<double> filter (const TempoDelay::Biquad& f, const std::vector<double>& x)
{
    std::vector<double> y (x.size(), 0.0);

    for (size_t n = 0; n < x.size(); ++n)
    {
        const auto back = [n] (const std::vector<double>& v, size_t k) { return n >= k ? v[n - k] : 0.0; };
        y[n] = f.b0 * x[n] + f.b1 * back (x, 1) + f.b2 * back (x, 2) - f.a1 * back (y, 1) - f.a2 * back (y, 2);
    }

    return y;
}

// The impulse response of a line's high-pass and low-pass in series.
std::vector<double> bandImpulseResponse (const TempoDelay::Line& line, size_t length)
{
    std::vector<double> impulse (length, 0.0);
    impulse[0] = 1.0;
    return filter (line.lowPass, filter (line.highPass, impulse));
}

// |H| of a biquad at a frequency, from its coefficients.
double magnitude (const TempoDelay::Biquad& f, double hz, double sampleRate)
{
    const auto z = std::polar (1.0, -2.0 * 3.14159265358979323846 * hz / sampleRate); // z^-1
    const auto numerator =
        static_cast<double> (f.b0) + static_cast<double> (f.b1) * z + static_cast<double> (f.b2) * z * z;
    const auto denominator = 1.0 + static_cast<double> (f.a1) * z + static_cast<double> (f.a2) * z * z;
    return std::abs (numerator / denominator);
}
} // namespace

TEST (TempoDelay, LinesHoldAtLeastTenSeconds)
{
    struct Case
    {
        double sampleRate;
        size_t length;
    };

    const Case cases[] = {
        {44100.0, size_t (1) << 19},
        {96000.0, size_t (1) << 20},
        {48000.0, size_t (1) << 19},
        {88200.0, size_t (1) << 20},
    };

    // One delay prepared again and again, with audio in between: every prepare leaves silent
    // lines of the new length.
    TempoDelay delay;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        delay.prepare (c.sampleRate);

        for (const auto& line : delay.lines)
        {
            EXPECT_EQ (line.buffer.size(), c.length);
            EXPECT_EQ (line.mask, c.length - 1);
            EXPECT_TRUE (std::all_of (line.buffer.begin(), line.buffer.end(), [] (float x) { return x == 0.0f; }));
        }

        delay.setTempo (120.0);
        for (int n = 0; n < 100; ++n)
            delay.processSample (0.5, -0.5);
    }
}

TEST (TempoDelay, DelayTimesFollowTheClampedTempo)
{
    struct Case
    {
        double bpm;
        double samples[3]; // dotted eighth, quarter, quarter plus sixteenth at 48 kHz
    };

    const Case cases[] = {
        {120.0, {18000.0, 24000.0, 30000.0}},   // 375, 500, 625 ms
        {10.0, {108000.0, 144000.0, 180000.0}}, // as 20 bpm: 2250, 3000, 3750 ms
        {1000.0, {5400.0, 7200.0, 9000.0}},     // as 400 bpm: 112.5, 150, 187.5 ms
    };

    auto delay = makeDelay();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bpm);
        delay.setTempo (c.bpm);

        for (size_t k = 0; k < 3; ++k)
            EXPECT_EQ (delay.delaySamples[k], c.samples[k]) << "line " << k;
    }
}

TEST (SincTable, RowsAreWindowedSincInterpolators)
{
    const auto& table = sincTable();

    struct Entry
    {
        size_t row;
        size_t taps[2]; // the row is symmetric about its centre
        float value;
        float tolerance; // half a unit of the last digit given; 0 means exact
    };

    const Entry entries[] = {
        {0, {7, 7}, 0.95f, 0.0f},       {0, {6, 8}, 0.044199f, 5e-7f},   {0, {5, 9}, -0.03036f, 5e-6f},
        {0, {4, 10}, 0.015911f, 5e-7f}, {128, {7, 8}, 0.616076f, 5e-7f}, {128, {6, 9}, -0.157599f, 5e-7f},
    };

    // The window is exactly 1 at the centre, so row 0 weighs the delayed sample by 0.95 itself.
    for (const auto& e : entries)
    {
        for (size_t tap : e.taps)
        {
            SCOPED_TRACE (testing::Message() << "row " << e.row << ", tap " << tap);
            if (e.tolerance == 0.0f)
                EXPECT_EQ (table[e.row][tap], e.value);
            else
                EXPECT_NEAR (table[e.row][tap], e.value, e.tolerance);
        }
    }

    for (size_t p = 0; p < table.size(); ++p)
        EXPECT_NEAR (std::accumulate (table[p].begin(), table[p].end(), 0.0), 1.0, 3e-7) << "row " << p;

    // The last row is the first moved on by one whole sample.
    for (size_t j = 1; j < 16; ++j)
        EXPECT_EQ (table[256][j], table[0][j - 1]) << "tap " << j;
}

TEST (SincTable, BuildFillsTheTableItIsGiven)
{
    SincTable table{};
    EXPECT_EQ (&buildSincTable (table), &table);
    EXPECT_EQ (table, sincTable());
}

TEST (TempoDelay, AllGainsZeroReturnsTheInputInSinglePrecision)
{
    auto delay = makeDelay();
    std::mt19937 random (3);
    std::uniform_real_distribution<double> sample (-1.0, 1.0);

    for (int n = 0; n < 40000; ++n)
    {
        const double left = sample (random);
        const double right = sample (random);
        const auto [l, r] = delay.processSample (left, right);
        ASSERT_EQ (l, static_cast<double> (static_cast<float> (left))) << "sample " << n;
        ASSERT_EQ (r, static_cast<double> (static_cast<float> (right))) << "sample " << n;
    }
}

TEST (TempoDelay, IntegralDelayReturnsTheImpulseThroughRowZero)
{
    auto delay = makeDelay();
    bypassFilters (delay);
    delay.leftGains = {1.0f, 0.0f, 0.0f};

    constexpr size_t d = 18000;
    const auto out = processImpulse (delay, 1.0, 0.0, 2 * d + 20);
    const auto& row = sincTable()[0];

    EXPECT_EQ (out.left[0], 1.0);
    for (size_t n = 1; n < d - 8; ++n)
        ASSERT_EQ (out.left[n], 0.0) << "sample " << n;

    // The interpolator reaches eight samples before and seven after the delayed impulse.
    for (size_t j = 0; j < 16; ++j)
        EXPECT_EQ (out.left[d + 7 - j], static_cast<double> (row[j])) << "tap " << j;

    // The echo re-enters the line at the next sample, subtracted: one trip takes d + 1 samples.
    double expected = 0.0;
    for (size_t j = 0; j < 15; ++j)
        expected += static_cast<double> (row[j]) * static_cast<double> (row[14 - j]);
    expected *= -0.21;

    EXPECT_NEAR (out.left[2 * d + 1], expected, 1e-6);
    const auto second = std::min_element (out.left.begin() + d + 9, out.left.end());
    EXPECT_EQ (static_cast<size_t> (second - out.left.begin()), 2 * d + 1);

    EXPECT_TRUE (std::all_of (out.right.begin(), out.right.end(), [] (double x) { return x == 0.0; }));
}

TEST (TempoDelay, EachLineHearsItsOwnMixOfTheInput)
{
    struct Case
    {
        const char* what;
        bool leftInput;
        size_t line;
        float feed; // share of the impulse that reaches the line
    };

    const Case cases[] = {
        {"left into line 0", true, 0, 1.0f},   {"right into line 0", false, 0, 0.0f},
        {"left into line 1", true, 1, 0.707f}, {"right into line 1", false, 1, 0.707f},
        {"left into line 2", true, 2, 0.0f},   {"right into line 2", false, 2, 1.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto delay = makeDelay();
        bypassFilters (delay);
        delay.leftGains = delay.rightGains = {};
        delay.leftGains[c.line] = delay.rightGains[c.line] = 1.0f;

        const auto d = static_cast<size_t> (delay.delaySamples[c.line]);
        const auto out = processImpulse (delay, c.leftInput ? 1.0 : 0.0, c.leftInput ? 0.0 : 1.0, d + 1);

        const auto expected = static_cast<double> (c.feed * sincTable()[0][7]);
        EXPECT_EQ (out.left[d], expected);
        EXPECT_EQ (out.right[d], expected);
    }
}

TEST (TempoDelay, FeedbackPathsAreBandFilters)
{
    const float centreHz[] = {704.00006f, 448.99997f, 918.0f};

    for (double sampleRate : {44100.0, 48000.0, 96000.0})
    {
        const auto delay = makeDelay (sampleRate);

        for (size_t k = 0; k < 3; ++k)
        {
            SCOPED_TRACE (testing::Message() << sampleRate << " Hz, line " << k);
            const auto& line = delay.lines[k];
            const double centre = static_cast<double> (centreHz[k]);

            // Q 0.707: 0.707 at each corner, two octaves either side of the centre.
            EXPECT_NEAR (magnitude (line.highPass, centre * 0.25, sampleRate), 0.707, 1e-4);
            EXPECT_NEAR (magnitude (line.lowPass, centre * 4.0, sampleRate), 0.707, 1e-4);
            EXPECT_NEAR (magnitude (line.highPass, 0.0, sampleRate), 0.0, 1e-6);
            EXPECT_NEAR (magnitude (line.lowPass, sampleRate * 0.5, sampleRate), 0.0, 1e-6);

            const double atCentre =
                magnitude (line.highPass, centre, sampleRate) * magnitude (line.lowPass, centre, sampleRate);
            EXPECT_NEAR (atCentre, 1.0, 0.01);
        }
    }
}

TEST (TempoDelay, EchoIsTheFilteredInputThroughTheInterpolator)
{
    auto delay = makeDelay();
    delay.leftGains = {1.0f, 0.0f, 0.0f};

    constexpr size_t d = 18000;
    constexpr size_t echoLength = 400;
    const auto filtered = bandImpulseResponse (delay.lines[0], echoLength + 16);

    const auto out = processImpulse (delay, 1.0, 0.0, 2 * d + 400);
    const auto& row = sincTable()[0];

    for (size_t n = 1; n < d - 8; ++n)
        ASSERT_EQ (out.left[n], 0.0) << "sample " << n;

    // Until the recirculated echo begins, the output is the filtered impulse read through row 0.
    for (size_t n = d - 8; n < d + echoLength; ++n)
    {
        // Tap j reads the line at n - d - 7 + j.
        double expected = 0.0;
        for (size_t j = 0; j < 16; ++j)
            if (n + j >= d + 7)
                expected += filtered[n + j - (d + 7)] * static_cast<double> (row[j]);

        ASSERT_NEAR (out.left[n], expected, 1e-6) << "sample " << n;
    }

    // The recirculated echo comes back inverted and weaker than 0.21 times the first.
    const auto first = std::max_element (out.left.begin() + d - 8, out.left.begin() + d + echoLength);
    const auto second = std::min_element (out.left.begin() + 2 * d - 8, out.left.end());
    EXPECT_GT (*first, 0.0);
    EXPECT_LT (*second, 0.0);
    EXPECT_LT (-*second, 0.21 * *first);
}

TEST (TempoDelay, ClearReturnsToThePreparedState)
{
    auto fresh = makeDelay();
    for (auto* gains : {&fresh.leftGains, &fresh.rightGains})
        *gains = {0.5f, 0.35f, 0.25f};

    auto used = fresh;
    std::mt19937 random (11);
    std::uniform_real_distribution<double> sample (-1.0, 1.0);
    for (int n = 0; n < 30000; ++n)
        used.processSample (sample (random), sample (random));

    used.clear();

    for (int n = 0; n < 40000; ++n)
    {
        const double left = sample (random);
        const double right = sample (random);
        ASSERT_EQ (used.processSample (left, right), fresh.processSample (left, right)) << "sample " << n;
    }
}
