/*
 * Turns painted frames into WebP data and packs them into one indexed file. encodeFrame converts
 * an image to straight alpha and compresses it in memory, returning an empty block on failure;
 * write then lays out header, offsets and frames in a single buffer before touching the disk. The
 * offsets assume a fixed header size, which fits exactly 128 frames.
 */
#include "FrameStackWriter.h"

#include <webp/encode.h>

namespace
{
constexpr uint32_t formatVersion = 1;
constexpr uint64_t frameDataStart = 1056; // 24 header bytes and 129 offsets of 8

// Lossy colour at a quality that keeps the dark gradients smooth; alpha stays exact.
constexpr float colourQuality = 92.0f;
constexpr int encoderMethod = 4;

// The encoder wants straight alpha; JUCE's ARGB pixels are premultiplied.
std::vector<uint8_t> straightBgra (const juce::Image& image)
{
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readOnly);
    std::vector<uint8_t> pixels ((size_t) (bitmap.width * bitmap.height * 4));
    auto* out = pixels.data();

    for (int y = 0; y < bitmap.height; ++y)
    {
        const auto* in = bitmap.getLinePointer (y);

        for (int x = 0; x < bitmap.width; ++x, in += bitmap.pixelStride, out += 4)
        {
            const unsigned alpha = in[3];

            // Divides the alpha out, rounding to nearest: 50 at alpha 100 gives (12750 + 50) / 100
            // = 128. Zero alpha would divide by zero, and a colour above its alpha would pass 255,
            // hence the cap.
            for (int c = 0; c < 3; ++c)
                out[c] = alpha == 0 ? 0 : static_cast<uint8_t> (std::min (255u, (in[c] * 255u + alpha / 2u) / alpha));

            out[3] = static_cast<uint8_t> (alpha);
        }
    }

    return pixels;
}

void appendUint32 (juce::MemoryOutputStream& out, uint32_t value)
{
    out.writeInt (static_cast<int> (value)); // JUCE's streams write little-endian
}
} // namespace

juce::MemoryBlock FrameStackWriter::encodeFrame (const juce::Image& frame)
{
    WebPConfig config;
    if (WebPConfigPreset (&config, WEBP_PRESET_PICTURE, colourQuality) == 0)
        return {};

    config.method = encoderMethod;
    config.alpha_quality = 100;
    config.use_sharp_yuv = 1;

    const auto pixels = straightBgra (frame);
    WebPPicture picture;
    // Sets every field to its default, so it has to precede the assignments below.
    WebPPictureInit (&picture);
    picture.width = frame.getWidth();
    picture.height = frame.getHeight();

    WebPMemoryWriter writer;
    WebPMemoryWriterInit (&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;

    const auto encoded = WebPPictureImportBGRA (&picture, pixels.data(), picture.width * 4) != 0
                         && WebPEncode (&config, &picture) != 0;
    // The import allocates the picture's pixel planes, which are freed whether or not encoding
    // succeeded.
    WebPPictureFree (&picture);

    juce::MemoryBlock block;
    // Copied before the clear below frees the writer's memory.
    if (encoded)
        block.append (writer.mem, writer.size);

    WebPMemoryWriterClear (&writer);
    return block;
}

bool FrameStackWriter::write (const juce::File& file, const std::vector<juce::MemoryBlock>& frames, int frameSize)
{
    juce::MemoryOutputStream out;
    out.write ("NVRNWEB1", 8);
    appendUint32 (out, static_cast<uint32_t> (frameSize));
    appendUint32 (out, static_cast<uint32_t> (frameSize));
    appendUint32 (out, static_cast<uint32_t> (frames.size()));
    appendUint32 (out, formatVersion);

    // Frames of 100 and 50 bytes would give the offsets 1056, 1156 and 1206; a frame's length is
    // the next offset minus its own.
    auto offset = frameDataStart;
    for (const auto& frame : frames)
    {
        out.writeInt64 (static_cast<juce::int64> (offset));
        offset += frame.getSize();
    }
    out.writeInt64 (static_cast<juce::int64> (offset));

    // 24 + 8 * (frames + 1) equals 1056 only for 128 frames.
    jassert (out.getDataSize() == frameDataStart);

    for (const auto& frame : frames)
        out.write (frame.getData(), frame.getSize());

    // JUCE writes a temporary file and then moves it over the target.
    return file.replaceWithData (out.getData(), out.getDataSize());
}
