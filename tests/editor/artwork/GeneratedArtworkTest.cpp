// The artwork set that the build draws and places in the bundles (build/Artwork-v2): every
// file loads the way the editor loads it, and the shader meets the renderer's interface.

#include "editor/artwork/FrameStack.h"
#include "editor/artwork/PngDecoder.h"
#include "editor/renderer/PlateRenderer.h"

#include <gtest/gtest.h>

namespace
{
const juce::File artworkFolder (NEVRIN_ARTWORK_DIR);

// Gives a null image when the file cannot be decoded, so callers assert isValid before they
// measure anything.
juce::Image loadImage (const char* name)
{
    return decodePngFile (artworkFolder.getChildFile (name));
}

// Mean of red, green and blue over the image, 0..255.
double meanLevel (const juce::Image& image)
{
    // The image must not be empty, since the sum is divided by its area. Alpha does not enter the
    // mean.
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readOnly);
    double sum = 0.0;

    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x)
        {
            const auto colour = bitmap.getPixelColour (x, y);
            sum += colour.getRed() + colour.getGreen() + colour.getBlue();
        }

    return sum / (3.0 * bitmap.width * bitmap.height);
}
} // namespace

TEST (GeneratedArtwork, EveryFileLoads)
{
    FrameStack frames;
    ASSERT_TRUE (frames.load (artworkFolder.getChildFile ("dark_matter_fine.nframes")));

    const auto first = frames.getFrame (0);
    const auto last = frames.getFrame (127);
    ASSERT_TRUE (last.isValid());
    EXPECT_EQ (last.getWidth(), 1024);
    EXPECT_EQ (last.getHeight(), 1024);
    EXPECT_GT (meanLevel (last), meanLevel (first)) << "the knob lights up as it turns";
    EXPECT_EQ (juce::Colour (first.getPixelAt (0, 0)).getAlpha(), 0) << "transparent around the knob";
    EXPECT_EQ (juce::Colour (first.getPixelAt (512, 512)).getAlpha(), 255) << "an opaque knob";

    // The atlas size follows from its grid: 11 columns of 220 make 2420, and 10 rows of 112 make
    // 1120.
    const struct
    {
        const char* name;
        int width, height;
    } images[] = { { "faceplate.png", 1280, 1536 },
                   { "signature_overlay.png", 1280, 1536 },
                   { "number_atlas.png", 2420, 1120 } };

    for (const auto& expected : images)
    {
        SCOPED_TRACE (expected.name);
        const auto image = loadImage (expected.name);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), expected.width);
        EXPECT_EQ (image.getHeight(), expected.height);
    }

    const auto shader = artworkFolder.getChildFile ("liquid_light.glsl").loadFileAsString();
    EXPECT_TRUE (shader.isNotEmpty());
    // trimStart keeps leading blanks or empty lines from hiding a directive at the start.
    EXPECT_FALSE (shader.trimStart().startsWith ("#")) << "its first line continues the renderer's prefix";
}

TEST (GeneratedArtwork, AtlasCellsHoldTheirNumbers)
{
    const auto atlas = loadImage ("number_atlas.png");
    ASSERT_TRUE (atlas.isValid());

    // Cells 0 to 100 are drawn, the nine cells after 100 stay empty.
    for (int n = 0; n < 110; ++n)
    {
        // Cells run row by row, eleven to a row. Cell 100 is in column 100 % 11 = 1 and row 100 /
        // 11 = 9, so its corner is at 220, 1008.
        const auto cell = atlas.getClippedImage ({ (n % 11) * 220, (n / 11) * 112, 220, 112 });
        // Comparing two truth values catches both a missing number and stray light in a cell that
        // should be empty.
        EXPECT_EQ (meanLevel (cell) > 0.0, n <= 100) << "cell " << n;
    }
}

namespace
{
// Mean difference of red, green and blue between two images of one size, 0..255, with the
// second one read upside down when asked.
double meanDifference (const juce::Image& a, const juce::Image& b, bool flipB)
{
    // The loops follow the size of the first image and read the second at the same places, so both
    // must have the same size.
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    double sum = 0.0;

    // Every second pixel in each direction is enough for a mean and costs a quarter of the reads.
    // The divisor matches for even sides: 1280 x 1536 gives 640 x 768 samples.
    for (int y = 0; y < da.height; y += 2)
        for (int x = 0; x < da.width; x += 2)
        {
            const auto ca = da.getPixelColour (x, y);
            // Flipped, row 0 is compared with the last row, 1535 in an image 1536 high.
            const auto cb = db.getPixelColour (x, flipB ? db.height - 1 - y : y);
            sum += std::abs (ca.getRed() - cb.getRed()) + std::abs (ca.getGreen() - cb.getGreen())
                 + std::abs (ca.getBlue() - cb.getBlue());
        }

    return sum / (3.0 * (da.width / 2) * (da.height / 2));
}
} // namespace

TEST (GeneratedArtwork, ShaderLightsTheUprightPlateAsTheAmountRises)
{
    const auto plate = loadImage ("faceplate.png");
    ASSERT_TRUE (plate.isValid());

    PlateRenderer renderer;
    // Nothing can be rendered until this succeeds, so the test stops here with the renderer's own
    // error text.
    ASSERT_TRUE (renderer.initialise (artworkFolder.getChildFile ("faceplate.png"),
                                      artworkFolder.getChildFile ("liquid_light.glsl")))
        << renderer.getLastError();

    const auto dark = renderer.renderFrame (0);
    const auto middle = renderer.renderFrame (64);
    const auto bright = renderer.renderFrame (127);

    EXPECT_LT (meanLevel (dark), meanLevel (middle));
    EXPECT_LT (meanLevel (middle), meanLevel (bright));
    // The dark frame has the least light added, so it is the closest to the bare plate. Its
    // difference must be under half of that to the flipped plate; output with its rows reversed
    // would match the flipped plate better and fail.
    EXPECT_LT (meanDifference (dark, plate, false) * 2.0, meanDifference (dark, plate, true)) << "the plate upright";

    // Opaque output, so the returned image is valid premultiplied ARGB.
    EXPECT_EQ (juce::Colour (bright.getPixelAt (640, 100)).getAlpha(), 255);
}
