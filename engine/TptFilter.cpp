/*
 * Turns a cutoff frequency into the filter's coefficient without calling std::tan.
 */
#include "engine/TptFilter.h"

#include <algorithm>

namespace
{
constexpr float twoPi = 6.2831855f;
constexpr float maxAngle = 3.1337388f; // 0.9975 pi: tan (w / 2) stays finite
} // namespace

float tanApprox (float x)
{
    const float x2 = x * x;
    return ((0.99999946f - x2 * 0.09652461f) * x) / ((x2 * 0.009981878f - 0.42986727f) * x2 + 1.0f);
}

float TptFilter::coefficientFor (float frequency, float sampleRate)
{
    // At 48 kHz, every frequency above 23940 Hz gives the same coefficient.
    const float w = std::min (frequency * twoPi / sampleRate, maxAngle);
    return 2.0f * tanApprox (w * 0.5f);
}
