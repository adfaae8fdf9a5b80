#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

/** A fresh folder for one test's files, deleted afterwards. */
struct ScratchFolder
{
    ScratchFolder();
    ~ScratchFolder();

    juce::File operator() (const juce::String& name) const { return folder.getChildFile (name); }

    /** The names in the folder, hidden ones too. */
    juce::StringArray list() const;

    juce::File folder;
};

enum class Format
{
    wav,
    aiff,
    flac,
};

/** Writes a file with the framework's writer for the format. */
void writeAudio (const juce::File& file, Format format, const juce::AudioBuffer<float>& audio, double sampleRate,
                 int bitsPerSample);

struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool isFloat = false;
};

/** Writes a file with libsndfile, in a format of its own (SF_FORMAT_...): for the kinds and
    codings the framework does not write. */
void writeWithSndfile (const juce::File& file, int format, const juce::AudioBuffer<float>& audio, int sampleRate);

/** Reads a file with the framework's readers (which trust its header). */
Audio readAudio (const juce::File& file);

/** A decaying tone, different on each side. */
juce::AudioBuffer<float> makeTone (int numChannels, int numSamples, double sampleRate);

/** The tone rounded to 16 bits, so that a 16-bit file holds it exactly. */
juce::AudioBuffer<float> makeTone16 (int numChannels, int numSamples, double sampleRate);

/** The first numSamples samples of every channel. */
juce::AudioBuffer<float> headOf (const juce::AudioBuffer<float>& audio, int numSamples);

/** A chunk as a header declares it: an identifier, a size field and numBytes zero bytes. */
juce::MemoryBlock makeChunk (const char* id, std::uint32_t sizeField, int numBytes);

/** A 16-bit WAV file of the 16-bit samples, whose 'data' chunk declares dataSizeField bytes,
    with other chunks before and after the data. */
juce::MemoryBlock makeWav (const juce::AudioBuffer<float>& samples, int sampleRate, std::uint32_t dataSizeField,
                           const juce::MemoryBlock& before = {}, const juce::MemoryBlock& after = {});

/** Replaces the file's content. */
void writeBytes (const juce::File& file, const juce::MemoryBlock& bytes);

/** What libsndfile reads in a file: its frames, the notes it logged while parsing it, and the
    samples it decodes. */
struct SndfileReading
{
    bool opened = false;
    juce::int64 frames = 0;
    juce::String log;
    juce::AudioBuffer<float> samples;
};

SndfileReading readWithSndfile (const juce::File& file);
