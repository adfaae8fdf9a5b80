/*
 * Streams a WAV file in one pass and patches its sizes at the end. The calls must run start, then
 * write for each block, then finish: start lays down a header with zero sizes, write appends
 * samples and counts bytes and frames, and finish turns those counts into the header fields.
 * Appending uses the descriptor's current position, while patching uses offsets from the start of
 * the file, so the descriptor must be seekable and stand at 0 when start is called.
 */
#include "WavFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <unistd.h>

namespace
{
constexpr std::uint16_t formatPcm = 1;
constexpr std::uint16_t formatIeeeFloat = 3;
constexpr std::int64_t riffSizeOffset = 4;
constexpr std::int64_t factFramesOffset = 46; // after RIFF (12), fmt (8 + 18) and the fact header (8)
constexpr std::int64_t pcmHeaderBytes = 44;   // RIFF (12), fmt (8 + 16), the data chunk's header (8)
constexpr std::int64_t floatHeaderBytes = 58; // RIFF (12), fmt (8 + 18), fact (8 + 4), the data chunk's header (8)
constexpr std::int64_t maxRiffSize = 0xffffffff;

// Appends the low numBytes bytes of value, lowest first, which is RIFF's byte order whatever the
// host's; higher bytes are dropped.
void put (std::vector<unsigned char>& bytes, std::uint32_t value, int numBytes)
{
    for (int i = 0; i < numBytes; ++i)
        bytes.push_back (static_cast<unsigned char> (value >> (8 * i)));
}

void putId (std::vector<unsigned char>& bytes, const char* id)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back (static_cast<unsigned char> (id[i]));
}

std::uint32_t toInteger (float sample, int bitsPerSample)
{
    const auto scale = std::ldexp (1.0, bitsPerSample - 1);
    // Full scale is lopsided: at 16 bits, 1.0 scales to 32768 and is clamped to 32767, while -1.0
    // gives -32768 exactly. NaN is replaced first because clamp would let it through to lrint,
    // which has no defined result for it.
    const auto scaled = std::isnan (sample) ? 0.0 : std::clamp (sample * scale, -scale, scale - 1.0);
    // The signed step keeps negative values in two's complement: -1.0 at 24 bits becomes
    // 0xff800000, of which put stores the low three bytes, 00 00 80.
    return static_cast<std::uint32_t> (static_cast<std::int32_t> (std::lrint (scaled)));
}

juce::Result systemError()
{
    return juce::Result::fail (juce::String (std::strerror (errno)));
}
} // namespace

WavFileWriter::WavFileWriter (int descriptorToUse, int channels, int rate, int bits)
    : descriptor (descriptorToUse)
    , numChannels (channels)
    , sampleRate (rate)
    , bitsPerSample (bits)
{
}

juce::Result WavFileWriter::start()
{
    const auto blockAlign = static_cast<std::uint32_t> (numChannels * bitsPerSample / 8);
    bytes.clear();
    putId (bytes, "RIFF");
    put (bytes, 0, 4);
    putId (bytes, "WAVE");

    putId (bytes, "fmt ");
    put (bytes, isFloat() ? 18 : 16, 4);
    put (bytes, isFloat() ? formatIeeeFloat : formatPcm, 2);
    put (bytes, static_cast<std::uint32_t> (numChannels), 2);
    put (bytes, static_cast<std::uint32_t> (sampleRate), 4);
    put (bytes, static_cast<std::uint32_t> (sampleRate) * blockAlign, 4);
    put (bytes, blockAlign, 2);
    put (bytes, static_cast<std::uint32_t> (bitsPerSample), 2);

    if (isFloat())
    {
        put (bytes, 0, 2); // no further format bytes
        putId (bytes, "fact");
        put (bytes, 4, 4);
        put (bytes, 0, 4); // the frame count
    }

    putId (bytes, "data");
    put (bytes, 0, 4);
    // The fixed header sizes must match what was just built, since finish derives the positions of
    // its patches from them.
    jassert (static_cast<std::int64_t> (bytes.size()) == getHeaderBytes (bitsPerSample));
    return writeAll (bytes.data(), bytes.size());
}

