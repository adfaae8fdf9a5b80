/*
 * Makes the audio files that the render tests feed to the tool and reads back what it writes.
 * Samples start in makeTone or makeTone16 and reach disk through a JUCE writer, through
 * libsndfile, or as WAV bytes put together by hand when a header has to be false. Reading back
 * goes through JUCE in readAudio or through libsndfile, which also gives its log. The writers use
 * ASSERT, which returns from the helper but not from the test that called it.
 */
#include "ToolAudioFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <vector>

// The random name keeps tests that run at the same time out of each other's folders.
ScratchFolder::ScratchFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("nevrin-render-test-" + juce::Uuid().toString()))
{
    folder.createDirectory();
}

// Passing an error_code keeps a file system error from throwing out of the destructor. A symbolic
// link inside is removed without following it.
ScratchFolder::~ScratchFolder()
{
    // By the system's names: the framework would read a name that is not UTF-8 as another.
    std::error_code error;
    std::filesystem::remove_all (folder.getFullPathName().toStdString(), error);
}

juce::StringArray ScratchFolder::list() const
{
    juce::StringArray names;

    for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (entry.getFileName());

    names.sort (false);
    return names;
}

void writeAudio (const juce::File& file, Format format, const juce::AudioBuffer<float>& audio, double sampleRate,
                 int bitsPerSample)
{
    std::unique_ptr<juce::AudioFormat> codec;

    switch (format)
    {
        case Format::wav:
            codec = std::make_unique<juce::WavAudioFormat>();
            break;
        case Format::aiff:
            codec = std::make_unique<juce::AiffAudioFormat>();
            break;
        case Format::flac:
            codec = std::make_unique<juce::FlacAudioFormat>();
            break;
    }

    // On an existing file this stream starts at the end, so callers have to give a new path.
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer (codec->createWriterFor (
        stream.get(), sampleRate, juce::AudioChannelSet::canonicalChannelSet (audio.getNumChannels()), bitsPerSample,
        {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer owns the stream once it has been created, so the pointer is let go after the null
    // check; before it, a failure still deletes the stream. The writer's destructor completes the
    // file as this function returns.
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

void writeWithSndfile (const juce::File& file, int format, const juce::AudioBuffer<float>& audio, int sampleRate)
{
    SF_INFO info {};
    info.format = format;
    info.channels = audio.getNumChannels();
    info.samplerate = sampleRate;
    auto* sound = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    ASSERT_NE (sound, nullptr) << sf_strerror (nullptr);

    std::vector<float> interleaved;

    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            interleaved.push_back (audio.getSample (channel, i));

    // Counts frames, not single values: 800 stereo frames are 1600 floats but return 800. A
    // mismatch does not return early, so sf_close still runs and completes the file.
    EXPECT_EQ (sf_writef_float (sound, interleaved.data(), audio.getNumSamples()), audio.getNumSamples());
    sf_close (sound);
}

Audio readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    Audio audio;

    // A file no JUCE format can open gives back a default Audio, without a test failure raised
    // here.
    if (reader == nullptr)
        return audio;

    audio.samples.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&audio.samples, 0, audio.samples.getNumSamples(), 0, true, true);
    audio.sampleRate = reader->sampleRate;
    audio.bitsPerSample = static_cast<int> (reader->bitsPerSample);
    audio.isFloat = reader->usesFloatingPointData;
    return audio;
}

// A sine that starts under an envelope of 0.5 and decays by exp(-3t). Channel 0 is at 220 Hz,
// channel 1 at 330 and channel 2 at 440, so swapped channels would show.
juce::AudioBuffer<float> makeTone (int numChannels, int numSamples, double sampleRate)
{
    juce::AudioBuffer<float> audio (numChannels, numSamples);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = i / sampleRate;
            audio.setSample (channel, i,
                             static_cast<float> (
                                 0.5 * std::exp (-3.0 * t)
                                 * std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * channel) * t)));
        }

    return audio;
}

