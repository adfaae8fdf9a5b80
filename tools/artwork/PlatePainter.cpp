#include "PlatePainter.h"

#include "ArtworkPixels.h"

namespace
{
using artwork::Shade;

constexpr float width = static_cast<float> (PlatePainter::plateWidth);
constexpr float height = static_cast<float> (PlatePainter::plateHeight);

// Where the editor places the knob's dial: a square 0.66 of the width, its top left corner at
// (0.17, 0.288) of the width; the editor's arcs run at 0.475 of the dial's size about its centre.
constexpr float dialLeft = 0.17f * width;
constexpr float dialTop = 0.288f * width;
constexpr float dialSize = 0.66f * width;
const juce::Point<float> dialCentre (dialLeft + dialSize * 0.5f, dialTop + dialSize * 0.5f);
constexpr float arcRadius = 0.475f * dialSize;

// The ring under the editor's arcs, light enough for their dark ink to read on it.
constexpr float ringInner = arcRadius - 0.030f * dialSize;
constexpr float ringOuter = arcRadius + 0.030f * dialSize;
constexpr float wellRadius = arcRadius + 0.058f * dialSize;

// Where the editor draws the readout's atlas cell: 220 x 112 at the top of its text box.
const juce::Rectangle<float> readout (dialLeft + 0.12f * width + (0.42f * width - 220.0f) * 0.5f,
                                      dialTop + 0.69719994f * width, 220.0f, 112.0f);

constexpr float sweepStart = -2.3561945f;
constexpr float sweepLength = 4.712389f;

const juce::Colour glowColour (0xFFF1FFC4);
const juce::Colour engraving (0xFFE2E7D8);

Shade plateColour (float luminance)
{
    return Shade::opaque (luminance * 0.96f, luminance, luminance * 0.92f);
}

// The plate at one pixel: brushed dark metal, a recessed well round the dial and a satin ring.
Shade plateAt (int x, int y)
{
    const auto fx = static_cast<float> (x) + 0.5f;
    const auto fy = static_cast<float> (y) + 0.5f;

    // Brushed across: each row has its own slowly varying grain.
    const auto grain = artwork::noise (fx / 37.0f + artwork::hash (y) * 100.0f, y) - 0.5f;
    const auto fine = artwork::hash (y * 4099 + x) - 0.5f;
    auto luminance = 0.112f - 0.036f * (fy / height) + 0.010f * grain + 0.004f * fine;

    // Vignette towards the edges.
    const auto ex = (fx / width - 0.5f) * 2.0f;
    const auto ey = (fy / height - 0.5f) * 2.0f;
    luminance *= 1.0f - 0.38f * artwork::smoothstep (0.55f, 1.45f, std::sqrt (ex * ex + ey * ey));

    const auto dx = fx - dialCentre.x;
    const auto dy = fy - dialCentre.y;
    const auto r = std::hypot (dx, dy);
    const auto facingUp = r > 0.0f ? -dy / r : 0.0f;

    // The well: slightly darker inside; its upper rim in shadow, its lower rim catching light.
    const auto inside = artwork::discCoverage (r, wellRadius);
    const auto rimLight = std::exp (-std::pow ((r - wellRadius) / 2.2f, 2.0f));
    luminance *= 1.0f - 0.22f * inside;
    luminance += rimLight * (-0.05f * facingUp + 0.03f);
    luminance -= 0.03f * inside * artwork::smoothstep (wellRadius - 30.0f, wellRadius, r) * std::max (facingUp, 0.0f);

    auto pixel = plateColour (std::max (luminance, 0.0f));

    // The satin ring: lit from above, with turned grooves and crisp edges.
    const auto ringCover = std::min (artwork::discCoverage (r, ringOuter), 1.0f - artwork::discCoverage (r, ringInner));
    if (ringCover > 0.0f)
    {
        const auto grooves = artwork::noise (r / 1.6f, 3) - 0.5f;
        const auto edge = std::min (r - ringInner, ringOuter - r);
        const auto edgeShade = 0.06f * (1.0f - artwork::smoothstep (0.0f, 3.0f, edge));
        const auto ringLuminance = 0.265f + 0.05f * facingUp + 0.02f * grooves - edgeShade;
        pixel = plateColour (ringLuminance).times (ringCover).over (pixel);
    }

    // The readout's window: a dark glass recess with rounded corners, shadowed at its top
    // edge and catching a line of light along its lower rim.
    const auto window = readout.expanded (16.0f, 10.0f);
    constexpr float corner = 14.0f;
    const auto qx = std::max (std::abs (fx - window.getCentreX()) - (window.getWidth() * 0.5f - corner), 0.0f);
    const auto qy = std::max (std::abs (fy - window.getCentreY()) - (window.getHeight() * 0.5f - corner), 0.0f);
    const auto outside = std::hypot (qx, qy) - corner; // negative inside the window
    const auto windowCover = std::clamp (0.5f - outside, 0.0f, 1.0f);

    if (windowCover > 0.0f)
    {
        const auto depth = 1.0f - artwork::smoothstep (0.0f, 22.0f, fy - window.getY());
        const auto lowerRim = artwork::smoothstep (window.getCentreY(), window.getBottom(), fy)
                              * std::exp (-std::pow ((outside + 1.0f) / 1.2f, 2.0f));
        const auto glass = 0.034f - 0.022f * depth + 0.003f * fine + 0.10f * lowerRim;
        pixel = plateColour (glass).times (windowCover).over (pixel);
    }

    return pixel;
}

void paintTicks (juce::Graphics& g)
{
    // A tick for every ten steps of the readout, a shorter one between.
    for (int i = 0; i <= 20; ++i)
    {
        const auto angle = sweepStart + sweepLength * static_cast<float> (i) / 20.0f;
        const auto major = i % 2 == 0;
        const auto inner = wellRadius + 10.0f;
        const auto outer = inner + (major ? 22.0f : 11.0f);
        const auto direction = juce::Point<float> (std::sin (angle), -std::cos (angle));

        g.setColour (engraving.withAlpha (major ? 0.55f : 0.28f));
        g.drawLine ({ dialCentre + direction * inner, dialCentre + direction * outer }, major ? 3.0f : 2.0f);
    }
}

void paintName (juce::Graphics& g)
{
    juce::Font font ("DejaVu Sans", "ExtraLight", 92.0f);
    font.setExtraKerningFactor (0.09f);
    const juce::Rectangle<float> nameArea (0.0f, 112.0f, width, 120.0f);

    // Engraved: a dark edge above, the light letters, a faint light edge below.
    g.setFont (font);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawText ("Veltrane Nevrin", nameArea.translated (0.0f, -2.0f), juce::Justification::centred, false);
    g.setColour (engraving.withAlpha (0.92f));
    g.drawText ("Veltrane Nevrin", nameArea, juce::Justification::centred, false);

    // A hairline under the name, in the knob's light, fading at both ends.
    const juce::Rectangle<float> line (width * 0.5f - 170.0f, 262.0f, 340.0f, 2.0f);
    const auto clear = glowColour.withAlpha (0.0f);
    juce::ColourGradient fade (clear, line.getX(), 0.0f, clear, line.getRight(), 0.0f, false);
    fade.addColour (0.5, glowColour.withAlpha (0.55f));
    g.setGradientFill (fade);
    g.fillRect (line);
}

void paintFrameAndScrews (juce::Graphics& g)
{
    const auto border = juce::Rectangle<float> (width, height).reduced (26.0f);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.drawRoundedRectangle (border, 22.0f, 2.0f);
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.drawRoundedRectangle (border.translated (0.0f, 2.0f), 22.0f, 1.0f);

    const auto plateCentre = juce::Point<float> (width * 0.5f, height * 0.5f);

    for (const auto corner :
         { border.getTopLeft(), border.getTopRight(), border.getBottomLeft(), border.getBottomRight() })
    {
        const auto centre = corner + (plateCentre - corner) * 0.045f;
        const auto screw = juce::Rectangle<float> (30.0f, 30.0f).withCentre (centre);
        const juce::Colour lit (0xFF3A3C37), shaded (0xFF121311);
        g.setGradientFill (juce::ColourGradient (lit, screw.getTopLeft(), shaded, screw.getBottomRight(), false));
        g.fillEllipse (screw);
        g.setColour (juce::Colours::black.withAlpha (0.7f));
        g.drawEllipse (screw, 1.5f);
        g.drawLine (juce::Line<float> (centre.translated (-9.0f, 5.0f), centre.translated (9.0f, -5.0f)), 3.0f);
    }
}
} // namespace

