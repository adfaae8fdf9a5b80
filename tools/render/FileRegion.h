#pragma once

#include <juce_core/juce_core.h>

#include <sndfile.h>

/** A byte range of an open file, opened by libsndfile as a file of its own through its virtual
    I/O: for audio bytes whose header cannot be believed, read as headerless (raw) audio. Reads
    go through pread, so the descriptor's own position is left alone. The region must outlive
    the SNDFILE opened on it. */
class FileRegion
{
public:
    FileRegion() = default;

    FileRegion (const FileRegion&) = delete;
    FileRegion& operator= (const FileRegion&) = delete;

    /** Opens numBytes bytes from offset of the descriptor with the format, channels and rate in
        the info, which libsndfile completes; nullptr on failure. */
    SNDFILE* open (int descriptor, juce::int64 offset, juce::int64 numBytes, SF_INFO& info);

private:
    static sf_count_t getLength (void* region);
    static sf_count_t seek (sf_count_t offset, int whence, void* region);
    static sf_count_t read (void* destination, sf_count_t numBytes, void* region);
    static sf_count_t write (const void* source, sf_count_t numBytes, void* region);
    static sf_count_t tell (void* region);

    int descriptor = -1;
    juce::int64 start = 0, length = 0, position = 0;
};
