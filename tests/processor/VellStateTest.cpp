/*
 * Covers the saving and loading of the processor's state: a tree with the parameter's node and the
 * editor's width, written as XML inside the framework's binary block. Tests build a block by
 * saving or by wrapping XML text, load it, and compare the raw amount, the width or the whole
 * block saved afterwards. Two rules run through them: a load is either taken or leaves the
 * processor exactly as it was, and a state that is taken must save in a form that loads again. One
 * test does all this on a second thread while the parameter moves.
 */
#include "processor/VellParameter.h"
#include "processor/StateBlockReader.h"
#include "processor/VellProcessor.h"
#include "tests/support/StateBlocks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace juce
{
// The framework's Linux message dispatch (juce_linux_Messaging.cpp), not in its headers.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// A property on the root of the tree, not a parameter: a host cannot automate it, but it is saved
// and loaded with the rest.
const juce::Identifier editorWidth ("editorWidth");

float rawAmount (VellProcessor& processor)
{
    return processor.apvts.getRawParameterValue (VellParameter::id)->load();
}

// The value goes through the normalised scale and back, which can change its last bit. Tests that
// need the exact amount therefore read it back with rawAmount instead of repeating the number they
// set.
void setRawAmount (VellProcessor& processor, float raw)
{
    auto& parameter = *processor.apvts.getParameter (VellParameter::id);
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (raw));
}

// Saving also brings the tree up to date with the parameter, and one test calls this for that
// effect alone.
juce::MemoryBlock saveState (VellProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Puts the bytes together one by one, so the result does not depend on the byte order of the
// machine. Four bytes must exist from the offset on; nothing checks it.
uint32_t readLittleEndian32 (const juce::MemoryBlock& block, size_t offset)
{
    const auto* bytes = static_cast<const uint8_t*> (block.getData()) + offset;
    return static_cast<uint32_t> (bytes[0]) | static_cast<uint32_t> (bytes[1]) << 8
           | static_cast<uint32_t> (bytes[2]) << 16 | static_cast<uint32_t> (bytes[3]) << 24;
}

// Overwrites four existing bytes, lowest first: 0x7fffffff is written as ff ff ff 7f. The block
// does not grow, so they must lie inside it.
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
    // The running number keeps the names distinct, since XML does not allow an element two
    // attributes of the same name.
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

    // Amounts lie between 0 and 127, so -1 cannot be mistaken for a saved one. A missing node or a
    // missing value gives the same answer.
    if (xml == nullptr)
        return -1.0f;

    // The last node naming the parameter is the one a load takes.
    float value = -1.0f;

    // There is no early exit, so a later match replaces an earlier one. Only the id counts,
    // whatever the tag is called.
    for (const auto* node : xml->getChildIterator())
        if (node->getStringAttribute ("id") == VellParameter::id)
            value = static_cast<float> (node->getDoubleAttribute ("value", -1.0));

    return value;
}

/** Runs the message thread's work (the parameter tree's timer among it) for the given time. A
    plug-in's build of the framework has no modal loops, so this is the Linux dispatch that the
    framework's own loop is made of. */
void dispatchMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);

    // With true the call returns at once when no message is waiting, and the short sleep keeps the
    // loop from spinning. It has to run on the message thread.
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// Compared character by character, so the space after the declaration and the spelling "0.0" count
// as well.
const char* const freshStateXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VellState><PARAM id=\"vell\" "
                                  "value=\"0.0\"/></VellState>";
} // namespace

