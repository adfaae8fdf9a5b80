#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

/** Small helpers for the artwork's per-pixel shading: a premultiplied colour in floats,
    compositing, and a repeatable noise for brushed and spun metal. */
namespace artwork
{
struct Shade
{
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f; // premultiplied, 0..1

    static Shade opaque (float red, float green, float blue) { return { red, green, blue, 1.0f }; }

    // This colour with its coverage scaled, as when it covers only part of a pixel.
    Shade times (float coverage) const { return { r * coverage, g * coverage, b * coverage, a * coverage }; }

    // This colour laid over what is already there.
    Shade over (Shade below) const
    {
        const auto rest = 1.0f - a;
        return { r + below.r * rest, g + below.g * rest, b + below.b * rest, a + below.a * rest };
    }
};

inline float smoothstep (float edge0, float edge1, float x)
{
    const auto t = std::clamp ((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Coverage of a pixel by a disc edge at `edge` pixels from the centre, the pixel's centre
// lying `distance` pixels from it: a one-pixel ramp that anti-aliases the edge.
inline float discCoverage (float distance, float edge)
{
    return std::clamp (edge - distance + 0.5f, 0.0f, 1.0f);
}

// A repeatable pseudo-random value in 0..1 for an integer lattice point.
inline float hash (int32_t n)
{
    auto x = static_cast<uint32_t> (n) * 0x9E3779B1u;
    x ^= x >> 15;
    x *= 0x85EBCA77u;
    x ^= x >> 13;
    x *= 0xC2B2AE3Du;
    x ^= x >> 16;
    return static_cast<float> (x & 0xFFFFFFu) / static_cast<float> (0xFFFFFF);
}

// Smooth one-dimensional value noise in 0..1.
inline float noise (float x, int32_t seed)
{
    const auto cell = std::floor (x);
    const auto i = static_cast<int32_t> (cell);
    const auto t = x - cell;
    const auto blend = t * t * (3.0f - 2.0f * t);
    return hash (i + seed * 7919) + (hash (i + 1 + seed * 7919) - hash (i + seed * 7919)) * blend;
}

// Stores shaded pixels into an ARGB image, whose pixels JUCE keeps premultiplied.
template <typename ShadeAt>
void shadePixels (juce::Image& image, int firstRow, int endRow, ShadeAt&& shadeAt)
{
    juce::Image::BitmapData bitmap (image, 0, firstRow, image.getWidth(), endRow - firstRow,
                                    juce::Image::BitmapData::writeOnly);

    auto toByte = [] (float v) { return static_cast<uint8_t> (std::lround (std::clamp (v, 0.0f, 1.0f) * 255.0f)); };

    for (int y = firstRow; y < endRow; ++y)
    {
        auto* pixel = bitmap.getLinePointer (y - firstRow);

        for (int x = 0; x < image.getWidth(); ++x, pixel += bitmap.pixelStride)
        {
            const auto s = shadeAt (x, y);
            const auto alpha = toByte (s.a);
            pixel[0] = std::min (toByte (s.b), alpha);
            pixel[1] = std::min (toByte (s.g), alpha);
            pixel[2] = std::min (toByte (s.r), alpha);
            pixel[3] = alpha;
        }
    }
}
} // namespace artwork
