#include "editor/NevrinSlider.h"
#include "editor/VellEditor.h"
#include "editor/artwork/NevrinArtwork.h"

#include <algorithm>
#include <cmath>

namespace
{
// The arcs, as fractions of the rotary area's width: both on one circle about its centre.
constexpr float arcRadius = 0.475f;
constexpr float trackThickness = 0.006f;
constexpr float valueArcThickness = 0.011f;
constexpr float glowThickness = 0.0032f;

// The sweep in radians clockwise from twelve o'clock: from 7:30 round to 4:30.
constexpr float sweepStart = -2.3561945f;
constexpr float sweepEnd = 2.3561945f;
constexpr float sweepLength = 4.712389f;

constexpr float trackAlpha = 0.22f;

// The glow over the value arc, a pale yellow-green that brightens with the position: its alpha
// is the position to the power 1.65, scaled by the three factors one after the other.
constexpr juce::uint32 glowArgb = 0xfff1ffc4;
constexpr float glowExponent = 1.65f;
constexpr float glowAlphaFactors[] = { 0.7f, 0.6f, 0.85f };

// Pixels.
constexpr float focusRingAlpha = 0.65f;
constexpr float focusRingThickness = 1.0f;
constexpr float focusRingInset = 1.0f;

// The knob's text box and its font, in faceplate widths; the knob is 0.66 of the faceplate wide.
constexpr float knobWidthInPlateWidths = 0.66f;
constexpr float textBoxX = 0.12f;
constexpr float textBoxY = 0.69719994f; // the float just below 0.6972
constexpr float textBoxWidth = 0.42f;
constexpr float textBoxHeight = 0.087f;
constexpr const char* textBoxTypeface = "Impact";
constexpr float textBoxFontHeight = 0.083f;

// The number atlas: cell n shows the number n, 0 to 100, in rows of eleven cells of 220 x 112
// pixels; 1280 atlas pixels make one faceplate width.
constexpr int atlasCellWidth = 220;
constexpr int atlasCellHeight = 112;
constexpr int atlasCellsPerRow = 11;
constexpr int atlasHighestNumber = 100;
constexpr float atlasPixelsPerPlateWidth = 1280.0f;

void strokeArc (juce::Graphics& g, const juce::Path& arc, juce::Colour colour, float thickness)
{
    g.setColour (colour);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Path makeArc (juce::Point<float> centre, float radius, float fromRadians, float toRadians)
{
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, fromRadians, toRadians, true);
    return arc;
}

float glowAlpha (float position)
{
    auto alpha = std::pow (position, glowExponent);

    for (const auto factor : glowAlphaFactors)
        alpha *= factor;

    return alpha;
}

// The track over the whole sweep and, from any position above 0, the value arc with its glow.
void drawArcs (juce::Graphics& g, juce::Rectangle<float> area, float position)
{
    const auto width = area.getWidth();
    const auto centre = juce::Point<float> (area.getX() + width * 0.5f, area.getY() + area.getHeight() * 0.5f);
    const auto radius = width * arcRadius;

    strokeArc (g, makeArc (centre, radius, sweepStart, sweepEnd), inkColour.withAlpha (trackAlpha),
               width * trackThickness);

    if (position <= 0.0f)
        return;

    const auto valueArc = makeArc (centre, radius, sweepStart, position * sweepLength + sweepStart);
    strokeArc (g, valueArc, inkColour, width * valueArcThickness);
    strokeArc (g, valueArc, juce::Colour (glowArgb).withAlpha (glowAlpha (position)), width * glowThickness);
}

void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto width = std::max (area.getWidth() - 2.0f * focusRingInset, 0.0f);
    const auto height = std::max (area.getHeight() - 2.0f * focusRingInset, 0.0f);

    g.setColour (inkColour.withAlpha (focusRingAlpha));
    g.drawRect (juce::Rectangle<float> (area.getX() + focusRingInset, area.getY() + focusRingInset, width, height),
                focusRingThickness);
}

// The atlas cell that shows the number.
juce::Rectangle<int> atlasCell (int number)
{
    const auto column = number % atlasCellsPerRow;
    const auto row = number / atlasCellsPerRow;
    return { column * atlasCellWidth, row * atlasCellHeight, atlasCellWidth, atlasCellHeight };
}
} // namespace

VellEditor::KnobStyle::KnobStyle (NevrinArtwork* sharedArtwork)
    : artwork (sharedArtwork)
{
}

void VellEditor::KnobStyle::drawLabel (juce::Graphics& g, juce::Label& label)
{
    if (label.isBeingEdited() || ! artwork->numberAtlas.isValid())
    {
        juce::LookAndFeel_V2::drawLabel (g, label);
        return;
    }

    // The integer part of the shown text: "50.3937" shows 50.
    const auto number = juce::jlimit (0, atlasHighestNumber, label.getText (false).getIntValue());

    const auto labelWidth = static_cast<float> (label.getWidth());
    const auto plateWidth = labelWidth / textBoxWidth;
    const auto drawnWidth = plateWidth * static_cast<float> (atlasCellWidth) / atlasPixelsPerPlateWidth;
    const auto drawnHeight = plateWidth * static_cast<float> (atlasCellHeight) / atlasPixelsPerPlateWidth;

    // A cell beyond the atlas is clipped to it, or null and not drawn.
    const auto cell = artwork->numberAtlas.getClippedImage (atlasCell (number));

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (cell, { (labelWidth - drawnWidth) * 0.5f, 0.0f, drawnWidth, drawnHeight },
                 juce::RectanglePlacement::stretchToFit, false);
}

juce::Font VellEditor::KnobStyle::getLabelFont (juce::Label& label)
{
    const auto* slider = dynamic_cast<juce::Slider*> (label.getParentComponent());

    if (slider == nullptr)
        return label.getFont();

    const auto plateWidth = static_cast<float> (slider->getWidth()) / knobWidthInPlateWidths;
    return juce::Font (textBoxTypeface, plateWidth * textBoxFontHeight, juce::Font::plain);
}

void VellEditor::KnobStyle::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                              float sliderPosProportional, float, float, juce::Slider& slider)
{
    // The sweep is fixed here; the rotary angles handed in are not read.
    const auto area = juce::Rectangle<int> (x, y, width, height).toFloat();
    const auto position = juce::jlimit (0.0f, 1.0f, sliderPosProportional);

    drawArcs (g, area, position);

    // The frame at full opacity, whatever alpha the last arc left in the colour.
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (artwork->frames.getFrame (frameIndexForProportion (position)), area,
                 juce::RectanglePlacement::stretchToFit, false);

    if (const auto* nevrinSlider = dynamic_cast<NevrinSlider*> (&slider);
        nevrinSlider != nullptr && nevrinSlider->keyboardFocusShown)
        drawFocusRing (g, area);
}

juce::Slider::SliderLayout VellEditor::KnobStyle::getSliderLayout (juce::Slider& slider)
{
    const auto width = slider.getWidth();
    const auto plateWidth = static_cast<float> (width) / knobWidthInPlateWidths;

    juce::Slider::SliderLayout layout;
    layout.sliderBounds = { 0, 0, width, width };
    layout.textBoxBounds = { juce::roundToInt (plateWidth * textBoxX), juce::roundToInt (plateWidth * textBoxY),
                             juce::roundToInt (plateWidth * textBoxWidth),
                             juce::roundToInt (plateWidth * textBoxHeight) };
    return layout;
}