TEST (VellState, FreshProcessorSavesTheTreeInTheFrameworkBlock)
{
    VellProcessor processor;
    const auto block = saveState (processor);
    // The block is four marker bytes, a four-byte length, the text and a closing 0, so 9 bytes
    // surround the text. A shorter block would make the subtractions of 9 below wrap around.
    ASSERT_GE (block.getSize(), 9u);

    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // The length counts the text alone, without the eight bytes before it and the 0 after it.
    EXPECT_EQ (readLittleEndian32 (block, 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text =
        juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, static_cast<int> (block.getSize() - 9));
    EXPECT_EQ (text, freshStateXml);
}

TEST (VellState, SavingReplacesTheDestinationAndLeavesTheTree)
{
    VellProcessor processor;
    // The 14 bytes already there must be gone afterwards; a save that appended would keep them in
    // front.
    juce::MemoryBlock block ("leftover bytes", 14);
    processor.getStateInformation (block);
    EXPECT_EQ (block, saveState (processor));
    // Without an editor no width has been stored, and saving must not add one to the live tree.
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
    // The property went through text, so it is converted before the comparison with 512.
    EXPECT_EQ (static_cast<int> (restored.apvts.state.getProperty (editorWidth)), 512);
    // Equal blocks show that nothing else in the tree was lost, added or spelled differently on
    // the way.
    EXPECT_EQ (saveState (restored), block);
}

// Most cases start from 25, so that a value kept, a default taken and a limit reached all look
// different. The others start from the very value the load leads to, where the parameter does not
// change and so triggers no update of its node. The two extreme widths are expected as 999999999
// with their sign, while ordinary ones come in as written.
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
        // The framework's normalised round trip moves this one to the float below it; from there
        // the parameter does not change, so the framework leaves the node as it came.
        { "a value the round trip moves by its last bit", "<VellState><PARAM id=\"vell\" value=\"1.995\"/></VellState>",
          25.0f, 1.99499989f, 0 },
        { "the same value, held already", "<VellState><PARAM id=\"vell\" value=\"1.995\"/></VellState>", 1.99499989f,
          1.99499989f, 0 },
        { "a PARAM without a value takes the default", "<VellState><PARAM id=\"vell\"/></VellState>", 25.0f, 0.0f, 0 },
        { "a value that is not a number keeps the value", "<VellState><PARAM id=\"vell\" value=\"nan\"/></VellState>",
          25.0f, -1.0f, 0 },
        // Infinite is beyond the range, whatever its spelling: it takes the nearest end.
        { "inf takes the top", "<VellState><PARAM id=\"vell\" value=\"inf\"/></VellState>", 25.0f, 127.0f, 0 },
        { "-inf takes the bottom", "<VellState><PARAM id=\"vell\" value=\"-inf\"/></VellState>", 25.0f, 0.0f, 0 },
        { "just below the float range's top", "<VellState><PARAM id=\"vell\" value=\"3.4e38\"/></VellState>", 25.0f,
          127.0f, 0 },
        { "just beyond the float range", "<VellState><PARAM id=\"vell\" value=\"3.5e38\"/></VellState>", 25.0f,
          127.0f, 0 },
        { "far beyond the float range", "<VellState><PARAM id=\"vell\" value=\"1e39\"/></VellState>", 25.0f, 127.0f,
          0 },
        { "beyond the double range", "<VellState><PARAM id=\"vell\" value=\"1e309\"/></VellState>", 25.0f, 127.0f,
          0 },
        { "far beyond the double range", "<VellState><PARAM id=\"vell\" value=\"1e999\"/></VellState>", 25.0f, 127.0f,
          0 },
        { "beyond the double range below", "<VellState><PARAM id=\"vell\" value=\"-1e309\"/></VellState>", 25.0f,
          0.0f, 0 },
        { "an exponent beyond any int", "<VellState><PARAM id=\"vell\" value=\"1e2147483648\"/></VellState>", 25.0f,
          127.0f, 0 },
        { "an exponent longer than any number needs",
          "<VellState><PARAM id=\"vell\" value=\"3E-9000100001\"/></VellState>", 25.0f, 0.0f, 0 },
        { "a long positive exponent", "<VellState><PARAM id=\"vell\" value=\" +1.5e+000099999999999x\"/></VellState>",
          25.0f, 127.0f, 0 },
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

        // A negative expectation can only mean "unchanged", as no amount lies below 0.
        EXPECT_EQ (rawAmount (processor), c.expectedAmount < 0.0f ? c.amountBefore : c.expectedAmount);
        EXPECT_EQ (static_cast<int> (processor.apvts.state.getProperty (editorWidth, 0)), c.expectedWidth);
        // Matters most where the parameter did not move: with "-5" loaded at amount 0 the node
        // arrives holding -5, yet the save has to say 0.
        EXPECT_EQ (savedAmount (processor), rawAmount (processor)) << "what is saved is what the parameter holds";
    }
}

