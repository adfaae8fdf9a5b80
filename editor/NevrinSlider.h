#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The editor's knob: a framework slider with mouse and keyboard handling of its own.

    A left press on the dial opens a gesture that lasts until the mouse is released or the knob
    loses focus; drags inside it move the value relative to the previous mouse position (up and
    right raise it, finer with Shift). A double-click sets the double-click value. Home, End, the
    arrows and Page Up/Down each make one gesture of their own. Every change happens inside a
    gesture, so a host bound to the knob sees the parameter touched, changed and released.

    The focus ring (drawn by the look-and-feel) shows only after keyboard use: focus by the tab
    key or a handled key shows it; a press on the dial or any other focus change hides it.
*/
class NevrinSlider : public juce::Slider
{
public:
    NevrinSlider() = default;

    /** Closes a gesture that is still open. */
    ~NevrinSlider() override;

    /** Closes an open mouse gesture now, while whoever listens for its end is still there. */
    void closeGesture();

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

    /** The focus ring is to be drawn; read by the knob's look-and-feel. */
    bool keyboardFocusShown = false;

private:
    juce::Rectangle<int> getDialBounds();

    // The mouse position, in the knob's coordinates, at the last press or drag step of the
    // current gesture: each drag step moves the value by its distance from here.
    juce::Point<float> lastDragPosition;

    // The open mouse gesture, from a press on the dial until the release or the loss of focus.
    std::unique_ptr<juce::Slider::ScopedDragNotification> dragNotification;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NevrinSlider)
};
