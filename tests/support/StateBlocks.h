#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

// Saved-state blocks made by hand: the framework's magic, the 32-bit little-endian length L,
// then the text.

/** The magic, L and then the bytes as they stand, without a terminator. */
inline juce::MemoryBlock rawStateBlock (uint32_t length, const std::string& bytes)
{
    juce::MemoryBlock block;
    block.append ("VC2!", 4);
    block.append (&length, 4); // little-endian on this machine
    block.append (bytes.data(), bytes.size());
    return block;
}

/** A block as the framework writes one around any text (any bytes): L counts the text, and a
    0 byte follows it. */
inline juce::MemoryBlock stateBlockAround (const std::string& text)
{
    auto block = rawStateBlock (static_cast<uint32_t> (text.size()), text);
    block.append ("", 1);
    return block;
}
