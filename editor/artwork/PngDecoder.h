#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

/** The longest side, in pixels, of a PNG file that decodePngFile reads: at this size a decoded
    ARGB image takes 1 GiB, and the framework's image arithmetic stays within int. */
constexpr int maxPngSide = 16384;

/** The image in a PNG file, as the framework's own PNG loader makes it from an intact 8-bit file:
    premultiplied ARGB when the file has an alpha channel or a transparent colour, RGB otherwise.
    A file that is missing, damaged or no PNG, or whose header claims more than maxPngSide pixels
    on a side, gives the null image; libpng checks the file, and the size is checked before the
    pixels are allocated. */
juce::Image decodePngFile (const juce::File& file);
