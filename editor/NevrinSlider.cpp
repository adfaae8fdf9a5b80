#include "editor/NevrinSlider.h"

#include <optional>

namespace
{
// Value per pixel of drag: upwards at full weight, to the right at a quarter of it.
constexpr double dragRate = 0.65;
constexpr double fineDragRate = 0.08; // with Shift
constexpr float horizontalDragWeight = 0.25f;

// Value per key press.
constexpr double arrowStep = 1.27;
constexpr double fineArrowStep = 0.127; // with Shift
constexpr double pageStep = 12.7;

// The parameter's range, which the keys clamp to.
constexpr double minimumValue = 0.0;
constexpr double maximumValue = 127.0;

// The value a key sets, matched on the key code alone; none for a key the knob does not use.
std::optional<double> valueForKey (const juce::KeyPress& key, double value)
{
    const auto step = key.getModifiers().isShiftDown() ? fineArrowStep : arrowStep;
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::homeKey)
        return minimumValue;

    if (code == juce::KeyPress::endKey)
        return maximumValue;

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        return value + step;

    if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        return value - step;

    if (code == juce::KeyPress::pageUpKey)
        return value + pageStep;

    if (code == juce::KeyPress::pageDownKey)
        return value - pageStep;

    return std::nullopt;
}
} // namespace

NevrinSlider::~NevrinSlider()
{
    closeGesture();
}

void NevrinSlider::closeGesture()
{
    dragNotification.reset();
}

juce::Rectangle<int> NevrinSlider::getDialBounds()
{
    return getLookAndFeel().getSliderLayout (*this).sliderBounds;
}

void NevrinSlider::mouseDown (const juce::MouseEvent& event)
{
    // Anything but a left press on the dial is ignored altogether: no popup menu, no framework
    // drag, no modifier-click reset.
    if (! event.mods.isLeftButtonDown() || ! getDialBounds().contains (event.getPosition()))
        return;

    hideTextBox (false); // applies what was typed before the drag begins
    grabKeyboardFocus();
    keyboardFocusShown = false;
    lastDragPosition = event.position;

    // The new gesture opens before an old one closes.
    dragNotification = std::make_unique<juce::Slider::ScopedDragNotification> (*this);
}

void NevrinSlider::mouseDrag (const juce::MouseEvent& event)
{
    if (dragNotification == nullptr)
        return;

    const auto position = event.position;
    const float movement = (lastDragPosition.y - position.y) + (position.x - lastDragPosition.x) * horizontalDragWeight;
    lastDragPosition = position;

    // Read at every step, so Shift can change the rate mid-drag.
    const auto rate = event.mods.isShiftDown() ? fineDragRate : dragRate;

    setValue (getValue() + static_cast<double> (movement) * rate, juce::sendNotificationSync);
}

void NevrinSlider::mouseUp (const juce::MouseEvent&)
{
    dragNotification.reset();
}

void NevrinSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    const auto value = getDoubleClickReturnValue();

    if (dragNotification != nullptr)
    {
        setValue (value, juce::sendNotificationSync);
        return;
    }

    const juce::Slider::ScopedDragNotification gesture (*this);
    setValue (value, juce::sendNotificationSync);
}

bool NevrinSlider::keyPressed (const juce::KeyPress& key)
{
    const auto newValue = valueForKey (key, getValue());

    if (! newValue.has_value())
        return juce::Slider::keyPressed (key);

    keyboardFocusShown = true;

    {
        const juce::Slider::ScopedDragNotification gesture (*this);
        setValue (juce::jlimit (minimumValue, maximumValue, *newValue), juce::sendNotificationSync);
        repaint(); // shows the focus ring even when the value stays
    }

    return true;
}

void NevrinSlider::focusGained (FocusChangeType cause)
{
    keyboardFocusShown = (cause == focusChangedByTabKey);
    repaint();
}

void NevrinSlider::focusLost (FocusChangeType)
{
    keyboardFocusShown = false;
    dragNotification.reset();
    repaint();
}
