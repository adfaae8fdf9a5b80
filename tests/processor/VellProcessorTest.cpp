/*
 * Checks the processor as a host meets it: its answers to the framework, the bus layouts it takes,
 * its audio path, and the moments at which it resets its engine. Audio goes through process() and
 * is compared with a buffer worked out by hand or with the output of a second processor driven in
 * parallel. A processor carries state from block to block, so such a pair must get the same
 * prepare, the same amount and the same blocks in the same order. The last test calls the
 * processor directly, because the copies process() makes would count as allocations.
 */
#include "processor/VellProcessor.h"
#include "processor/VellParameter.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/FakePlayHead.h"
#include "tests/support/TestSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

// These tests see the engine only from outside: at an amount of 1.0 or less it passes audio
// through bit for bit, and at any amount it is deterministic. Where the processor's work on
// the engine cannot show in the output of a pass-through (a reset, the amount, the chunks), a
// reference processor driven by hand must give the same bits as the processor under test.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
// Far above the 1.0 up to which audio passes untouched, so the engine's state can show in the
// output.
constexpr float fullAmount = 127.0f;

const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();

// Takes the raw amount and converts it to the 0 to 1 that the parameter expects. The parameter
// ignores a value that is not a number, so tests that need such an amount store it in the raw
// atomic instead.
void setAmount (VellProcessor& processor, float raw)
{
    auto& parameter = *processor.apvts.getParameter (VellParameter::id);
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (raw));
}

// The block comes in by value: the caller's input stays as it was and can be compared with the
// result. Tests choose mono or stereo by the channel count of this buffer alone and leave the
// processor's bus layout at its default.
juce::AudioBuffer<float> process (VellProcessor& processor, juce::AudioBuffer<float> block, bool bypassed = false)
{
    juce::MidiBuffer midi;

    if (bypassed)
        processor.processBlockBypassed (block, midi);
    else
        processor.processBlock (block, midi);

    return block;
}

/** The processor's output for the input, block by block of the given lengths. */
juce::AudioBuffer<float> processInBlocks (VellProcessor& processor, const juce::AudioBuffer<float>& input,
                                          const std::vector<int>& lengths)
{
    // The lengths must add up to the input's length. A smaller sum would leave the end of this
    // buffer unset, a larger one would copy beyond the end of the input.
    juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples());
    int start = 0;

    for (const auto length : lengths)
    {
        juce::AudioBuffer<float> block (input.getNumChannels(), length);

        for (int channel = 0; channel < input.getNumChannels(); ++channel)
            block.copyFrom (channel, 0, input, channel, start, length);

        block = process (processor, block);

        for (int channel = 0; channel < input.getNumChannels(); ++channel)
            output.copyFrom (channel, start, block, channel, 0, length);

        start += length;
    }

    return output;
}

void replaceNonFiniteByZero (juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                buffer.setSample (channel, i, 0.0f);
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                return false;

    return true;
}

// Gives one bus in each direction. An empty channel set makes that bus a disabled one, which is
// not the same as a layout without buses; the layout test has a case for each.
juce::AudioProcessor::BusesLayout makeLayout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}
} // namespace

