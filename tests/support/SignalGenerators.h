#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace testsignals
{
/** Uniform noise in -0.5..0.5 from a linear congruential generator: the same for a seed everywhere. */
inline std::vector<float> noise (int length, uint32_t seed)
{
    std::vector<float> samples (static_cast<size_t> (length));

    for (auto& x : samples)
    {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float> (seed >> 8) / 16777216.0f - 0.5f;
    }

    return samples;
}

/** A unit sample followed by silence. */
inline std::vector<float> impulse (int length)
{
    std::vector<float> samples (static_cast<size_t> (length), 0.0f);
    samples[0] = 1.0f;
    return samples;
}

/** The steady-state gain of a copy of a per-sample filter for a sine at hz: the RMS ratio over
    one second after a fifth of a second of settling. */
template <typename Filter>
double sineGain (Filter filter, double hz, double sampleRate)
{
    const auto settle = static_cast<int> (sampleRate * 0.2);
    const auto measure = static_cast<int> (sampleRate);
    double in = 0.0;
    double out = 0.0;

    for (int n = 0; n < settle + measure; ++n)
    {
        const auto x = static_cast<float> (std::sin (2.0 * M_PI * hz * n / sampleRate));
        const double y = filter.processSample (x);

        if (n >= settle)
        {
            in += static_cast<double> (x) * x;
            out += y * y;
        }
    }

    return std::sqrt (out / in);
}
} // namespace testsignals