// Rounds the tone to multiples of 1/32768, so a 16-bit file holds it exactly: 0.3 becomes 9830
// steps, or about 0.299988.
juce::AudioBuffer<float> makeTone16 (int numChannels, int numSamples, double sampleRate)
{
    auto audio = makeTone (numChannels, numSamples, sampleRate);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
        {
            const auto steps = std::lround (audio.getSample (channel, i) * 32768.0);
            audio.setSample (channel, i, static_cast<float> (steps) / 32768.0f);
        }

    return audio;
}

juce::AudioBuffer<float> headOf (const juce::AudioBuffer<float>& audio, int numSamples)
{
    juce::AudioBuffer<float> head (audio.getNumChannels(), numSamples);

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        head.copyFrom (channel, 0, audio, channel, 0, numSamples);

    return head;
}

// The size field is separate from the byte count, so a chunk can claim more than it holds. No pad
// byte is added for an odd count.
juce::MemoryBlock makeChunk (const char* id, std::uint32_t sizeField, int numBytes)
{
    juce::MemoryOutputStream chunk;
    chunk.write (id, 4);
    chunk.writeInt (static_cast<int> (sizeField));
    chunk.writeRepeatedByte (0, static_cast<size_t> (numBytes));
    return chunk.getMemoryBlock();
}

// The data size is written as given; the true one is frames * channels * 2. The RIFF size is
// counted from the real bytes even when that field is false. Samples have to stay below 1.0, since
// 32768 does not fit in a short.
juce::MemoryBlock makeWav (const juce::AudioBuffer<float>& samples, int sampleRate, std::uint32_t dataSizeField,
                           const juce::MemoryBlock& before, const juce::MemoryBlock& after)
{
    const auto numChannels = samples.getNumChannels();
    juce::MemoryOutputStream body;
    body.write ("WAVEfmt ", 8);
    body.writeInt (16);
    body.writeShort (1); // integer PCM
    body.writeShort (static_cast<short> (numChannels));
    body.writeInt (sampleRate);
    body.writeInt (sampleRate * numChannels * 2);
    body.writeShort (static_cast<short> (numChannels * 2));
    body.writeShort (16);
    body << before;
    body.write ("data", 4);
    body.writeInt (static_cast<int> (dataSizeField));

    for (int i = 0; i < samples.getNumSamples(); ++i)
        for (int channel = 0; channel < numChannels; ++channel)
            body.writeShort (static_cast<short> (std::lround (samples.getSample (channel, i) * 32768.0)));

    body << after;

    juce::MemoryOutputStream file;
    file.write ("RIFF", 4);
    file.writeInt (static_cast<int> (body.getDataSize()));
    file << body.getMemoryBlock();
    return file.getMemoryBlock();
}

void writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

SndfileReading readWithSndfile (const juce::File& file)
{
    SndfileReading reading;
    SF_INFO info {};
    auto* sound = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);

    if (sound == nullptr)
        return reading;

    // Filled with zeros, so the text is empty if no log is copied. It is fetched before the
    // samples are read and so covers the opening.
    char log[8192] {};
    sf_command (sound, SFC_GET_LOG_INFO, log, sizeof (log));
    reading.opened = true;
    reading.frames = info.frames;
    reading.log = juce::String::fromUTF8 (log);

    std::vector<float> interleaved (static_cast<size_t> (info.frames * info.channels));
    // May be less than info.frames when the data ends early. The buffer takes the number read,
    // while reading.frames keeps the number reported at opening.
    const auto numRead = static_cast<int> (sf_readf_float (sound, interleaved.data(), info.frames));
    reading.samples.setSize (info.channels, numRead);

    for (int i = 0; i < numRead; ++i)
        for (int channel = 0; channel < info.channels; ++channel)
            reading.samples.setSample (channel, i, interleaved[static_cast<size_t> (i * info.channels + channel)]);

    sf_close (sound);
    return reading;
}
