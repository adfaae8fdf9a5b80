#include "editor/artwork/PngDecoder.h"

#include <png.h>

namespace
{
// libpng writes straight into the image's rows, in the byte order of the framework's pixels.
static_assert (juce::PixelARGB::indexB == 0 && juce::PixelARGB::indexG == 1 && juce::PixelARGB::indexR == 2 &&
                   juce::PixelARGB::indexA == 3,
               "ARGB pixels are BGRA in memory");
static_assert (juce::PixelRGB::indexB == 0 && juce::PixelRGB::indexG == 1 && juce::PixelRGB::indexR == 2,
               "RGB pixels are BGR in memory");

/** A png_image for reading, freed (with the file libpng opened for it) on every way out. */
struct ScopedPngImage
{
    ScopedPngImage() { image.version = PNG_IMAGE_VERSION; }
    ~ScopedPngImage() { png_image_free (&image); }

    png_image image {};

    JUCE_DECLARE_NON_COPYABLE (ScopedPngImage)
};

// libpng hands over straight alpha; the framework's loader premultiplies with the pixel's own
// rounding, so this does too.
void premultiply (const juce::Image::BitmapData& bitmap)
{
    for (int y = 0; y < bitmap.height; ++y)
    {
        auto* pixel = reinterpret_cast<juce::PixelARGB*> (bitmap.getLinePointer (y));

        for (int x = 0; x < bitmap.width; ++x)
            pixel[x].premultiply();
    }
}

// Decodes the rows into the image, which has the file's size and the format asked for.
bool readPixels (png_image& png, const juce::Image& image)
{
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);

    // The row stride counts bytes for 8-bit formats.
    if (png_image_finish_read (&png, nullptr, bitmap.data, bitmap.lineStride, nullptr) == 0)
        return false;

    if (image.getFormat() == juce::Image::ARGB)
        premultiply (bitmap);

    return true;
}
} // namespace

juce::Image decodePngFile (const juce::File& file)
{
    ScopedPngImage png;

    if (png_image_begin_read_from_file (&png.image, file.getFullPathName().toRawUTF8()) == 0)
        return {};

    constexpr auto maxSide = static_cast<png_uint_32> (maxPngSide);

    if (png.image.width > maxSide || png.image.height > maxSide)
        return {};

    // The framework's loader cuts 16-bit samples to 8 bits as they stand; without this libpng
    // would take them for linear light and re-encode them brighter.
    png.image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;

    const bool hasAlpha = (png.image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png.image.format = hasAlpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;

    juce::Image image (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, static_cast<int> (png.image.width),
                       static_cast<int> (png.image.height), false);

    return readPixels (png.image, image) ? image : juce::Image();
}
