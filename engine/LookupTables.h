#pragma once

#include <array>
#include <math.h>

// Process-wide tables and level curves shared by every engine: a table-driven exp2 and log2,
// the fader-style gain curve with its two conversions, and a logarithmic range mapping.
// Each table is a function-local static, built on first use and read-only afterwards.

constexpr int exp2TableSize = 32771;
constexpr int log2TableSize = 8195;
constexpr int faderCurveSize = 101;

using Exp2Table = std::array<float, exp2TableSize>;
using Log2Table = std::array<float, log2TableSize>;
using FaderCurve = std::array<float, faderCurveSize>;

/** Calls a C library function at run time. The arguments pass through volatiles, so the
    compiler cannot fold a call on constants with its own correctly rounded arithmetic, whose
    last bits can differ from the library's. Every table and fixed coefficient that comes from
    a library function is built through it. */
inline float atRunTime (float (*function) (float), float x)
{
    volatile float argument = x;
    return function (argument);
}

inline float atRunTime (float (*function) (float, float), float x, float y)
{
    volatile float first = x;
    volatile float second = y;
    return function (first, second);
}

/** 2^(i/512 - 32) for i = 0..32770, covering -32..32 (plus two entries past the top). */
Exp2Table buildExp2Table();

/** log2 of 0.000001..10 in 8192 equal steps (plus two entries past the top). */
Log2Table buildLog2Table();

/** 2^x by linear interpolation in the exp2 table; x is clamped to -32..32. */
float fastExp2 (float x);

/** log2(x) by a Catmull-Rom cubic through the log2 table; accurate to about 1e-6 from 0.05 to 10. */
float fastLog2 (float x);

/** The 101 ascending gains of the fader curve, -70 dB at position 0 to +6 dB at position 1. */
const FaderCurve& getFaderCurve();

/** The linear gain at a fader position 0..1. */
float faderPositionToGain (const FaderCurve& curve, float position);

/** The fader position 0..1 of a linear gain. */
float faderGainToPosition (const FaderCurve& curve, float gain);

/** lo * (hi / lo)^t through a polynomial power of two. */
float mapLogRange (float t, float lo, float hi);

/** 2^(e - 127) for a biased exponent e, by a quartic in the fraction of e times the power of
    two of its whole part; e is clamped to 0..255 (0 gives +0, 255 gives +inf).
    mapLogRange ends with it, and the reverb builds its exponential decays from it. */
float exp2FromBiasedExponent (float e);
