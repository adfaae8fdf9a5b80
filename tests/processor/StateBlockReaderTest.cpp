/*
 * Reads the same state blocks with StateBlockReader and with the framework and compares the
 * results, both as XML and as the value trees made from it. The blocks come from real processors
 * or from XML written by hand and wrapped as a state. A second test sweeps the length of a binary
 * property and also compares what was read with the bytes that went in.
 */
#include "processor/StateBlockReader.h"
#include "processor/VellParameter.h"
#include "processor/VellProcessor.h"
#include "tests/support/StateBlocks.h"

#include <gtest/gtest.h>

#include <string>

// For well-formed text the reader must give the tree the framework's own reading gives, so that
// every state saved before loads exactly as it did. (The framework's parser is safe on these.)

namespace
{
/** The block a processor saves at the amount and, unless 0, with the editor width stored. */
juce::MemoryBlock savedBy (float amount, int width)
{
    // The processor is temporary; the block returned holds its own copy of the state.
    VellProcessor processor;
    auto& parameter = *processor.apvts.getParameter (VellParameter::id);
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (amount));

    // 0 means that no width is stored, so the plain saved state is covered as well.
    if (width != 0)
        processor.storeEditorWidth (width);

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}
} // namespace

TEST (StateBlockReader, ReadsWellFormedBlocksAsTheFrameworkDoes)
{
    // The hand-written rows cover forms that a processor's own save need not contain but that are
    // still valid XML, such as single quotes, character references and nested foreign elements.
    const struct
    {
        const char* what;
        juce::MemoryBlock block;
    } cases[] = {
        { "a fresh processor's", savedBy (0.0f, 0) },
        { "a full amount and the widest editor", savedBy (127.0f, 620) },
        { "an amount that is no short decimal", savedBy (37.9f, 455) },
        { "a length beyond the bytes",
          rawStateBlock (4000, std::string ("<VellState><PARAM id=\"vell\" value=\"9\"/></VellState>") + '\0') },
        { "escapes, characters beyond ASCII and foreign attributes",
          stateBlockAround (
              "<VellState note=\"a&lt;b&amp;c&quot;&#10;&#x263A;\" author=\"Zo\xc3\xab\"><PARAM id=\"vell\" "
              "value=\"64\"/><Extra deep=\"1\"><Deeper/></Extra></VellState>") },
        { "a text under a binary name",
          stateBlockAround ("<VellState base64:blob=\"AQID\"><PARAM id=\"vell\" value=\"1\"/></VellState>") },
        { "single quotes and spaces",
          stateBlockAround ("<VellState   editorWidth = '480' ><PARAM id='vell' value='3'/></VellState >") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto size = static_cast<int> (c.block.getSize());
        const auto ours = StateBlockReader::readXml (c.block.getData(), size);
        const auto framework = juce::AudioProcessor::getXmlFromBinary (c.block.getData(), size);

        // The framework's result is checked first: a null there means that the row itself is not
        // readable, and nothing could be compared.
        ASSERT_NE (framework, nullptr);
        ASSERT_NE (ours, nullptr);
        // The false makes the order of attributes count too.
        EXPECT_TRUE (ours->isEquivalentTo (framework.get(), false)) << ours->toString() << "\nagainst\n"
                                                                    << framework->toString();
        // Conversion to a value tree decodes attributes with the base64 prefix into binary data,
        // which the XML comparison sees only as text.
        EXPECT_TRUE (juce::ValueTree::fromXml (*ours).isEquivalentTo (juce::ValueTree::fromXml (*framework)));
    }
}

TEST (StateBlockReader, ReadsBinaryPropertiesOfEverySizeAsTheFrameworkDoes)
{
    // Base64 packs 6 bits into a character, so 3 bytes fill 4 characters exactly; the sweep meets
    // each remainder many times, and sizes of one and of two digits.
    for (int numBytes = 0; numBytes <= 64; ++numBytes)
    {
        SCOPED_TRACE (numBytes);
        juce::MemoryBlock data (static_cast<size_t> (numBytes));

        // The step of 37 is odd, so no byte value repeats within 64 bytes (11, 48, 85 and so on)
        // and a shifted or swapped byte shows up.
        for (int i = 0; i < numBytes; ++i)
            data[i] = static_cast<char> (i * 37 + 11);

        const auto block = stateBlockAround ("<VellState base64:blob=\"" + data.toBase64Encoding().toStdString() +
                                             "\"><PARAM id=\"vell\" value=\"1\"/></VellState>");
        const auto blockSize = static_cast<int> (block.getSize());
        const auto ours = StateBlockReader::readXml (block.getData(), blockSize);
        const auto framework = juce::AudioProcessor::getXmlFromBinary (block.getData(), blockSize);
        // Comes before the skip below, so an empty property must still be read without failing.
        ASSERT_NE (ours, nullptr);

        // The framework compares an empty block by handing memcmp a null pointer.
        if (numBytes == 0)
            continue;

        EXPECT_TRUE (juce::ValueTree::fromXml (*ours).isEquivalentTo (juce::ValueTree::fromXml (*framework)));
        // Comparing with the original bytes catches an error that both readers might share.
        EXPECT_EQ (*juce::ValueTree::fromXml (*ours).getProperty ("blob").getBinaryData(), data);
    }
}
