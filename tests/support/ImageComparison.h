#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstring>

/** True when both images have the same size and the same colour at every pixel. */
inline bool sameImages (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

/** True when both images have the same format and size and the same bytes in every pixel, as
    stored (premultiplied where the format has alpha). */
inline bool sameStoredPixels (const juce::Image& a, const juce::Image& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();

    if (a.getFormat() != b.getFormat() || a.getBounds() != b.getBounds())
        return false;

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    const auto rowBytes = static_cast<size_t> (da.width * da.pixelStride);

    for (int y = 0; y < da.height; ++y)
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), rowBytes) != 0)
            return false;

    return true;
}
