#pragma once

#include <juce_core/juce_core.h>

#include <png.h>

/** A value for every byte of a pixel that differs from its neighbours' and sweeps 0 to 255 over
    an image, alpha included, so that premultiplication meets every alpha from 0 to 255. */
juce::uint8 patternByte (int x, int y, int channel);

/** How a PNG file written by writePatternPng is laid out. */
struct PatternPngLayout
{
    int colourType; // PNG_COLOR_TYPE_GRAY, _GRAY_ALPHA, _RGB or _RGB_ALPHA
    int bitDepth;   // 8 or 16
    bool interlaced;
    bool transparentColour; // a tRNS chunk, for grey and RGB only
    png_uint_32 gamma;      // the gAMA chunk's value (100000 is 1.0); 0 writes none
};

/** A PNG file of that layout and size, written by libpng's full writer (which, unlike the
    simplified one, can interlace). Its samples follow patternByte: the high byte of a 16-bit
    sample is patternByte (x, y, c), the low byte patternByte (y, x, c). With a transparent
    colour, every fifth pixel along each row has that colour. */
juce::MemoryBlock writePatternPng (const PatternPngLayout& layout, int width, int height);
