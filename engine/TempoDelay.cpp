#include "engine/TempoDelay.h"

#include "engine/LookupTables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <xmmintrin.h>

namespace
{
// Kaiser window with beta 5 pi over the 16 taps.
constexpr double kaiserBeta = 15.707963267948966;     // 5 pi
constexpr double kaiserNormaliser = 673451.068241614; // the Bessel approximation at 5 pi
constexpr double kaiserHalfWidth = 8.0;
constexpr double sincCutoff = 0.95; // of the Nyquist frequency
constexpr float piFloat = 3.1415927f;
constexpr int sincCentreTap = 7;

// Band filters of the feedback paths: a high-pass two octaves below and a low-pass two
// octaves above each line's centre frequency.
constexpr std::array<float, TempoDelay::numLines> centreHz{704.00006f, 448.99997f, 918.0f};
constexpr float highPassRatio = 0.25f;
constexpr float lowPassRatio = 4.0f;
constexpr float twoPiFloat = 6.2831855f;
constexpr float maxOmega = 3.1101768f; // 0.99 pi
constexpr float twoQ = 1.414f;         // Q 0.707

// Musical lengths in ms at 1 bpm: a dotted eighth, a quarter, a quarter plus a sixteenth.
constexpr std::array<float, TempoDelay::numLines> noteMsAtOneBpm{45000.0f, 60000.0f, 75000.0f};

constexpr float midGain = 0.707f;

// Abramowitz and Stegun 9.8.1: I0(x) for x below 3.75, in powers of (x / 3.75)^2.
constexpr std::array<double, 7> besselSmallArgument{1.0,       3.5156229, 3.0899424, 1.2067492,
                                                    0.2659732, 0.0360768, 0.0045813};

// Abramowitz and Stegun 9.8.2: sqrt(x) e^-x I0(x) for x from 3.75, in powers of 3.75 / x.
constexpr std::array<double, 9> besselLargeArgument{0.39894228,  0.01328592, 0.00225319,  -0.00157565, 0.00916281,
                                                    -0.02057706, 0.02635537, -0.01647633, 0.00392377};

template <size_t size> double polynomial (const std::array<double, size>& coefficients, double y)
{
    double sum = coefficients[size - 1];

    for (size_t i = size - 1; i-- > 0;)
        sum = sum * y + coefficients[i];

    return sum;
}

// The modified Bessel function of the first kind of order 0.
double besselI0 (double x)
{
    if (x < 3.75)
    {
        const double t = x / 3.75;
        return polynomial (besselSmallArgument, t * t);
    }

    return std::exp (x) / std::sqrt (x) * polynomial (besselLargeArgument, 3.75 / x);
}

struct BandCoefficients
{
    float c;
    float a0;
    float a1;
    float a2;
};

// The parts the cookbook's high-pass and low-pass with Q 0.707 share.
BandCoefficients designBand (float frequency, float sampleRate)
{
    const float w = std::min (frequency * twoPiFloat * (1.0f / sampleRate), maxOmega);
    const float c = std::cos (w);
    const float alpha = std::sin (w) / twoQ;
    const float a0 = 1.0f + alpha;
    return {c, a0, -2.0f * c / a0, (1.0f - alpha) / a0};
}

void designHighPass (TempoDelay::Biquad& filter, float frequency, float sampleRate)
{
    const auto band = designBand (frequency, sampleRate);
    filter.b0 = (1.0f + band.c) * 0.5f / band.a0;
    filter.b1 = -(1.0f + band.c) / band.a0;
    filter.b2 = filter.b0;
    filter.a1 = band.a1;
    filter.a2 = band.a2;
}

void designLowPass (TempoDelay::Biquad& filter, float frequency, float sampleRate)
{
    const auto band = designBand (frequency, sampleRate);
    filter.b0 = (1.0f - band.c) / band.a0 * 0.5f;
    filter.b1 = (1.0f - band.c) / band.a0;
    filter.b2 = filter.b0;
    filter.a1 = band.a1;
    filter.a2 = band.a2;
}

void clearMemory (TempoDelay::Biquad& filter)
{
    filter.x1 = filter.x2 = 0.0f;
    filter.y1 = filter.y2 = 0.0f;
}
} // namespace

SincTable& buildSincTable (SincTable& table)
{
    for (int p = 0; p <= sincPhases; ++p)
    {
        for (int j = 0; j < sincTaps; ++j)
        {
            const double x = static_cast<double> (sincCentreTap - j) + static_cast<double> (p) / sincPhases;
            const double edge = x / kaiserHalfWidth;
            const double window = besselI0 (kaiserBeta * std::sqrt (1.0 - edge * edge)) / kaiserNormaliser;

            const auto y = static_cast<float> (sincCutoff * x);
            const float sinc = y == 0.0f ? 1.0f : atRunTime (sinf, piFloat * y) / (piFloat * y);

            table[(size_t) p][(size_t) j] = static_cast<float> (window * sincCutoff * static_cast<double> (sinc));
        }
    }

    return table;
}

const SincTable& sincTable()
{
    alignas (16) static SincTable storage; // rows of 16 floats load as whole vectors
    static const SincTable& table = buildSincTable (storage);
    return table;
}

