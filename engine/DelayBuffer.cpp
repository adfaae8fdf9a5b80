/*
 * Sizes and silences the delay line's storage.
 */
#include "engine/DelayBuffer.h"

#include <algorithm>

void DelayBuffer::setLength (int length)
{
    // Negative lengths become 0; push and read need at least 1.
    data.assign (static_cast<size_t> (std::max (length, 0)), 0.0f);
    position = 0;
}

void DelayBuffer::clear()
{
    std::fill (data.begin(), data.end(), 0.0f);
    position = 0;
}
