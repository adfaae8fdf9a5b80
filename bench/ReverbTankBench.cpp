#include "engine/ReverbTank.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace
{
// The tank as the engine runs it at amount 127: both modulations on, the engine's levels, mix 0.5.
void BM_ReverbTank (benchmark::State& state)
{
    constexpr int blockSize = 4096;
    auto tank = std::make_unique<ReverbTank>();
    tank->prepare (48000.0f, true, true);

    // A fixed noise block, so that the network carries a signal of realistic level throughout.
    std::vector<float> noise (blockSize);
    uint32_t seed = 12345;

    for (auto& x : noise)
    {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float> (seed >> 8) / 16777216.0f - 0.5f;
    }

    float out[2] {};
    float sum = 0.0f;

    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            tank->processSample (out, noise[(size_t) i], noise[(size_t) (blockSize - 1 - i)], 0.03f, 1.9953f, 0.5f);
            sum += out[0] + out[1];
        }
    }

    benchmark::DoNotOptimize (sum);
    state.SetItemsProcessed (state.iterations() * blockSize);
}
} // namespace

BENCHMARK (BM_ReverbTank)->Unit (benchmark::kMicrosecond);
