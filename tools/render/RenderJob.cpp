/*
 * Checks what it can before any output is created, then pulls the input through the effect block
 * by block into a WAV writer. openInput settles the channel count, rate and lengths; prepareEffect
 * starts the host with them and works out the tail in frames; the length check and the render loop
 * need both, so the order of steps matters. The first step to fail ends the job with its result.
 */
#include "RenderJob.h"

#include "DemoSignal.h"
#include "processor/VellParameter.h"

#include <filesystem>
#include <limits>

namespace
{
// When both files exist, equivalent compares the files themselves, so two links to one file match.
// Otherwise each path is resolved as far as it exists and the results are compared as paths.
bool sameFile (const std::string& a, const std::string& b)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path pathA (a), pathB (b);

    if (fs::exists (pathA, error) && fs::exists (pathB, error))
        return fs::equivalent (pathA, pathB, error);

    return fs::weakly_canonical (pathA, error) == fs::weakly_canonical (pathB, error);
}
} // namespace

RenderJob::RenderJob (const RenderOptions& optionsToUse)
    : options (optionsToUse)
    , output (optionsToUse.output)
{
}

juce::Result RenderJob::run()
{
    const auto result = runSteps();
    // Done on success and failure alike, so that text printed after the job starts a line of its
    // own.
    progress.end();
    return result;
}

juce::Result RenderJob::runSteps()
{
    if (auto result = openInput(); result.failed())
        return result;

    if (auto result = prepareEffect(); result.failed())
        return result;

    if (auto result = checkOutputPath(); result.failed())
        return result;

    if (auto result = checkOutputLength(); result.failed())
        return result;

    if (auto result = output.create(); result.failed())
        return result;

    WavFileWriter writer (output.getDescriptor(), numChannels, static_cast<int> (sampleRate), options.bitsPerSample);

    if (auto result = writer.start(); result.failed())
        return failedToWrite (result);

    if (auto result = render (writer); result.failed())
        return result;

    // The file has to be finished before commit renames it, and commit stays last so that a
    // failure in an earlier step leaves an existing output as it was.
    if (auto result = writer.finish(); result.failed())
        return failedToWrite (result);

    // A warning lost on a closed stderr must not let the run pass for a clean one.
    if (auto result = progress.checkWritten(); result.failed())
        return result;

    return output.commit();
}

juce::Result RenderJob::failedToWrite (const juce::Result& reason) const
{
    return juce::Result::fail ("cannot write " + output.describe() + ": " + reason.getErrorMessage());
}

juce::String RenderJob::describeInput() const
{
    return "the input \"" + juce::String::fromUTF8 (options.input.c_str()) + "\"";
}

juce::Result RenderJob::openInput()
{
    if (options.input.empty())
    {
        demo = makeDemoSignal (demoSampleRate);
        numChannels = demo.getNumChannels();
        sampleRate = demoSampleRate;
        announcedLength = expectedLength = demo.getNumSamples();
        return juce::Result::ok();
    }

    // The path as given, for the system to resolve.
    const std::filesystem::path input (options.input);
    std::error_code error;

    // Tested before the open, since the system lets a folder be opened for reading and the failure
    // would come later with a less fitting message.
    if (std::filesystem::is_directory (input, error))
        return juce::Result::fail (describeInput() + " is a folder, not an audio file");

    if (! std::filesystem::exists (input, error))
        return juce::Result::fail (describeInput() + " does not exist");

    if (auto result = file.open (options.input); result.failed())
        return result;

    if (file.getNumChannels() < 1 || file.getNumChannels() > 2)
        return juce::Result::fail (describeInput() + " has " + juce::String (file.getNumChannels())
                                   + " channels; the effect takes mono or stereo");

    if (! (file.getSampleRate() >= minSampleRate && file.getSampleRate() <= maxSampleRate))
        return juce::Result::fail (describeInput() + " has a rate of " + juce::String (file.getSampleRate())
                                   + " Hz; the effect takes " + juce::String (minSampleRate) + " to "
                                   + juce::String (maxSampleRate) + " Hz");

    numChannels = file.getNumChannels();
    sampleRate = file.getSampleRate();
    announcedLength = file.getAnnouncedLength();
    expectedLength = file.getExpectedLength();
    return juce::Result::ok();
}

juce::Result RenderJob::prepareEffect()
{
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

    // A tail of 0 is a valid request for none, so only a negative value falls back to the
    // processor's own. Half a second at 44100 Hz gives 22050 frames.
    const auto tailSeconds =
        options.tailSeconds >= 0.0 ? options.tailSeconds : host.getProcessor().getTailLengthSeconds();
    tailLength = static_cast<juce::int64> (std::llround (tailSeconds * sampleRate));
    return juce::Result::ok();
}

