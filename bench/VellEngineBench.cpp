#include "engine/VellEngine.h"

#include "bench/StereoBench.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 1024;

// The whole chain on stereo blocks of 1024 at 48 kHz. Reports ns per stereo sample
// ("perSample") and how many times faster than real time it runs ("realTime").
void BM_VellEngineProcess (benchmark::State& state)
{
    const auto amount = static_cast<double> (state.range (0));
    auto engine = std::make_unique<VellEngine>();
    engine->prepare (sampleRate, blockSize, 2367234919ull);

    std::vector<float> left (blockSize), right (blockSize);
    uint32_t seed = 1u;

    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < blockSize; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            left[(size_t) i] = static_cast<float> (seed >> 8) / 16777216.0f - 0.5f;
            right[(size_t) i] = -left[(size_t) i];
        }
        state.ResumeTiming();

        engine->process (left.data(), right.data(), blockSize, amount, 120.0, false);
        benchmark::DoNotOptimize (left.data());
    }

    reportPerSample (state, blockSize);
    const auto samples = static_cast<double> (state.iterations()) * blockSize;
    state.counters["realTime"] = benchmark::Counter (samples / sampleRate, benchmark::Counter::kIsRate);
}

size_t heapBytesInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The heap bytes a first VellEngine::prepare at 48 kHz leaves allocated, as a counter.
void BM_VellEnginePrepareBytes (benchmark::State& state)
{
    double bytes = 0;

    for (auto _ : state)
    {
        auto engine = std::make_unique<VellEngine>();
        const auto before = heapBytesInUse();
        engine->prepare (sampleRate, blockSize, 2367234919ull);
        bytes = static_cast<double> (heapBytesInUse() - before);
        benchmark::DoNotOptimize (engine.get());
    }

    state.counters["bytes"] = bytes;
}
} // namespace

BENCHMARK (BM_VellEngineProcess)->Arg (127)->Arg (0);
BENCHMARK (BM_VellEnginePrepareBytes)->Iterations (3);
