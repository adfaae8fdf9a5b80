#pragma once

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

/** A block of stereo noise in -1..1, the same for every benchmark. */
struct NoiseBlock
{
    explicit NoiseBlock (size_t length = 512) : left (length), right (length)
    {
        std::mt19937 random (1);
        std::uniform_real_distribution<double> sample (-1.0, 1.0);

        for (size_t n = 0; n < length; ++n)
        {
            left[n] = sample (random);
            right[n] = sample (random);
        }
    }

    std::vector<double> left, right;
};

/** Reports stereo samples per second and, as "perSample", the time per stereo sample. */
inline void reportPerSample (benchmark::State& state, size_t samplesPerIteration)
{
    const auto samples = static_cast<double> (state.iterations()) * static_cast<double> (samplesPerIteration);
    state.SetItemsProcessed (static_cast<int64_t> (samples));
    state.counters["perSample"] = benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
