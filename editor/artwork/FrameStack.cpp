#include "editor/artwork/FrameStack.h"

#include <webp/decode.h>

#include <cstring>

namespace
{
constexpr char magic[] = "NVRNWEB1";
constexpr size_t magicSize = 8;
constexpr size_t smallestFile = 32;
constexpr int32_t frameSize = 1024;
constexpr int32_t requiredFrameCount = 128;
constexpr uint32_t formatVersion = 1;
constexpr size_t headerSize = 24;
constexpr uint64_t frameDataStart = 1056; // the header and the 129 offsets

// Turns the decoder's straight-alpha BGRA rows into the premultiplied pixels that JUCE's
// ARGB images hold, rounding each colour byte to nearest.
void premultiply (juce::Image::BitmapData& bitmap)
{
    for (int y = 0; y < bitmap.height; ++y)
    {
        auto* pixel = bitmap.getLinePointer (y);

        for (int x = 0; x < bitmap.width; ++x, pixel += 4)
        {
            const unsigned alpha = pixel[3];

            for (int c = 0; c < 3; ++c)
                pixel[c] = static_cast<uint8_t> ((pixel[c] * alpha + 127u) / 255u);
        }
    }
}
} // namespace

bool FrameStack::load (const juce::File& file)
{
    mappedFile = std::make_unique<juce::MemoryMappedFile> (file, juce::MemoryMappedFile::readOnly, false);

    const auto fileSize = static_cast<uint64_t> (mappedFile->getSize());

    if (fileSize < smallestFile)
        return false;

    if (mappedFile->getData() == nullptr)
        return false;

    data = static_cast<const uint8_t*> (mappedFile->getData());

    if (std::memcmp (data, magic, magicSize) != 0)
        return false;

    width = static_cast<int32_t> (juce::ByteOrder::littleEndianInt (data + 8));
    height = static_cast<int32_t> (juce::ByteOrder::littleEndianInt (data + 12));
    frameCount = static_cast<int32_t> (juce::ByteOrder::littleEndianInt (data + 16));

    if (width != frameSize || height != width || frameCount != requiredFrameCount)
        return false;

    if (juce::ByteOrder::littleEndianInt (data + 20) != formatVersion)
        return false;

    if (fileSize < frameDataStart)
        return false;

    // Every offset lies inside the frame data and rises strictly, so each frame holds at
    // least one byte; the last one closes the file.
    for (int i = 0; i <= frameCount; ++i)
    {
        const auto offset = juce::ByteOrder::littleEndianInt64 (data + headerSize + 8 * static_cast<size_t> (i));

        if (offset < frameDataStart || offset > fileSize)
            return false;

        if (! offsets.empty() && offset <= offsets.back())
            return false;

        offsets.push_back (offset);
    }

    if (offsets.back() != fileSize)
        return false;

    // Only the frames' headers are read here; decoding waits until a frame is asked for.
    for (int i = 0; i < frameCount; ++i)
    {
        int frameWidth = 0;
        int frameHeight = 0;

        if (WebPGetInfo (frameBytes (i), frameLength (i), &frameWidth, &frameHeight) == 0)
            return false;

        if (frameWidth != width || frameHeight != height)
            return false;
    }

    loaded = true;

    return getFrame (0).isValid();
}

juce::Image FrameStack::getFrame (int index)
{
    const juce::ScopedLock scopedLock (lock);

    if (! loaded)
        return {};

    index = juce::jlimit (0, frameCount - 1, index);

    for (auto& entry : cache)
    {
        if (entry.frameIndex == index)
        {
            entry.lastUse = ++useCounter;
            return entry.image;
        }
    }

    // The least recently used entry goes; among equals the first, so a fresh cache fills in order.
    auto* victim = &cache.front();

    for (auto& entry : cache)
        if (entry.lastUse < victim->lastUse)
            victim = &entry;

    auto image = decodeFrame (index);

    if (! image.isValid())
        return {};

    victim->frameIndex = index;
    victim->image = image;
    victim->lastUse = ++useCounter;

    return image;
}

juce::Image FrameStack::decodeFrame (int index) const
{
    juce::Image image (juce::Image::ARGB, width, height, false);

    {
        juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);

        // The decoder writes whole rows of 4-byte pixels straight into the image.
        if (bitmap.pixelStride != 4 || bitmap.lineStride != width * 4)
            return {};

        const auto outputSize = static_cast<size_t> (static_cast<uint64_t> (height)
                                                     * static_cast<uint64_t> (bitmap.lineStride));

        if (WebPDecodeBGRAInto (frameBytes (index), frameLength (index), bitmap.data, outputSize, bitmap.lineStride)
            == nullptr)
            return {};

        premultiply (bitmap);
    }

    return image;
}

size_t FrameStack::frameLength (int index) const
{
    return static_cast<size_t> (offsets[(size_t) index + 1] - offsets[(size_t) index]);
}
