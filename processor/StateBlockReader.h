#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Reads the XML inside a saved-state block: the framework's magic, a 32-bit little-endian text
    length L and the text. Saved states come from host projects and presets, which may be
    damaged or crafted, so the text goes through expat, a parser made for untrusted input, and
    the framework's own XML parser never sees it.

    It gives an element only when the block has at least 9 bytes and the magic, L is above 0 as
    a signed number, and the first min (L, size - 8) bytes from offset 8, up to a 0 byte if one
    comes first, form one well-formed UTF-8 document within the bounds below, without a
    document type declaration and without a binary property (the framework's "base64:"
    attributes) whose declared size is more than its data fills. Text content, comments and
    processing instructions are dropped: the state tree holds elements and attributes only. */
namespace StateBlockReader
{
// Far above anything the processor writes (about 100 bytes, two levels, three attributes).
inline constexpr int maxTextBytes = 65536;
inline constexpr int maxDepth = 16;
inline constexpr int maxElements = 1024;
inline constexpr int maxAttributesPerElement = 256;

std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes);
} // namespace StateBlockReader
