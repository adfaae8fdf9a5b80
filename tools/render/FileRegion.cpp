/*
 * Serves a byte range of a descriptor to libsndfile through callbacks that recover the region from
 * their user-data pointer. Opening sets the range and rewinds before libsndfile can call back.
 * Seeking and reading then share one position, counted from the range's start and kept between 0
 * and its length.
 */
#include "FileRegion.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <unistd.h>

namespace
{
FileRegion& regionOf (void* userData)
{
    return *static_cast<FileRegion*> (userData);
}
} // namespace

SNDFILE* FileRegion::open (int descriptorToRead, juce::int64 offset, juce::int64 numBytes, SF_INFO& info)
{
    descriptor = descriptorToRead;
    start = offset;
    length = numBytes;
    position = 0;

    static SF_VIRTUAL_IO io { &FileRegion::getLength, &FileRegion::seek, &FileRegion::read, &FileRegion::write,
                              &FileRegion::tell };
    return sf_open_virtual (&io, SFM_READ, &info, this);
}

sf_count_t FileRegion::getLength (void* userData)
{
    return regionOf (userData).length;
}

sf_count_t FileRegion::seek (sf_count_t offset, int whence, void* userData)
{
    auto& region = regionOf (userData);
    // With length 100 and position 40, SEEK_CUR by 60 lands on 100, the end, and is accepted; 61
    // fails and leaves the position at 40.
    const auto base = whence == SEEK_CUR ? region.position : whence == SEEK_END ? region.length : 0;

    // Positions stay inside the region (and far from overflowing): a seek outside it fails.
    if (offset < -base || offset > region.length - base)
        return -1;

    region.position = base + offset;
    return region.position;
}

sf_count_t FileRegion::read (void* destination, sf_count_t numBytes, void* userData)
{
    auto& region = regionOf (userData);
    // At the region's end this is 0, so the caller sees end of file even if the descriptor has
    // more bytes.
    const auto wanted = static_cast<size_t> (std::clamp<sf_count_t> (numBytes, 0, region.length - region.position));
    auto* bytes = static_cast<char*> (destination);
    size_t done = 0;

    // pread may return fewer bytes than asked, so it repeats from where the last call stopped.
    while (done < wanted)
    {
        const auto numRead = ::pread (region.descriptor, bytes + done, wanted - done,
                                      static_cast<off_t> (region.start + region.position));

        if (numRead < 0 && errno == EINTR)
            continue;

        // An error or early end of file yields the bytes gathered so far.
        if (numRead <= 0)
            break;

        done += static_cast<size_t> (numRead);
        region.position += numRead;
    }

    return static_cast<sf_count_t> (done);
}

sf_count_t FileRegion::write (const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t FileRegion::tell (void* userData)
{
    return regionOf (userData).position;
}
