#pragma once

#include <juce_graphics/juce_graphics.h>

/** Draws the faceplate's images: the plate itself, the signature overlay drawn over it, and
    the atlas of the readout's numbers. */
namespace PlatePainter
{
constexpr int plateWidth = 1280;
constexpr int plateHeight = 1536; // 5:6

constexpr int atlasCellWidth = 220;
constexpr int atlasCellHeight = 112;
constexpr int atlasColumns = 11;
constexpr int atlasRows = 10;
constexpr int atlasNumbers = 101; // 0 to 100

/** The dark plate with the product name, a dial well for the knob and the readout's window. */
juce::Image paintFaceplate();

/** A transparent image of the plate's size with a fine signature line near its foot. */
juce::Image paintSignatureOverlay();

/** Cell n (column n mod 11, row n div 11, 220 x 112 each) shows n in light text on transparent. */
juce::Image paintNumberAtlas();
} // namespace PlatePainter
