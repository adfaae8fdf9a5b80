#include "engine/TempoDelay.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
// The tempo delay at 48 kHz and 120 bpm with the taps panned and at 0 dB, as at full amount,
// over a block of noise; one item is one stereo sample.
void BM_TempoDelay (benchmark::State& state)
{
    TempoDelay delay;
    delay.prepare (48000.0);
    delay.clear();
    delay.setTempo (120.0);
    delay.wetLevel = 1.0f;
    delay.leftGains = {1.0f, 0.70710677f, 0.0f};
    delay.rightGains = {0.0f, 0.70710677f, 1.0f};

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
            benchmark::DoNotOptimize (delay.processSample (left[n], right[n]));

    const auto samples = static_cast<double> (state.iterations()) * static_cast<double> (left.size());
    state.SetItemsProcessed (static_cast<int64_t> (samples));
    state.counters["perSample"] =
        benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (BM_TempoDelay);
