/*
 * Drives the processor through EffectHost and checks what comes back: parameters, texts, saved
 * chunks, samples, resets and allocations. Each test builds its own hosts, so no setting carries
 * over from one test to the next. Parameter changes mostly go in through the host's setters and
 * are read back on the host's side, in the processor, or both. The audio tests initialise the host
 * before the first render and compare its output with the input or with a second processor driven
 * by hand.
 */
#include "host/EffectHost.h"
#include "processor/VellParameter.h"
#include "processor/VellProcessor.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/TestSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The plug-in as the host meets it: made by createPluginFilter, published, rendered and saved.

namespace
{
constexpr double sampleRate = 48000.0;
const juce::String vell = VellParameter::id;

VellProcessor& processorOf (EffectHost& host)
{
    // A cast to a reference throws std::bad_cast if the host holds another processor, so the test
    // fails here and not on a null pointer later.
    return dynamic_cast<VellProcessor&> (host.getProcessor());
}

float rawAmount (EffectHost& host)
{
    // This is the value in the parameter's own range, 0 to 127, where the host's side counts from
    // 0 to 1.
    return processorOf (host).apvts.getRawParameterValue (VellParameter::id)->load();
}

/** Renders the input through the host block by block; returns the output. */
juce::AudioBuffer<float> renderThrough (EffectHost& host, const juce::AudioBuffer<float>& input, int blockSize)
{
    juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples());
    std::vector<const float*> in (static_cast<size_t> (input.getNumChannels()));
    std::vector<float*> out (in.size());

    // blockSize must be above zero, or start never advances. The last block takes what is left:
    // 1000 samples in blocks of 512 go as 512 and 488.
    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        for (int channel = 0; channel < input.getNumChannels(); ++channel)
        {
            in[static_cast<size_t> (channel)] = input.getReadPointer (channel, start);
            out[static_cast<size_t> (channel)] = output.getWritePointer (channel, start);
        }

        host.render (in.data(), out.data(), std::min (blockSize, input.getNumSamples() - start));
    }

    return output;
}

const juce::AudioChannelSet& setFor (int numChannels)
{
    // Static, because the function returns references that must outlive the call. Every count
    // other than 1 gets stereo.
    static const auto mono = juce::AudioChannelSet::mono();
    static const auto stereo = juce::AudioChannelSet::stereo();
    return numChannels == 1 ? mono : stereo;
}
} // namespace

TEST (VellProcessorThroughHost, PublishesVellAndTheHostsBypass)
{
    EffectHost host;
    const auto& parameters = host.getParameters();
    // An assertion that ends the test, as the indexing below would otherwise read past the end of
    // a shorter list.
    ASSERT_EQ (parameters.size(), 2u);

    EXPECT_EQ (parameters[0].id, "vell");
    EXPECT_EQ (parameters[0].name, "Vell");
    EXPECT_EQ (parameters[0].shortName, "Vell");
    EXPECT_EQ (parameters[0].defaultValue, 0.0);
    EXPECT_EQ (parameters[0].numSteps, 2048);
    EXPECT_TRUE (parameters[0].automatable);
    EXPECT_FALSE (parameters[0].discrete);

    EXPECT_EQ (parameters[1].id, "MasterBypassID");
    EXPECT_EQ (parameters[1].name, "Master Bypass");
    EXPECT_EQ (parameters[1].defaultValue, 0.0);
    EXPECT_TRUE (parameters[1].discrete);

    EXPECT_EQ (host.getChunkIds(), juce::StringArray ({ "elck", "juce" }));
}

TEST (VellProcessorThroughHost, HostTextsAndValuesGoThroughTheParameter)
{
    EffectHost host;

    EXPECT_EQ (host.getParameterText (vell, 0.0), "0");
    EXPECT_EQ (host.getParameterText (vell, 0.5), "50");
    EXPECT_EQ (host.getParameterText (vell, 1.0), "100");

    // Texts are in percent: "50" becomes 0.5 for the host and 0.5 x 127 = 63.5 in the processor.
    ASSERT_TRUE (host.setParameterFromText (vell, "50"));
    EXPECT_EQ (host.getParameterValue (vell), 0.5);
    EXPECT_EQ (rawAmount (host), 63.5f);

    // A number beyond the range is accepted and lands at the top, and text without a number is
    // accepted as 0. Coming after 127, that 0 shows that "abc" did set the value.
    ASSERT_TRUE (host.setParameterFromText (vell, "150"));
    EXPECT_EQ (rawAmount (host), 127.0f);
    ASSERT_TRUE (host.setParameterFromText (vell, "abc"));
    EXPECT_EQ (rawAmount (host), 0.0f);

    // A change made in the plug-in (the editor's knob) reaches the host's side.
    processorOf (host).apvts.getParameter (VellParameter::id)->setValueNotifyingHost (0.25f);
    // 0.25 has an exact float form, so it can be compared with a double for equality.
    EXPECT_EQ (host.getParameterValue (vell), 0.25);

    EXPECT_FALSE (host.setParameterValue ("nothing", 1.0));
}

