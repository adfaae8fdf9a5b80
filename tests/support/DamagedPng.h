#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Ways an installed PNG file arrives damaged, each made from an intact file. */
enum class PngDamage
{
    cutTo1000Bytes,
    cutToHalf,
    cutTo40Bytes, // the signature, the header chunk and a few bytes of the next
    cutTo100Bytes,
    flippedImageByte, // a byte of the first image data chunk inverted, so its CRC no longer matches
    hugeHeader,       // a header claiming 40000 x 40000 pixels, with its CRC made to match
    empty,
    notAPng,
};

struct PngDamageCase
{
    const char* what;
    PngDamage damage;
};

/** Every kind of damage, named for test output. */
const std::vector<PngDamageCase>& allPngDamages();

/** The bytes of an intact PNG file, damaged that way. */
juce::MemoryBlock damagePng (const juce::MemoryBlock& intact, PngDamage damage);

/** The PNG file without its chunks of that type, such as "gAMA". */
juce::MemoryBlock withoutPngChunks (const juce::MemoryBlock& png, const char* type);

/** Replaces an intact PNG file with its damaged copy; false when the file could not be read or
    written. */
bool damagePngFile (const juce::File& file, PngDamage damage);
