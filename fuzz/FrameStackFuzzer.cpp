// ".nframes" files as a damaged or replaced install leaves them: each input is written to a file,
// loaded as the knob's frame stack and asked for frames at the ends, in the middle and out of
// range. The sanitizers report any read outside the mapping or the decoded images.

#include "editor/artwork/FrameStack.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
juce::File* frameFile = nullptr;
} // namespace

// The entry points libFuzzer calls.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    frameFile = new juce::File (folder.getNonexistentChildFile ("nevrin-fuzz-", ".nframes", false));
    std::atexit ([] { frameFile->deleteFile(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (! frameFile->replaceWithData (data, size))
        return 0;

    FrameStack stack;

    if (stack.load (*frameFile))
        for (const int index : { 0, 1, 64, 127, -1, 128 })
            stack.getFrame (index);

    return 0;
}
