/*
 * Checks which processor calls EffectHost makes, in what order and with which buffers. The host
 * builds its processor through a factory function, and that processor writes each call as text
 * into a static log and the details of each block into another. Both logs are shared by all
 * instances and outlive them, so a test clears them first, drives the host, and then compares the
 * log with a complete expected list; an extra call fails as surely as a missing one.
 */
#include "host/EffectHost.h"

#include "tests/support/TestSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// The host's calling order, seen by a processor that records every call.

namespace
{
constexpr double sampleRate = 44100.0;

// Leaves the samples as they are, so whatever the host puts into the buffer comes out again and
// can be compared with the input.
class RecordingProcessor final : public juce::AudioProcessor
{
public:
    /** Every call, in order, across all instances; cleared by each test. */
    static std::vector<std::string>& calls()
    {
        static std::vector<std::string> log;
        return log;
    }

    // The channel pointers are kept only to compare addresses; they must not be read later, when
    // the buffers may be gone. The samples are a copy of their own for that reason.
    struct Block
    {
        std::vector<float*> channels;
        juce::AudioBuffer<float> samples; // as they arrived
        juce::Optional<juce::AudioPlayHead::PositionInfo> position;
        bool callbackLockHeld = false;
    };

    static std::vector<Block>& blocks()
    {
        static std::vector<Block> log;
        return log;
    }

    static void clearLogs()
    {
        calls().clear();
        blocks().clear();
    }

    RecordingProcessor()
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    // Logged so that a test can see when the host destroys its processor, and that release comes
    // before it.
    ~RecordingProcessor() override { calls().push_back ("delete"); }

    const juce::String getName() const override { return "Recording"; }

    void prepareToPlay (double rate, int samplesPerBlock) override
    {
        // The rate is cut to an integer to keep the text simple: 44100.0 is logged as "44100".
        calls().push_back ("prepare " + std::to_string (static_cast<int> (rate)) + " "
                           + std::to_string (samplesPerBlock));
    }

    void releaseResources() override { calls().push_back ("release"); }

    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        calls().push_back ("block " + std::to_string (buffer.getNumSamples()));
        record (buffer);
    }

    using juce::AudioProcessor::processBlockBypassed;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        calls().push_back ("bypassed " + std::to_string (buffer.getNumSamples()));
        record (buffer);
    }

    // No expected list contains this entry, so a host that called reset would fail the
    // comparisons.
    void reset() override { calls().push_back ("reset"); }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        // Input and output must be equal as well as mono or stereo, so mono to stereo is refused
        // although each side alone would do.
        const auto in = layouts.getMainInputChannelSet();
        return in == layouts.getMainOutputChannelSet()
               && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
    }

private:
    // Runs inside the processing call, because the lock and the position have to be observed while
    // the host is still in it.
    void record (juce::AudioBuffer<float>& buffer)
    {
        Block block;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            block.channels.push_back (buffer.getWritePointer (channel));

        block.samples.makeCopyOf (buffer);

        // Without a play head the position stays empty, which a test can tell apart from a
        // position without a tempo.
        if (auto* host = getPlayHead())
            block.position = host->getPosition();

        // Another thread cannot take the lock while the host holds it around this call.
        std::atomic<bool> taken { false };
        // The callback lock is re-entrant: the thread that holds it could take it again, and a try
        // from this thread would prove nothing. tryEnter does not wait, so the join below cannot
        // deadlock while the host holds the lock.
        std::thread other (
            [this, &taken]
            {
                if (getCallbackLock().tryEnter())
                {
                    taken = true;
                    getCallbackLock().exit();
                }
            });
        // Must come before taken is read and before it goes out of scope, as the thread writes to
        // it by reference.
        other.join();
        block.callbackLockHeld = ! taken;

        blocks().push_back (std::move (block));
    }
};

// The host takes ownership of the returned pointer and deletes the processor when it is destroyed.
juce::AudioProcessor* makeRecordingProcessor()
{
    return new RecordingProcessor();
}

using Calls = std::vector<std::string>;

/** Input and output channels for one render call. */
struct Io
{
    Io (int numChannels, int numSamples, int seed)
        : input (makeNoise (numChannels, numSamples, seed))
        , output (numChannels, numSamples)
    {
        // A new AudioBuffer does not initialise its samples.
        output.clear();
    }

    void renderWith (EffectHost& host)
    {
        host.render (input.getArrayOfReadPointers(), output.getArrayOfWritePointers(), input.getNumSamples());
    }

    juce::AudioBuffer<float> input, output;
};

// For tests that look only at the logs: the rendered output is dropped, and the length doubles as
// the noise seed.
void render (EffectHost& host, int numChannels, int numSamples)
{
    Io io (numChannels, numSamples, numSamples);
    io.renderWith (host);
}

