/*
 * A fixed-size editor that paints a centred text from constants alone and reads nothing from the
 * processor.
 */
#include "processor/PlaceholderEditor.h"

// TEMPORARY: see PlaceholderEditor.h.

namespace
{
constexpr int width = 400;
constexpr int height = 480;
} // namespace

PlaceholderEditor::PlaceholderEditor (juce::AudioProcessor& owner)
    : juce::AudioProcessorEditor (owner)
{
    // The size must be set before the constructor returns, because hosts open the window at the
    // editor's size.
    setSize (width, height);
}

void PlaceholderEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff141610));
    g.setColour (juce::Colours::lightgrey);
    g.setFont (20.0f);
    g.drawText ("Veltrane Nevrin", getLocalBounds(), juce::Justification::centred);
}
