#pragma once

#include <cstdint>

/** Counts the heap allocations made on the calling thread while an instance is alive, for tests
    of code that must not allocate (the audio path). Instances may nest; outside every instance
    nothing is counted.

    Linking this file into a test binary replaces the process's allocation functions with
    counting ones that forward to the C library: malloc, calloc, realloc and the aligned forms
    (which operator new and juce::HeapBlock both reach). In sanitizer builds, whose runtimes own
    malloc and operator new, it counts through the runtime's allocation hook instead. */
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    /** The allocations made on this thread since construction. */
    int64_t getCount() const;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    int64_t startCount;
};