const auto mono = juce::AudioChannelSet::mono();
const auto stereo = juce::AudioChannelSet::stereo();
} // namespace

//==============================================================================
TEST (EffectHost, PreparesWithTheHostRateAnd1024ThenForLongerBlocksOnly)
{
    RecordingProcessor::clearLogs();
    {
        // The host lives in an inner scope so that its "release" and "delete" are in the log
        // before the comparison.
        EffectHost host (makeRecordingProcessor);
        ASSERT_TRUE (host.initialise (stereo, stereo, sampleRate));
        EXPECT_EQ (host.getProcessor().getSampleRate(), sampleRate);

        // 512 and 1024 fit the first preparation. 3000 exceeds it and prepares again, after which
        // 2000 and 3000 fit; 4096 prepares once more and 64 does not. Growing prepares directly,
        // with no release in between.
        for (const int length : { 512, 1024, 3000, 2000, 3000, 4096, 64 })
            render (host, 2, length);

        EXPECT_EQ (host.getProcessor().getBlockSize(), 64); // the framework hears the current size
    }

    const Calls expected = { "prepare 44100 1024", "block 512",  "block 1024", "prepare 44100 3000",
                             "block 3000",         "block 2000", "block 3000", "prepare 44100 4096",
                             "block 4096",         "block 64",   "release",    "delete" };
    EXPECT_EQ (RecordingProcessor::calls(), expected);
}

TEST (EffectHost, InitialisesAgainWithTheLargestSizeSoFarAndNeverResets)
{
    RecordingProcessor::clearLogs();
    EffectHost host (makeRecordingProcessor);
    ASSERT_TRUE (host.initialise (stereo, stereo, sampleRate));
    render (host, 2, 2500);
    render (host, 2, 256);
    host.uninitialise();
    // The second call finds nothing to release, so the log has one "release" here.
    host.uninitialise();
    // Prepares with 2500, the longest block rendered so far, and not with the initial 1024, so the
    // size survives being uninitialised.
    ASSERT_TRUE (host.initialise (stereo, stereo, sampleRate));
    ASSERT_TRUE (host.initialise (stereo, stereo, sampleRate)); // unchanged: no new preparation
    ASSERT_TRUE (host.initialise (mono, mono, sampleRate));     // a new layout: prepared again

    const Calls expected = { "prepare 44100 1024",
                             "prepare 44100 2500",
                             "block 2500",
                             "block 256",
                             "release",
                             "prepare 44100 2500",
                             "release",
                             "prepare 44100 2500" };
    EXPECT_EQ (RecordingProcessor::calls(), expected);
}

