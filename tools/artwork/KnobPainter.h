#pragma once

#include <juce_graphics/juce_graphics.h>

/** Draws the knob's frames: a dark knob with a spun cap and a knurled skirt, whose indicator
    and light follow the position. Each frame is 1024 x 1024 and transparent around the knob,
    so the plate and the editor's arcs (drawn at 0.475 of the frame's width) show there. */
namespace KnobPainter
{
constexpr int frameSize = 1024;
constexpr int frameCount = 128;

/** Frame `index` of 0..127: position index / 127 on the sweep from 7:30 to 4:30 o'clock. */
juce::Image paintFrame (int index);
} // namespace KnobPainter
