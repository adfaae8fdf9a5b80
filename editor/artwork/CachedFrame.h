#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

/** One entry of the editor's small least-recently-used image caches: a decoded knob frame
    in the frame stack, a rendered faceplate in the faceplate renderer. */
struct CachedFrame
{
    int32_t frameIndex = -1; // the frame (or knob position) held; -1 for an empty entry
    uint64_t lastUse = 0;    // the owner's use counter at the last hit or fill; 0 if never filled
    juce::Image image;       // null in an empty entry
};
