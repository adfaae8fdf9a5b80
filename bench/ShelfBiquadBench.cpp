#include "engine/ShelfBiquad.h"

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

namespace
{
// Both channels' shelves at the full cut, over a block of noise; one item is one stereo sample.
void BM_ShelfBiquadStereo (benchmark::State& state)
{
    std::array<ShelfBiquad, 2> shelves;
    for (auto& shelf : shelves)
        shelf.designLowShelf (48000.0, -15.0);

    std::mt19937 random (1);
    std::uniform_real_distribution<double> sample (-1.0, 1.0);
    std::vector<double> left (512), right (512);
    for (size_t n = 0; n < left.size(); ++n)
    {
        left[n] = sample (random);
        right[n] = sample (random);
    }

    for (auto _ : state)
    {
        for (size_t n = 0; n < left.size(); ++n)
        {
            benchmark::DoNotOptimize (shelves[0].processSample (left[n]));
            benchmark::DoNotOptimize (shelves[1].processSample (right[n]));
        }
    }

    const auto samples = static_cast<double> (state.iterations()) * static_cast<double> (left.size());
    state.SetItemsProcessed (static_cast<int64_t> (samples));
    state.counters["perSample"] =
        benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (BM_ShelfBiquadStereo);
