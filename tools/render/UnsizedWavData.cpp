/*
 * Finds a data chunk of size 0 that still has audio behind it, by stepping from chunk header to
 * chunk header. When the walk meets such a chunk, a second walk over the bytes after it tells
 * audio from further chunks. The reads go through pread, so the descriptor's own file position
 * stays where it was, and nothing is kept between calls.
 */
#include "UnsizedWavData.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace
{
constexpr juce::int64 riffHeaderBytes = 12; // "RIFF", its size, "WAVE"
constexpr juce::int64 chunkHeaderBytes = 8; // an identifier and a size

struct ChunkHeader
{
    char id[4] {};
    juce::int64 size = 0;

    bool is (const char* name) const { return std::memcmp (id, name, sizeof (id)) == 0; }

    /** Chunk identifiers are four printable ASCII characters. */
    bool hasIdentifier() const
    {
        // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it
        // is unsigned, they fail the second.
        for (const auto c : id)
            if (c < 0x20 || c > 0x7e)
                return false;

        return true;
    }
};

bool readAt (int descriptor, juce::int64 offset, void* destination, size_t numBytes)
{
    auto* bytes = static_cast<char*> (destination);

    while (numBytes > 0)
    {
        const auto numRead = ::pread (descriptor, bytes, numBytes, static_cast<off_t> (offset));

        if (numRead < 0 && errno == EINTR)
            continue;

        // 0 means the file ended before the request was filled, so a header cut short counts as
        // unreadable.
        if (numRead <= 0)
            return false;

        bytes += numRead;
        offset += numRead;
        numBytes -= static_cast<size_t> (numRead);
    }

    return true;
}

std::optional<ChunkHeader> readChunkHeader (int descriptor, juce::int64 offset)
{
    unsigned char bytes[chunkHeaderBytes];

    if (! readAt (descriptor, offset, bytes, sizeof (bytes)))
        return std::nullopt;

    ChunkHeader header;
    std::memcpy (header.id, bytes, sizeof (header.id));
    // Widened from unsigned 32 bits, so that offset sums near 4 GB cannot wrap.
    header.size = static_cast<juce::int64> (juce::ByteOrder::littleEndianInt (bytes + 4));
    return header;
}

/** The offset after a chunk, with the pad byte that follows an odd size. */
juce::int64 nextChunk (juce::int64 offset, const ChunkHeader& header)
{
    // A chunk at 12 with size 5 leads to 12 + 8 + 5 + 1 = 26.
    return offset + chunkHeaderBytes + header.size + (header.size & 1);
}

/** Whether the bytes from offset are chunks, the last ending at the end of the file (its pad
    byte may be missing). */
bool chunksFillTheRest (int descriptor, juce::int64 offset, juce::int64 fileLength)
{
    while (offset < fileLength)
    {
        const auto header = readChunkHeader (descriptor, offset);

        // Silence fails here at once: zero bytes are no identifier, so they are taken for audio.
        if (! header || ! header->hasIdentifier() || offset + chunkHeaderBytes + header->size > fileLength)
            return false;

        offset = nextChunk (offset, *header);
    }

    return true;
}
} // namespace

std::optional<UnsizedWavData> findUnsizedWavData (int descriptor, juce::int64 fileLength)
{
    char riff[riffHeaderBytes] {};

    // The RIFF size in bytes 4 to 7 is not checked, as it may be unset too.
    if (! readAt (descriptor, 0, riff, sizeof (riff)) || std::memcmp (riff, "RIFF", 4) != 0
        || std::memcmp (riff + 8, "WAVE", 4) != 0)
        return std::nullopt;

    for (auto offset = riffHeaderBytes; offset + chunkHeaderBytes <= fileLength;)
    {
        const auto header = readChunkHeader (descriptor, offset);

        if (! header)
            return std::nullopt;

        if (header->is ("data"))
        {
            const auto audioStart = offset + chunkHeaderBytes;

            if (header->size != 0 || chunksFillTheRest (descriptor, audioStart, fileLength))
                return std::nullopt;

            return UnsizedWavData { audioStart, fileLength - audioStart };
        }

        offset = nextChunk (offset, *header);
    }

    return std::nullopt;
}
