#include "engine/ShelfBiquad.h"

#include "bench/StereoBench.h"

#include <benchmark/benchmark.h>

#include <array>

namespace
{
// Both channels' shelves at the full cut, over a block of noise; one item is one stereo sample.
void BM_ShelfBiquadStereo (benchmark::State& state)
{
    std::array<ShelfBiquad, 2> shelves;
    for (auto& shelf : shelves)
        shelf.designLowShelf (48000.0, -15.0);

    const NoiseBlock block;
    const auto& left = block.left;
    const auto& right = block.right;

    for (auto _ : state)
    {
        for (size_t n = 0; n < left.size(); ++n)
        {
            benchmark::DoNotOptimize (shelves[0].processSample (left[n]));
            benchmark::DoNotOptimize (shelves[1].processSample (right[n]));
        }
    }

    reportPerSample (state, left.size());
}
} // namespace

BENCHMARK (BM_ShelfBiquadStereo);
