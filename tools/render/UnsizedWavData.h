#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Where the audio of a WAV file whose header was never finished lies. A recorder that stops
    before patching its sizes leaves the data chunk's size at 0 (and often the RIFF size too)
    with the audio after it, up to the end of the file. */
struct UnsizedWavData
{
    juce::int64 offset = 0;
    juce::int64 numBytes = 0;
};

/** Walks the chunk headers of a RIFF WAV file of fileLength bytes to its first data chunk.
    That chunk's bytes run to the end of the file when its size is 0 and what follows it is not
    a row of chunks that ends where the file does (as after a truly empty data chunk). Nothing
    for any other file, or where the chunk headers cannot be read. */
std::optional<UnsizedWavData> findUnsizedWavData (int descriptor, juce::int64 fileLength);