//==============================================================================
TEST (VellProcessor, AnswersTheFrameworkAsAPlainStereoEffect)
{
    VellProcessor processor;

    EXPECT_EQ (processor.getName(), "Veltrane Nevrin");
    EXPECT_EQ (processor.getTailLengthSeconds(), 20.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_FALSE (processor.supportsMPE());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_TRUE (processor.hasEditor());

    // With fewer buses getBus would return null, so the test must end here before the names are
    // read.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
}

TEST (VellProcessor, CreatesAnEditorForItself)
{
    VellProcessor processor;
    // The caller owns the editor. It is declared after the processor and so is destroyed before
    // it, as it must be, since it keeps a reference to the processor.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getAudioProcessor(), &processor);
    EXPECT_GT (editor->getWidth(), 0);
}

TEST (VellProcessor, FactoryMakesAVellProcessor)
{
    // This is the function the framework's plug-in wrappers call to get their processor; the
    // caller owns the result.
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    EXPECT_NE (dynamic_cast<VellProcessor*> (processor.get()), nullptr);
}

TEST (VellProcessor, TakesMonoAndStereoInsertsOnly)
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto surround = juce::AudioChannelSet::create5point1();

    const struct
    {
        const char* what;
        juce::AudioProcessor::BusesLayout layout;
        bool supported;
    } cases[] = {
        { "mono to mono", makeLayout (mono, mono), true },
        { "stereo to stereo", makeLayout (stereo, stereo), true },
        { "mono to stereo", makeLayout (mono, stereo), false },
        { "stereo to mono", makeLayout (stereo, mono), false },
        { "5.1 to 5.1", makeLayout (surround, surround), false },
        { "disabled to disabled", makeLayout ({}, {}), false },
        { "no buses", {}, false },
    };

    VellProcessor processor;

    for (const auto& c : cases)
        EXPECT_EQ (processor.isBusesLayoutSupported (c.layout), c.supported) << c.what;

    // Through the framework, which also checks the bus counts first.
    EXPECT_TRUE (processor.setBusesLayout (makeLayout (mono, mono)));
    // A refused layout must leave the accepted one in place: the count is still the 1 of mono to
    // mono.
    EXPECT_FALSE (processor.setBusesLayout (makeLayout (mono, stereo)));
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 1);
}

//==============================================================================
TEST (VellProcessorRoad, StereoAtAmountZeroPassesExceptNonFiniteSamples)
{
    VellProcessor processor;
    processor.prepareToPlay (sampleRate, 1024);

    // Damage in every chunk of a block of 3000: 1024, 1024 and 952 samples.
    auto input = makeNoise (2, 3000, 1);
    // Pairs of channel and sample index. They hit the first and last sample of each chunk (0 and
    // 1023, 1024 and 2047, 2048 and 2999), where a wrong chunk boundary would show first.
    const std::pair<int, int> damaged[] = { { 0, 0 }, { 0, 1023 }, { 1, 1024 }, { 1, 2047 }, { 0, 2048 }, { 1, 2999 } };
    const float badValues[] = { notANumber, infinity, -infinity, notANumber, -infinity, infinity };

    for (size_t i = 0; i < std::size (damaged); ++i)
        input.setSample (damaged[i].first, damaged[i].second, badValues[i]);

    auto expected = input;
    replaceNonFiniteByZero (expected);

    EXPECT_TRUE (sameSamples (process (processor, input), expected));
}

TEST (VellProcessorRoad, MonoAtAmountZeroIsTheMeanOfEqualSidesInEveryChunk)
{
    VellProcessor processor;
    processor.prepareToPlay (sampleRate, 1024);

    // Each chunk's right side must come from its own samples: a stale scratch copy of an
    // earlier chunk would show in the mean.
    auto input = makeNoise (1, 3000, 2);
    input.setSample (0, 1500, notANumber);
    input.setSample (0, 2999, -infinity);

    // The mean of two equal sides, (x + x) * 0.5, gives x back exactly at ordinary levels, so the
    // expected output is the input itself with its bad samples at 0.
    auto expected = input;
    replaceNonFiniteByZero (expected);

    EXPECT_TRUE (sameSamples (process (processor, input), expected));
}

TEST (VellProcessorRoad, MonoIsTheMeanOfTheStereoResultForEqualSides)
{
    const auto mono = makeNoise (1, 3000, 3);
    juce::AudioBuffer<float> stereo (2, 3000);
    stereo.copyFrom (0, 0, mono, 0, 0, 3000);
    stereo.copyFrom (1, 0, mono, 0, 0, 3000);

    VellProcessor monoProcessor, stereoProcessor;

    for (auto* p : { &monoProcessor, &stereoProcessor })
    {
        p->prepareToPlay (sampleRate, 1024);
        setAmount (*p, fullAmount);
    }

    const auto monoOut = process (monoProcessor, mono);
    const auto stereoOut = process (stereoProcessor, stereo);

    auto expected = mono;

    // Equal inputs need not give equal outputs at full amount, so the mean is taken from both
    // channels.
    for (int i = 0; i < 3000; ++i)
        expected.setSample (0, i, (stereoOut.getSample (0, i) + stereoOut.getSample (1, i)) * 0.5f);

    EXPECT_TRUE (sameSamples (monoOut, expected));
}

