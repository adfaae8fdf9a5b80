#include "editor/artwork/PngDecoder.h"

#include <png.h>

#include <cstdio>

namespace
{
// libpng writes straight into the image's rows, in the byte order of the framework's pixels.
static_assert (juce::PixelARGB::indexB == 0 && juce::PixelARGB::indexG == 1 && juce::PixelARGB::indexR == 2 &&
                   juce::PixelARGB::indexA == 3,
               "ARGB pixels are BGRA in memory");
static_assert (juce::PixelRGB::indexB == 0 && juce::PixelRGB::indexG == 1 && juce::PixelRGB::indexR == 2,
               "RGB pixels are BGR in memory");

// The header chunk stands first in every file libpng accepts: after the 8-byte signature come its
// length, its type and 13 bytes of data, of which the interlace method is the last.
constexpr juce::int64 interlaceMethodAt = 28;

/** A png_image for reading, freed (with the file libpng opened for it) on every way out. */
struct ScopedPngImage
{
    ScopedPngImage() { image.version = PNG_IMAGE_VERSION; }
    ~ScopedPngImage() { png_image_free (&image); }

    png_image image {};

    JUCE_DECLARE_NON_COPYABLE (ScopedPngImage)
};

// libpng's full reader reports an error by calling this, which must not return: it jumps back to
// the setjmp of the reading step under way. Warnings are ignored, as they are from the simplified
// API.
[[noreturn]] void jumpBackOnError (png_structp png, png_const_charp)
{
    png_longjmp (png, 1);
}

void ignoreWarning (png_structp, png_const_charp) {}

/** libpng's full reader on an open file, all freed and closed on every way out. */
struct ScopedPngReader
{
    explicit ScopedPngReader (const juce::File& file)
        : stream (std::fopen (file.getFullPathName().toRawUTF8(), "rb"))
    {
        if (stream == nullptr)
            return;

        png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, jumpBackOnError, ignoreWarning);

        if (png != nullptr)
            info = png_create_info_struct (png);
    }

    ~ScopedPngReader()
    {
        if (png != nullptr)
            png_destroy_read_struct (&png, &info, nullptr);

        if (stream != nullptr)
            std::fclose (stream);
    }

    bool isReady() const { return info != nullptr; }

    std::FILE* stream = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ScopedPngReader)
};

bool withinSideLimit (png_uint_32 width, png_uint_32 height)
{
    constexpr auto maxSide = static_cast<png_uint_32> (maxPngSide);
    return width <= maxSide && height <= maxSide;
}

bool isInterlaced (const juce::File& file)
{
    juce::FileInputStream stream (file);
    return stream.openedOk() && stream.setPosition (interlaceMethodAt) && stream.readByte() != 0;
}

// libpng hands over straight alpha; the framework's loader premultiplies with the pixel's own
// rounding, so this does too. Images without alpha are left as they are.
void premultiply (const juce::Image::BitmapData& bitmap)
{
    if (bitmap.pixelFormat != juce::Image::ARGB)
        return;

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

    premultiply (bitmap);
    return true;
}

// The two steps below are where libpng's errors jump back to. They hold nothing with a destructor
// (the jump would skip it) and read nothing after a jump but return failure at once.

// Reads the chunks before the image data, refuses a side beyond the limit before libpng allocates
// its row buffers, and sets libpng up as the simplified API sets itself up for BGR or BGRA output
// with 16-bit samples taken for sRGB: a transparent colour expanded to alpha, grey spread to RGB,
// 16-bit samples rounded to 8 bits, the file's gamma (sRGB when it gives none) re-encoded to sRGB,
// and a damaged ancillary chunk only a warning. Returns the number of passes to read, 0 on any
// failure.
int startReading (png_structp png, png_infop info, std::FILE* stream)
{
    if (setjmp (png_jmpbuf (png)) != 0)
        return 0;

    png_init_io (png, stream);
    png_set_benign_errors (png, 1);
    png_read_info (png, info);

    if (! withinSideLimit (png_get_image_width (png, info), png_get_image_height (png, info)))
        return 0;

    png_set_expand (png);

    if ((png_get_color_type (png, info) & PNG_COLOR_MASK_COLOR) == 0)
        png_set_gray_to_rgb (png);

    png_set_alpha_mode_fixed (png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
    png_set_scale_16 (png);
    png_set_bgr (png);

    const int passes = png_set_interlace_handling (png);
    png_read_update_info (png, info);
    return passes;
}

// Reads every pass into the image's rows; each pass writes only its own pixels, so all seven
// together fill every pixel.
bool readRows (png_structp png, int passes, const juce::Image::BitmapData& bitmap)
{
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;

    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < bitmap.height; ++y)
            png_read_row (png, bitmap.getLinePointer (y), nullptr);

    return true;
}

// libpng's simplified API (in Debian's 1.6.39) puts the passes of interlaced files with 16-bit
// samples together wrongly: each row it reads overwrites what the earlier passes left in the
// rows. Its full API, set up the same way, gives the pixels that the simplified API gives for the
// same image without interlacing. Like the simplified API, this reads no further than the image
// data.
juce::Image decodeWithFullReader (const juce::File& file)
{
    const ScopedPngReader reader (file);

    if (! reader.isReady())
        return {};

    const int passes = startReading (reader.png, reader.info, reader.stream);

    if (passes == 0)
        return {};

    const auto channels = png_get_channels (reader.png, reader.info);

    if (png_get_bit_depth (reader.png, reader.info) != 8 || (channels != 3 && channels != 4))
        return {};

    juce::Image image (channels == 4 ? juce::Image::ARGB : juce::Image::RGB,
                       static_cast<int> (png_get_image_width (reader.png, reader.info)),
                       static_cast<int> (png_get_image_height (reader.png, reader.info)), false);
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);

    // libpng writes whole rows of its own length, which must be the image's.
    if (png_get_rowbytes (reader.png, reader.info) != static_cast<size_t> (bitmap.width * bitmap.pixelStride))
        return {};

    if (! readRows (reader.png, passes, bitmap))
        return {};

    premultiply (bitmap);
    return image;
}
} // namespace

juce::Image decodePngFile (const juce::File& file)
{
    ScopedPngImage png;

    if (png_image_begin_read_from_file (&png.image, file.getFullPathName().toRawUTF8()) == 0)
        return {};

    if (! withinSideLimit (png.image.width, png.image.height))
        return {};

    if ((png.image.format & PNG_FORMAT_FLAG_LINEAR) != 0 && isInterlaced (file))
        return decodeWithFullReader (file);

    // The framework's loader cuts 16-bit samples to 8 bits as they stand; without this libpng
    // would take them for linear light and re-encode them brighter.
    png.image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;

    const bool hasAlpha = (png.image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png.image.format = hasAlpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;

    juce::Image image (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, static_cast<int> (png.image.width),
                       static_cast<int> (png.image.height), false);

    return readPixels (png.image, image) ? image : juce::Image();
}