TEST (VellState, LoadsAndSavesOnAHostThreadWhileTheParameterMoves)
{
    // A host thread saves and loads states while automation moves the parameter from another
    // thread and this one, the message thread, runs the parameter tree's timer, which writes the
    // parameter's value into the live tree under the tree's own lock. Under ThreadSanitizer this
    // shows any access to the live tree outside that lock.
    std::vector<juce::MemoryBlock> states;

    // The values alternate between ordinary, not a number, above the range and infinite, so that
    // the different ways a load can treat a value all meet the other threads.
    for (const char* value : { "12.5", "nan", "200", "-inf", "64" })
        states.push_back (stateBlockAround (std::string ("<VellState editorWidth=\"450\"><PARAM id=\"vell\" value=\"")
                                            + value + "\"/></VellState>"));

    VellProcessor processor;
    // Both threads poll this flag, and this thread sets it while they run, hence the atomic.
    std::atomic<bool> done { false };
    std::atomic<int> unreadable { 0 };

    std::thread host ([&]
    {
        for (size_t i = 0; ! done; ++i)
        {
            const auto& state = states[i % states.size()];
            processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));

            const auto saved = saveState (processor);
            const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));

            // Only counted here and checked after the threads have ended. A save caught halfway
            // through a change would show as a block that cannot be parsed or that has another
            // root.
            if (xml == nullptr || ! xml->hasTagName (VellParameter::stateType))
                ++unreadable;
        }
    });

    std::thread automation ([&]
    {
        for (int i = 0; ! done; ++i)
        {
            // Sweeps the raw amounts 0 to 127 over and over.
            setRawAmount (processor, static_cast<float> (i % 128));
            std::this_thread::yield();
        }
    });

    // The timer calls back on the message thread, which is this one. Without this dispatching it
    // would never fire, and the third party to the contest would be missing.
    dispatchMessagesFor (1500);
    // Has to come before the joins, since both loops run until they see it. The joins in turn must
    // come before the locals that the threads hold by reference go away.
    done = true;
    host.join();
    automation.join();

    EXPECT_EQ (unreadable, 0);
    // Compared only now that nothing moves the parameter any more; earlier the two reads could
    // fall on either side of a change.
    EXPECT_EQ (savedAmount (processor), rawAmount (processor));
}

TEST (VellState, LengthBeyondTheBytesReadsWhatIsThere)
{
    VellProcessor original;
    setRawAmount (original, 100.0f);
    auto block = saveState (original);
    // Claims 2147483647 bytes of text, the largest length that is still positive as a signed
    // number. The load has to go by the bytes it was given. The test below has the lengths that
    // are refused, 0 and a negative one.
    writeLittleEndian32 (block, 4, 0x7fffffffu);

    VellProcessor restored;
    restored.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (rawAmount (restored), rawAmount (original));
}

// Every block here must be refused as a whole. Most of the damaged texts still contain a
// well-formed node with the value 127, so a load that took the readable part and dropped the rest
// would move the amount and fail.
TEST (VellState, RefusesDamagedOrForeignBlocks)
{
    VellProcessor source;
    // The amount 127 and the width 620 differ from the 30 and 480 of the processors that receive
    // the blocks, so either one coming through would show.
    setRawAmount (source, 127.0f);
    source.apvts.state.setProperty (editorWidth, 620, nullptr);
    const auto valid = saveState (source);

    // Each call alters its own copy; the valid block stays intact for the cases built after it.
    auto withLength = [&valid] (uint32_t length)
    {
        auto block = valid;
        writeLittleEndian32 (block, 4, length);
        return block;
    };

    auto wrongMagic = valid;
    // Changes the last of the four marker bytes and leaves length and text valid, so the marker
    // alone must be reason enough to refuse.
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
        // The whole saved block is compared, so a changed width or an added node counts as damage
        // too, not only a moved amount.
        EXPECT_EQ (saveState (processor), before);
    }
}

