/*
 * Builds PNG files in memory whose pixels follow a formula, so that a test can work out any sample
 * without decoding the file. patternRows asks sample for each channel's value and packs it into
 * bytes, writeHeader sets the matching header chunks, and libpng hands the encoded file to
 * appendToBlock piece by piece. The keyed pixels and the tRNS chunk both take their colour from
 * transparentSamples, which keeps them in agreement.
 */
#include "tests/support/PatternPng.h"

#include <vector>

namespace
{
// The transparent colour's 16-bit samples: red (or grey), green, blue. Their high bytes serve
// 8-bit files.
constexpr juce::uint16 transparentSamples[] = { 0x1234, 0x5678, 0x9abc };

int channelCount (int colourType)
{
    switch (colourType)
    {
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB:
            return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return 4;
        default:
            return 1;
    }
}

juce::uint16 sample (const PatternPngLayout& layout, int x, int y, int channel)
{
    // Layouts with alpha ignore the transparent colour, which also keeps channel within the three
    // entries of transparentSamples.
    const bool keyed = layout.transparentColour && (layout.colourType & PNG_COLOR_MASK_ALPHA) == 0;

    if (keyed && (x + y) % 5 == 0)
        return transparentSamples[channel];

    // At x 1, y 2, channel 0 the two bytes are 33 and 27, giving 0x211b.
    return static_cast<juce::uint16> (patternByte (x, y, channel) << 8 | patternByte (y, x, channel));
}

// The image's rows as the file stores them: 16-bit samples big-endian.
std::vector<std::vector<png_byte>> patternRows (const PatternPngLayout& layout, int width, int height)
{
    const int channels = channelCount (layout.colourType);
    const int bytesPerSample = layout.bitDepth / 8;
    std::vector<std::vector<png_byte>> rows (static_cast<size_t> (height));

    for (int y = 0; y < height; ++y)
    {
        auto& row = rows[static_cast<size_t> (y)];

        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
            {
                const auto value = sample (layout, x, y, c);

                // An 8-bit file keeps only this high byte.
                row.push_back (static_cast<png_byte> (value >> 8));

                if (bytesPerSample == 2)
                    row.push_back (static_cast<png_byte> (value & 0xff));
            }
    }

    return rows;
}

void appendToBlock (png_structp png, png_bytep data, size_t size)
{
    static_cast<juce::MemoryBlock*> (png_get_io_ptr (png))->append (data, size);
}

void flushNothing (png_structp) {}

void writeHeader (png_structp png, png_infop info, const PatternPngLayout& layout, int width, int height)
{
    png_set_IHDR (png, info, static_cast<png_uint_32> (width), static_cast<png_uint_32> (height), layout.bitDepth,
                  layout.colourType, layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                  PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);

    if (layout.transparentColour)
    {
        // At 8 bits the shift is 8, so 0x1234 becomes 0x12, the byte that patternRows stores for a
        // keyed pixel; at 16 bits nothing is shifted.
        const int shift = 16 - layout.bitDepth;
        png_color_16 colour {};
        colour.gray = colour.red = static_cast<png_uint_16> (transparentSamples[0] >> shift);
        colour.green = static_cast<png_uint_16> (transparentSamples[1] >> shift);
        colour.blue = static_cast<png_uint_16> (transparentSamples[2] >> shift);
        png_set_tRNS (png, info, nullptr, 0, &colour);
    }

    if (layout.gamma != 0)
        png_set_gAMA_fixed (png, info, static_cast<png_fixed_point> (layout.gamma));
}
} // namespace

juce::uint8 patternByte (int x, int y, int channel)
{
    // The cast wraps modulo 256: x 30, y 5, channel 1 gives 336, stored as 80. Because 7 is odd,
    // 256 consecutive pixels of a row meet every value once.
    return static_cast<juce::uint8> (x * 7 + y * 13 + channel * 61);
}

juce::MemoryBlock writePatternPng (const PatternPngLayout& layout, int width, int height)
{
    auto rows = patternRows (layout, width, height);
    // These pointers borrow from rows, which must stay alive and unresized until the image is
    // written.
    std::vector<png_bytep> rowPointers;

    for (auto& row : rows)
        rowPointers.push_back (row.data());

    juce::MemoryBlock file;
    png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct (png) : nullptr;

    // libpng's own error handler jumps back here; everything above is set up beforehand.
    if (info == nullptr || setjmp (png_jmpbuf (png)) != 0)
    {
        // Either pointer may still be null here, which libpng accepts. Failure shows as an empty
        // block.
        png_destroy_write_struct (&png, &info);
        return {};
    }

    png_set_write_fn (png, &file, appendToBlock, flushNothing);
    writeHeader (png, info, layout, width, height);
    png_write_info (png, info);
    // The full rows are passed once even for an interlaced file: png_write_image makes the Adam7
    // passes itself.
    png_write_image (png, rowPointers.data());
    png_write_end (png, info);
    png_destroy_write_struct (&png, &info);
    return file;
}