TEST (VellProcessorThroughHost, TheStateChunkTravelsAndUpdatesTheHostSide)
{
    EffectHost original;
    original.setParameterValue (vell, 0.75);
    // A property that is no parameter: it arrives only if the chunk carries the whole state tree.
    processorOf (original).apvts.state.setProperty ("editorWidth", 500, nullptr);
    const auto chunk = original.getChunk (EffectHost::stateChunkId);

    EffectHost restored;
    // Switched on before the restore, so that a chunk which touched the bypass would show.
    restored.setParameterValue (EffectHost::bypassParameterId, 1.0);
    ASSERT_TRUE (restored.setChunk (EffectHost::stateChunkId, chunk));

    EXPECT_EQ (rawAmount (restored), rawAmount (original));
    EXPECT_EQ (restored.getParameterValue (vell), 0.75);
    EXPECT_EQ (static_cast<int> (processorOf (restored).apvts.state["editorWidth"]), 500);
    EXPECT_TRUE (restored.isBypassOn()); // the host's own bypass is not part of the state
    // Saving again must give the same bytes, so a restore neither loses nor adds anything.
    EXPECT_EQ (restored.getChunk (EffectHost::stateChunkId), chunk);
}

TEST (VellProcessorThroughHost, TheParameterChunkHoldsEveryValue)
{
    EffectHost original;
    original.setParameterValue (vell, 0.3);
    original.setParameterValue (EffectHost::bypassParameterId, 1.0);
    const auto chunk = original.getChunk (EffectHost::parameterChunkId);

    EffectHost restored;
    // Unlike the state chunk, this one brings the bypass along; the new host starts with it off.
    ASSERT_TRUE (restored.setChunk (EffectHost::parameterChunkId, chunk));
    EXPECT_EQ (restored.getParameterValue (vell), 0.3f); // the host keeps floats
    EXPECT_EQ (rawAmount (restored), rawAmount (original));
    EXPECT_TRUE (restored.isBypassOn());

    // Damaged or unknown chunks change nothing.
    EffectHost untouched;
    // Differs from the 0.3 in the chunk, so even a partly applied chunk would be noticed at the
    // end.
    untouched.setParameterValue (vell, 0.6);
    juce::MemoryBlock truncated (chunk.getData(), chunk.getSize() - 1);
    // A copy, because the intact chunk is needed again below, where only the unknown id can be the
    // reason for the refusal.
    auto negativeCount = chunk;
    // The count is the first 32-bit integer, little-endian: its top byte set makes it negative.
    static_cast<char*> (negativeCount.getData())[3] = '\xff';

    for (const juce::MemoryBlock* damaged : { &truncated, &negativeCount })
        EXPECT_FALSE (untouched.setChunk (EffectHost::parameterChunkId, *damaged));

    EXPECT_FALSE (untouched.setChunk (EffectHost::parameterChunkId, {}));
    EXPECT_FALSE (untouched.setChunk ("what", chunk));
    EXPECT_EQ (untouched.getParameterValue (vell), 0.6f);
    EXPECT_TRUE (untouched.getChunk ("what").isEmpty());
}

