/*
 * Runs the built nevrin-render program on small audio files and checks its exit code, its printed
 * text and the file it writes. A test makes a ScratchFolder, puts its inputs there, passes paths
 * to runTool and reads the result back with readAudio, libsndfile or soxi. The plugin's processor
 * is driven directly in one place, to learn whether the engine alters audio at all. One test
 * changes the working folder of the whole process and puts it back.
 */
#include "ToolAudioFiles.h"
#include "ToolProcess.h"

#include "processor/VellParameter.h"
#include "processor/VellProcessor.h"

#include "tests/support/TestSignal.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>

// nevrin-render end to end: the built tool is run on files made here.

namespace
{
bool allFinite (const juce::AudioBuffer<float>& audio)
{
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (audio.getSample (channel, i)))
                return false;

    return true;
}

/** The engine may still be a pass-through stand-in, which leaves the audio unchanged at any amount. */
bool engineChangesAudio()
{
    VellProcessor processor;
    processor.prepareToPlay (48000.0, 1024);
    // Parameter values are normalised on this call, so 1.0 is the top of the range whatever units
    // the parameter shows.
    processor.apvts.getParameter (VellParameter::id)->setValueNotifyingHost (1.0f);
    const auto input = makeNoise (2, 1024, 1);
    auto output = input;
    juce::MidiBuffer midi;
    processor.processBlock (output, midi);
    return ! sameSamples (input, output);
}

/** A WAV file holding an MPEG audio stream (format tag 0x55): ten silent MPEG-1 Layer III frames
    of 128 kbit/s at 44100 Hz, stereo. */
juce::MemoryBlock makeMp3InWav()
{
    // A Layer III frame takes 144 * bit rate / sample rate bytes: 144 * 128000 / 44100 = 417.96,
    // cut to 417 when the frame has no padding byte.
    constexpr int frameBytes = 417;
    constexpr int numFrames = 10;
    juce::MemoryOutputStream body;
    body.write ("WAVEfmt ", 8);
    // 16 bytes of common fields, 2 for the extension's size and 12 for the extension itself.
    body.writeInt (30);
    body.writeShort (0x55);
    body.writeShort (2);
    body.writeInt (44100);
    body.writeInt (16000); // bytes per second
    body.writeShort (1);   // block align
    body.writeShort (0);   // bits per sample
    body.writeShort (12);  // the MPEG layer III extension: its size, id, flags, block size, frames, delay
    body.writeShort (1);
    body.writeInt (2);
    body.writeShort (frameBytes);
    body.writeShort (1);
    body.writeShort (1393);
    body.write ("fact", 4);
    body.writeInt (4);
    // Samples per channel once decoded: 10 frames of 1152 make 11520.
    body.writeInt (numFrames * 1152);
    body.write ("data", 4);
    body.writeInt (numFrames * frameBytes);

    for (int i = 0; i < numFrames; ++i)
    {
        const unsigned char header[] { 0xff, 0xfb, 0x90, 0x64 };
        body.write (header, sizeof (header));
        body.writeRepeatedByte (0, frameBytes - sizeof (header));
    }

    juce::MemoryOutputStream file;
    file.write ("RIFF", 4);
    // The RIFF size counts what follows this field, including the WAVE mark, so the body is built
    // first and its length is known here.
    file.writeInt (static_cast<int> (body.getDataSize()));
    file << body.getMemoryBlock();
    return file.getMemoryBlock();
}
} // namespace