TEST (EffectHost, RefusesTheLayoutsTheProcessorRefuses)
{
    const struct
    {
        const char* what;
        juce::AudioChannelSet in, out;
        bool accepted;
    } cases[] = {
        { "mono to mono", mono, mono, true },
        { "stereo to stereo", stereo, stereo, true },
        { "mono to stereo", mono, stereo, false },
        { "stereo to mono", stereo, mono, false },
        { "5.1", juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Needed in every pass: the previous host logged its release and deletion when it went out
        // of scope.
        RecordingProcessor::clearLogs();
        EffectHost host (makeRecordingProcessor);
        // Each case starts from a working stereo host, so a refusal has to undo an existing
        // preparation and not merely fail to make one.
        ASSERT_TRUE (host.initialise (stereo, stereo, sampleRate));
        EXPECT_EQ (host.initialise (c.in, c.out, sampleRate), c.accepted);
        EXPECT_EQ (host.isInitialised(), c.accepted);

        if (c.accepted)
        {
            EXPECT_EQ (host.getProcessor().getTotalNumOutputChannels(), c.out.size());
            continue;
        }

        // Refused: released, and a render clears the outputs without calling the processor.
        Io io (2, 128, 1);
        io.renderWith (host);
        EXPECT_EQ (io.output.getMagnitude (0, 128), 0.0f);
        // The extra parentheses stop the preprocessor from splitting the braced list at its
        // commas; braces alone do not protect them.
        EXPECT_EQ (RecordingProcessor::calls(), (Calls { "prepare 44100 1024", "release" }));
    }
}

TEST (EffectHost, RendersInPlaceOnTheOutputsUnderTheCallbackLock)
{
    RecordingProcessor::clearLogs();
    EffectHost host (makeRecordingProcessor);
    ASSERT_TRUE (host.initialise (stereo, stereo, sampleRate));

    Io io (2, 300, 2);
    io.renderWith (host);
    ASSERT_EQ (RecordingProcessor::blocks().size(), 1u);
    // Valid only until the next render, whose push_back may move the stored blocks. That is why
    // the second block is fetched anew further down.
    const auto& block = RecordingProcessor::blocks()[0];

    // Equal addresses show that the processor worked directly on the output arrays, so the host
    // must have copied the input there before the call.
    EXPECT_EQ (block.channels, (std::vector<float*> { io.output.getWritePointer (0), io.output.getWritePointer (1) }));
    EXPECT_TRUE (sameSamples (block.samples, io.input));
    EXPECT_TRUE (sameSamples (io.output, io.input));
    EXPECT_TRUE (block.callbackLockHeld);

    // Input and output may be the same arrays.
    auto shared = makeNoise (2, 300, 3);
    // A copy made beforehand, since the render may write to the array that it also reads.
    const auto original = shared;
    host.render (shared.getArrayOfReadPointers(), shared.getArrayOfWritePointers(), 300);
    EXPECT_TRUE (sameSamples (RecordingProcessor::blocks()[1].samples, original));
}

TEST (EffectHost, BypassedAndSuspendedBlocks)
{
    RecordingProcessor::clearLogs();
    EffectHost host (makeRecordingProcessor);
    ASSERT_TRUE (host.initialise (mono, mono, sampleRate));

    ASSERT_TRUE (host.setParameterValue (EffectHost::bypassParameterId, 1.0));
    EXPECT_TRUE (host.isBypassOn());
    render (host, 1, 100);
    ASSERT_TRUE (host.setParameterValue (EffectHost::bypassParameterId, 0.0));
    render (host, 1, 100);

    // Suspended: the outputs are cleared and neither operation is called.
    host.getProcessor().suspendProcessing (true);
    Io io (1, 100, 4);
    // Fills the output with noise first, so that silence afterwards can only come from the host
    // clearing it.
    io.output.copyFrom (0, 0, io.input, 0, 0, 100);
    io.renderWith (host);
    EXPECT_EQ (io.output.getMagnitude (0, 100), 0.0f);
    host.setParameterValue (EffectHost::bypassParameterId, 1.0);
    // Suspension takes precedence over bypass: this render logs nothing. The bypass setting is
    // kept, so the render after resuming is logged as bypassed. Five renders thus leave three
    // block entries.
    render (host, 1, 100);
    host.getProcessor().suspendProcessing (false);
    render (host, 1, 100);

    const Calls expected = { "prepare 44100 1024", "bypassed 100", "block 100", "bypassed 100" };
    EXPECT_EQ (RecordingProcessor::calls(), expected);
}

TEST (EffectHost, IsThePlayHeadWithTheLastTransport)
{
    RecordingProcessor::clearLogs();
    EffectHost host (makeRecordingProcessor);
    ASSERT_TRUE (host.initialise (stereo, stereo, sampleRate));

    // Rendered before any transport is set: there is already a position, but with no tempo and
    // both flags false.
    render (host, 2, 64);
    host.setTransport ({ 133.0, true, false });
    render (host, 2, 64);
    // Each transport replaces the previous one as a whole; the empty tempo removes the 133 instead
    // of leaving it in force.
    host.setTransport ({ {}, false, true });
    render (host, 2, 64);

    const auto& blocks = RecordingProcessor::blocks();
    ASSERT_EQ (blocks.size(), 3u);

    // Stops the test before the positions are dereferenced below, which needs each of them to have
    // a value.
    for (const auto& block : blocks)
        ASSERT_TRUE (block.position.hasValue());

    EXPECT_FALSE (blocks[0].position->getBpm().hasValue());
    EXPECT_FALSE (blocks[0].position->getIsPlaying());
    EXPECT_FALSE (blocks[0].position->getIsRecording());
    EXPECT_EQ (*blocks[1].position->getBpm(), 133.0);
    EXPECT_TRUE (blocks[1].position->getIsPlaying());
    EXPECT_FALSE (blocks[2].position->getBpm().hasValue());
    EXPECT_FALSE (blocks[2].position->getIsPlaying());
    EXPECT_TRUE (blocks[2].position->getIsRecording());
}

TEST (EffectHost, RendersNothingBeforeInitialisation)
{
    RecordingProcessor::clearLogs();
    EffectHost host (makeRecordingProcessor);
    Io io (2, 64, 5);
    // Noise in the outputs shows that the host clears them even when it was never initialised.
    io.output.copyFrom (0, 0, io.input, 0, 0, 64);
    io.renderWith (host);
    EXPECT_EQ (io.output.getMagnitude (0, 64), 0.0f);
    // The host is still alive here, so no "delete" is logged, and the empty log also shows that
    // construction alone prepares nothing.
    EXPECT_TRUE (RecordingProcessor::calls().empty());
}