std::int64_t WavFileWriter::getHeaderBytes (int bits)
{
    return bits == 32 ? floatHeaderBytes : pcmHeaderBytes;
}

juce::Result WavFileWriter::checkLength (int channels, int bits, juce::int64 frames)
{
    // The RIFF size counts everything after its own field, with a possible pad byte.
    const auto maxDataBytes = maxRiffSize - (getHeaderBytes (bits) - 8) - 1;
    const auto frameBytes = static_cast<std::int64_t> (channels) * (bits / 8);

    // Dividing avoids the overflow that frames * frameBytes could reach. For 16-bit stereo the
    // data limit is 4294967295 - 36 - 1 = 4294967258 bytes, which at 4 bytes a frame allows
    // 1073741814 frames.
    if (frames > maxDataBytes / frameBytes)
        return juce::Result::fail ("a WAV file holds at most 4 GB");

    return juce::Result::ok();
}

juce::Result WavFileWriter::write (const juce::AudioBuffer<float>& block, int frames)
{
    // Checked against the running total before anything is written, so a refused block leaves the
    // file and the counts as they were.
    if (auto result = checkLength (numChannels, bitsPerSample, numFrames + frames); result.failed())
        return result;

    const auto bytesPerSample = bitsPerSample / 8;
    const auto blockBytes = static_cast<std::int64_t> (frames) * numChannels * bytesPerSample;
    bytes.clear();

    for (int i = 0; i < frames; ++i)
        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto sample = block.getSample (channel, i);
            std::uint32_t value = 0;

            // Float samples keep their exact bits, so values beyond full scale are neither clamped
            // nor rounded.
            if (isFloat())
                std::memcpy (&value, &sample, sizeof (value));
            else
                value = toInteger (sample, bitsPerSample);

            put (bytes, value, bytesPerSample);
        }

    dataBytes += blockBytes;
    numFrames += frames;
    return writeAll (bytes.data(), bytes.size());
}

juce::Result WavFileWriter::finish()
{
    // Only 24-bit audio can get here, with an odd number of channels and of frames. The pad goes
    // to the current position, so it must follow the last block.
    if (dataBytes % 2 != 0)
    {
        const unsigned char pad = 0;

        if (auto result = writeAll (&pad, 1); result.failed())
            return result;
    }

    const auto headerBytes = getHeaderBytes (bitsPerSample);
    // The RIFF size counts the pad but the data size does not: one 24-bit mono frame gives 44 - 8
    // + 3 + 1 = 40 here and 3 in the data chunk.
    const auto riffSize = headerBytes - 8 + dataBytes + dataBytes % 2;

    if (auto result = writeAt (riffSizeOffset, static_cast<std::uint32_t> (riffSize)); result.failed())
        return result;

    if (isFloat())
        if (auto result = writeAt (factFramesOffset, static_cast<std::uint32_t> (numFrames)); result.failed())
            return result;

    // The data size is the header's last field, 4 bytes before the audio in both layouts.
    return writeAt (headerBytes - 4, static_cast<std::uint32_t> (dataBytes));
}

juce::Result WavFileWriter::writeAll (const unsigned char* data, size_t numBytes)
{
    while (numBytes > 0)
    {
        const auto written = ::write (descriptor, data, numBytes);

        if (written < 0 && errno == EINTR)
            continue;

        if (written < 0)
            return systemError();

        if (written == 0)
            return juce::Result::fail ("nothing could be written");

        // A write may take only part of the bytes, so the loop goes on with the rest.
        data += written;
        numBytes -= static_cast<size_t> (written);
    }

    return juce::Result::ok();
}

juce::Result WavFileWriter::writeAt (std::int64_t offset, std::uint32_t value)
{
    std::vector<unsigned char> field;
    put (field, value, 4);

    if (::pwrite (descriptor, field.data(), field.size(), static_cast<off_t> (offset)) != 4)
        return systemError();

    return juce::Result::ok();
}
