#pragma once

#include "engine/VellEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

/** The effect's audio processor: one per plug-in instance. It owns the parameter tree and the
    engine, and carries every host block into the engine: denormals flushed, tempo and transport
    from the play head, the amount read once, chunks of at most the prepared block size, a mono
    track run as an identical left and right pair and folded back, non-finite samples set to 0
    and huge ones limited. A sample rate it cannot run at leaves it unprepared: audio passes. */
class VellProcessor final : public juce::AudioProcessor
{
public:
    VellProcessor();
    ~VellProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;

    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    using juce::AudioProcessor::processBlockBypassed;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    void reset() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** The parameter tree with "vell" and the editor's "editorWidth"; the editor's only way in. */
    juce::AudioProcessorValueTreeState apvts;

    /** Stores the editor's width (400..620) as "editorWidth" in the state tree. Takes the lock
        that the state copy takes, so that a saved state never holds a tree in mid-change. */
    void storeEditorWidth (int width);

    /** The "editorWidth" in the state tree as an int (520 when there is none, 0 for a text that is
        no number), read under the same lock, while a host thread may be replacing the tree. */
    int loadEditorWidth();

private:
    /** Gives each of a loaded tree's nodes for "vell" the raw value the parameter holds once the
        framework has set it from that node, and adds a node holding the current value when there
        is none. */
    void storeValuesTheParameterTakes (juce::ValueTree& newState) const;

    /** The same seed for every instance and preparation: every instance draws the same taps. */
    static constexpr uint64_t engineSeed = 2367234919u;

    VellEngine engine;

    // The right channel of a mono chunk; one channel of maxBlockSize samples once prepared.
    juce::AudioBuffer<float> monoScratch;

    // The raw value of "vell", 0..127; owned by the tree, so valid for the processor's life.
    std::atomic<float>* amountParameter = nullptr;

    // Samples; the longest chunk handed to the engine.
    int32_t maxBlockSize = 512;

    // Held while the state tree is copied for saving, replaced by a loaded state, or written or
    // read by the editor: those come on different threads.
    juce::CriticalSection stateLock;

    // Set by the first bypassed block after its engine reset, so a bypass resets only once.
    bool bypassed = false;

    // The transport was playing or recording at the last block whose play head gave a position.
    bool wasPlaying = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VellProcessor)
};
