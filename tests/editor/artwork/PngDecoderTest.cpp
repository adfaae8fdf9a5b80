#include "editor/artwork/PngDecoder.h"

#include "tests/support/DamagedPng.h"
#include "tests/support/ImageComparison.h"
#include "tests/support/PatternPng.h"

#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace
{
const juce::File artworkFolder (NEVRIN_ARTWORK_DIR);
const char* const artworkImages[] = { "faceplate.png", "signature_overlay.png", "number_atlas.png" };

/** A temporary folder, deleted with all it holds. */
struct ScratchFolder
{
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File write (const char* name, const juce::MemoryBlock& bytes) const
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (bytes.getSize() > 0 && file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    const juce::File folder = juce::File::createTempFile ("png");
};

/** A PNG file of that libpng layout, written by libpng: grey, colour or palette images, with or
    without alpha, of 8 bits, or of 16 bits (linear formats). Palettes hold sixteen entries. */
juce::MemoryBlock writePng (png_uint_32 format, int width, int height)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32> (width);
    image.height = static_cast<png_uint_32> (height);
    image.format = format;

    const bool paletted = (format & PNG_FORMAT_FLAG_COLORMAP) != 0;
    const bool sixteenBit = (format & PNG_FORMAT_FLAG_LINEAR) != 0;
    const auto channels = static_cast<int> (PNG_IMAGE_SAMPLE_CHANNELS (format));
    const int components = paletted ? 1 : channels;
    std::vector<juce::uint8> pixels (PNG_IMAGE_SIZE (image));
    std::vector<juce::uint16> wide (sixteenBit ? pixels.size() / 2 : 0);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
            {
                const auto at = static_cast<size_t> ((y * width + x) * components + c);

                if (paletted)
                    pixels[at] = static_cast<juce::uint8> ((x + y) % 16);
                else if (sixteenBit)
                    wide[at] = static_cast<juce::uint16> (patternByte (x, y, c) << 8 | patternByte (y, x, c));
                else
                    pixels[at] = patternByte (x, y, c);
            }

    std::vector<juce::uint8> palette (16 * static_cast<size_t> (channels));
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = static_cast<juce::uint8> (i * 37);

    image.colormap_entries = paletted ? 16 : 0;

    const void* buffer = sixteenBit ? static_cast<const void*> (wide.data()) : pixels.data();
    const void* colormap = paletted ? palette.data() : nullptr;
    png_alloc_size_t size = 0;

    if (png_image_write_to_memory (&image, nullptr, &size, 0, buffer, 0, colormap) == 0)
        return {};

    juce::MemoryBlock file (size);
    if (png_image_write_to_memory (&image, file.getData(), &size, 0, buffer, 0, colormap) == 0)
        return {};

    file.setSize (size);
    return file;
}

// The largest difference between two bytes in the same place of two images of one format and
// size.
int largestByteDifference (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    int largest = 0;

    for (int y = 0; y < da.height; ++y)
        for (int i = 0; i < da.width * da.pixelStride; ++i)
            largest = std::max (largest, std::abs (da.getLinePointer (y)[i] - db.getLinePointer (y)[i]));

    return largest;
}

struct LayoutCase
{
    const char* what;
    int colourType;
    int bitDepth;
    bool transparentColour;
    png_uint_32 gamma; // 0 for none
};

// The colour types and transparency that 16-bit samples can have, and their 8-bit twins; three
// with a gamma chunk, which the decoder applies as libpng does.
const LayoutCase interlacingCases[] = {
    { "16-bit grey", PNG_COLOR_TYPE_GRAY, 16, false, 0 },
    { "16-bit grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, 0 },
    { "16-bit RGB", PNG_COLOR_TYPE_RGB, 16, false, 0 },
    { "16-bit RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, 0 },
    { "16-bit grey with a transparent colour", PNG_COLOR_TYPE_GRAY, 16, true, 0 },
    { "16-bit RGB with a transparent colour", PNG_COLOR_TYPE_RGB, 16, true, 0 },
    { "16-bit RGB, linear gamma", PNG_COLOR_TYPE_RGB, 16, false, 100000 },
    { "16-bit RGBA, linear gamma", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, 100000 },
    { "16-bit grey with a transparent colour, gamma 1/1.8", PNG_COLOR_TYPE_GRAY, 16, true, 55556 },
    { "8-bit grey", PNG_COLOR_TYPE_GRAY, 8, false, 0 },
    { "8-bit grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, 0 },
    { "8-bit RGB", PNG_COLOR_TYPE_RGB, 8, false, 0 },
    { "8-bit RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 0 },
    { "8-bit grey with a transparent colour", PNG_COLOR_TYPE_GRAY, 8, true, 0 },
    { "8-bit RGB with a transparent colour", PNG_COLOR_TYPE_RGB, 8, true, 0 },
};

PatternPngLayout layoutOf (const LayoutCase& c, bool interlaced)
{
    return { c.colourType, c.bitDepth, interlaced, c.transparentColour, c.gamma };
}

bool hasAlpha (const LayoutCase& c)
{
    return (c.colourType & PNG_COLOR_MASK_ALPHA) != 0 || c.transparentColour;
}
} // namespace

TEST (PngDecoder, ArtworkDecodesAsTheFrameworkLoadsIt)
{
    for (const auto* name : artworkImages)
    {
        SCOPED_TRACE (name);
        const auto file = artworkFolder.getChildFile (name);
        const auto decoded = decodePngFile (file);

        ASSERT_TRUE (decoded.isValid());
        EXPECT_TRUE (sameStoredPixels (decoded, juce::ImageFileFormat::loadFrom (file)));
    }
}

// The framework gives ARGB to a file with an alpha channel or a transparent palette entry, RGB to
// every other; odd widths leave padding at the end of each RGB row.
TEST (PngDecoder, EveryLayoutDecodesAsTheFrameworkLoadsIt)
{
    const struct
    {
        const char* what;
        png_uint_32 format;
        juce::Image::PixelFormat pixelFormat;
    } cases[] = {
        { "grey", PNG_FORMAT_GRAY, juce::Image::RGB },
        { "grey and alpha", PNG_FORMAT_GA, juce::Image::ARGB },
        { "RGB", PNG_FORMAT_RGB, juce::Image::RGB },
        { "RGBA", PNG_FORMAT_RGBA, juce::Image::ARGB },
        { "palette", PNG_FORMAT_RGB_COLORMAP, juce::Image::RGB },
        { "palette with transparency", PNG_FORMAT_RGBA_COLORMAP, juce::Image::ARGB },
    };

    const ScratchFolder scratch;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = scratch.write ("layout.png", writePng (c.format, 37, 23));
        const auto decoded = decodePngFile (file);
        const auto loaded = juce::ImageFileFormat::loadFrom (file);

        ASSERT_TRUE (decoded.isValid());
        EXPECT_EQ (decoded.getFormat(), c.pixelFormat);
        EXPECT_EQ (decoded.getBounds(), juce::Rectangle<int> (37, 23));
        EXPECT_TRUE (sameStoredPixels (decoded, loaded));
    }
}

// Sixteen-bit samples without a gamma chunk: the framework cuts them to their high byte, libpng
// rounds them to the nearest 8-bit value; neither takes them for linear light.
TEST (PngDecoder, SixteenBitFilesDecodeNearlyAsTheFrameworkLoadsThem)
{
    const struct
    {
        const char* what;
        png_uint_32 format;
        juce::Image::PixelFormat pixelFormat;
        int largestDifference; // a step more where the step is premultiplied
    } cases[] = {
        { "RGB", PNG_FORMAT_LINEAR_RGB, juce::Image::RGB, 1 },
        { "RGBA", PNG_FORMAT_LINEAR_RGB_ALPHA, juce::Image::ARGB, 2 },
    };

    const ScratchFolder scratch;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = scratch.write ("deep.png", withoutPngChunks (writePng (c.format, 37, 23), "gAMA"));
        const auto decoded = decodePngFile (file);
        const auto loaded = juce::ImageFileFormat::loadFrom (file);

        ASSERT_TRUE (decoded.isValid());
        ASSERT_EQ (decoded.getFormat(), c.pixelFormat);
        ASSERT_EQ (loaded.getFormat(), c.pixelFormat);
        EXPECT_LE (largestByteDifference (decoded, loaded), c.largestDifference);
    }
}

TEST (PngDecoder, DamagedArtworkGivesTheNullImage)
{
    const ScratchFolder scratch;

    for (const auto* name : artworkImages)
    {
        for (const auto& c : allPngDamages())
        {
            SCOPED_TRACE (juce::String (name) + ", " + c.what);
            const auto file = scratch.folder.getChildFile (name);
            ASSERT_TRUE (artworkFolder.getChildFile (name).copyFileTo (file));
            ASSERT_TRUE (damagePngFile (file, c.damage));
            EXPECT_TRUE (decodePngFile (file).isNull());
        }
    }

    EXPECT_TRUE (decodePngFile (scratch.folder.getChildFile ("missing.png")).isNull());
    EXPECT_TRUE (decodePngFile (scratch.folder).isNull()) << "a folder";
}

// A file of the largest side decodes; one pixel more on either side is refused, though the file
// is intact.
TEST (PngDecoder, SidesBeyondTheBoundAreRefused)
{
    const struct
    {
        int width, height;
        bool decodes;
    } cases[] = {
        { maxPngSide, 1, true },
        { 1, maxPngSide, true },
        { maxPngSide + 1, 1, false },
        { 1, maxPngSide + 1, false },
    };

    const ScratchFolder scratch;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        const auto file = scratch.write ("long.png", writePng (PNG_FORMAT_GRAY, c.width, c.height));
        const auto decoded = decodePngFile (file);

        EXPECT_EQ (decoded.isValid(), c.decodes);
        EXPECT_TRUE (juce::ImageFileFormat::loadFrom (file).isValid()) << "the file is intact";
    }
}

// Put together, the seven passes of an interlaced file give the image that the same file written
// without interlacing gives, byte for byte. Odd widths leave padding at the end of each RGB row;
// the smallest images leave some passes empty.
TEST (PngDecoder, InterlacedFilesDecodeAsTheirPlainCopies)
{
    const ScratchFolder scratch;

    for (const auto& c : interlacingCases)
    {
        for (const auto size : { juce::Point<int> (37, 23), juce::Point<int> (5, 3), juce::Point<int> (1, 1) })
        {
            SCOPED_TRACE (juce::String (c.what) + ", " + size.toString());
            const auto plain =
                decodePngFile (scratch.write ("plain.png", writePatternPng (layoutOf (c, false), size.x, size.y)));
            const auto interlaced =
                decodePngFile (scratch.write ("interlaced.png", writePatternPng (layoutOf (c, true), size.x, size.y)));

            ASSERT_TRUE (plain.isValid());
            EXPECT_EQ (plain.getFormat(), hasAlpha (c) ? juce::Image::ARGB : juce::Image::RGB);
            EXPECT_TRUE (sameStoredPixels (interlaced, plain));
        }
    }
}

// The framework ignores gamma chunks, so only the files without one are compared with it; its
// 16-bit samples differ by the rounding that SixteenBitFilesDecodeNearlyAsTheFrameworkLoadsThem
// describes.
TEST (PngDecoder, InterlacedSixteenBitFilesDecodeNearlyAsTheFrameworkLoadsThem)
{
    const ScratchFolder scratch;

    for (const auto& c : interlacingCases)
    {
        if (c.bitDepth != 16 || c.gamma != 0)
            continue;

        SCOPED_TRACE (c.what);
        const auto file = scratch.write ("interlaced.png", writePatternPng (layoutOf (c, true), 37, 23));
        const auto decoded = decodePngFile (file);
        const auto loaded = juce::ImageFileFormat::loadFrom (file);

        ASSERT_TRUE (decoded.isValid());
        ASSERT_EQ (decoded.getFormat(), loaded.getFormat());
        EXPECT_LE (largestByteDifference (decoded, loaded), hasAlpha (c) ? 2 : 1);
    }
}

TEST (PngDecoder, DamagedInterlacedSixteenBitFilesGiveTheNullImage)
{
    const ScratchFolder scratch;

    for (const auto& c : interlacingCases)
    {
        if (c.bitDepth != 16)
            continue;

        const auto intact = writePatternPng (layoutOf (c, true), 128, 96);
        ASSERT_GT (intact.getSize(), 2000u) << c.what << ": every cut falls inside the image data";
        ASSERT_TRUE (decodePngFile (scratch.write ("intact.png", intact)).isValid()) << c.what;

        for (const auto& damage : allPngDamages())
        {
            SCOPED_TRACE (juce::String (c.what) + ", " + damage.what);
            const auto file = scratch.write ("damaged.png", intact);
            ASSERT_TRUE (damagePngFile (file, damage.damage));
            EXPECT_TRUE (decodePngFile (file).isNull());
        }
    }
}
