#include "engine/LevelCompressor.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
// The compressor at full amount over a block of noise; one item is one stereo sample.
void BM_LevelCompressor (benchmark::State& state)
{
    LevelCompressor compressor;
    compressor.prepare (48000.0);
    compressor.setAmount (127.0);

    std::mt19937 random (1);
    std::uniform_real_distribution<double> sample (-1.0, 1.0);
    std::vector<double> left (512), right (512);
    for (size_t n = 0; n < left.size(); ++n)
    {
        left[n] = sample (random);
        right[n] = sample (random);
    }

    for (auto _ : state)
        for (size_t n = 0; n < left.size(); ++n)
            benchmark::DoNotOptimize (compressor.processSample (left[n], right[n]));

    const auto samples = static_cast<double> (state.iterations()) * static_cast<double> (left.size());
    state.SetItemsProcessed (static_cast<int64_t> (samples));
    state.counters["perSample"] =
        benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (BM_LevelCompressor);