juce::Image PlatePainter::paintFaceplate()
{
    juce::Image plate (juce::Image::ARGB, plateWidth, plateHeight, false, juce::SoftwareImageType());
    artwork::shadePixels (plate, 0, plateHeight, plateAt);

    juce::Graphics g (plate);
    paintFrameAndScrews (g);
    paintTicks (g);
    paintName (g);
    return plate;
}

juce::Image PlatePainter::paintSignatureOverlay()
{
    juce::Image overlay (juce::Image::ARGB, plateWidth, plateHeight, true, juce::SoftwareImageType());
    juce::Graphics g (overlay);

    // A fine line across the foot of the plate with a small diamond at its middle.
    const auto y = 1452.0f;
    const auto halfLength = 250.0f;
    juce::ColourGradient fade (glowColour.withAlpha (0.0f), width * 0.5f - halfLength, y, glowColour.withAlpha (0.0f),
                               width * 0.5f + halfLength, y, false);
    fade.addColour (0.38, glowColour.withAlpha (0.42f));
    fade.addColour (0.62, glowColour.withAlpha (0.42f));
    g.setGradientFill (fade);
    g.fillRect (juce::Rectangle<float> (width * 0.5f - halfLength, y - 0.6f, 2.0f * halfLength, 1.2f));

    juce::Path diamond;
    diamond.addStar ({ width * 0.5f, y }, 4, 2.5f, 9.0f);
    g.setColour (glowColour.withAlpha (0.75f));
    g.fillPath (diamond);
    return overlay;
}

