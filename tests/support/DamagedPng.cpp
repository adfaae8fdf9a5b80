/*
 * Makes damaged PNG files out of intact ones by editing a copy of their bytes in memory. The
 * helpers step from chunk to chunk using each chunk's stored length, so they rely on well-formed
 * input. damagePng picks one edit, and damagePngFile wraps it with reading the file and writing
 * the result back over it. withoutPngChunks uses the same stepping to leave chunks out.
 */
#include "tests/support/DamagedPng.h"

#include <zlib.h>

#include <cstring>

namespace
{
// A chunk is its 4-byte big-endian data length, its 4-byte type, the data and a CRC-32 of the
// type and the data.
constexpr size_t signatureSize = 8;
constexpr size_t chunkOverhead = 12;
// 8 + 8 = 16, past the signature and the header chunk's length and type; the height follows at 20.
constexpr size_t headerWidthAt = signatureSize + 8; // width, then height, in the header's data
[[maybe_unused]] constexpr size_t headerDataSize = 13; // checked in debug builds

uint32_t readBigEndian (const juce::MemoryBlock& bytes, size_t at)
{
    return juce::ByteOrder::bigEndianInt (static_cast<const char*> (bytes.getData()) + at);
}

// Overwrites four bytes in place, highest first: 40000 (0x9C40) becomes 00 00 9C 40. The block
// must already reach at + 4.
void writeBigEndian (juce::MemoryBlock& bytes, size_t at, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char> (value >> (24 - 8 * i));
}

// Makes the CRC of the chunk that starts at that offset match its type and data again.
void fixChunkCrc (juce::MemoryBlock& bytes, size_t chunk)
{
    // For the header chunk at 8 with 13 data bytes, the CRC covers the 17 bytes from 12 and is
    // stored at 29. The length must therefore be right before this runs.
    const auto length = readBigEndian (bytes, chunk);
    const auto* typeAndData = static_cast<const Bytef*> (bytes.getData()) + chunk + 4;
    writeBigEndian (bytes, chunk + 8 + length, static_cast<uint32_t> (crc32 (0, typeAndData, length + 4)));
}

size_t chunkSize (const juce::MemoryBlock& bytes, size_t chunk)
{
    return chunkOverhead + readBigEndian (bytes, chunk);
}

bool hasType (const juce::MemoryBlock& bytes, size_t chunk, const char* type)
{
    return std::memcmp (static_cast<const char*> (bytes.getData()) + chunk + 4, type, 4) == 0;
}

// The offset of the first chunk of that type; 0 when there is none.
size_t findChunk (const juce::MemoryBlock& bytes, const char* type)
{
    // Each step is at least the 12 bytes of overhead, so a chunk without data still moves the
    // search on.
    for (size_t at = signatureSize; at + chunkOverhead <= bytes.getSize(); at += chunkSize (bytes, at))
        if (hasType (bytes, at, type))
            return at;

    // Offset 0 lies in the signature, so it can't be mistaken for a chunk.
    return 0;
}

// A file already shorter than the requested size comes back whole.
juce::MemoryBlock cut (const juce::MemoryBlock& intact, size_t size)
{
    return { intact.getData(), juce::jmin (size, intact.getSize()) };
}

juce::MemoryBlock flipImageByte (juce::MemoryBlock bytes)
{
    const auto chunk = findChunk (bytes, "IDAT");
    jassert (chunk != 0);

    // The middle of the data: with 1000 data bytes, the one 500 past the data's start. The stored
    // CRC is deliberately left alone, since the mismatch is the damage.
    const auto at = chunk + 8 + readBigEndian (bytes, chunk) / 2;
    bytes[at] = static_cast<char> (~bytes[at]);
    return bytes;
}

juce::MemoryBlock claimHugeSize (juce::MemoryBlock bytes)
{
    jassert (bytes.getSize() >= signatureSize + chunkOverhead + headerDataSize);

    writeBigEndian (bytes, headerWidthAt, 40000);
    writeBigEndian (bytes, headerWidthAt + 4, 40000);
    // Without a matching CRC, a decoder that checks it could reject the header before looking at
    // the dimensions.
    fixChunkCrc (bytes, signatureSize);
    return bytes;
}
} // namespace

const std::vector<PngDamageCase>& allPngDamages()
{
    static const std::vector<PngDamageCase> cases {
        { "cut to 1000 bytes", PngDamage::cutTo1000Bytes },
        { "cut to half its size", PngDamage::cutToHalf },
        { "cut to 40 bytes", PngDamage::cutTo40Bytes },
        { "cut to 100 bytes", PngDamage::cutTo100Bytes },
        { "one byte of image data flipped", PngDamage::flippedImageByte },
        { "header claiming 40000 x 40000", PngDamage::hugeHeader },
        { "empty", PngDamage::empty },
        { "not a PNG", PngDamage::notAPng },
    };

    return cases;
}

juce::MemoryBlock damagePng (const juce::MemoryBlock& intact, PngDamage damage)
{
    switch (damage)
    {
        case PngDamage::cutTo1000Bytes:
            return cut (intact, 1000);
        case PngDamage::cutToHalf:
            return cut (intact, intact.getSize() / 2);
        case PngDamage::cutTo40Bytes:
            return cut (intact, 40);
        case PngDamage::cutTo100Bytes:
            return cut (intact, 100);
        case PngDamage::flippedImageByte:
            return flipImageByte (intact);
        case PngDamage::hugeHeader:
            return claimHugeSize (intact);
        case PngDamage::empty:
            return {};
        case PngDamage::notAPng:
            // Leaves the switch for the text below, which uses nothing of the intact file.
            break;
    }

    const juce::String text ("This text stands where a picture should be.\n");
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

// Kept chunks are copied whole and in order. A chunk's CRC covers just its own type and data, so
// none needs recomputing.
juce::MemoryBlock withoutPngChunks (const juce::MemoryBlock& png, const char* type)
{
    juce::MemoryBlock kept (png.getData(), signatureSize);

    for (size_t at = signatureSize; at + chunkOverhead <= png.getSize(); at += chunkSize (png, at))
        if (! hasType (png, at, type))
            kept.append (static_cast<const char*> (png.getData()) + at, chunkSize (png, at));

    return kept;
}

bool damagePngFile (const juce::File& file, PngDamage damage)
{
    juce::MemoryBlock intact;

    // A failed read returns before anything is written, leaving the file as it was.
    if (! file.loadFileAsData (intact))
        return false;

    const auto damaged = damagePng (intact, damage);

    // The framework deletes a file that is replaced with nothing.
    if (damaged.isEmpty())
        return file.deleteFile() && file.create().wasOk();

    return file.replaceWithData (damaged.getData(), damaged.getSize());
}
