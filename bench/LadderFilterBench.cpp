#include "engine/LadderFilter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// Both channels and the refresh count as the engine runs them at amount 127, over a
// noise-like stereo signal. Items are stereo samples, so the time per item is the cost of one
// stereo sample at 48 kHz.
void BM_LadderFilter (benchmark::State& state)
{
    LadderFilter ladder;
    ladder.prepare (48000.0f);
    ladder.baseNote = 82.77478f;
    ladder.resonance = 1.7531249f;
    ladder.envelopeDepth = 25.796875f;

    std::vector<float> input (4096);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float> (std::sin (static_cast<double> (i * i) * 0.001) * 0.5);

    size_t i = 0;
    float sum = 0.0f;

    for (auto _ : state)
    {
        sum += ladder.processSample (ladder.channels[0], input[i]);
        sum += ladder.processSample (ladder.channels[1], input[(i + 1000) & 4095]);

        if (++ladder.refreshCounter == LadderFilter::refreshInterval)
            ladder.refreshCounter = 0;

        ladder.primed = true;
        i = (i + 1) & 4095;
    }

    benchmark::DoNotOptimize (sum);
    state.SetItemsProcessed (state.iterations());
}
} // namespace

BENCHMARK (BM_LadderFilter);
