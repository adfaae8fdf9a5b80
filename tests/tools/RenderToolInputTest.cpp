#include "ToolAudioFiles.h"
#include "ToolProcess.h"

#include "tests/support/TestSignal.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include <sys/resource.h>

// nevrin-render on input files whose headers announce more than the files hold, or give no length.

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

/** Overwrites four bytes of a file with a number, little-endian unless bigEndian. */
void patchUint32 (const juce::File& file, juce::int64 offset, std::uint32_t value, bool bigEndian = false)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    ASSERT_GE (offset, 0);
    ASSERT_LE (offset + 4, static_cast<juce::int64> (bytes.getSize()));

    for (int i = 0; i < 4; ++i)
        bytes[static_cast<size_t> (offset + (bigEndian ? 3 - i : i))] = static_cast<char> (value >> (8 * i));

    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

/** A WAV file as a recorder that stops before patching its sizes leaves it: RIFF and data sizes 0. */
void leaveWavUnfinished (const juce::File& file)
{
    patchUint32 (file, 4, 0);
    patchUint32 (file, findChunk (file, "data") + 4, 0);
}

/** The same for AIFF: the FORM and SSND sizes and the frame count in COMM left at 0. */
void leaveAiffUnfinished (const juce::File& file)
{
    patchUint32 (file, 4, 0, true);
    patchUint32 (file, findChunk (file, "COMM") + 10, 0, true); // after the size and the channel count
    patchUint32 (file, findChunk (file, "SSND") + 4, 0, true);
}

/** Caps the size of any file this process, and a process it starts meanwhile, may write. */
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t maxBytes)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        auto limit = previous;
        limit.rlim_cur = std::min (maxBytes, previous.rlim_max);
        setrlimit (RLIMIT_FSIZE, &limit);
    }

    ~FileSizeLimit() { setrlimit (RLIMIT_FSIZE, &previous); }

    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;

