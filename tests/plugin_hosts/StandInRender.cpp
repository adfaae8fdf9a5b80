/*
 * Renders audio in a separate process: the input goes into a WAV file, the render tool turns it
 * into a second one, and that is read back into memory. Both files live in a scratch folder that
 * lasts as long as the call. Each step that fails before the read adds a test failure and returns
 * an empty buffer, which callers can recognise by its length.
 */
#include "StandInRender.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
/** A fresh folder for one render's files, deleted afterwards. */
struct ScratchFolder
{
    // The random identifier in the name keeps renders that run at the same time out of each
    // other's files.
    ScratchFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("nevrin-hosts-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    // Runs on the early returns too, and after the result has been read into memory.
    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File folder;
};

bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (! stream->openedOk())
        return false;

    // 32 bits are written as floats: the file holds the samples exactly.
    juce::WavAudioFormat wav;
    // The writer takes over the stream only when it is created successfully, so until then the
    // unique_ptr keeps it and frees it on the failure path.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        stream.get(), sampleRate, static_cast<unsigned int> (samples.getNumChannels()), 32, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now
    // The writer is destroyed on return, which completes the WAV header and closes the file before
    // the tool opens it.
    return writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // The reader owns the input stream; the flag has the stream deleted as well when no reader can
    // be made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> samples (static_cast<int> (reader->numChannels),
                                      static_cast<int> (reader->lengthInSamples));
    reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
    return samples;
}
} // namespace

juce::AudioBuffer<float> renderWithStandIn (const juce::AudioBuffer<float>& input, double sampleRate,
                                            const juce::String& vell, double bpm, int blockSize)
{
    ScratchFolder scratch;
    const auto in = scratch.folder.getChildFile ("in.wav");
    const auto out = scratch.folder.getChildFile ("out.wav");

    if (! writeFloatWav (in, input, sampleRate))
    {
        ADD_FAILURE() << "cannot write " << in.getFullPathName();
        return {};
    }

    juce::ChildProcess tool;
    // Passing the arguments as a list keeps a path with spaces in one piece.
    const juce::StringArray command { NEVRIN_RENDER_TOOL,
                                      in.getFullPathName(),
                                      out.getFullPathName(),
                                      "--vell",
                                      vell,
                                      "--tempo",
                                      juce::String (bpm),
                                      "--block",
                                      juce::String (blockSize),
                                      "--tail",
                                      "0" };

    if (! tool.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        ADD_FAILURE() << "cannot start " << NEVRIN_RENDER_TOOL;
        return {};
    }

    // Reading comes before waiting: a tool that filled the output pipe with nobody reading would
    // block and never finish. The read lasts until the tool closes its output, so the 60 seconds
    // below count only from then.
    const auto messages = tool.readAllProcessOutput();
    tool.waitForProcessToFinish (60000);

    if (tool.getExitCode() != 0)
    {
        ADD_FAILURE() << "the render tool failed: " << messages;
        return {};
    }

    return readWav (out);
}