juce::Result RenderJob::checkOutputPath()
{
    // The finished render is renamed over its target, which would replace the input. The demo has
    // no input path to compare.
    if (! options.input.empty() && sameFile (options.input, options.output))
        return juce::Result::fail (output.describe() + " is the input file");

    return output.check();
}

juce::Result RenderJob::checkOutputLength() const
{
    // Where the length is not known, the writer stops at the limit instead.
    if (! expectedLength)
        return juce::Result::ok();

    // Capped at the largest int64 so that the sum cannot overflow: 441000 expected frames and a
    // tail of 882000 give 1323000, while a length near the limit gives the limit itself.
    const auto outputLength =
        std::min (*expectedLength, std::numeric_limits<juce::int64>::max() - tailLength) + tailLength;

    if (auto result = WavFileWriter::checkLength (numChannels, options.bitsPerSample, outputLength); result.failed())
        return failedToWrite (result);

    return juce::Result::ok();
}

// Returns the frames it got; fewer than asked means the input has ended. A file reads on from its
// last read and ignores position, so calls must go in order; only the demo is addressed by
// position.
int RenderJob::readInput (juce::AudioBuffer<float>& block, juce::int64 position, int numSamples)
{
    if (! options.input.empty())
        return file.read (block, numSamples);

    const auto remaining = std::max<juce::int64> (0, demo.getNumSamples() - position);
    const auto available = static_cast<int> (std::min<juce::int64> (numSamples, remaining));

    for (int channel = 0; channel < numChannels; ++channel)
        block.copyFrom (channel, 0, demo, channel, static_cast<int> (position), available);

    return available;
}

// With blocks of 512, an input of 1000 frames and a tail of 300, the first block is full. The
// second reads 488, which fixes the input length at 1000, and goes on with 24 frames of tail. The
// third has 1000 + 300 - 1024 = 276 frames left, and the fourth has 0 and ends the loop.
juce::Result RenderJob::render (WavFileWriter& writer)
{
    // The input's length is known once a short read finds its end.
    std::optional<juce::int64> inputLength;
    juce::AudioBuffer<float> input (numChannels, options.blockSize), result (numChannels, options.blockSize);

    for (juce::int64 position = 0;;)
    {
        auto numSamples = options.blockSize;

        if (inputLength)
            numSamples = static_cast<int> (std::min<juce::int64> (numSamples, *inputLength + tailLength - position));

        // Must come before the read: the frames after a short read, and whole blocks of tail, have
        // to be silence and not the previous block's audio.
        input.clear();

        if (! inputLength)
        {
            if (const auto numRead = readInput (input, position, numSamples); numRead < numSamples)
            {
                inputLength = position + numRead;
                numSamples = static_cast<int> (std::min<juce::int64> (numSamples, numRead + tailLength));
                warnIfShort (*inputLength);
            }
        }

        if (numSamples <= 0)
            break;

        host.render (input.getArrayOfReadPointers(), result.getArrayOfWritePointers(), numSamples);

        if (auto written = writer.write (result, numSamples); written.failed())
            return failedToWrite (written);

        position += numSamples;
        showProgress (position, inputLength);
    }

    return juce::Result::ok();
}

// Called once, when the end is found. An input that runs past its announced length gets no
// warning.
void RenderJob::warnIfShort (juce::int64 inputLength)
{
    if (! announcedLength)
        progress.printMessage ("warning: " + describeInput() + " ends after " + juce::String (inputLength)
                               + " frames; its header gives no length");
    else if (inputLength < *announcedLength)
        progress.printMessage ("warning: " + describeInput() + " ends after " + juce::String (inputLength) + " of the "
                               + juce::String (*announcedLength) + " frames its header announces");
}

void RenderJob::showProgress (juce::int64 position, std::optional<juce::int64> inputLength)
{
    // Without a total at the start, the seconds done, even once the input's end is found.
    if (! expectedLength)
    {
        progress.showSeconds (static_cast<double> (position) / sampleRate);
        return;
    }

    // An input that outruns its expected length pushes the total up with it: at 1024 frames of an
    // expected 1000, with a tail of 300, the total is 1324 and 77% is shown.
    const auto length = inputLength ? *inputLength : std::max (*expectedLength, position);
    progress.show (position, length + tailLength);
}
