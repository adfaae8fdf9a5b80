#include "RenderJob.h"

#include "DemoSignal.h"
#include "host/EffectHost.h"
#include "processor/VellParameter.h"

#include <cstdio>
#include <filesystem>

namespace
{
constexpr double progressDelayMs = 1000.0; // renders shorter than this show no progress
constexpr double progressIntervalMs = 250.0;

juce::String quoted (const juce::File& file)
{
    return "\"" + file.getFullPathName() + "\"";
}

bool sameFile (const juce::File& a, const juce::File& b)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path pathA (a.getFullPathName().toStdString()), pathB (b.getFullPathName().toStdString());

    if (fs::exists (pathA, error) && fs::exists (pathB, error))
        return fs::equivalent (pathA, pathB, error);

    return fs::weakly_canonical (pathA, error) == fs::weakly_canonical (pathB, error);
}
} // namespace

RenderJob::RenderJob (const RenderOptions& optionsToUse)
    : options (optionsToUse)
{
    formats.registerBasicFormats();
}

RenderJob::~RenderJob() = default;

juce::Result RenderJob::run()
{
    if (auto result = openInput(); result.failed())
        return result;

    if (auto result = checkOutputPath(); result.failed())
        return result;

    // Written beside the output and moved into place when complete.
    juce::TemporaryFile temporary (options.output, juce::TemporaryFile::useHiddenFile);
    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());

    if (! stream->openedOk())
        return juce::Result::fail ("cannot write the output " + quoted (options.output));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        stream.get(), sampleRate, static_cast<unsigned int> (numChannels), options.bitsPerSample, {}, 0));

    if (writer == nullptr)
        return juce::Result::fail ("cannot write a WAV file of " + juce::String (numChannels) + " channels at "
                                   + juce::String (sampleRate) + " Hz and " + juce::String (options.bitsPerSample)
                                   + " bits");

    stream.release(); // the writer owns it now

    if (auto result = render (*writer); result.failed())
        return result;

    writer.reset(); // finishes the file

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot write the output " + quoted (options.output));

    return juce::Result::ok();
}

juce::Result RenderJob::openInput()
{
    if (options.input == juce::File())
    {
        demo = makeDemoSignal (demoSampleRate);
        numChannels = demo.getNumChannels();
        sampleRate = demoSampleRate;
        inputLength = demo.getNumSamples();
        return juce::Result::ok();
    }

    const auto& input = options.input;

    if (input.isDirectory())
        return juce::Result::fail ("the input " + quoted (input) + " is a folder, not an audio file");

    if (! input.existsAsFile())
        return juce::Result::fail ("the input " + quoted (input) + " does not exist");

    if (juce::FileInputStream probe (input); ! probe.openedOk())
        return juce::Result::fail ("cannot read the input " + quoted (input));

    // By the file's extension first, then by its contents.
    reader.reset (formats.createReaderFor (input));

    if (reader == nullptr)
        reader.reset (formats.createReaderFor (std::make_unique<juce::FileInputStream> (input)));

    if (reader == nullptr)
        return juce::Result::fail ("the input " + quoted (input) + " is not a WAV, AIFF or FLAC file");

    if (reader->numChannels < 1 || reader->numChannels > 2)
        return juce::Result::fail ("the input " + quoted (input) + " has " + juce::String (reader->numChannels)
                                   + " channels; the effect takes mono or stereo");

    if (! (reader->sampleRate >= minSampleRate && reader->sampleRate <= maxSampleRate))
        return juce::Result::fail ("the input " + quoted (input) + " has a rate of " + juce::String (reader->sampleRate)
                                   + " Hz; the effect takes " + juce::String (minSampleRate) + " to "
                                   + juce::String (maxSampleRate) + " Hz");

    numChannels = static_cast<int> (reader->numChannels);
    sampleRate = reader->sampleRate;
    inputLength = reader->lengthInSamples;
    return juce::Result::ok();
}

juce::Result RenderJob::checkOutputPath() const
{
    const auto& output = options.output;

    if (options.input != juce::File() && sameFile (options.input, output))
        return juce::Result::fail ("the output " + quoted (output) + " is the input file");

    if (output.isDirectory())
        return juce::Result::fail ("the output " + quoted (output) + " is a folder");

    if (! output.getParentDirectory().isDirectory())
        return juce::Result::fail ("cannot write the output " + quoted (output) + ": its folder does not exist");

    return juce::Result::ok();
}

bool RenderJob::readInput (juce::AudioBuffer<float>& block, juce::int64 position, int numSamples)
{
    block.clear();

    // Past the input's end the block stays silent: the tail.
    const auto available =
        static_cast<int> (std::min<juce::int64> (numSamples, std::max<juce::int64> (0, inputLength - position)));

    if (available == 0)
        return true;

    if (reader != nullptr)
        return reader->read (&block, 0, available, position, true, true);

    for (int channel = 0; channel < numChannels; ++channel)
        block.copyFrom (channel, 0, demo, channel, static_cast<int> (position), available);

    return true;
}

juce::Result RenderJob::render (juce::AudioFormatWriter& writer)
{
    EffectHost host;
    const auto layout = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

    if (! host.initialise (layout, layout, sampleRate))
        return juce::Result::fail ("the effect does not take " + juce::String (numChannels) + " channels at "
                                   + juce::String (sampleRate) + " Hz");

    // The amount as the plug-in shows it, converted by the parameter's own text conversion.
    host.setParameterFromText (VellParameter::id, options.vell);

    // Offline, as an AudioSuite-style render: the transport stands still.
    EffectHost::Transport transport;

    if (options.tempo > 0.0)
        transport.bpm = options.tempo;

    host.setTransport (transport);

    const auto tailSeconds =
        options.tailSeconds >= 0.0 ? options.tailSeconds : host.getProcessor().getTailLengthSeconds();
    const auto tailLength = static_cast<juce::int64> (std::llround (tailSeconds * sampleRate));
    const auto total = inputLength + tailLength;

    juce::AudioBuffer<float> input (numChannels, options.blockSize), output (numChannels, options.blockSize);
    startMs = lastProgressMs = juce::Time::getMillisecondCounterHiRes();

    for (juce::int64 position = 0; position < total; position += options.blockSize)
    {
        const auto numSamples = static_cast<int> (std::min<juce::int64> (options.blockSize, total - position));

        if (! readInput (input, position, numSamples))
            return juce::Result::fail ("cannot read the input " + quoted (options.input));

        host.render (input.getArrayOfReadPointers(), output.getArrayOfWritePointers(), numSamples);

        if (! writer.writeFromAudioSampleBuffer (output, 0, numSamples))
            return juce::Result::fail ("cannot write the output " + quoted (options.output));

        showProgress (position + numSamples, total);
    }

    if (progressShown)
        std::fputs ("\n", stderr);

    return juce::Result::ok();
}

void RenderJob::showProgress (juce::int64 done, juce::int64 total)
{
    const auto now = juce::Time::getMillisecondCounterHiRes();

    if (now - startMs < progressDelayMs || (now - lastProgressMs < progressIntervalMs && done < total))
        return;

    lastProgressMs = now;
    progressShown = true;
    const auto percent = static_cast<int> (100 * done / std::max<juce::int64> (1, total));
    std::fprintf (stderr, "\rnevrin-render: %3d%%", percent);
    std::fflush (stderr);
}
