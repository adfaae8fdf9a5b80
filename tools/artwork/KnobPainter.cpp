#include "KnobPainter.h"

#include "ArtworkPixels.h"

namespace
{
using artwork::Shade;

constexpr float size = static_cast<float> (KnobPainter::frameSize);
constexpr float centre = size * 0.5f;

// Radii in pixels of the frame.
constexpr float capRadius = 0.318f * size;
constexpr float bevelWidth = 0.013f * size;
constexpr float skirtRadius = 0.392f * size;
constexpr float shadowRadius = 0.452f * size;
constexpr float channelRadius = 0.424f * size;
constexpr float indicatorInner = 0.165f * size;
constexpr float indicatorOuter = 0.291f * size;

// The sweep, clockwise from twelve o'clock, as the editor's arcs draw it.
constexpr float sweepStart = -2.3561945f;
constexpr float sweepLength = 4.712389f;

// The light falls from the upper left.
constexpr float lightAngle = -0.72f;
constexpr int ridgeCount = 96;

const juce::Colour glowColour (0xFFF1FFC4);

Shade metal (float luminance)
{
    // A faintly green-grey anodised black.
    return Shade::opaque (luminance * 0.97f, luminance, luminance * 0.93f);
}

// The knob's body at one pixel: shadow, knurled skirt (turned by `angle`), bevel and spun cap.
Shade bodyAt (int x, int y, float angle)
{
    const auto dx = static_cast<float> (x) + 0.5f - centre;
    const auto dy = static_cast<float> (y) + 0.5f - centre;
    const auto r = std::hypot (dx, dy);
    const auto theta = std::atan2 (dx, -dy); // clockwise from twelve o'clock
    const auto facing = std::cos (theta - lightAngle);

    // A soft shadow cast a little downwards.
    const auto shadowDistance = std::hypot (dx, dy - 0.016f * size);
    const auto shadowFade = artwork::smoothstep (skirtRadius - 0.03f * size, shadowRadius, shadowDistance);
    const auto shadowAlpha = 0.62f * (1.0f - shadowFade);
    auto pixel = Shade { 0.0f, 0.0f, 0.0f, shadowAlpha };

    if (r > skirtRadius + 1.0f)
        return pixel;

    // Skirt: fine ridges that turn with the knob, lit from above, darker towards its rim.
    const auto ridge = 0.5f + 0.5f * std::cos ((theta - angle) * static_cast<float> (ridgeCount));
    const auto rim = artwork::smoothstep (skirtRadius - 0.02f * size, skirtRadius, r);
    auto skirtLuminance = 0.070f + 0.030f * facing + ridge * (0.030f + 0.022f * std::max (facing, 0.0f));
    skirtLuminance *= 1.0f - 0.55f * rim;
    skirtLuminance += 0.05f * std::pow (std::max (facing, 0.0f), 6.0f) * (1.0f - rim); // sheen on the lit side
    pixel = metal (skirtLuminance).times (artwork::discCoverage (r, skirtRadius)).over (pixel);

    if (r > capRadius + bevelWidth + 1.0f)
        return pixel;

    // Bevel: a narrow chamfer that catches the light on one side and falls dark on the other.
    const auto lit = std::max (facing, 0.0f);
    const auto bevelLuminance = 0.085f + 0.26f * lit * lit - 0.05f * std::max (-facing, 0.0f);
    pixel = metal (bevelLuminance).times (artwork::discCoverage (r, capRadius + bevelWidth)).over (pixel);

    if (r > capRadius + 1.0f)
        return pixel;

    // Cap: spun metal, a shallow dome with the streaked highlight of concentric grooves.
    const auto across = r / capRadius;
    const auto dome = 0.036f * (1.0f - across * across);
    const auto streak = std::pow (std::abs (facing), 16.0f) * artwork::smoothstep (0.04f, 0.5f, across);
    const auto crossStreak = std::pow (std::abs (std::sin (theta - lightAngle)), 40.0f)
                             * artwork::smoothstep (0.1f, 0.7f, across);
    const auto grooves = artwork::noise (r / 2.2f, 1) - 0.5f;
    const auto capLuminance = 0.064f + dome + 0.115f * streak + 0.025f * crossStreak + 0.020f * grooves;
    const auto edgeShade = 1.0f - 0.35f * artwork::smoothstep (capRadius - 0.018f * size, capRadius, r);

    return metal (capLuminance * edgeShade).times (artwork::discCoverage (r, capRadius)).over (pixel);
}

void stroke (juce::Graphics& g, const juce::Path& path, float thickness)
{
    g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Point<float> onCircle (float radius, float angle)
{
    return { centre + radius * std::sin (angle), centre - radius * std::cos (angle) };
}

// Strokes a path several times, widest and faintest first, so that it seems to glow.
void strokeGlowing (juce::Graphics& g, const juce::Path& path, float coreWidth, float intensity)
{
    const struct
    {
        float width, alpha;
    } layers[] = { { 9.0f, 0.035f }, { 5.5f, 0.07f }, { 3.2f, 0.13f }, { 1.8f, 0.30f }, { 1.0f, 0.95f } };

    for (const auto& layer : layers)
    {
        g.setColour (glowColour.withAlpha (std::min (1.0f, layer.alpha * intensity)));
        stroke (g, path, coreWidth * layer.width);
    }
}

void paintLights (juce::Graphics& g, float position, float angle)
{
    const auto intensity = 0.55f + 0.45f * position;

    // The channel around the skirt: a dark groove over the whole sweep, lit up to the position.
    juce::Path channel;
    channel.addCentredArc (centre, centre, channelRadius, channelRadius, 0.0f, sweepStart, sweepStart + sweepLength,
                           true);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    stroke (g, channel, 0.011f * size);
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    stroke (g, channel, 0.003f * size);

    if (position > 0.0f)
    {
        juce::Path lit;
        lit.addCentredArc (centre, centre, channelRadius, channelRadius, 0.0f, sweepStart, angle, true);
        strokeGlowing (g, lit, 0.0042f * size, intensity * 0.8f);
    }

    // The head of the light: a bright point with a halo, at the indicator's angle.
    const auto head = onCircle (channelRadius, angle);
    const auto haloRadius = 0.05f * size;
    g.setGradientFill (juce::ColourGradient (glowColour.withAlpha (0.45f * intensity), head,
                                             glowColour.withAlpha (0.0f), head.translated (haloRadius, 0.0f), true));
    g.fillEllipse (juce::Rectangle<float> (2.0f * haloRadius, 2.0f * haloRadius).withCentre (head));
    g.setColour (glowColour.withAlpha (0.35f + 0.65f * intensity));
    g.fillEllipse (juce::Rectangle<float> (0.0085f * size, 0.0085f * size).withCentre (head));

    // The indicator: a slot cut into the cap with light inside it.
    const auto inner = onCircle (indicatorInner, angle);
    const auto outer = onCircle (indicatorOuter, angle);
    juce::Path slot;
    slot.startNewSubPath (inner);
    slot.lineTo (outer);

    g.setColour (juce::Colours::black.withAlpha (0.6f));
    stroke (g, slot, 0.024f * size);
    strokeGlowing (g, slot, 0.0065f * size, intensity);

    // Its light spills a little onto the cap around it, more as the knob turns up.
    const auto middle = onCircle ((indicatorInner + indicatorOuter) * 0.5f, angle);
    const auto spill = 0.17f * size;
    g.setGradientFill (juce::ColourGradient (glowColour.withAlpha (0.10f * position), middle,
                                             glowColour.withAlpha (0.0f), middle.translated (spill, 0.0f), true));
    juce::Path cap;
    cap.addEllipse (centre - capRadius, centre - capRadius, 2.0f * capRadius, 2.0f * capRadius);
    g.saveState();
    g.reduceClipRegion (cap);
    g.fillEllipse (juce::Rectangle<float> (2.0f * spill, 2.0f * spill).withCentre (middle));
    g.restoreState();
}
} // namespace

juce::Image KnobPainter::paintFrame (int index)
{
    const auto position = static_cast<float> (index) / static_cast<float> (frameCount - 1);
    const auto angle = sweepStart + position * sweepLength;

    juce::Image frame (juce::Image::ARGB, frameSize, frameSize, false, juce::SoftwareImageType());
    artwork::shadePixels (frame, 0, frameSize, [angle] (int x, int y) { return bodyAt (x, y, angle); });

    juce::Graphics g (frame);
    paintLights (g, position, angle);
    return frame;
}