TEST (VellProcessorThroughHost, AtVellZeroMonoAndStereoPassWithNonFiniteSamplesAsZero)
{
    for (const int numChannels : { 1, 2 })
    {
        SCOPED_TRACE (numChannels == 1 ? "mono" : "stereo");
        EffectHost host;
        ASSERT_TRUE (host.initialise (setFor (numChannels), setFor (numChannels), sampleRate));

        auto input = makeNoise (numChannels, 9000, numChannels);
        // In stereo the two bad samples sit in different channels, in mono both in the only one.
        // Sample 8000 is number 5952 of the second part, so it falls in the last of the long
        // blocks.
        input.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
        input.setSample (numChannels - 1, 8000, std::numeric_limits<float>::infinity());
        auto expected = input;
        expected.setSample (0, 10, 0.0f);
        expected.setSample (numChannels - 1, 8000, 0.0f);

        // Blocks of 512, then longer than any before: the host prepares again in the render call.
        juce::AudioBuffer<float> firstPart (numChannels, 2048), secondPart (numChannels, 6952);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            firstPart.copyFrom (channel, 0, input, channel, 0, 2048);
            secondPart.copyFrom (channel, 0, input, channel, 2048, 6952);
        }

        // Four blocks of 512, then two of 3476.
        auto output = renderThrough (host, firstPart, 512);
        const auto rest = renderThrough (host, secondPart, 3476);
        // The last argument keeps the 2048 samples already there while the buffer grows; the rest
        // is appended behind them.
        output.setSize (numChannels, 9000, true);

        for (int channel = 0; channel < numChannels; ++channel)
            output.copyFrom (channel, 2048, rest, channel, 0, 6952);

        EXPECT_TRUE (sameSamples (output, expected));
    }
}

TEST (VellProcessorThroughHost, BypassAtFullVellHandsBackTheDryInput)
{
    EffectHost host;
    ASSERT_TRUE (host.initialise (setFor (2), setFor (2), sampleRate));
    // At vell 0 the input passes unchanged anyway, so only a higher setting puts the bypass to the
    // test.
    host.setParameterFromText (vell, "100");
    host.setParameterValue (EffectHost::bypassParameterId, 1.0);

    const auto input = makeNoise (2, 4096, 7);
    EXPECT_TRUE (sameSamples (renderThrough (host, input, 1024), input));
}

TEST (VellProcessorThroughHost, ATransportStopThroughTheHostResetsLikeAResetByHand)
{
    EffectHost host;
    ASSERT_TRUE (host.initialise (setFor (2), setFor (2), sampleRate));
    host.setParameterFromText (vell, "100");

    // The reference gets the same rate, block size, vell and input as the hosted processor, so the
    // one difference is who triggers the reset.
    VellProcessor reference;
    reference.prepareToPlay (sampleRate, EffectHost::initialBlockSize);
    reference.apvts.getParameter (VellParameter::id)->setValueNotifyingHost (1.0f);
    juce::MidiBuffer midi;

    const auto first = makeNoise (2, 512, 8);
    const auto second = makeNoise (2, 512, 9);
    host.setTransport ({ 120.0, true, false });
    // processBlock works in place, so the buffer starts as the input and ends as the expected
    // output.
    auto expected = first;
    reference.processBlock (expected, midi);
    EXPECT_TRUE (sameSamples (renderThrough (host, first, 512), expected));

    // Only the playing flag changes. The host's side gets no explicit reset, while the reference
    // is reset by hand at the same point between the two blocks.
    host.setTransport ({ 120.0, false, false });
    reference.reset();
    expected = second;
    reference.processBlock (expected, midi);
    EXPECT_TRUE (sameSamples (renderThrough (host, second, 512), expected));
}

TEST (VellProcessorThroughHost, RenderingAllocatesNothing)
{
    EffectHost host;
    ASSERT_TRUE (host.initialise (setFor (2), setFor (2), sampleRate));
    auto io = makeNoise (2, 1024, 10);
    int64_t allocations = 0;

    // Parameter and transport changes come from other threads in a real host: only the
    // render calls are counted.
    const auto render = [&] (int numSamples)
    {
        // The counter lives for one render call, so whatever the test does between the calls stays
        // out of the sum.
        AllocationCounter counter;
        host.render (io.getArrayOfReadPointers(), io.getArrayOfWritePointers(), numSamples);
        allocations += counter.getCount();
    };

    render (1024); // the first block after initialisation, at vell 0
    host.setParameterFromText (vell, "100");
    // Called directly and not through the lambda, which keeps this one block out of the count.
    host.render (io.getArrayOfReadPointers(), io.getArrayOfWritePointers(), 64); // builds the engine's tables

    host.setTransport ({ 98.0, true, false });
    render (1024);
    // Lengths vary but never exceed the first 1024: a block longer than any before would make the
    // host prepare again inside the render call.
    render (333);
    host.setTransport ({ {}, false, false });
    render (1024);
    host.setParameterValue (EffectHost::bypassParameterId, 1.0);
    render (512);
    // Suspended while the bypass is still on, so this block covers both at once; the last one runs
    // with both lifted.
    host.getProcessor().suspendProcessing (true);
    render (512);
    host.getProcessor().suspendProcessing (false);
    host.setParameterValue (EffectHost::bypassParameterId, 0.0);
    render (700);

    EXPECT_EQ (allocations, 0);
}
