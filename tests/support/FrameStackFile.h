#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// Test fixtures in the knob's ".nframes" format.

/** A lossless, exact WebP image of BGRA pixels: the decoder gives back every byte, colours
    under zero alpha included. */
juce::MemoryBlock encodeLosslessBgra (const uint8_t* pixels, int width, int height, int stride);

/** Writes value little-endian into the given number of bytes at that offset. */
void putLittleEndian (juce::MemoryBlock& bytes, size_t at, uint64_t value, size_t size);

/** A ".nframes" file of 1024 x 1024 frames: header, offset table and the frames back to back
    from firstOffset (the bytes between the table and firstOffset hold a marker no frame
    starts with). */
juce::MemoryBlock makeFrameStackFile (const std::vector<juce::MemoryBlock>& frames, uint64_t firstOffset = 1056);