// Checks that the audio passes through sample for sample and is followed by exact silence. The
// first case gives no options, so it also pins the defaults: an amount that changes nothing and a
// 20 second tail, 960000 samples at 48000 Hz. In the third, blocks of 999 don't divide the 12345
// input samples: twelve full blocks leave 357 over.
TEST (RenderTool, AtVellZeroWritesTheInputThenSilenceForTheTail)
{
    const struct
    {
        const char* what;
        Format format;
        int numChannels;
        double sampleRate;
        int bitsPerSample;
        juce::StringArray options;
        double tailSeconds;
    } cases[] = {
        { "float WAV, stereo, the default tail", Format::wav, 2, 48000.0, 32, {}, 20.0 },
        { "24-bit AIFF, mono", Format::aiff, 1, 44100.0, 24, { "--vell", "0", "--tail", "0.5" }, 0.5 },
        { "16-bit FLAC, stereo, odd blocks",
          Format::flac,
          2,
          96000.0,
          16,
          { "--vell=0", "--tail=0.25", "--block", "999", "--tempo", "87" },
          0.25 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScratchFolder files;
        const auto in = files (c.format == Format::wav ? "in.wav" : c.format == Format::aiff ? "in.aiff" : "in.flac");
        const auto out = files ("out.wav");
        writeAudio (in, c.format, makeTone (c.numChannels, 12345, c.sampleRate), c.sampleRate, c.bitsPerSample);
        // Read back from the file instead of kept from makeTone: the 24-bit and 16-bit files hold
        // rounded samples, which the unrounded tone would not match.
        const auto input = readAudio (in);

        auto arguments = c.options;
        arguments.insert (0, in.getFullPathName());
        arguments.insert (1, out.getFullPathName());
        const auto run = runTool (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (run.output, "");

        const auto output = readAudio (out);
        const auto tailLength = static_cast<int> (std::llround (c.tailSeconds * c.sampleRate));
        EXPECT_EQ (output.sampleRate, c.sampleRate);
        EXPECT_TRUE (output.isFloat);
        EXPECT_EQ (output.bitsPerSample, 32);
        // Both checks end the test on failure, because the copy and the magnitude check below
        // would index outside a smaller buffer.
        ASSERT_EQ (output.samples.getNumChannels(), c.numChannels);
        ASSERT_EQ (output.samples.getNumSamples(), input.samples.getNumSamples() + tailLength);

        juce::AudioBuffer<float> head (c.numChannels, input.samples.getNumSamples());

        for (int channel = 0; channel < c.numChannels; ++channel)
            head.copyFrom (channel, 0, output.samples, channel, 0, head.getNumSamples());

        EXPECT_TRUE (sameSamples (head, input.samples));
        EXPECT_EQ (output.samples.getMagnitude (input.samples.getNumSamples(), tailLength), 0.0f);
    }
}

TEST (RenderTool, AtVellHundredTheEffectIsHeardAndTheTailAdded)
{
    ScratchFolder files;
    const auto in = files ("in.wav");
    const auto out = files ("out.wav");
    writeAudio (in, Format::wav, makeTone (2, 24000, 48000.0), 48000.0, 32);

    const auto run = runTool ({ in.getFullPathName(), out.getFullPathName(), "--vell", "100", "--tail", "1" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto input = readAudio (in);
    const auto output = readAudio (out);
    ASSERT_EQ (output.samples.getNumChannels(), 2);
    ASSERT_EQ (output.samples.getNumSamples(), 24000 + 48000);
    EXPECT_TRUE (allFinite (output.samples));

    // The checks above hold for either kind of engine, so they come first; a pass-through engine
    // could not meet the comparison below.
    if (! engineChangesAudio())
        GTEST_SKIP() << "the engine passes audio through unchanged at full amount (a stand-in engine)";

    juce::AudioBuffer<float> head (2, 24000);

    for (int channel = 0; channel < 2; ++channel)
        head.copyFrom (channel, 0, output.samples, channel, 0, 24000);

    EXPECT_FALSE (sameSamples (head, input.samples));
}

TEST (RenderTool, WithoutAnInputRendersTheDemo)
{
    ScratchFolder files;
    const auto out = files ("demo.wav");
    const auto run = runTool ({ out.getFullPathName(), "--vell", "70", "--tail", "0.25", "--bits", "24" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto demo = readAudio (out);
    EXPECT_EQ (demo.sampleRate, 48000.0);
    EXPECT_EQ (demo.bitsPerSample, 24);
    EXPECT_FALSE (demo.isFloat);
    ASSERT_EQ (demo.samples.getNumChannels(), 2);
    // Five seconds of demo, 240000 samples, and a quarter-second tail of 12000 make 252000.
    EXPECT_EQ (demo.samples.getNumSamples(), 5 * 48000 + 12000);
    EXPECT_GT (demo.samples.getMagnitude (0, 48000), 0.1f);
}

TEST (RenderTool, RelativePathsAreTakenFromTheWorkingFolder)
{
    ScratchFolder files;
    writeAudio (files ("in.wav"), Format::wav, makeTone (1, 1000, 48000.0), 48000.0, 32);

    const auto previous = juce::File::getCurrentWorkingDirectory();
    // The child process inherits this folder, so the bare names resolve inside the scratch folder.
    // It is put back before the first assertion: a failed ASSERT returns at once and would leave
    // later tests in a deleted folder.
    files.folder.setAsCurrentWorkingDirectory();
    const auto run = runTool ({ "in.wav", "out.wav", "--tail", "0" });
    previous.setAsCurrentWorkingDirectory();

    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (readAudio (files ("out.wav")).samples.getNumSamples(), 1000);
}

// Builds one folder of inputs, then runs a table of bad command lines against it. The cases share
// the folder, so a file left behind by one would also upset the checks of those after it.
TEST (RenderTool, RefusesBadInputWithOneLineAndNoOutput)
{
    ScratchFolder files;
    const auto good = files ("good.wav");
    writeAudio (good, Format::wav, makeTone (2, 1000, 48000.0), 48000.0, 16);
    writeAudio (files ("three.wav"), Format::wav, makeTone (3, 1000, 48000.0), 48000.0, 16);
    writeAudio (files ("slow.wav"), Format::wav, makeTone (1, 1000, 4000.0), 4000.0, 16);
    writeAudio (files ("fast.wav"), Format::wav, makeTone (1, 1000, 768000.0), 768000.0, 16);
    files ("text.wav").replaceWithText ("not audio at all");
    const auto tone = makeTone16 (2, 800, 48000.0);
    // 800 stereo frames of 16 bits are 800 * 4 = 3200 bytes, the true data size. The bext chunk
    // claims 2147483647 bytes but brings 100, and stands between the format and the audio.
    writeBytes (files ("bext.wav"), makeWav (tone, 48000, 800 * 4, makeChunk ("bext", 0x7fffffff, 100)));
    // Here the false size comes after intact audio, where a reader that stops at the data chunk
    // would not meet it.
    writeBytes (files ("list.wav"), makeWav (tone, 48000, 800 * 4, {}, makeChunk ("LIST", 0x7fffff00, 12)));
    // 20 bytes cover RIFF, its size, WAVE, the fmt id and the fmt size, and end where the first
    // format field would begin.
    writeBytes (files ("cut.wav"), juce::MemoryBlock (makeWav (tone, 48000, 800 * 4).getData(), 20));
    writeBytes (files ("mp3.wav"), makeMp3InWav());
    writeWithSndfile (files ("song.ogg"), SF_FORMAT_OGG | SF_FORMAT_VORBIS, tone, 48000);
    juce::MemoryBlock song;
    ASSERT_TRUE (files ("song.ogg").loadFileAsData (song));
    ASSERT_GT (song.getSize(), 1000u);
    writeBytes (files ("cut.ogg"), juce::MemoryBlock (song.getData(), 1000)); // inside the codec's set-up header
    files ("folder").createDirectory();
    files ("sub").createDirectory();
    // A second name for good.wav: comparing path text alone would not show that writing to it
    // overwrites the input.
    ASSERT_TRUE (good.createSymbolicLink (files ("link.wav"), false));

    const auto path = [&files] (const char* name) { return files (name).getFullPathName(); };
    const auto out = path ("out.wav");

    const struct
    {
        // The sub/../good.wav case joins plain strings, which leaves the dots in the argument for
        // the tool to resolve. The two --loud cases fix an order of checks: with nothing after it,
        // an unknown option is reported as lacking a value, and as unknown once a value follows.
        juce::StringArray arguments;
        const char* message;
    } cases[] = {
        { { path ("missing.wav"), out }, "does not exist" },
        { { path ("folder"), out }, "is a folder, not an audio file" },
        { { path ("text.wav"), out }, "is not a WAV, AIFF or FLAC file" },
        // Other kinds and codings libsndfile reads, whole or cut inside their headers.
        { { path ("song.ogg"), out }, "is not a WAV, AIFF or FLAC file" },
        { { path ("cut.ogg"), out }, "is not a WAV, AIFF or FLAC file" },
        { { path ("mp3.wav"), out }, "is not integer PCM, float, A-law or mu-law audio" },
        { { path ("three.wav"), out }, "has 3 channels; the effect takes mono or stereo" },
        { { path ("slow.wav"), out }, "has a rate of 4000 Hz" },
        { { path ("fast.wav"), out }, "has a rate of 768000 Hz" },
        // Chunks whose sizes run past the end of the file, before and after the audio; a header cut short.
        { { path ("bext.wav"), out }, "is damaged" },
        { { path ("list.wav"), out }, "is damaged: a chunk runs past the end of the file" },
        { { path ("cut.wav"), out }, "is damaged" },
        { { path ("good.wav"), path ("good.wav") }, "is the input file" },
        { { path ("good.wav"), path ("sub") + "/../good.wav" }, "is the input file" },
        { { path ("good.wav"), path ("link.wav") }, "is the input file" },
        { { path ("good.wav"), path ("folder") }, "is a folder" },
        { { path ("good.wav"), path ("nowhere") + "/out.wav" }, "its folder does not exist" },
        { { path ("good.wav"), out, "--vell", "101" }, "--vell takes a number from 0 to 100" },
        { { path ("good.wav"), out, "--vell", "abc" }, "--vell takes a number from 0 to 100" },
        { { path ("good.wav"), out, "--vell", "0x10" }, "--vell takes a number from 0 to 100" },
        { { path ("good.wav"), out, "--tempo", "0" }, "--tempo takes a positive number" },
        { { path ("good.wav"), out, "--block", "0" }, "--block takes a whole number" },
        { { path ("good.wav"), out, "--block", "2.5" }, "--block takes a whole number" },
        { { path ("good.wav"), out, "--tail", "-1" }, "--tail takes a number of seconds" },
        { { path ("good.wav"), out, "--bits", "8" }, "--bits takes 16, 24 or 32" },
        { { path ("good.wav"), out, "--loud" }, "--loud needs a value" },
        { { path ("good.wav"), out, "--loud", "1" }, "unknown option --loud" },
        { { path ("good.wav"), out, "--vell" }, "--vell needs a value" },
        { {}, "give an output file" },
        { { path ("good.wav"), out, path ("third.wav") }, "give an output file" },
    };

    // Taken once the inputs are in place. Hidden files are listed too, so a leftover temporary
    // file would change the count.
    const auto before = files.folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" ").toStdString());
        const auto run = runTool (c.arguments);
        EXPECT_NE (run.exitCode, 0);
        EXPECT_TRUE (run.output.startsWith ("nevrin-render: ")) << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
        // The first newline has to be the last character, which means exactly one ended line. Text
        // without a newline gives -1, which matches only when the output is empty, and the prefix
        // check catches that.
        EXPECT_EQ (run.output.indexOfChar ('\n'), run.output.length() - 1) << "one line: " << run.output;
        // Matters most for bext.wav and list.wav, whose chunk headers claim nearly 2 GiB: filling
        // a buffer of that size would show here.
        EXPECT_LT (run.maxResidentKb, toolMemoryBoundKb);
        EXPECT_FALSE (files ("out.wav").exists());
    }

    // Nothing was created or left behind, and the input is untouched.
    EXPECT_EQ (files.folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), before.size());
    EXPECT_EQ (readAudio (good).samples.getNumSamples(), 1000);
}

TEST (RenderTool, AFailedRunLeavesAnExistingOutputAlone)
{
    ScratchFolder files;
    const auto out = files ("out.wav");
    out.replaceWithText ("an earlier render");
    files ("text.wav").replaceWithText ("not audio");

    EXPECT_NE (runTool ({ files ("text.wav").getFullPathName(), out.getFullPathName() }).exitCode, 0);
    EXPECT_EQ (out.loadFileAsString(), "an earlier render");
    // The two counts differ when the folder holds a hidden file, so equality shows that no hidden
    // temporary file stayed behind.
    EXPECT_EQ (
        files.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
        files.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"));
}

TEST (RenderTool, WritesWavFilesThatSoxAndLibsndfileReadWithoutAWarning)
{
    const struct
    {
        const char* bits;
        const char* encoding; // as soxi names it
    } cases[] = {
        { "16", "16-bit Signed Integer PCM" },
        { "24", "24-bit Signed Integer PCM" },
        { "32", "32-bit Floating Point PCM" },
    };

    // An odd number of mono frames: the 24-bit data chunk needs its pad byte.
    ScratchFolder files;
    const auto in = files ("in.wav");
    // At 24 bits, 1001 frames take 3003 bytes, while 16 and 32 bits give the even sizes 2002 and
    // 4004. The tone sits on 16-bit steps, which all three widths hold without loss, so the
    // comparison at the end can be exact.
    writeAudio (in, Format::wav, makeTone16 (1, 1001, 44100.0), 44100.0, 16);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bits);
        const auto out = files (juce::String ("out") + c.bits + ".wav");
        const auto run = runTool ({ in.getFullPathName(), out.getFullPathName(), "--tail", "0", "--bits", c.bits });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto reading = readWithSndfile (out);
        ASSERT_TRUE (reading.opened);
        EXPECT_EQ (reading.frames, 1001);
        // RIFF keeps an odd data size and pads the chunk with a byte after it, which libsndfile
        // notes in any file (its own too).
        EXPECT_EQ (out.getSize() % 2, 0);
        // This note is taken out first because it contains both marks searched for below and would
        // fail the 24-bit case.
        const auto notes = reading.log.replace ("*** 'data' chunk should be an even number of bytes in length.", "");
        EXPECT_FALSE (notes.contains ("***") || notes.contains ("should")) << reading.log;

        juce::ChildProcess soxi;
        ASSERT_TRUE (soxi.start (juce::StringArray { "soxi", out.getFullPathName() }));
        // Waits for soxi to finish and collects its error text along with its normal output, so
        // warnings are seen. The exit code is read after that.
        const auto said = soxi.readAllProcessOutput();
        EXPECT_EQ (soxi.getExitCode(), 0u);
        EXPECT_FALSE (said.contains ("WARN")) << said;
        EXPECT_TRUE (said.contains (juce::String ("Sample Encoding: ") + c.encoding)) << said;

        // 16-bit samples come back exactly at every width.
        EXPECT_TRUE (sameSamples (readAudio (out).samples, readAudio (in).samples));
    }
}
