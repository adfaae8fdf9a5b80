/*
 * Times fastExp2 and fastLog2 one call per iteration, through a shared sweep that steps the
 * argument and wraps around.
 */
#include "engine/LookupTables.h"

#include <benchmark/benchmark.h>

namespace
{
// Arguments swept over the ranges the compressor and the amount mapping use.
template <typename Function>
void sweep (benchmark::State& state, Function function, float start, float step, int count)
{
    float sum = 0.0f;
    int k = 0;

    for (auto _ : state)
    {
        sum += function (start + step * static_cast<float> (k));
        k = k + 1 == count ? 0 : k + 1;
    }

    benchmark::DoNotOptimize (sum);
}

void BM_FastExp2 (benchmark::State& state)
{
    // Runs from -20 up to about 8.04, which is -20 + 2047 * 0.0137.
    sweep (state, fastExp2, -20.0f, 0.0137f, 2048);
}

void BM_FastLog2 (benchmark::State& state)
{
    // Stays positive, from 0.03 to about 0.992.
    sweep (state, fastLog2, 0.03f, 0.00047f, 2048);
}
} // namespace

BENCHMARK (BM_FastExp2);
BENCHMARK (BM_FastLog2);