TEST (VellProcessorRoad, ALongBlockIsCutIntoChunksOfThePreparedSize)
{
    // 3000 samples after a prepare with 1024 reach the engine as 1024, 1024 and 952 with one
    // amount and tempo and nothing in between: the same as those three blocks delivered one by
    // one, and as one chunk after a prepare with 3000 (the engine does not use the size).
    for (const int numChannels : { 1, 2 })
    {
        SCOPED_TRACE (numChannels == 1 ? "mono" : "stereo");
        const auto input = makeNoise (numChannels, 3000, 4);
        VellProcessor chunked, inBlocks, oneChunk;

        for (auto* p : { &chunked, &inBlocks, &oneChunk })
        {
            // The pointer comparison singles out the processor that takes the 3000 samples whole.
            // Each of the three processors gets the audio once only, because a second pass would
            // start from the state the first one left.
            p->prepareToPlay (sampleRate, p == &oneChunk ? 3000 : 1024);
            setAmount (*p, fullAmount);
        }

        const auto output = process (chunked, input);
        EXPECT_TRUE (sameSamples (output, processInBlocks (inBlocks, input, { 1024, 1024, 952 })));
        EXPECT_TRUE (sameSamples (output, process (oneChunk, input)));
        // The comparisons above show only that the processors agree; this rules out that they
        // agree on samples that are not finite.
        EXPECT_TRUE (allFinite (output));
    }
}

TEST (VellProcessorRoad, NotANumberAmountActsAsZero)
{
    const auto first = makeNoise (2, blockSize, 5);
    const auto second = makeNoise (2, blockSize, 6);
    VellProcessor subject, reference;

    // Both engines get the same history at full amount first, so the second block tests a change
    // from 127 to 0 in mid-stream and not just a start at 0.
    for (auto* p : { &subject, &reference })
    {
        p->prepareToPlay (sampleRate, blockSize);
        setAmount (*p, fullAmount);
        process (*p, first);
    }

    subject.apvts.getRawParameterValue (VellParameter::id)->store (notANumber);
    setAmount (reference, 0.0f);

    const auto output = process (subject, second);
    EXPECT_TRUE (sameSamples (output, process (reference, second)));
    EXPECT_TRUE (allFinite (output));

    // From the start it is amount 0: the audio passes.
    VellProcessor fresh;
    fresh.prepareToPlay (sampleRate, blockSize);
    fresh.apvts.getRawParameterValue (VellParameter::id)->store (notANumber);
    EXPECT_TRUE (sameSamples (process (fresh, second), second));
}

TEST (VellProcessorRoad, PrepareWithoutABlockSizeWorksOneSampleAtATime)
{
    // Neither value can serve as a chunk length: steps of 0 would never get through a block. The
    // amount is still 0, so the seven samples must come back unchanged.
    for (const int samplesPerBlock : { 0, -5 })
    {
        SCOPED_TRACE (samplesPerBlock);
        VellProcessor processor;
        processor.prepareToPlay (sampleRate, samplesPerBlock);
        const auto input = makeNoise (1, 7, 7);
        EXPECT_TRUE (sameSamples (process (processor, input), input));
    }
}

TEST (VellProcessorRoad, BeforeAnyPrepareTheAudioPassesAsItCame)
{
    for (const int numChannels : { 1, 2 })
    {
        VellProcessor processor;
        // At full amount a prepared processor would work on the audio, so the passing here comes
        // from the missing prepare and not from the amount.
        setAmount (processor, fullAmount);
        auto input = makeNoise (numChannels, 600, 8);
        input.setSample (0, 3, notANumber);
        // Compared with the input itself, bad sample included: unlike the prepared path at amount
        // 0, this one replaces nothing.
        EXPECT_TRUE (sameSamples (process (processor, input), input));
    }
}

