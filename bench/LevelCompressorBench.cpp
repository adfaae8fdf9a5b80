#include "engine/LevelCompressor.h"

#include "bench/StereoBench.h"

#include <benchmark/benchmark.h>

namespace
{
// The compressor at full amount over a block of noise; one item is one stereo sample.
void BM_LevelCompressor (benchmark::State& state)
{
    LevelCompressor compressor;
    compressor.prepare (48000.0);
    compressor.setAmount (127.0);

    const NoiseBlock block;
    const auto& left = block.left;
    const auto& right = block.right;

    for (auto _ : state)
        for (size_t n = 0; n < left.size(); ++n)
            benchmark::DoNotOptimize (compressor.processSample (left[n], right[n]));

    reportPerSample (state, left.size());
}
} // namespace

BENCHMARK (BM_LevelCompressor);
