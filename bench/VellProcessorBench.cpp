/*
 * Times VellProcessor::processBlock on stereo and mono blocks at 48 kHz. The three benchmarks
 * differ in channel count and amount; runBlocks does the set-up once, outside the timed loop, then
 * sends the same buffer through the processor on each iteration.
 */
#include "processor/VellParameter.h"
#include "processor/VellProcessor.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

namespace
{
// One host block of 512 samples through the processor's road: play-head read, amount, chunking,
// the mono copy and fold, the non-finite scan, and the engine.
void runBlocks (benchmark::State& state, int numChannels, float amount)
{
    // Declared before the processor so that JUCE's message manager outlives it: locals are
    // destroyed in reverse order.
    const juce::ScopedJuceInitialiser_GUI framework;
    constexpr int blockSize = 512;

    VellProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);
    auto& parameter = *processor.apvts.getParameter (VellParameter::id);
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (amount));

    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::Random random (1);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < blockSize; ++i)
            block.setSample (channel, i, random.nextFloat() - 0.5f);

    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        // The block is not refilled between iterations, so whatever processBlock writes into it is
        // the next input.
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    // Counts sample frames: a stereo block is 512 items, the same as a mono one.
    state.SetItemsProcessed (state.iterations() * blockSize);
}

void BM_ProcessorStereoBlockAtVellZero (benchmark::State& state)
{
    runBlocks (state, 2, 0.0f);
}
void BM_ProcessorMonoBlockAtVellZero (benchmark::State& state)
{
    runBlocks (state, 1, 0.0f);
}
void BM_ProcessorStereoBlockAtFullVell (benchmark::State& state)
{
    runBlocks (state, 2, 127.0f);
}
} // namespace

BENCHMARK (BM_ProcessorStereoBlockAtVellZero);
BENCHMARK (BM_ProcessorMonoBlockAtVellZero);
BENCHMARK (BM_ProcessorStereoBlockAtFullVell);
