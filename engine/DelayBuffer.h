#pragma once

#include <cstddef>
#include <vector>

/** A delay line whose write position moves backwards, so that a read at offset d is the sample
    pushed d writes before the newest one (offset 0).
*/
struct DelayBuffer
{
    std::vector<float> data; // the samples; the size is the line's length
    int position = 0;        // slot of the newest sample

    /** Makes the line length samples of silence, position 0; reuses the storage when it is large
        enough. Allocates otherwise, so call it only while preparing. */
    void setLength (int length);

    /** Silences every sample and moves the write position back to 0. */
    void clear();

    void push (float x)
    {
        position = (position == 0 ? static_cast<int> (data.size()) : position) - 1;
        data[static_cast<std::size_t> (position)] = x;
    }

    /** The sample at (position + offset) modulo the length, for any offset of 0 or more. */
    float read (int offset) const
    {
        const int length = static_cast<int> (data.size());
        int index = position + offset;

        // Every offset below the length needs one subtraction at most; the remainder is only for
        // offsets beyond the line, which the reverb's reads never reach.
        if (index >= length)
            index -= length;

        if (index >= length)
            index %= length;

        return data[static_cast<std::size_t> (index)];
    }
};
