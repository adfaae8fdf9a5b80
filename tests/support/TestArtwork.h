#pragma once

#include "editor/artwork/NevrinArtwork.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>

/** Artwork for drawing tests: a NevrinArtwork loaded from a temporary folder that holds only a
    frame stack of recognisable frames, so the renderer and the faceplate are absent and
    `complete` is false. A test sets the number atlas it needs (see makeTestAtlas).

    Each frame is transparent but for an opaque square in its middle half (from a quarter to three
    quarters of its width and height), so that what is drawn beneath a frame shows around it.
    Frames 0, 1, 2, 62, 63, 64, 65, 126 and 127 have squares of their own colours; every other
    frame shares one grey. */
class TestArtwork
{
public:
    TestArtwork();
    ~TestArtwork();

    NevrinArtwork* get() const { return artwork.get(); }

    /** The colour of a frame's square. */
    static juce::Colour frameColour (int index);

private:
    juce::File folder;
    std::unique_ptr<NevrinArtwork> artwork;
};

/** A number atlas in which every 220 x 112 cell, in rows of eleven, is filled with cellColour of
    its column and row; the default size holds the cells 0 to 109. */
juce::Image makeTestAtlas (int width = 2420, int height = 1120);

/** The opaque colour of the atlas cell in that column and row. */
juce::Colour cellColour (int column, int row);
