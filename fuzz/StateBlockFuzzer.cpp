// Saved-state blocks as a host hands them over from a damaged or crafted project: each input is
// loaded into a prepared processor, a block of audio is processed, the state is saved, loaded
// again and saved again, and loaded into a second processor that holds another state. Beyond the
// sanitizers' findings, a fault is a saved state that does not load back to itself, one that the
// second processor refuses, a parameter that is not finite, or output that is not finite.

#include "processor/VellParameter.h"
#include "processor/VellProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;

// A state no saved state equals: the second processor holds it before each reload, so a refused
// reload shows as a save that differs from the block it was given.
const char* const otherStateXml = "<VellState editorWidth=\"401\" other=\"1\"><PARAM id=\"vell\" value=\"1.5\"/></VellState>";

juce::MemoryBlock saveState (VellProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

void loadState (VellProcessor& processor, const void* data, size_t size)
{
    processor.setStateInformation (data, static_cast<int> (std::min (size, static_cast<size_t> (INT32_MAX))));
}

struct Harness
{
    juce::ScopedJuceInitialiser_GUI framework;
    VellProcessor processor;
    VellProcessor second;
    juce::MemoryBlock otherState;
    juce::AudioBuffer<float> block { 2, blockSize };
    juce::MidiBuffer midi;

    Harness()
    {
        processor.prepareToPlay (sampleRate, blockSize);

        if (const auto xml = juce::parseXML (otherStateXml))
            juce::AudioProcessor::copyXmlToBinary (*xml, otherState);
    }

    juce::MemoryBlock save() { return saveState (processor); }

    void load (const void* data, size_t size) { loadState (processor, data, size); }

    /** Whether a processor holding another state takes the block and saves it as it stands. */
    bool secondTakes (const juce::MemoryBlock& state)
    {
        loadState (second, otherState.getData(), otherState.getSize());
        loadState (second, state.getData(), state.getSize());
        return saveState (second) == state;
    }

    void processBlock()
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto x = std::sin (static_cast<float> (i) * 0.05f);
            block.setSample (0, i, x);
            block.setSample (1, i, -x);
        }

        processor.processBlock (block, midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                if (! std::isfinite (block.getSample (channel, i)))
                    std::abort();
    }
};

Harness* harness = nullptr;
} // namespace

// The entry points libFuzzer calls.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    harness = new Harness(); // lives to the end of the process
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The engine runs on from input to input, as through a session in which the host loads
    // one preset after another during playback; clearing it each time would cost most of the run.
    auto& h = *harness;
    h.load (data, size);

    if (! std::isfinite (h.processor.apvts.getRawParameterValue (VellParameter::id)->load()))
        std::abort();

    h.processBlock();

    const auto saved = h.save();
    h.load (saved.getData(), saved.getSize());

    if (h.save() != saved || ! h.secondTakes (saved))
        std::abort();

    return 0;
}