TEST (VellProcessorRoad, ARateItCannotRunAtLeavesItUnprepared)
{
    // Besides the values that are no rate at all, 0.5 lies too low and 1.0e12 too high. The next
    // test runs at 1.0 and at 768000, so the limits must lie outside those two.
    const double unusable[] = { 0.0,
                                -48000.0,
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                1.0e-300,
                                0.5,
                                1.0e12 };
    const auto input = makeNoise (2, 600, 12);

    VellProcessor reference;
    setAmount (reference, fullAmount);
    reference.prepareToPlay (sampleRate, blockSize);
    const auto processed = process (reference, input);

    for (const auto rate : unusable)
    {
        SCOPED_TRACE (rate);

        // A refused rate must also undo an earlier prepare, or the processor would go on at a rate
        // the host has left.
        for (const bool preparedBefore : { false, true })
        {
            VellProcessor processor;
            setAmount (processor, fullAmount);

            if (preparedBefore)
                processor.prepareToPlay (sampleRate, blockSize);

            {
                // Counts only inside this scope; the buffers made by the checks below do allocate.
                // The count must be read before the scope ends.
                const AllocationCounter allocations;
                EXPECT_NO_THROW (processor.prepareToPlay (rate, blockSize));
                EXPECT_EQ (allocations.getCount(), 0);
            }

            EXPECT_TRUE (sameSamples (process (processor, input), input));
            EXPECT_TRUE (sameSamples (process (processor, makeNoise (1, 300, 13)), makeNoise (1, 300, 13)));

            processor.prepareToPlay (sampleRate, blockSize);
            // Equal to the first block of a newly prepared processor, so the refused rate has left
            // no trace.
            EXPECT_TRUE (sameSamples (process (processor, input), processed)) << "a usable rate prepares it again";
        }
    }
}

TEST (VellProcessorRoad, RunsAtTheLowestAndHighestRates)
{
    for (const double rate : { 1.0, 7.0, 100.0, 768000.0 })
    {
        SCOPED_TRACE (rate);
        VellProcessor processor;
        setAmount (processor, fullAmount);
        processor.prepareToPlay (rate, blockSize);

        // Twenty blocks are 5120 samples: well over an hour of audio at a rate of 1, less than 7
        // ms at 768000. No reference output exists here, so only finiteness is checked.
        for (int block = 0; block < 20; ++block)
            EXPECT_TRUE (allFinite (process (processor, makeNoise (2, blockSize, block))));
    }
}

TEST (VellProcessorRoad, EveryPrepareClearsTheEngine)
{
    const auto first = makeNoise (2, blockSize, 9);
    const auto second = makeNoise (2, blockSize, 10);
    VellProcessor subject, reference;

    for (auto* p : { &subject, &reference })
    {
        p->prepareToPlay (sampleRate, blockSize);
        setAmount (*p, fullAmount);
    }

    process (subject, first);
    // The reference never hears the first block, so any state that survives this call makes the
    // outputs differ. The amount is not set again: prepare has to leave the parameter alone.
    subject.prepareToPlay (sampleRate, blockSize);

    EXPECT_TRUE (sameSamples (process (subject, second), process (reference, second)));
}

