#include "ToolAudioFiles.h"
#include "ToolProcess.h"

#include "tests/support/TestSignal.h"

#include <gtest/gtest.h>

#include <cstring>

// nevrin-render on input files whose headers announce more than the files hold.

namespace
{
constexpr double rate = 48000.0;
constexpr int tailFrames = 2400; // --tail 0.05

/** Cuts a file to its first numBytes bytes. */
void truncate (const juce::File& file, juce::int64 numBytes)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    ASSERT_LE (numBytes, static_cast<juce::int64> (bytes.getSize()));
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), static_cast<size_t> (numBytes)));
}

/** Writes a 36-bit total sample count into a FLAC file's stream info, the first metadata block. */
void setFlacTotalSamples (const juce::File& file, std::uint64_t totalSamples)
{
    constexpr size_t fieldOffset = 18; // "fLaC", the block header, block sizes and frame sizes
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    auto* data = static_cast<unsigned char*> (bytes.getData());
    ASSERT_EQ (juce::String (reinterpret_cast<const char*> (data), 4), "fLaC");

    std::uint64_t field = 0;

    for (size_t i = 0; i < 8; ++i)
        field = (field << 8) | data[fieldOffset + i];

    constexpr std::uint64_t countMask = (std::uint64_t { 1 } << 36) - 1;
    field = (field & ~countMask) | (totalSamples & countMask);

    for (size_t i = 0; i < 8; ++i)
        data[fieldOffset + i] = static_cast<unsigned char> (field >> (8 * (7 - i)));

    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

/** The byte offset of the first occurrence of a chunk identifier. */
juce::int64 findChunk (const juce::File& file, const char* id)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto* data = static_cast<const char*> (bytes.getData());

    for (size_t i = 0; i + 4 <= bytes.getSize(); ++i)
        if (std::memcmp (data + i, id, 4) == 0)
            return static_cast<juce::int64> (i);

    return -1;
}

juce::int64 framesInWarning (const juce::String& output)
{
    return output.fromFirstOccurrenceOf ("ends after ", false, false).getLargeIntValue();
}
} // namespace

TEST (RenderToolInput, RendersOnlyTheFramesTheFileHoldsAndWarnsOnce)
{
    ScratchFolder files;
    const auto stereo = makeTone16 (2, 48000, rate);
    const auto framesHeld = [] (int numFrames) { return static_cast<std::uint32_t> (numFrames * 4); };

    // A WAV cut to half its announced second, one holding only its 44-byte header, one whose data
    // size a recorder left at 0xFFFFFFFF.
    writeBytes (files ("half.wav"), makeWav (headOf (stereo, 24000), 48000, framesHeld (48000)));
    writeBytes (files ("header.wav"), makeWav (headOf (stereo, 0), 48000, framesHeld (1000000)));
    writeBytes (files ("unfinished.wav"), makeWav (headOf (stereo, 4800), 48000, 0xffffffff));

    // An AIFF of 12345 mono frames cut inside its sound data, after 6000 of them.
    const auto mono = makeTone16 (1, 12345, rate);
    writeAudio (files ("cut.aiff"), Format::aiff, mono, rate, 24);
    truncate (files ("cut.aiff"), findChunk (files ("cut.aiff"), "SSND") + 16 + 6000 * 3);

    // A FLAC file cut short, and one whose stream info claims 16.7 million samples.
    writeAudio (files ("cut.flac"), Format::flac, stereo, rate, 16);
    truncate (files ("cut.flac"), files ("cut.flac").getSize() * 6 / 10);
    writeAudio (files ("claims.flac"), Format::flac, stereo, rate, 16);
    setFlacTotalSamples (files ("claims.flac"), 16700000);

    const struct
    {
        const char* name;
        const juce::AudioBuffer<float>& source;
        const char* warning;  // after "ends after N of the "
        juce::int64 numHeld;  // -1: some, fewer than announced
    } cases[] = {
        { "half.wav", stereo, "48000 frames its header announces", 24000 },
        { "header.wav", stereo, "1000000 frames its header announces", 0 },
        { "unfinished.wav", stereo, "1073741823 frames its header announces", 4800 },
        { "cut.aiff", mono, "12345 frames its header announces", 6000 },
        { "cut.flac", stereo, "48000 frames its header announces", -1 },
        { "claims.flac", stereo, "16700000 frames its header announces", 48000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto in = files (c.name);
        const auto out = files ("out.wav");
        const auto run = runTool ({ in.getFullPathName(), out.getFullPathName(), "--tail", "0.05" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_LT (run.maxResidentKb, toolMemoryBoundKb);

        // One warning line, which names the file and both counts.
        const auto expected = "nevrin-render: warning: the input \"" + in.getFullPathName() + "\" ends after ";
        EXPECT_TRUE (run.output.startsWith (expected)) << run.output;
        EXPECT_TRUE (run.output.endsWith (juce::String (" of the ") + c.warning + "\n")) << run.output;
        EXPECT_EQ (run.output.indexOfChar ('\n'), run.output.length() - 1) << run.output;

        const auto numHeld = framesInWarning (run.output);

        if (c.numHeld >= 0)
            EXPECT_EQ (numHeld, c.numHeld);
        else
            EXPECT_TRUE (numHeld > 0 && numHeld < 48000) << numHeld;

        // Exactly those frames, unchanged at vell 0, then the tail; nothing else left behind.
        const auto output = readAudio (out);
        ASSERT_EQ (output.samples.getNumSamples(), numHeld + tailFrames);
        const auto held = static_cast<int> (numHeld);
        EXPECT_TRUE (sameSamples (headOf (output.samples, held), headOf (c.source, held)));
        EXPECT_EQ (output.samples.getMagnitude (held, tailFrames), 0.0f);
        EXPECT_TRUE (out.deleteFile());
        EXPECT_FALSE (files.list().joinIntoString (" ").contains (".part"));
    }
}