TEST (VellState, EveryStateItTakesItSavesInAFormItTakesAgain)
{
    // Near the reader's bounds the saved form of a state can be larger than the loaded one: the
    // processor adds its parameter's node or value and the editor its width, the writer adds the
    // XML declaration and escapes characters a loaded text held raw. What is taken must be saved
    // in a form that loads again to the same state; what would not be is refused on loading.
    const auto param = std::string ("<PARAM id=\"vell\" value=\"64\"/>");

    // The cases sit on either side of a bound. The root, the parameter's node and 1,022 others
    // make 1,024 elements and are taken; the root and 1,023 others also make 1,024, but the node
    // added on saving would be one too many. Attributes work alike: id, value and 254 more make
    // 256, while id and 255 more leave no room for the value. For escaped text the written size
    // decides: 17,000 characters of four bytes each as "&gt;" come to 68,000.
    const struct
    {
        const char* what;
        std::string xml;
        bool taken;
    } cases[] = {
        { "1,024 elements with the parameter's node", "<VellState>" + param + repeated ("<a/>", 1022) + "</VellState>",
          true },
        { "1,024 elements without it", "<VellState>" + repeated ("<a/>", 1023) + "</VellState>", false },
        { "256 attributes on the parameter's node with its value",
          "<VellState><PARAM id=\"vell\" value=\"64\"" + manyAttributes (254) + "/></VellState>", true },
        { "256 attributes on the parameter's node without its value",
          "<VellState><PARAM id=\"vell\"" + manyAttributes (255) + "/></VellState>", false },
        { "255 attributes on the root", "<VellState" + manyAttributes (255) + ">" + param + "</VellState>", true },
        { "256 attributes on the root, with no room for the width",
          "<VellState" + manyAttributes (256) + ">" + param + "</VellState>", false },
        { "256 attributes on the root, the width among them",
          "<VellState editorWidth=\"500\"" + manyAttributes (255) + ">" + param + "</VellState>", true },
        { "60,000 bytes of text", "<VellState note=\"" + std::string (59950, 'x') + "\">" + param + "</VellState>",
          true },
        { "65,509 bytes of text without the declaration",
          "<VellState note=\"" + std::string (65509 - 61, 'x') + "\">" + param + "</VellState>", false },
        { "4,000 characters the writer escapes", "<VellState note=\"" + repeated (">", 4000) + "\">" + param + "</VellState>",
          true },
        { "17,000 characters the writer escapes as &gt;",
          "<VellState note=\"" + repeated (">", 17000) + "\">" + param + "</VellState>", false },
        { "12,000 characters the writer escapes as &#N;",
          "<VellState note=\"" + repeated ("\xc3\xa9", 12000) + "\">" + param + "</VellState>", false },
        { "11,000 quotes in single quotes, escaped as &quot;",
          "<VellState note='" + repeated ("\"", 11000) + "'>" + param + "</VellState>", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto block = stateBlockAround (c.xml);
        // The reader accepts every one of these blocks by itself, so where a case expects a
        // refusal, it has to come from the processor's look at the form it would save.
        ASSERT_NE (StateBlockReader::readXml (block.getData(), static_cast<int> (block.getSize())), nullptr)
            << "the reader takes the block";

        VellProcessor first;
        setRawAmount (first, 25.0f);
        const auto before = saveState (first);
        first.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        // Whether the state was taken is judged by its effect: a load that is refused must leave
        // the saved block the same to the last byte.
        EXPECT_EQ (saveState (first) != before, c.taken);

        // As saved now, and once an editor has stored its width and the parameter has moved.
        for (const bool later : { false, true })
        {
            if (later)
            {
                // The second round goes on with the same processor and makes its state larger by a
                // width and a long value text. A state taken close to a bound must still fit after
                // that. Where the load was refused, the processor's own state goes through the
                // same two rounds.
                first.storeEditorWidth (VellParameter::maxEditorWidth);
                setRawAmount (first, 1.0000007e-05f); // one of the longest value texts
            }

            const auto saved = saveState (first);
            VellProcessor second;
            // Begins at another amount than the first processor holds, so a refused load cannot
            // pass for a successful one.
            setRawAmount (second, 99.0f);
            second.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
            EXPECT_EQ (saveState (second), saved) << (later ? "later" : "now");
        }
    }
}