//==============================================================================
namespace
{
// What the host tells the processor during one block. With noPosition a play head is set but
// reports nothing; recording sets the record flag while the playing flag stays off.
enum class Host
{
    noPlayHead,
    noPosition,
    stopped,
    playing,
    recording,
};

// One block to run. The cases fill the fields by position, so their order matters: {
// Host::stopped, false, true, 0 } is a processed block of no samples, with the transport stopped
// and a reset expected before it.
struct Event
{
    Host host;
    bool bypassed = false;
    bool resetBefore = false; // the engine is expected to be reset before this block
    int numSamples = blockSize;
    int numChannels = 2;
};

struct LatchCase
{
    const char* what;
    std::vector<Event> events;
};

/** Runs the events at full amount through a processor with a play head, and through a
    reference without one that is reset by hand where the case expects a reset. Every processed
    block must give the same bits; every bypassed block must come back as it went in. */
void expectResets (const LatchCase& c)
{
    SCOPED_TRACE (c.what);
    FakePlayHead playHead;
    VellProcessor subject, reference;

    for (auto* p : { &subject, &reference })
    {
        p->prepareToPlay (sampleRate, blockSize);
        setAmount (*p, fullAmount);
    }

    for (size_t i = 0; i < c.events.size(); ++i)
    {
        SCOPED_TRACE ("event " + std::to_string (i));
        const auto& event = c.events[i];
        const auto input = makeNoise (event.numChannels, event.numSamples, static_cast<int> (i) + 100);

        subject.setPlayHead (event.host == Host::noPlayHead ? nullptr : &playHead);
        // Cleared for every event, so that noPosition does not inherit the position of the block
        // before.
        playHead.position = {};

        if (event.host == Host::stopped || event.host == Host::playing || event.host == Host::recording)
            playHead.position = FakePlayHead::makePosition (event.host == Host::playing, event.host == Host::recording);

        const auto output = process (subject, input, event.bypassed);

        // The subject has to reset by itself inside its call; the reference is told to, and must
        // be before it processes this event's block. After a bypassed event the reset shows only
        // in the next processed block.
        if (event.resetBefore)
            reference.reset();

        // The reference never gets the bypassed blocks. If the subject's engine ran on during a
        // bypass, the two would part at the next processed block.
        if (event.bypassed)
            EXPECT_TRUE (sameSamples (output, input));
        else
            EXPECT_TRUE (sameSamples (output, process (reference, input)));
    }
}
} // namespace

// The processor remembers whether it last heard the transport playing, and resets when that
// changes to stopped. Blocks without a position leave the memory alone: after playing and two of
// them, a stopped block still resets. An empty block has no output to compare, so the playing
// block after it shows whether the reset took place.
TEST (VellProcessorLatches, TransportStopResetsTheEngineOnce)
{
    const LatchCase cases[] = {
        { "playing to stopped resets before the first stopped block",
          { { Host::playing }, { Host::stopped, false, true }, { Host::stopped } } },
        { "stopped to stopped does nothing", { { Host::stopped }, { Host::stopped }, { Host::stopped } } },
        { "playing on does nothing", { { Host::playing }, { Host::playing }, { Host::playing } } },
        { "recording without playing counts as playing",
          { { Host::recording }, { Host::recording }, { Host::stopped, false, true } } },
        { "no position neither resets nor changes the latch",
          { { Host::playing }, { Host::noPosition }, { Host::noPosition }, { Host::stopped, false, true } } },
        { "no play head neither resets nor changes the latch",
          { { Host::playing }, { Host::noPlayHead }, { Host::stopped, false, true } } },
        { "no position while stopped leaves it stopped",
          { { Host::stopped }, { Host::noPosition }, { Host::stopped } } },
        { "a block without samples still reads the transport",
          { { Host::playing }, { Host::stopped, false, true, 0 }, { Host::playing } } },
        { "a block without channels still reads the transport",
          { { Host::playing }, { Host::stopped, false, true, blockSize, 0 }, { Host::playing } } },
    };

    for (const auto& c : cases)
        expectResets (c);
}

// The reset belongs to the first bypassed block after a processed one, so a second bypass brings a
// second reset. In the third case the transport stops during the bypass: the memory of playing
// outlasts it, and the first processed block is marked with a reset of its own.
TEST (VellProcessorLatches, BypassResetsTheEngineWhenItBegins)
{
    const LatchCase cases[] = {
        { "the first bypassed block resets, later ones do nothing",
          { { Host::playing },
            { Host::playing, true, true },
            { Host::playing, true },
            { Host::playing, true },
            { Host::playing } } },
        { "a processed block ends the bypass, so the next one resets again",
          { { Host::playing },
            { Host::playing, true, true },
            { Host::playing },
            { Host::playing, true, true },
            { Host::playing } } },
        { "a stop during a bypass is noticed at the first processed block",
          { { Host::playing },
            { Host::stopped, true, true },
            { Host::stopped, true },
            { Host::stopped, false, true },
            { Host::stopped } } },
        { "bypassed blocks without a play head pass too",
          { { Host::noPlayHead }, { Host::noPlayHead, true, true }, { Host::noPlayHead } } },
    };

    for (const auto& c : cases)
        expectResets (c);
}

