/*
 * Builds the plug-in's editor window: a faceplate picture with one knob on it, both sized from the
 * faceplate width. The attachment ties the knob to the processor's parameter, and each value
 * change repaints the whole editor because the faceplate frame depends on the knob's position.
 * resized() fits the plate and places the knob, and paint() draws into the rectangle it left in
 * plateBounds. When the artwork is not complete the knob is hidden and a message takes the plate's
 * place.
 */
#include "editor/VellEditor.h"

#include "processor/VellParameter.h"
#include "processor/VellProcessor.h"

namespace
{
// The knob's pre-rendered frames: indices 0 to 127 over the knob's travel.
constexpr int knobFrameCount = 128;
constexpr int lastKnobFrame = knobFrameCount - 1;

const juce::Colour backgroundColour (0xFF141610);
const juce::Colour textBoxHighlightColour (0xFFDCED87);

constexpr float rotaryStartRadians = 3.926991f;
constexpr float rotaryEndRadians = 8.63938f;
constexpr int textBoxWidth = 220;
constexpr int textBoxHeight = 46;
constexpr double doubleClickValue = 0.0;
constexpr double plateAspectRatio = 0.8333333; // width over height, 5:6
constexpr float plateHeightPerWidth = 1.2f;

// The knob's rectangle, in fractions of the faceplate width.
constexpr float knobX = 0.17f;
constexpr float knobY = 0.288f;
constexpr float knobWidth = 0.66f;
constexpr float knobHeight = 0.7842f;

constexpr float messageFontHeight = 18.0f;
constexpr int messageInset = 30;
constexpr int messageMaxLines = 4;

const char* const knobTitle = "Vell amount";
const char* const knobDescription =
    "Vell amount from 0 to 100 percent. Drag to turn; Shift for fine control; double-click for dry.";
const char* const missingMessage = "Veltrane Nevrin artwork is missing.\nPlease run the Veltrane Nevrin installer again.";
const char* const incompleteMessage =
    "Veltrane Nevrin artwork is incomplete.\nPlease run the Veltrane Nevrin installer again.";
} // namespace

const juce::Colour inkColour (0xff141414);

// Maps a position of 0 to 1 to a frame, clamping what falls outside. 0.5 gives 63.5, which rounds
// to the even 64.
int frameIndexForProportion (float proportion)
{
    // roundToInt rounds through the FPU's default mode: halves go to the even neighbour.
    const auto index = juce::roundToInt (proportion * static_cast<float> (lastKnobFrame));
    return juce::jlimit (0, lastKnobFrame, index);
}

VellEditor::VellEditor (VellProcessor& owner)
    : juce::AudioProcessorEditor (owner)
    , processor (owner)
    , artwork (getSharedArtworkSlot().getSharedArtwork())
    , knobStyle (artwork.get())
    , attachment (owner.apvts, VellParameter::id, knob)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setRotaryParameters (rotaryStartRadians, rotaryEndRadians, true);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, textBoxWidth, textBoxHeight);
    knob.setDoubleClickReturnValue (true, doubleClickValue);
    knob.setColour (juce::Slider::textBoxTextColourId, inkColour);
    knob.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    knob.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    knob.setColour (juce::Slider::textBoxHighlightColourId, textBoxHighlightColour);
    knob.setLookAndFeel (&knobStyle);
    knob.setTitle (knobTitle);
    knob.setDescription (knobDescription);
    knob.setWantsKeyboardFocus (true);
    // The knob repaints itself, but the plate behind it belongs to the editor and has to be
    // redrawn too.
    knob.onValueChange = [this] { repaint(); };

    addAndMakeVisible (knob);
    // Has to follow addAndMakeVisible, which would show the knob again.
    knob.setVisible (artwork->complete);

    setLookAndFeel (&plateStyle);
    setResizable (true, true);
    getConstrainer()->setFixedAspectRatio (plateAspectRatio);
    setResizeLimits (VellParameter::minEditorWidth, juce::roundToInt (VellParameter::minEditorWidth * plateHeightPerWidth),
                     VellParameter::maxEditorWidth, juce::roundToInt (VellParameter::maxEditorWidth * plateHeightPerWidth));

    // The stored width is clamped before use, so a value outside the limits still opens a window
    // of permitted size.
    const int width =
        juce::jlimit (VellParameter::minEditorWidth, VellParameter::maxEditorWidth, processor.loadEditorWidth());
    setSize (width, juce::roundToInt (static_cast<float> (width) * plateHeightPerWidth));

    // setSize calls resized() synchronously, so the flag is set after it: the opening layout is
    // not written back to the processor as if the user had resized the window.
    constructed = true;
}

VellEditor::~VellEditor()
{
    // Both styles are set by pointer, so they are detached while the style objects still exist.
    setLookAndFeel (nullptr);
    knob.setLookAndFeel (nullptr);

    // The attachment goes before the knob: end a drag still open while the host can hear it.
    knob.closeGesture();
}

void VellEditor::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);

    if (! artwork->complete)
    {
        paintArtworkMessage (g);
        return;
    }

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const auto target = plateBounds.toFloat();
    // The knob's value runs from 0 to 127, so each whole value has its own frame; 50.4 shows frame
    // 50.
    const int frameIndex = frameIndexForProportion (static_cast<float> (knob.getValue() / 127.0));
    // Without a working renderer the still faceplate is drawn at every knob position.
    const auto plate = artwork->rendererReady ? artwork->renderer.renderFrame (frameIndex)
                                              : artwork->faceplate;

    g.drawImage (plate, target, juce::RectanglePlacement::stretchToFit, false);
    g.drawImage (artwork->signatureOverlay, target, juce::RectanglePlacement::stretchToFit, false);
}

void VellEditor::paintArtworkMessage (juce::Graphics& g)
{
    g.setColour (juce::Colours::white);
    g.setFont (messageFontHeight);

    const auto area = getLocalBounds().reduced (messageInset);
    // An existing folder means some of the artwork is there but not all that is needed; no folder
    // means none was found.
    const auto* message = artwork->folder.isDirectory() ? incompleteMessage : missingMessage;
    g.drawFittedText (message, area, juce::Justification::centred, messageMaxLines, 0.0f);
}

void VellEditor::resized()
{
    const auto b = getLocalBounds();
    int pw = b.getWidth();
    int ph = juce::roundToInt (static_cast<float> (pw) * plateHeightPerWidth);

    // The plate is fitted to the width first, then to the height if that is too tall. In a 500 x
    // 500 area, 500 wide would need 600 high, so the plate becomes 417 x 500 and is centred at x =
    // 42.
    if (ph > b.getHeight())
    {
        ph = b.getHeight();
        pw = juce::roundToInt (static_cast<float> (b.getHeight()) / plateHeightPerWidth);
    }

    plateBounds = { b.getX() + b.getWidth() / 2 - pw / 2, b.getY() + b.getHeight() / 2 - ph / 2, pw, ph };

    // Vertical measures are fractions of the width as well: a plate 1000 wide puts the knob at
    // 170, 288 with a size of 660 x 784.
    const auto plateFraction = [pw] (float fraction) { return juce::roundToInt (static_cast<float> (pw) * fraction); };
    knob.setBounds (plateBounds.getX() + plateFraction (knobX), plateBounds.getY() + plateFraction (knobY),
                    plateFraction (knobWidth), plateFraction (knobHeight));

    if (constructed)
        processor.storeEditorWidth (pw);
}
