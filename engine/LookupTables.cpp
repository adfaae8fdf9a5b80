/*
 * Supplies fast approximations of exp2 and log2, and a fader curve that converts between position
 * and gain. The tables are built on first use and then only read, so later calls cost an index and
 * an interpolation. The fader curve is laid out in dB from the top down, then stored as gains from
 * the bottom up, an ascending order that the search in faderGainToPosition depends on. The last
 * two functions use no table and assemble a power of two from the bits of a float.
 */
#include "engine/LookupTables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
constexpr float exp2TableStep = 1.0f / 32768.0f;
constexpr float exp2TableRange = 64.0f;
constexpr float exp2MinExponent = -32.0f;
constexpr float exp2MaxExponent = 32.0f;
constexpr float exp2StepsPerUnit = 512.0f;

constexpr float log2TableStep = 1.0f / 8192.0f;
constexpr float log2TableSpan = 9.999999f;
constexpr float log2TableStart = 0.000001f;
constexpr float log2StepsPerUnit = 819.2000732f; // 8192 / 9.999999 in single precision
constexpr int log2LastWindowStart = 8192;

constexpr float faderTopDb = 6.0f;
constexpr float faderBottomDb = -70.0f;
constexpr float faderStepDb = 0.4f;
constexpr float faderStepGrowthDb = 0.04f;
constexpr int faderFirstGrowingStep = 60;
constexpr int faderLastRunningStep = 96;
constexpr float faderZeroSnapDb = 0.0001f;
constexpr double faderPositionSnap = 0.00000762939453125; // 2^-17

// Repeated subtraction of 0.4 reaches 0 dB at k = 15 only roughly; snapping makes it exact, so
// that the gain there is exactly 1.
float snapToZero (float db)
{
    return std::abs (db) < faderZeroSnapDb ? 0.0f : db;
}

// The curve's dB values, indexed from the top (k = 0 is +6 dB, k = 100 is -70 dB).
std::array<float, faderCurveSize> buildFaderDbFromTop()
{
    std::array<float, faderCurveSize> db {};
    float v = faderTopDb;
    float s = faderStepDb;

    for (int k = 0; k <= faderLastRunningStep; ++k)
    {
        v = snapToZero (v);
        db[(size_t) k] = v;

        // From k = 60, at -18 dB, each step is 0.04 dB longer than the one before: 0.44, 0.48 and
        // so on.
        if (k >= faderFirstGrowingStep)
            s += faderStepGrowthDb;

        v -= s;
    }

    // The last three steps grow evenly so that the curve lands exactly on the bottom.
    const float d = ((faderBottomDb - v) + 3.0f * s) / 6.0f;
    // Here v is about -60.92, s 1.88 and d -0.573, so the remaining steps are 2.453, 3.027 and
    // 3.6, which add up to the 9.08 dB left.
    s = s - d;
    db[97] = snapToZero (v);
    v = db[97] - s;
    s = s - d;
    db[98] = snapToZero (v);
    v = db[98] - s;
    db[99] = snapToZero (v);
    db[100] = faderBottomDb;
    return db;
}

FaderCurve buildFaderCurve()
{
    // Reversing the index puts -70 dB at entry 0 and +6 dB at entry 100. The bottom is a small
    // gain, not silence.
    const auto dbFromTop = buildFaderDbFromTop();
    FaderCurve curve {};

    // powf (10, dB * 0.05f), as juce::Decibels::decibelsToGain computes it.
    for (int j = 0; j < faderCurveSize; ++j)
        curve[(size_t) j] = atRunTime (powf, 10.0f, dbFromTop[(size_t) (100 - j)] * 0.05f);

    return curve;
}
} // namespace

Exp2Table buildExp2Table()
{
    Exp2Table table {};

    for (int i = 0; i < exp2TableSize; ++i)
        table[(size_t) i] = atRunTime (exp2f, static_cast<float> (i) * exp2TableStep * exp2TableRange + exp2MinExponent);

    return table;
}

Log2Table buildLog2Table()
{
    Log2Table table {};

    for (int i = 0; i < log2TableSize; ++i)
        table[(size_t) i] = atRunTime (log2f, ((static_cast<float> (i) * log2TableStep) * log2TableSpan) + log2TableStart);

    return table;
}

float fastExp2 (float x)
{
    static const Exp2Table table = buildExp2Table();

    // Written so that NaN clamps to the bottom of the table.
    x = x > exp2MinExponent ? (x < exp2MaxExponent ? x : exp2MaxExponent) : exp2MinExponent;

    // There are 512 entries per unit, so x = 0.5 gives v = 16640. At x = 32 the index is 32768 and
    // entry 32769 is read too, so the table must reach that far.
    const float v = (x + 32.0f) * exp2StepsPerUnit;
    const int i = static_cast<int> (v);
    const float t = v - static_cast<float> (i);
    return (table[(size_t) i + 1] - table[(size_t) i]) * t + table[(size_t) i];
}

