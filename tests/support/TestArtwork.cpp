/*
 * Makes artwork whose colours a test can predict. The constructor encodes 128 frames into one
 * stack file in a temporary folder, points an environment variable at that folder while
 * NevrinArtwork is constructed, then puts the variable back. frameColour looks up the same table
 * that the frames were drawn from, and makeTestAtlas paints its cells with cellColour, so expected
 * and drawn colours share one source.
 */
#include "TestArtwork.h"

#include "tests/support/FrameStackFile.h"

#include <cstdlib>
#include <map>
#include <vector>

namespace
{
constexpr int frameSize = 1024;
constexpr int frameCount = 128;
constexpr int atlasCellWidth = 220;
constexpr int atlasCellHeight = 112;

const juce::Colour unmarkedFrameColour (0xff808080);
const std::map<int, juce::Colour> markedFrameColours {
    { 0, juce::Colour (0xff0000ff) },  { 1, juce::Colour (0xff00ff00) },   { 2, juce::Colour (0xffff0000) },
    { 62, juce::Colour (0xff00ffff) }, { 63, juce::Colour (0xffff00ff) },  { 64, juce::Colour (0xffffff00) },
    { 65, juce::Colour (0xff0080ff) }, { 126, juce::Colour (0xffff8000) }, { 127, juce::Colour (0xff80ff00) },
};

// A lossless WebP frame: the colour in the middle half, transparent around it.
juce::MemoryBlock encodeFrame (juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, frameSize, frameSize, true);
    // The square runs from pixel 256 up to, but not including, 768 on both axes.
    image.clear ({ frameSize / 4, frameSize / 4, frameSize / 2, frameSize / 2 }, colour);

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    // Opaque or clear pixels: no premultiplication to undo.
    return encodeLosslessBgra (pixels.data, frameSize, frameSize, pixels.lineStride);
}

// A ".nframes" file whose marked frames have squares of their own colours.
juce::MemoryBlock makeFrameStack()
{
    // The grey frame is encoded once and its bytes copied for all 119 unmarked frames, since
    // encoding each of them would only repeat the work.
    const auto unmarked = encodeFrame (unmarkedFrameColour);
    std::vector<juce::MemoryBlock> frames;

    for (int i = 0; i < frameCount; ++i)
    {
        const auto marked = markedFrameColours.find (i);
        frames.push_back (marked == markedFrameColours.end() ? unmarked : encodeFrame (marked->second));
    }

    return makeFrameStackFile (frames);
}

const char* const artworkVariable = "VELTRANE_NEVRIN_UI_ASSETS";
} // namespace

TestArtwork::TestArtwork()
    : folder (juce::File::createTempFile ("artwork"))
{
    // createTempFile only picks an unused name, so the folder must be made before the stack is
    // written into it.
    folder.createDirectory();

    const auto stack = makeFrameStack();
    folder.getChildFile ("dark_matter_fine.nframes").replaceWithData (stack.getData(), stack.getSize());

    // The artwork finds its folder through the variable; the previous value comes back after.
    const auto* previous = std::getenv (artworkVariable);
    // A copy is needed because setenv may invalidate the text that getenv returned.
    const juce::String restore (previous != nullptr ? previous : "");
    ::setenv (artworkVariable, folder.getFullPathName().toRawUTF8(), 1);

    artwork = std::make_unique<NevrinArtwork>();

    // A variable that was absent is removed again, not left set to an empty string.
    if (previous != nullptr)
        ::setenv (artworkVariable, restore.toRawUTF8(), 1);
    else
        ::unsetenv (artworkVariable);
}

TestArtwork::~TestArtwork()
{
    // Members are destroyed only after this body, so without the reset the artwork would outlive
    // its folder.
    artwork.reset();
    folder.deleteRecursively();
}

juce::Colour TestArtwork::frameColour (int index)
{
    const auto marked = markedFrameColours.find (index);
    // An index outside 0 to 127 also gets the grey.
    return marked == markedFrameColours.end() ? unmarkedFrameColour : marked->second;
}

juce::Colour cellColour (int column, int row)
{
    // Column 10, row 9 gives red 220 and green 200. From column or row 12 on, the value passes 255
    // and wraps.
    return juce::Colour (static_cast<juce::uint8> (20 + column * 20), static_cast<juce::uint8> (20 + row * 20),
                         static_cast<juce::uint8> (200));
}

juce::Image makeTestAtlas (int width, int height)
{
    juce::Image atlas (juce::Image::ARGB, width, height, true);

    // Cells that reach past the right or bottom edge are clipped to the image.
    for (int y = 0; y < height; y += atlasCellHeight)
        for (int x = 0; x < width; x += atlasCellWidth)
            atlas.clear ({ x, y, atlasCellWidth, atlasCellHeight },
                         cellColour (x / atlasCellWidth, y / atlasCellHeight));

    return atlas;
}
