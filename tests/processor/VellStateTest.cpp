#include "processor/VellParameter.h"
#include "processor/VellProcessor.h"
#include "tests/support/StateBlocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

std::string repeated (const std::string& text, int times)
{
    std::string result;

    for (int i = 0; i < times; ++i)
        result += text;

    return result;
}

/** Empty attributes a0="" a1="" and so on. */
std::string manyAttributes (int count)
{
    std::string result;

    for (int i = 0; i < count; ++i)
        result += " a" + std::to_string (i) + "=\"\"";

    return result;
}

/** The "value" of the saved state's node for "vell", as a float. */
float savedAmount (VellProcessor& processor)
{
    const auto block = saveState (processor);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));

    if (xml == nullptr)
        return -1.0f;

    // The last node naming the parameter is the one a load takes.
    float value = -1.0f;

    for (const auto* node : xml->getChildIterator())
        if (node->getStringAttribute ("id") == VellParameter::id)
            value = static_cast<float> (node->getDoubleAttribute ("value", -1.0));

    return value;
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
        float amountBefore;
        float expectedAmount; // negative: the value before the load
        int expectedWidth;    // 0: no "editorWidth"
    } cases[] = {
        { "the tag in lower case", "<vellstate editorWidth=\"450\"><PARAM id=\"vell\" value=\"64\"/></vellstate>",
          25.0f, 64.0f, 450 },
        { "no PARAM for vell keeps the value", "<VellState editorWidth=\"600\"/>", 25.0f, -1.0f, 600 },
        { "a value above the range takes the top", "<VellState><PARAM id=\"vell\" value=\"200\"/></VellState>", 25.0f,
          127.0f, 0 },
        { "a value below the range takes the bottom", "<VellState><PARAM id=\"vell\" value=\"-5\"/></VellState>", 25.0f,
          0.0f, 0 },
        { "a value below the range at the bottom already", "<VellState><PARAM id=\"vell\" value=\"-5\"/></VellState>",
          0.0f, 0.0f, 0 },
        { "a PARAM without a value takes the default", "<VellState><PARAM id=\"vell\"/></VellState>", 25.0f, 0.0f, 0 },
        { "a value that is not a number keeps the value", "<VellState><PARAM id=\"vell\" value=\"nan\"/></VellState>",
          25.0f, -1.0f, 0 },
        { "an infinite value keeps the value", "<VellState><PARAM id=\"vell\" value=\"-inf\"/></VellState>", 25.0f,
          -1.0f, 0 },
        { "a value beyond the float range keeps the value",
          "<VellState><PARAM id=\"vell\" value=\"1e999\"/></VellState>", 25.0f, -1.0f, 0 },
        { "an exponent longer than any number needs",
          "<VellState><PARAM id=\"vell\" value=\"3E-9000100001\"/></VellState>", 25.0f, 0.0f, 0 },
        { "a long positive exponent", "<VellState><PARAM id=\"vell\" value=\" +1.5e+000099999999999x\"/></VellState>",
          25.0f, -1.0f, 0 },
        { "a long exponent on a long fraction",
          "<VellState><PARAM id=\"vell\" value=\"12345678901234567890.5e-18000000000\"/></VellState>", 25.0f, 0.0f, 0 },
        { "two nodes for vell, the last of which counts",
          "<VellState><PARAM id=\"vell\" value=\"64\"/><Other id=\"vell\" value=\"1e-9999999999\"/></VellState>", 25.0f,
          0.0f, 0 },
        { "two nodes for vell below the range at the bottom already",
          "<VellState><PARAM id=\"vell\" value=\"-5\"/><PARAM id=\"vell\" value=\"-7\"/></VellState>", 0.0f, 0.0f, 0 },
        { "the most negative width", "<VellState editorWidth=\"-2147483648\"/>", 25.0f, -1.0f, -999999999 },
        { "a width beyond any int", "<VellState editorWidth=\" 00099999999999999\"/>", 25.0f, -1.0f, 999999999 },
        { "comments, instructions and text are passed over",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- a note --><VellState editorWidth=\"410\"><?tool x?>some "
          "text<PARAM id=\"vell\" value=\"12.5\"><![CDATA[<more>]]></PARAM></VellState>",
          25.0f, 12.5f, 410 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VellProcessor processor;
        setRawAmount (processor, c.amountBefore);
        saveState (processor); // as a host saves now and then: the tree is up to date
        const auto block = stateBlockAround (c.xml);
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

        EXPECT_EQ (rawAmount (processor), c.expectedAmount < 0.0f ? c.amountBefore : c.expectedAmount);
        EXPECT_EQ (static_cast<int> (processor.apvts.state.getProperty (editorWidth, 0)), c.expectedWidth);
        EXPECT_EQ (savedAmount (processor), rawAmount (processor)) << "what is saved is what the parameter holds";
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
        { "text that is not XML", stateBlockAround ("VellState value=127") },
        { "another root tag", stateBlockAround ("<OtherState><PARAM id=\"vell\" value=\"127\"/></OtherState>") },
        { "an unclosed root", stateBlockAround ("<VellState><PARAM id=\"vell\" value=\"127\"/>") },
        { "two roots", stateBlockAround ("<VellState/><VellState><PARAM id=\"vell\" value=\"127\"/></VellState>") },
        // The framework's own parser never returns from this one.
        { "an instruction inside an unclosed element", rawStateBlock (12, "<te><?x?>w") },
        // ...and reads past the end of the text on these.
        { "a quoted value running into a byte that is not UTF-8", rawStateBlock (0x7a, "<M d=\"\xff") },
        { "a valid state with a byte that is not UTF-8",
          stateBlockAround ("<VellState editorWidth=\"4\xc3\"><PARAM id=\"vell\" value=\"127\"/></VellState>") },
        { "a 0 byte inside the text",
          stateBlockAround (std::string ("<VellState><PARAM id=\"vell\" value=\"127\"/>") + '\0' + "</VellState>") },
        // ...and overflows the stack on this one.
        { "30,000 nested elements",
          stateBlockAround ("<VellState><PARAM id=\"vell\" value=\"127\"/>" + repeated ("<a>", 30000) +
                            repeated ("</a>", 30000) + "</VellState>") },
        { "nesting deeper than any state",
          stateBlockAround ("<VellState><PARAM id=\"vell\" value=\"127\"/>" + repeated ("<a>", 20) +
                            repeated ("</a>", 20) + "</VellState>") },
        { "more elements than any state", stateBlockAround ("<VellState><PARAM id=\"vell\" value=\"127\"/>" +
                                                            repeated ("<a/>", 2000) + "</VellState>") },
        { "more attributes than any state",
          stateBlockAround ("<VellState" + manyAttributes (300) + "><PARAM id=\"vell\" value=\"127\"/></VellState>") },
        { "more text than any state", stateBlockAround ("<VellState note=\"" + std::string (70000, 'x') +
                                                        "\"><PARAM id=\"vell\" value=\"127\"/></VellState>") },
        { "a binary property claiming far more than its data",
          stateBlockAround (
              "<VellState base64:blob=\"333333333.AAAA\"><PARAM id=\"vell\" value=\"127\"/></VellState>") },
        { "a binary property of negative size",
          stateBlockAround ("<VellState base64:blob=\" -1.AAAA\"><PARAM id=\"vell\" value=\"127\"/></VellState>") },
        { "a document type with an entity",
          stateBlockAround (
              "<!DOCTYPE VellState [<!ENTITY v \"127\">]><VellState><PARAM id=\"vell\" value=\"&v;\"/></VellState>") },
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