private:
    rlimit previous {};
};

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

    // Headers that give no length. A FLAC stream as an encoder writing to a pipe leaves it,
    // without a total sample count.
    writeAudio (files ("streamed.flac"), Format::flac, stereo, rate, 16);
    setFlacTotalSamples (files ("streamed.flac"), 0);

    // WAV files whose data size a recorder left at 0: with the RIFF size right, and at 0 with a
    // chunk before the data, with half a frame after the last, in float (the framework's writer,
    // with its own chunks) and in A-law. (A finished file of an odd data size has a pad byte
    // after it, which a header left unfinished cannot tell from audio.)
    const auto stereoHead = headOf (stereo, 4800);
    writeBytes (files ("riff-sized.wav"), makeWav (stereoHead, 48000, 0));
    writeBytes (files ("list-first.wav"), makeWav (stereoHead, 48000, 0, makeChunk ("LIST", 4, 4)));
    leaveWavUnfinished (files ("list-first.wav"));
    writeBytes (files ("half-frame.wav"), makeWav (stereoHead, 48000, 0, {}, juce::MemoryBlock (2, true)));
    leaveWavUnfinished (files ("half-frame.wav"));
    const auto monoFloat = makeTone (1, 12345, rate);
    writeAudio (files ("float.wav"), Format::wav, monoFloat, rate, 32);
    leaveWavUnfinished (files ("float.wav"));
    writeWithSndfile (files ("a-law.wav"), SF_FORMAT_WAV | SF_FORMAT_ALAW, stereoHead, static_cast<int> (rate));
    const auto aLaw = readWithSndfile (files ("a-law.wav")).samples;
    leaveWavUnfinished (files ("a-law.wav"));

    // An AIFF file whose sizes and frame count stayed at 0.
    writeAudio (files ("unfinished.aiff"), Format::aiff, mono, rate, 24);
    leaveAiffUnfinished (files ("unfinished.aiff"));

    // A truly empty data chunk with a chunk after it: its header gives the length 0.
    writeBytes (files ("empty.wav"), makeWav (headOf (stereo, 0), 48000, 0, {}, makeChunk ("LIST", 4, 4)));

    const auto noLength = " frames; its header gives no length";
    const struct
    {
        const char* name;
        const juce::AudioBuffer<float>& source;
        const char* warning; // after "ends after N"; nullptr for none
        juce::int64 numHeld; // -1: some, fewer than announced
    } cases[] = {
        { "half.wav", stereo, " of the 48000 frames its header announces", 24000 },
        { "header.wav", stereo, " of the 1000000 frames its header announces", 0 },
        { "unfinished.wav", stereo, " of the 1073741823 frames its header announces", 4800 },
        { "cut.aiff", mono, " of the 12345 frames its header announces", 6000 },
        { "cut.flac", stereo, " of the 48000 frames its header announces", -1 },
        { "claims.flac", stereo, " of the 16700000 frames its header announces", 48000 },
        { "streamed.flac", stereo, noLength, 48000 },
        { "riff-sized.wav", stereo, noLength, 4800 },
        { "list-first.wav", stereo, noLength, 4800 },
        { "half-frame.wav", stereo, noLength, 4800 },
        { "float.wav", monoFloat, noLength, 12345 },
        { "a-law.wav", aLaw, noLength, 4800 },
        { "unfinished.aiff", mono, noLength, 12345 },
        { "empty.wav", stereo, nullptr, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto in = files (c.name);
        const auto out = files ("out.wav");
        const auto run = runTool ({ in.getFullPathName(), out.getFullPathName(), "--tail", "0.05" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_LT (run.maxResidentKb, toolMemoryBoundKb);

        // One warning line, which names the file and the counts, or none.
        const auto expected = "nevrin-render: warning: the input \"" + in.getFullPathName() + "\" ends after ";
        EXPECT_TRUE (c.warning == nullptr ? run.output.isEmpty() : run.output.startsWith (expected)) << run.output;
        EXPECT_TRUE (c.warning == nullptr || run.output.endsWith (c.warning + juce::String ("\n"))) << run.output;
        EXPECT_EQ (run.output.indexOfChar ('\n'), run.output.length() - 1) << run.output;

        const auto numHeld = c.warning == nullptr ? c.numHeld : framesInWarning (run.output);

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

TEST (RenderToolInput, RefusesAtOnceAnOutputTheInputsHeaderMakesTooLargeForAWavFile)
{
    // A float mono WAV file holds (2^32 - 1 - 50 - 1) / 4 frames: its RIFF size counts the 50
    // header bytes after its own field and the pad byte an odd data size needs.
    constexpr std::uint64_t maxFloatMonoFrames = 1073741811;
    ScratchFolder files;

    // FLAC files of a second whose stream info claims 2^36 - 1 frames, or as many as a float
    // file holds less the tail, and one more.
    writeAudio (files ("claims.flac"), Format::flac, makeTone16 (2, 48000, rate), rate, 16);
    setFlacTotalSamples (files ("claims.flac"), (std::uint64_t { 1 } << 36) - 1);
    writeAudio (files ("mono.flac"), Format::flac, makeTone16 (1, 48000, rate), rate, 16);
    setFlacTotalSamples (files ("mono.flac"), maxFloatMonoFrames - tailFrames + 1);

    // A 16-bit stereo WAV file with 2 GB of audio (4 GB as float) that takes no room on the disk.
    const auto sparse = files ("sparse.wav");
    constexpr std::uint32_t sparseDataBytes = 0x80000000;
    writeBytes (sparse, makeWav (makeTone16 (2, 48000, rate), 48000, sparseDataBytes));
    std::filesystem::resize_file (sparse.getFullPathName().toStdString(), 44 + sparseDataBytes);

    const struct
    {
        const char* name;
        juce::StringArray options;
        bool refused;
    } cases[] = {
        { "claims.flac", { "--tail", "0.05" }, true },
        { "claims.flac", { "--tail", "0.05", "--bits", "16" }, true },
        { "mono.flac", { "--tail", "0.05" }, true },
        { "mono.flac", { "--tail", "0" }, false },
        { "mono.flac", { "--tail", "0.05", "--bits", "16" }, false },
        { "sparse.wav", { "--tail", "0" }, true },
    };

    const auto before = files.list();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " " + c.options.joinIntoString (" "));
        const auto in = files (c.name);
        const auto out = files ("out.wav");
        auto arguments = c.options;
        arguments.insert (0, in.getFullPathName());
        arguments.insert (1, out.getFullPathName());

        // A refusal comes before any audio is written: a render that starts breaks this limit.
        const auto run = [&arguments]
        {
            const FileSizeLimit limit (1 << 20);
            return runTool (arguments);
        }();

        if (! c.refused)
        {
            // Rendered as far as the file goes, with the warning that it ends early.
            ASSERT_EQ (run.exitCode, 0) << run.output;
            EXPECT_TRUE (run.output.contains (" ends after 48000 of the ")) << run.output;
            EXPECT_EQ (readAudio (out).samples.getNumSamples(), 48000 + (c.options[1] == "0" ? 0 : tailFrames));
            EXPECT_TRUE (out.deleteFile());
            continue;
        }

        // The one error line of a render that reaches the limit, and nothing written.
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_TRUE (run.output.startsWith ("nevrin-render: cannot write the output \"" + out.getFullPathName()))
            << run.output;
        EXPECT_TRUE (run.output.endsWith (": a WAV file holds at most 4 GB\n")) << run.output;
        EXPECT_EQ (run.output.indexOfChar ('\n'), run.output.length() - 1) << run.output;
        EXPECT_EQ (files.list(), before);
    }
}