juce::Image PlatePainter::paintNumberAtlas()
{
    juce::Image atlas (juce::Image::ARGB, atlasColumns * atlasCellWidth, atlasRows * atlasCellHeight, true,
                       juce::SoftwareImageType());
    juce::Graphics g (atlas);
    const juce::Font font ("DejaVu Sans Condensed", "Bold", 96.0f);

    for (int n = 0; n < atlasNumbers; ++n)
    {
        const auto column = n % atlasColumns;
        const auto row = n / atlasColumns;
        const auto cell = juce::Rectangle<int> (column * atlasCellWidth, row * atlasCellHeight, atlasCellWidth,
                                                atlasCellHeight)
                              .toFloat();

        // Centred by the digits' own outline: they have no descenders to leave room for.
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, juce::String (n), 0.0f, 0.0f);
        juce::Path text;
        glyphs.createPath (text);
        const auto bounds = text.getBounds();
        text.applyTransform (juce::AffineTransform::translation (cell.getCentre() - bounds.getCentre()));

        // A faint halo of the knob's light behind crisp pale digits.
        for (const auto& halo : { std::pair { 12.0f, 0.03f }, std::pair { 6.0f, 0.06f } })
        {
            g.setColour (glowColour.withAlpha (halo.second));
            g.strokePath (text, juce::PathStrokeType (halo.first, juce::PathStrokeType::curved,
                                                      juce::PathStrokeType::rounded));
        }

        g.setColour (juce::Colour (0xFFEEF3E4));
        g.fillPath (text);
    }

    return atlas;
}
