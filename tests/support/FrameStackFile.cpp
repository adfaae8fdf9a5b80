/*
 * Builds frame stack files in memory for tests, along with WebP images that can serve as their
 * frames. Numbers go in through putLittleEndian, which overwrites existing bytes and never grows
 * the block.
 */
#include "tests/support/FrameStackFile.h"

#include <webp/encode.h>

juce::MemoryBlock encodeLosslessBgra (const uint8_t* pixels, int width, int height, int stride)
{
    WebPConfig config;
    WebPConfigInit (&config);
    config.lossless = 1;
    config.exact = 1;
    config.method = 0;
    config.quality = 0.0f;

    WebPPicture picture;
    WebPPictureInit (&picture);
    // Set before the import so that the pixels are stored as ARGB, not converted to lossy YUV.
    picture.use_argb = 1;
    picture.width = width;
    picture.height = height;
    WebPPictureImportBGRA (&picture, pixels, stride);

    WebPMemoryWriter writer;
    WebPMemoryWriterInit (&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;

    const auto encoded = WebPEncode (&config, &picture);
    WebPPictureFree (&picture);

    // Copies the bytes out before the writer's buffer is freed; a failed encode gives an empty
    // block.
    juce::MemoryBlock block (writer.mem, encoded ? writer.size : 0);
    WebPMemoryWriterClear (&writer);
    return block;
}

void putLittleEndian (juce::MemoryBlock& bytes, size_t at, uint64_t value, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        bytes[at + i] = static_cast<char> ((value >> (8 * i)) & 0xff);
}

juce::MemoryBlock makeFrameStackFile (const std::vector<juce::MemoryBlock>& frames, uint64_t firstOffset)
{
    constexpr uint64_t frameSize = 1024;
    constexpr size_t offsetTable = 24;

    // The header and table must fit below firstOffset: 24 + 8 * (frames + 1) bytes, so the default
    // 1056 holds up to 128 frames.
    juce::MemoryBlock bytes (firstOffset, true);
    bytes.fillWith (0xee);
    bytes.copyFrom ("NVRNWEB1", 0, 8);
    putLittleEndian (bytes, 8, frameSize, 4);
    putLittleEndian (bytes, 12, frameSize, 4);
    putLittleEndian (bytes, 16, frames.size(), 4);
    putLittleEndian (bytes, 20, 1, 4);

    uint64_t offset = firstOffset;

    for (size_t i = 0; i < frames.size(); ++i)
    {
        putLittleEndian (bytes, offsetTable + 8 * i, offset, 8);
        offset += frames[i].getSize();
    }

    // One extra entry marks the end of the last frame: frames of 100 and 50 bytes from 1056 give
    // 1056, 1156 and 1206.
    putLittleEndian (bytes, offsetTable + 8 * frames.size(), offset, 8);

    for (auto& frame : frames)
        bytes.append (frame.getData(), frame.getSize());

    return bytes;
}
