// What the audio thread relies on: no allocation in process or reset, and finite, bounded
// output however hard the engine is driven.

#include "engine/VellEngine.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/SignalGenerators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

TEST (VellEngineAudioThread, ProcessAndResetAllocateNothing)
{
    auto engine = std::make_unique<VellEngine>();
    engine->prepare (48000.0, 1024, 2367234919ull);

    auto left = testsignals::noise (1024, 1u);
    auto right = testsignals::noise (1024, 2u);
    // Indexed by call % 8 and call % 6, the pairs repeat after 24 calls, so 24 of the 48 possible
    // pairs are met. Adding an entry to either list changes which ones.
    const double amounts[] = { 0.0, 127.0, 1.0, 64.0, 1.5, 200.0, 90.0, 0.5 };
    const double tempos[] = { 120.0, 87.0, 0.0, 1000.0, 10.0, 133.3 };

    // The engine, its prepare() and both buffers come before the counter, because they may
    // allocate; the loop below may not.
    const AllocationCounter counter;

    for (int call = 0; call < 400; ++call)
    {
        // Lengths stay within 1 to 1024, the prepared maximum. As 37 is odd, none repeats in 400
        // calls: call 0 gives 1, call 27 gives 1000, call 28 wraps to 13.
        const int length = 1 + (call * 37) % 1024;
        engine->process (left.data(), right.data(), length, amounts[call % 8], tempos[call % 6], call % 3 == 0);

        if (call % 97 == 0)
            engine->reset();
    }

    EXPECT_EQ (counter.getCount(), 0);
}

TEST (VellEngineAudioThread, StaysFiniteAndBoundedUnderFullScaleInput)
{
    constexpr int sampleRate = 48000;
    constexpr int blockSize = 1024;
    constexpr int seconds = 60;

    auto engine = std::make_unique<VellEngine>();
    engine->prepare (sampleRate, blockSize, 2367234919ull);

    std::vector<float> left (blockSize), right (blockSize);
    uint32_t seed = 99u;
    float peak = 0.0f;

    for (int block = 0; block < seconds * sampleRate / blockSize; ++block)
    {
        // Twenty seconds each of full-scale noise, of DC, and of full-scale impulses.
        const int phase = block * blockSize / (20 * sampleRate);
        // Both buffers are refilled for each block because process() overwrites them with its
        // output.
        for (int i = 0; i < blockSize; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits of the seed fit a float exactly; dividing by 2^23 and taking away 1
            // gives -1 up to just under 1.
            const float noise = static_cast<float> (seed >> 8) / 8388608.0f - 1.0f;
            const bool impulse = (block * blockSize + i) % 4800 == 0;
            left[(size_t) i] = phase == 0 ? noise : phase == 1 ? 1.0f : (impulse ? 1.0f : 0.0f);
            right[(size_t) i] = phase == 0 ? -noise : phase == 1 ? -1.0f : (impulse ? -1.0f : 0.0f);
        }

        engine->process (left.data(), right.data(), blockSize, 127.0, 120.0, false);

        for (int i = 0; i < blockSize; ++i)
        {
            // This has to come before the peak: std::max would pass over a NaN, since comparisons
            // with NaN are false, and the bound at the end would still hold.
            ASSERT_TRUE (std::isfinite (left[(size_t) i]) && std::isfinite (right[(size_t) i])) << "block " << block;
            peak = std::max ({ peak, std::abs (left[(size_t) i]), std::abs (right[(size_t) i]) });
        }
    }

    EXPECT_LT (peak, 20.0f);
}