TEST (VellProcessorLatches, ResetAndPrepareClearTheTransportLatch)
{
    // After a reset (or prepare) the transport counts as stopped: a block without a position
    // keeps that, and a stopped block after it resets nothing.
    for (const bool usePrepare : { false, true })
    {
        SCOPED_TRACE (usePrepare ? "prepare" : "reset");
        FakePlayHead playHead;
        VellProcessor subject, reference;
        subject.setPlayHead (&playHead);

        for (auto* p : { &subject, &reference })
        {
            p->prepareToPlay (sampleRate, blockSize);
            setAmount (*p, fullAmount);
        }

        playHead.position = FakePlayHead::makePosition (true, false);
        const auto first = makeNoise (2, blockSize, 1);
        EXPECT_TRUE (sameSamples (process (subject, first), process (reference, first)));

        for (auto* p : { &subject, &reference })
        {
            if (usePrepare)
                p->prepareToPlay (sampleRate, blockSize);
            else
                p->reset();
        }

        playHead.position = {};
        const auto second = makeNoise (2, blockSize, 2);
        EXPECT_TRUE (sameSamples (process (subject, second), process (reference, second)));

        // If the memory of playing had survived, this stopped block would reset the subject alone,
        // and the state left by the second block would be missing from its output.
        playHead.position = FakePlayHead::makePosition (false, false);
        const auto third = makeNoise (2, blockSize, 3);
        EXPECT_TRUE (sameSamples (process (subject, third), process (reference, third)));
    }
}

//==============================================================================
TEST (VellProcessorRoad, ProcessedAndBypassedBlocksAllocateNothing)
{
    FakePlayHead playHead;
    VellProcessor stereo, mono;

    for (auto* p : { &stereo, &mono })
    {
        p->setPlayHead (&playHead);
        p->prepareToPlay (sampleRate, 1024);
    }

    // Made before any counting starts and processed in place from then on. At 3000 samples against
    // a prepared 1024, the two long blocks also cover the cutting into chunks.
    auto stereoBlock = makeNoise (2, 3000, 11);
    auto monoBlock = makeNoise (1, 3000, 12);
    auto shortBlock = makeNoise (2, 100, 13);
    juce::MidiBuffer midi;
    playHead.position = FakePlayHead::makePosition (true, false, 140.0);

    {
        // The first block after prepare, at amount 0.
        AllocationCounter counter;
        stereo.processBlock (stereoBlock, midi);
        mono.processBlock (monoBlock, midi);
        EXPECT_EQ (counter.getCount(), 0);
    }

    // The first active sample in the process builds the engine's shared tables: not counted.
    for (auto* p : { &stereo, &mono })
        setAmount (*p, fullAmount);

    // One short stereo block is enough for both processors, since the tables are shared by the
    // whole process.
    stereo.processBlock (shortBlock, midi);

    AllocationCounter counter;

    for (auto* p : { &stereo, &mono })
    {
        auto& block = p == &stereo ? stereoBlock : monoBlock;
        p->processBlock (block, midi);

        // This is a stop for the mono processor too. It last heard playing in its block at amount
        // 0, and the empty position left over from the stereo round does not change that.
        playHead.position = FakePlayHead::makePosition (false, false, 90.0); // a stop: reset
        p->processBlock (block, midi);
        p->processBlockBypassed (block, midi);
        p->processBlockBypassed (block, midi);

        playHead.position = {};
        p->processBlock (block, midi);
        p->apvts.getRawParameterValue (VellParameter::id)->store (notANumber);
        p->processBlock (block, midi);
        p->reset();
        p->processBlock (block, midi);
    }

    EXPECT_EQ (counter.getCount(), 0);
}
