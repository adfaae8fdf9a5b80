/*
 * Turns a shelf gain in dB into five normalised coefficients, which processSample applies through
 * two states carried from call to call.
 */
#include "engine/ShelfBiquad.h"

#include <cmath>

void ShelfBiquad::designLowShelf (double sampleRate, double gainDb)
{
    // The cookbook's low shelf in its Q form.
    const double a = std::pow (10.0, gainDb / 40.0);
    const double w0 = twoPiCornerHz / sampleRate;
    const double c = std::cos (w0);
    const double s = std::sin (w0);
    const double beta = s * std::sqrt (a) / q; // 2 sqrt(A) alpha, with alpha = sin(w0) / 2Q

    // At 0 dB a is 1, so b0 becomes 1, b1 equals a1 and b2 equals a2, and the section cancels to
    // unity.
    const double a0 = (a + 1.0) + (a - 1.0) * c + beta;
    b0 = a * ((a + 1.0) - (a - 1.0) * c + beta) / a0;
    b1 = 2.0 * a * ((a - 1.0) - (a + 1.0) * c) / a0;
    b2 = a * ((a + 1.0) - (a - 1.0) * c - beta) / a0;
    a1 = -2.0 * ((a - 1.0) + (a + 1.0) * c) / a0;
    a2 = ((a + 1.0) + (a - 1.0) * c - beta) / a0;
}

double ShelfBiquad::processSample (double x)
{
    const double y = b0 * x + z1;
    // Needs z2 from the previous sample, so it must run before z2 is overwritten.
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
}

void ShelfBiquad::clear()
{
    z1 = 0.0;
    z2 = 0.0;
}
