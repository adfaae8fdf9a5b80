#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

constexpr int sincPhases = 256;
constexpr int sincTaps = 16;

/** The interpolator of the tempo delay: row p reads a line at the fractional position p / 256,
    column j weighs the sample j - 7 places from the one the position falls on. 257 rows: the
    last, one whole sample on, is built with the others but never read. */
using SincTable = std::array<std::array<float, sincTaps>, sincPhases + 1>;

/** Fills the table with a Kaiser-windowed (beta 5 pi) sinc cut off at 0.95 of Nyquist; returns it. */
SincTable& buildSincTable (SincTable& table);

/** The process-wide interpolator table, built on first use and read-only afterwards. */
const SincTable& sincTable();

/** Three echoes locked to the tempo, laid over the dry signal: a dotted eighth on the left, a
    quarter in the centre and a quarter plus a sixteenth on the right. Each line recirculates
    with negative feedback through a band filter and is read through a 16-tap windowed-sinc
    interpolator. Computes in float; only the delay times and the samples in and out are double. */
struct TempoDelay
{
    /** A direct-form-I biquad in float, normalised to a0 = 1; the identity when constructed. */
    struct Biquad
    {
        float processSample (float x);

        float b0 = 1.0f;
        float b1 = 0.0f;
        float b2 = 0.0f;
        float a1 = 0.0f;
        float a2 = 0.0f;
        float x1 = 0.0f; // the last two inputs
        float x2 = 0.0f;
        float y1 = 0.0f; // the last two outputs
        float y2 = 0.0f;
    };

    /** One echo: a power-of-two ring of past filtered inputs with its feedback filters. */
    struct Line
    {
        std::vector<float> buffer;
        size_t writeIndex = 0; // slot that receives the next sample
        size_t mask = 0;       // length - 1
        Biquad highPass;
        Biquad lowPass;
        float lastOut = 0.0f; // the previous sample's output: the echo and the fed-back signal
    };

    static constexpr int numLines = 3;
    static constexpr double minBpm = 20.0;
    static constexpr double maxBpm = 400.0;
    static constexpr double minLineSeconds = 10.0;
    static constexpr size_t lineHeadroom = 32;

    /** Sets the rate, sizes the lines (all samples 0) and designs the band filters. Leaves the
        write positions, filter memories and outputs alone: clear and setTempo follow. */
    void prepare (double newSampleRate);

    /** Sets the delay times from a tempo, clamped to 20..400 bpm. */
    void setTempo (double bpm);

    /** Returns the input with the three echoes added, left and right. */
    std::pair<double, double> processSample (double left, double right);

    /** Silences the lines and their filters; lengths, designs, times and gains stay. */
    void clear();

    std::array<Line, numLines> lines;
    std::array<double, numLines> delaySamples{};
    std::array<float, numLines> feedback{0.21f, 0.5f, 0.24f}; // subtracted
    float wetLevel = 0.0f;
    float sampleRate = 48000.0f;
    std::array<float, numLines> leftGains{};  // cos (k pi / 4) x wetLevel
    std::array<float, numLines> rightGains{}; // cos (pi / 2 - k pi / 4) x wetLevel

private:
    /** Where a line is read, relative to its write index. The write index is a whole number and
        the delay a float, so their difference is exact in double: its fraction, and so the
        interpolator row, stays the same from sample to sample, and its whole part moves with the
        write index. Recomputed only when the delay changes. */
    struct ReadPoint
    {
        double delay = std::numeric_limits<double>::quiet_NaN(); // the delaySamples it belongs to
        uint64_t firstTap = 0; // first of the 16 samples, minus the write index (modulo 2^64)
        size_t row = 0;        // interpolator row of the fraction
    };

    const ReadPoint& readPointFor (size_t k);

    std::array<ReadPoint, numLines> readPoints{};
};
