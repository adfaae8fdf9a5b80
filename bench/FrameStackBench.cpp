#include "editor/artwork/FrameStack.h"

#include <benchmark/benchmark.h>

namespace
{
// The knob's frames as the build draws them: decoding real frames is what painting pays.
FrameStack* generatedStack()
{
    static FrameStack stack;
    static const bool loaded = stack.load (juce::File (NEVRIN_ARTWORK_DIR).getChildFile ("dark_matter_fine.nframes"));
    return loaded ? &stack : nullptr;
}

// Every request a miss: a stride prime to 128 comes back to a frame only after all the others.
void BM_FrameStackDecode (benchmark::State& state)
{
    auto* stack = generatedStack();
    if (stack == nullptr)
    {
        state.SkipWithError ("the generated artwork set is missing");
        return;
    }

    int index = 1;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (stack->getFrame (index));
        index = (index + 9) % 128;
    }
}

void BM_FrameStackCacheHit (benchmark::State& state)
{
    auto* stack = generatedStack();
    if (stack == nullptr)
    {
        state.SkipWithError ("the generated artwork set is missing");
        return;
    }

    for (auto _ : state)
        benchmark::DoNotOptimize (stack->getFrame (64));
}
} // namespace

BENCHMARK (BM_FrameStackDecode)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FrameStackCacheHit);
