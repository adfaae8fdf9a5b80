#pragma once

#include "editor/NevrinSlider.h"
#include "editor/artwork/NevrinArtwork.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class VellProcessor;

/** The editor's ink, opaque 0x141414: the knob's text-box text, its arcs and focus ring, and the
    corner resizer's lines. The background behind the faceplate is a different colour. */
extern const juce::Colour inkColour;

/** The knob frame, 0 to 127, for a knob position 0 to 1: the position times 127 rounded to the
    nearest frame (halves to the even one) and clamped. The knob's frame and the rendered
    faceplate both take their index from here, so they always show the same one. */
int frameIndexForProportion (float proportion);

/** The plug-in window: the faceplate of aspect 5:6, rendered for the knob's position when the
    OpenGL renderer runs, with the knob and its readout bound to "vell" over it. The width is
    kept in the processor's state as "editorWidth". Without complete artwork it hides the knob
    and asks the user to run the installer again. */
class VellEditor : public juce::AudioProcessorEditor
{
public:
    explicit VellEditor (VellProcessor& owner);
    ~VellEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The knob's look-and-feel, also used by the knob's text box: the track and value arcs, the
        knob frame for the position and the keyboard-focus ring; the dial as a square at the top
        of the knob with the text box below it; the readout drawn as a cell of the number atlas.
        All geometry follows the width the framework hands in. */
    struct KnobStyle : juce::LookAndFeel_V4
    {
        /** The artwork must outlive the style. */
        explicit KnobStyle (NevrinArtwork* sharedArtwork);

        void drawLabel (juce::Graphics& g, juce::Label& label) override;
        juce::Font getLabelFont (juce::Label& label) override;

        void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
        juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;

        NevrinArtwork* artwork; // not owned, never null
    };

    /** The editor's own look-and-feel: only the corner resizer differs from the framework's, three
        short ink lines that look the same in every mouse state. */
    struct PlateStyle : juce::LookAndFeel_V4
    {
        void drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    };

#if defined(__clang__)
    #pragma clang diagnostic push
    #pragma clang diagnostic ignored "-Wshadow-field" // the base's is the plain juce::AudioProcessor
#endif
    VellProcessor& processor;
#if defined(__clang__)
    #pragma clang diagnostic pop
#endif
    std::shared_ptr<NevrinArtwork> artwork; // made before and released after all that draws from it
    KnobStyle knobStyle;
    PlateStyle plateStyle;
    NevrinSlider knob;
    juce::AudioProcessorValueTreeState::SliderAttachment attachment;
    juce::Rectangle<int> plateBounds; // the faceplate, in editor coordinates
    bool constructed = false;         // resized stores the width only once this is set

private:
    void paintArtworkMessage (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VellEditor)
};
