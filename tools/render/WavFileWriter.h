#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

/** Writes a WAV file to an open file descriptor: 16- or 24-bit integer PCM, or 32-bit float. A
    float file has the 18-byte format chunk (with its extension size, 0) and the 'fact' chunk
    that a WAV file of any format other than integer PCM carries, as sox and libsndfile expect.
    Integer samples are the float ones scaled by 2^(bits - 1), rounded and clamped, so that
    integer input read as floats is written back unchanged. */
class WavFileWriter
{
public:
    WavFileWriter (int descriptorToUse, int numChannels, int sampleRate, int bitsPerSample);

    /** Writes the header; its sizes are filled in by finish. A failure carries the reason. */
    juce::Result start();

    /** Whether numFrames frames fit in a WAV file (the RIFF size's 4 GB) of this format; the
        writer refuses to go past them, with the same message. */
    static juce::Result checkLength (int numChannels, int bitsPerSample, juce::int64 numFrames);

    /** Appends the first numFrames frames of the block. */
    juce::Result write (const juce::AudioBuffer<float>& block, int numFrames);

    /** Writes the pad byte an odd data size needs and the sizes into the header. */
    juce::Result finish();

private:
    bool isFloat() const noexcept { return bitsPerSample == 32; }
    static std::int64_t getHeaderBytes (int bitsPerSample);
    juce::Result writeAll (const unsigned char* bytes, size_t numBytes);
    juce::Result writeAt (std::int64_t offset, std::uint32_t value);

    int descriptor;
    int numChannels, sampleRate, bitsPerSample;
    std::int64_t dataBytes = 0, numFrames = 0;
    std::vector<unsigned char> bytes;
};
