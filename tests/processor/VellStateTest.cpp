#include "processor/VellParameter.h"
#include "processor/VellProcessor.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
const juce::Identifier editorWidth ("editorWidth");

float rawAmount (VellProcessor& processor)
{
    return processor.apvts.getRawParameterValue (VellParameter::id)->load();
}

void setRawAmount (VellProcessor& processor, float raw)
{
    auto& parameter = *processor.apvts.getParameter (VellParameter::id);
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (raw));
}

juce::MemoryBlock saveState (VellProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

uint32_t readLittleEndian32 (const juce::MemoryBlock& block, size_t offset)
{
    const auto* bytes = static_cast<const uint8_t*> (block.getData()) + offset;
    return static_cast<uint32_t> (bytes[0]) | static_cast<uint32_t> (bytes[1]) << 8
           | static_cast<uint32_t> (bytes[2]) << 16 | static_cast<uint32_t> (bytes[3]) << 24;
}

void writeLittleEndian32 (juce::MemoryBlock& block, size_t offset, uint32_t value)
{
    auto* bytes = static_cast<uint8_t*> (block.getData()) + offset;

    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t> (value >> (8 * i));
}

/** A state block as the framework writes one, around any XML text. */
juce::MemoryBlock blockAround (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    const auto text = xmlText.toStdString();
    block.append ("VC2!", 4);
    const uint32_t length = static_cast<uint32_t> (text.size() + 1);
    block.append (&length, 4); // little-endian on this machine
    block.append (text.data(), text.size());
    block.append ("", 1);
    return block;
}

const char* const freshStateXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VellState><PARAM id=\"vell\" "
                                  "value=\"0.0\"/></VellState>";
} // namespace

TEST (VellState, FreshProcessorSavesTheTreeInTheFrameworkBlock)
{
    VellProcessor processor;
    const auto block = saveState (processor);
    ASSERT_GE (block.getSize(), 9u);

    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    EXPECT_EQ (readLittleEndian32 (block, 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text =
        juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, static_cast<int> (block.getSize() - 9));
    EXPECT_EQ (text, freshStateXml);
}

TEST (VellState, SavingReplacesTheDestinationAndLeavesTheTree)
{
    VellProcessor processor;
    juce::MemoryBlock block ("leftover bytes", 14);
    processor.getStateInformation (block);
    EXPECT_EQ (block, saveState (processor));
    EXPECT_FALSE (processor.apvts.state.hasProperty (editorWidth));
}

TEST (VellState, RoundTripsIntoANewProcessor)
{
    VellProcessor original;
    setRawAmount (original, 37.9f);
    original.apvts.state.setProperty (editorWidth, 512, nullptr);
    const auto block = saveState (original);

    VellProcessor restored;
    restored.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    EXPECT_EQ (rawAmount (restored), rawAmount (original));
    EXPECT_EQ (static_cast<int> (restored.apvts.state.getProperty (editorWidth)), 512);
    EXPECT_EQ (saveState (restored), block);
}

TEST (VellState, LoadsWhatTheTreeHolds)
{
    const struct
    {
        const char* what;
        const char* xml;
        float expectedAmount; // negative: the value before the load
        int expectedWidth;    // 0: no "editorWidth"
    } cases[] = {
        { "the tag in lower case", "<vellstate editorWidth=\"450\"><PARAM id=\"vell\" value=\"64\"/></vellstate>",
          64.0f, 450 },
        { "no PARAM for vell keeps the value", "<VellState editorWidth=\"600\"/>", -1.0f, 600 },
        { "a value above the range takes the top", "<VellState><PARAM id=\"vell\" value=\"200\"/></VellState>", 127.0f,
          0 },
        { "a value below the range takes the bottom", "<VellState><PARAM id=\"vell\" value=\"-5\"/></VellState>", 0.0f,
          0 },
        { "a PARAM without a value takes the default", "<VellState><PARAM id=\"vell\"/></VellState>", 0.0f, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VellProcessor processor;
        setRawAmount (processor, 25.0f);
        const auto amountBefore = rawAmount (processor);
        const auto block = blockAround (c.xml);
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

        EXPECT_EQ (rawAmount (processor), c.expectedAmount < 0.0f ? amountBefore : c.expectedAmount);
        EXPECT_EQ (static_cast<int> (processor.apvts.state.getProperty (editorWidth, 0)), c.expectedWidth);
    }
}

TEST (VellState, LengthBeyondTheBytesReadsWhatIsThere)
{
    VellProcessor original;
    setRawAmount (original, 100.0f);
    auto block = saveState (original);
    writeLittleEndian32 (block, 4, 0x7fffffffu);

    VellProcessor restored;
    restored.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (rawAmount (restored), rawAmount (original));
}

TEST (VellState, RefusesDamagedOrForeignBlocks)
{
    VellProcessor source;
    setRawAmount (source, 127.0f);
    source.apvts.state.setProperty (editorWidth, 620, nullptr);
    const auto valid = saveState (source);

    auto withLength = [&valid] (uint32_t length)
    {
        auto block = valid;
        writeLittleEndian32 (block, 4, length);
        return block;
    };

    auto wrongMagic = valid;
    static_cast<char*> (wrongMagic.getData())[3] = '?';

    const struct
    {
        const char* what;
        juce::MemoryBlock block;
    } cases[] = {
        { "empty", {} },
        { "8 bytes", juce::MemoryBlock (valid.getData(), 8) },
        { "9 bytes with a wrong magic", juce::MemoryBlock (wrongMagic.getData(), 9) },
        { "a wrong magic", wrongMagic },
        { "L = 0", withLength (0) },
        { "L negative as a signed number", withLength (0x80000000u) },
        { "text that is not XML", blockAround ("VellState value=127") },
        { "another root tag", blockAround ("<OtherState><PARAM id=\"vell\" value=\"127\"/></OtherState>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VellProcessor processor;
        setRawAmount (processor, 30.0f);
        processor.apvts.state.setProperty (editorWidth, 480, nullptr);
        const auto amountBefore = rawAmount (processor);
        const auto before = saveState (processor);

        processor.setStateInformation (c.block.getData(), static_cast<int> (c.block.getSize()));

        EXPECT_EQ (rawAmount (processor), amountBefore);
        EXPECT_EQ (saveState (processor), before);
    }
}