float fastLog2 (float x)
{
    static const Log2Table table = buildLog2Table();

    const float v = (x - log2TableStart) * log2StepsPerUnit;

    // Below 2^23 truncation to int is exact; beyond it every float is whole, so the fraction
    // is 0. NaN falls to the first window.
    const bool truncatable = std::abs (v) < 8388608.0f;
    const int n = truncatable ? static_cast<int> (v) : (v > 0.0f ? log2LastWindowStart : 1);
    const float t = truncatable ? v - static_cast<float> (n) : 0.0f;
    // The cubic needs one entry before the segment and two after its start, hence a first index of
    // 1 and reads up to entry 8194.
    const auto j = (size_t) std::clamp (n, 1, log2LastWindowStart);

    const float p0 = table[j - 1];
    const float p1 = table[j];
    const float p2 = table[j + 1];
    const float p3 = table[j + 2];

    // Catmull-Rom cubic between p1 and p2.
    const float a = (p2 - p0) * 0.5f;
    // At t = 0 the polynomial gives p1 and at t = 1 it gives p2; the slope at each is half the
    // difference of its neighbours, so adjoining segments meet without a kink.
    const float b = (p2 + p2 + p0) - (p1 * 5.0f + p3) * 0.5f;
    const float c = (((p1 - p2) * 3.0f - p0) + p3) * 0.5f;
    return (((b + c * t) * t + a) * t) + p1;
}

const FaderCurve& getFaderCurve()
{
    static const FaderCurve curve = buildFaderCurve();
    return curve;
}

float faderPositionToGain (const FaderCurve& curve, float position)
{
    // NaN counts as the top of the curve.
    if (! (position < 1.0f))
        return curve[100];

    position = std::max (position, 0.0f);

    const double x = static_cast<double> (position) * 100.0;
    const auto i = static_cast<unsigned int> (x);

    if (i >= 100)
        return curve[100];

    // Snapping absorbs the rounding of float positions: 0.85f times 100 is 85.0000024, which then
    // returns entry 85 exactly, the 0 dB gain.
    double t = x - i;

    if (t <= faderPositionSnap)
        t = 0.0;
    else if (t >= 1.0 - faderPositionSnap)
        t = 1.0;

    return static_cast<float> (curve[i + 1] * t + (1.0 - t) * curve[i]);
}

// The inverse of faderPositionToGain. Gains below the bottom entry give 0; gains at or above the
// top give 1, as does NaN, because no entry compares greater than it.
float faderGainToPosition (const FaderCurve& curve, float gain)
{
    const auto above = std::upper_bound (curve.begin(), curve.end(), gain);

    if (above == curve.begin())
        return 0.0f;

    if (above == curve.end())
        return 1.0f;

    // k is the last entry not above the gain, so the next one is strictly greater and the divisor
    // cannot be 0.
    const auto k = static_cast<size_t> (above - curve.begin()) - 1;
    const double t = static_cast<double> (gain - curve[k]) / static_cast<double> (curve[k + 1] - curve[k]);
    return static_cast<float> ((t + static_cast<double> (k)) * 0.01);
}

// Returns about 2^(e - 127) by splitting e into a whole part and a fraction. For e = 128.5, n is
// 128 and f 0.5: 1.41421 * 2 = 2.82843. Below e = 1 the exponent field is 0 and the result is 0;
// at 255 it is infinity.
float exp2FromBiasedExponent (float e)
{
    e = std::clamp (e, 0.0f, 255.0f);
    const auto n = static_cast<uint32_t> (e);
    const float f = e - static_cast<float> (n);

    // 2^f on 0..1 (1.9999999 at f = 1).
    const float p = ((((0.013487903f * f + 0.0521745f) * f + 0.24128748f) * f + 0.6930501f) * f) + 1.0f;

    // The float whose exponent field is n and whose mantissa is zero: 2^(n - 127).
    const uint32_t bits = n << 23;
    float powerOfTwo;
    std::memcpy (&powerOfTwo, &bits, sizeof (powerOfTwo));
    return p * powerOfTwo;
}

float mapLogRange (float t, float lo, float hi)
{
    const float a = std::log2 (lo);
    const float b = std::log2 (hi);
    return exp2FromBiasedExponent (((b - a) * t + a) + 127.0f);
}