float TempoDelay::Biquad::processSample (float x)
{
    const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

void TempoDelay::prepare (double newSampleRate)
{
    sampleRate = static_cast<float> (newSampleRate);

    const auto minLength = static_cast<uint64_t> (newSampleRate * minLineSeconds) + lineHeadroom;
    size_t length = 1;

    while (length < minLength)
        length <<= 1;

    for (size_t k = 0; k < lines.size(); ++k)
    {
        auto& line = lines[k];
        line.buffer.assign (length, 0.0f);
        line.mask = length - 1;

        // Keeps the write position inside a line that has become shorter.
        line.writeIndex &= line.mask;

        designHighPass (line.highPass, centreHz[k] * highPassRatio, sampleRate);
        designLowPass (line.lowPass, centreHz[k] * lowPassRatio, sampleRate);
    }
}

void TempoDelay::setTempo (double bpm)
{
    const auto b = static_cast<float> (std::clamp (bpm, minBpm, maxBpm));
    const auto samplesPerMs = static_cast<float> (static_cast<double> (sampleRate) * 0.001);

    for (size_t k = 0; k < lines.size(); ++k)
        delaySamples[k] = static_cast<double> (noteMsAtOneBpm[k] / b * samplesPerMs);
}

std::pair<double, double> TempoDelay::processSample (double left, double right)
{
    const auto& sinc = sincTable();

    const auto inLeft = static_cast<float> (left);
    const auto inRight = static_cast<float> (right);
    const std::array<float, numLines> inputs{inLeft, midGain * inRight + midGain * inLeft, inRight};

    // Each line's 16 products at once, four taps per vector.
    __m128 products[numLines][sincTaps / 4];

    for (size_t k = 0; k < lines.size(); ++k)
    {
        const auto& line = lines[k];
        const auto& point = readPointFor (k);
        const size_t first = (line.writeIndex + point.firstTap) & line.mask;
        const float* samples = line.buffer.data() + first;

        // Near the end of the ring the 16 samples wrap round to its start.
        alignas (16) std::array<float, sincTaps> wrapped;

        if (first + sincTaps > line.mask + 1)
        {
            for (size_t j = 0; j < sincTaps; ++j)
                wrapped[j] = line.buffer[(first + j) & line.mask];

            samples = wrapped.data();
        }

        const float* weights = sinc[point.row].data();

        for (size_t q = 0; q < sincTaps / 4; ++q)
            products[k][q] = _mm_mul_ps (_mm_loadu_ps (samples + 4 * q), _mm_load_ps (weights + 4 * q));
    }

    // Each line's sum runs tap by tap in order, the three lines side by side in lanes 0 to 2:
    // transposing four taps of the three lines gives one vector per tap.
    static_assert (numLines == 3, "three lines and a zero lane make one vector per tap");
    __m128 sums = _mm_setzero_ps();

    for (size_t q = 0; q < sincTaps / 4; ++q)
    {
        __m128 tap0 = products[0][q], tap1 = products[1][q], tap2 = products[2][q], tap3 = _mm_setzero_ps();
        _MM_TRANSPOSE4_PS (tap0, tap1, tap2, tap3);
        sums = q == 0 ? tap0 : _mm_add_ps (sums, tap0);
        sums = _mm_add_ps (sums, tap1);
        sums = _mm_add_ps (sums, tap2);
        sums = _mm_add_ps (sums, tap3);
    }

    alignas (16) std::array<float, 4> out;
    _mm_store_ps (out.data(), sums);

    // The read comes before the write, so a delay of D samples returns the input of D samples
    // ago, and the echo fed back is the previous sample's.
    for (size_t k = 0; k < lines.size(); ++k)
    {
        auto& line = lines[k];
        const float u = inputs[k] - feedback[k] * line.lastOut;
        line.buffer[line.writeIndex] = line.lowPass.processSample (line.highPass.processSample (u));
        line.writeIndex = (line.writeIndex + 1) & line.mask;
        line.lastOut = out[k];
    }

    const float wetLeft = out[0] * leftGains[0] + out[1] * leftGains[1] + out[2] * leftGains[2];
    const float wetRight = out[0] * rightGains[0] + out[1] * rightGains[1] + out[2] * rightGains[2];
    return {static_cast<double> (inLeft + wetLeft), static_cast<double> (inRight + wetRight)};
}

const TempoDelay::ReadPoint& TempoDelay::readPointFor (size_t k)
{
    auto& point = readPoints[k];

    if (delaySamples[k] == point.delay)
        return point;

    // The first of the 16 samples around the delayed position, and the interpolator row of its
    // fraction, at write index 0.
    const double position = -delaySamples[k];
    const double whole = std::floor (position);
    point.firstTap = static_cast<uint64_t> (static_cast<int64_t> (whole) - sincCentreTap);
    point.row = static_cast<size_t> ((position - whole) * sincPhases);
    point.delay = delaySamples[k];
    return point;
}

void TempoDelay::clear()
{
    for (auto& line : lines)
    {
        std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);
        line.writeIndex = 0;
        clearMemory (line.highPass);
        clearMemory (line.lowPass);
        line.lastOut = 0.0f;
    }
}
