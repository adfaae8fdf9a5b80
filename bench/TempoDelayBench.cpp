#include "engine/TempoDelay.h"

#include "bench/StereoBench.h"

#include <benchmark/benchmark.h>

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

    const NoiseBlock block;
    const auto& left = block.left;
    const auto& right = block.right;

    for (auto _ : state)
        for (size_t n = 0; n < left.size(); ++n)
            benchmark::DoNotOptimize (delay.processSample (left[n], right[n]));

    reportPerSample (state, left.size());
}
} // namespace

BENCHMARK (BM_TempoDelay);
