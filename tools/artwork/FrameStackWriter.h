#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Writes the knob's frames as a ".nframes" stack: the magic "NVRNWEB1", width, height,
    frame count and version 1 as little-endian 32-bit numbers, 129 little-endian 64-bit
    offsets (where each frame begins, then where the last ends), and the WebP frames back to
    back from byte 1056. */
namespace FrameStackWriter
{
/** One frame as lossy WebP with lossless alpha; empty if the encoder fails. */
juce::MemoryBlock encodeFrame (const juce::Image& frame);

/** Writes the stack of encoded frames of the given size; false if the file cannot be written. */
bool write (const juce::File& file, const std::vector<juce::MemoryBlock>& frames, int frameSize);
} // namespace FrameStackWriter
