#include "engine/ScatterDelay.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// The stage as the engine runs it at amount 127 and 120 bpm, over a noise-like stereo signal.
// Items are stereo samples, so the time per item is the cost of one stereo sample at 48 kHz.
void BM_ScatterDelay (benchmark::State& state)
{
    ScatterDelay delay;
    delay.prepare (48000.0f, 2367234919);
    delay.spreadMs = 500.0f;
    delay.dryGain = 0.5f;
    delay.wetGain = 0.5f;

    std::vector<double> input (4096);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = std::sin (static_cast<double> (i * i) * 0.001) * 0.5;

    size_t i = 0;
    double sum = 0.0;

    for (auto _ : state)
    {
        const auto [left, right] = delay.processSample ({ input[i], input[(i + 1000) & 4095] });
        sum += left + right;
        i = (i + 1) & 4095;
    }

    benchmark::DoNotOptimize (sum);
    state.SetItemsProcessed (state.iterations());
}
} // namespace

BENCHMARK (BM_ScatterDelay);
