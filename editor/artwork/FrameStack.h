#pragma once

#include "editor/artwork/CachedFrame.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

/** The knob's pre-rendered frames: a memory-mapped ".nframes" file of 128 WebP images,
    checked once when loaded and decoded on demand into premultiplied ARGB images, of which
    the eight used most recently are kept.

    The file is little-endian: the magic "NVRNWEB1", then frame width, height, frame count
    and format version as 32-bit numbers, then 129 64-bit file offsets from byte 24 (where
    each frame begins, and where the last one ends), then the WebP frames from byte 1056.
*/
class FrameStack
{
public:
    FrameStack() = default;

    /** Maps and checks the file, then decodes frame 0. Call once, before any getFrame.
        Returns true when the file is a valid stack whose first frame decodes. */
    bool load (const juce::File& file);

    /** The frame at the index clamped to the stack, as a premultiplied ARGB image sharing its
        pixels with the cache; null when the stack is not loaded or the frame does not decode.
        Safe to call from several threads. */
    juce::Image getFrame (int index);

private:
    static constexpr size_t cacheSize = 8;

    juce::Image decodeFrame (int index) const;
    const uint8_t* frameBytes (int index) const { return data + offsets[(size_t) index]; }
    size_t frameLength (int index) const;

    std::unique_ptr<juce::MemoryMappedFile> mappedFile;
    const uint8_t* data = nullptr; // first byte of the mapping; lives as long as mappedFile
    int32_t width = 0;
    int32_t height = 0;
    int32_t frameCount = 0;
    bool loaded = false;
    std::vector<uint64_t> offsets;
    std::array<CachedFrame, cacheSize> cache;
    uint64_t useCounter = 0;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE (FrameStack)
};
