// The knob as a host sees it: bound to "vell" of a real processor through the framework's slider
// attachment, with mouse and key events sent straight to the component. The parameter keeps its
// value as a float from 0 to 1, so values come back within a few float steps of the knob's.

#include "editor/NevrinSlider.h"
#include "editor/VellEditor.h"
#include "processor/VellProcessor.h"
#include "tests/support/HostParameterLog.h"
#include "tests/support/TestArtwork.h"

#include <gtest/gtest.h>

namespace
{
// A knob on a 400-pixel faceplate: the dial is the square (0, 0, 264, 264) at its top, the text
// box (48, 279, 168, 35) below it.
constexpr int knobWidth = 264;
constexpr int knobHeight = 314;
const juce::Point<float> dialCentre (132.0f, 132.0f);

const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys leftWithShift (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);

// Builds the event that a component gets from the main mouse source. The component is both
// receiver and originator, so the position is already in its own coordinates. It is passed as the
// mouse-down position too, so the framework's distance from the drag start is zero in these
// events, and a drag can only be measured from positions the knob has remembered.
juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             mods,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &component,
             &component,
             now,
             position,
             now,
             1,
             false };
}

// The knob set up as the editor sets it up, as far as its handling depends on it.
void setUpKnob (NevrinSlider& knob, juce::LookAndFeel& style)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 220, 46);
    // In the fixture this runs after the attachment is built, so 0 replaces the double-click value
    // that the framework's attachment takes from the parameter's default.
    knob.setDoubleClickReturnValue (true, 0.0);
    knob.setLookAndFeel (&style);
    knob.setBounds (0, 0, knobWidth, knobHeight);
}

class KnobOnParameter : public ::testing::Test
{
protected:
    KnobOnParameter() { setUpKnob (knob, style); }
    ~KnobOnParameter() override { knob.setLookAndFeel (nullptr); }

    // Sets the parameter as a host would, and forgets what the log saw of it.
    void startAt (float value)
    {
        // On the message thread the attachment passes the change on to the knob within this call,
        // so the knob has its start value before the first press. For 50 the parameter gets 50 /
        // 127, about 0.394.
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
        host.clear();
    }

    void press (juce::Point<float> at, juce::ModifierKeys mods = left) { knob.mouseDown (mouseEvent (knob, at, mods)); }
    void dragTo (juce::Point<float> at, juce::ModifierKeys mods = left)
    {
        knob.mouseDrag (mouseEvent (knob, at, mods));
    }
    void release (juce::Point<float> at) { knob.mouseUp (mouseEvent (knob, at, {})); }

    float value() const { return static_cast<float> (knob.getValue()); }

    // The framework slider keeps its text box as a child label, and the first label found is
    // taken. Null when there is none, so check before use.
    juce::Label* textBox()
    {
        for (auto* child : knob.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;

        return nullptr;
    }

    // The order matters, as members are built downwards and destroyed upwards: the parameter comes
    // from the processor, the style from the artwork, and the attachment needs processor and knob.
    // The attachment thus lets go of the knob before the knob is destroyed, and the processor goes
    // last.
    VellProcessor processor;
    juce::RangedAudioParameter& parameter = *processor.apvts.getParameter ("vell");
    TestArtwork artwork;
    VellEditor::KnobStyle style { artwork.get() };
    NevrinSlider knob;
    juce::AudioProcessorValueTreeState::SliderAttachment attachment { processor.apvts, "vell", knob };
    HostParameterLog host { parameter };
};
} // namespace

TEST_F (KnobOnParameter, DragFromThePressMovesTheValue)
{
    // A pixel up adds 0.65 and a pixel right 0.1625, and the two add up: 10 up and 10 right give
    // 6.5 + 1.625 = 8.125. With Shift a pixel up adds 0.08. Moving left from 0 would leave the
    // range, so the value stays and the log has a gesture without a value.
    const struct
    {
        const char* name;
        juce::Point<float> movement;
        juce::ModifierKeys mods;
        float expected;
        // What reached the log, in order: "touch" opens a host gesture, "value" is a change of the
        // parameter, "release" closes the gesture.
        const char* seen;
    } cases[] = {
        { "100 px up", { 0.0f, -100.0f }, left, 65.0f, "touch value release" },
        { "100 px right", { 100.0f, 0.0f }, left, 16.25f, "touch value release" },
        { "100 px up with Shift", { 0.0f, -100.0f }, leftWithShift, 8.0f, "touch value release" },
        { "10 px up and 10 right", { 10.0f, -10.0f }, left, 8.125f, "touch value release" },
        { "100 px left", { -100.0f, 0.0f }, left, 0.0f, "touch release" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        startAt (0.0f);

        press (dialCentre);
        dragTo (dialCentre + c.movement, c.mods);
        release (dialCentre + c.movement);

        EXPECT_FLOAT_EQ (value(), c.expected);
        EXPECT_EQ (host.sequence(), c.seen);

        if (host.sequence().contains ("value"))
        {
            EXPECT_FLOAT_EQ (host.lastValue(), c.expected);
        }
    }
}

TEST_F (KnobOnParameter, EachDragStepCountsFromThePreviousOneAtItsOwnRate)
{
    startAt (0.0f);
    press (dialCentre);
    dragTo (dialCentre + juce::Point<float> (0.0f, -50.0f));
    EXPECT_FLOAT_EQ (value(), 32.5f);

    // The first 50 px gave 50 x 0.65 = 32.5 and these add 50 x 0.08 = 4. Applying the fine rate to
    // the whole 100 px from the press would give 8 instead.
    dragTo (dialCentre + juce::Point<float> (0.0f, -100.0f), leftWithShift);
    EXPECT_FLOAT_EQ (value(), 36.5f) << "50 px more at the fine rate, counted from the last step";

    // Released back at the press position: no third value is logged, so the release itself moves
    // nothing.
    release (dialCentre);
    EXPECT_EQ (host.sequence(), "touch value value release");
}

TEST_F (KnobOnParameter, MovementBeyondTheEndIsLost)
{
    startAt (10.0f);
    press (dialCentre);
    // 10 - 100 x 0.65 would be -55, so the value stops at 0. If the excess were remembered, the
    // next pixel up would still leave it at 0.
    dragTo (dialCentre + juce::Point<float> (0.0f, 100.0f));
    EXPECT_EQ (value(), 0.0f);

    dragTo (dialCentre + juce::Point<float> (0.0f, 99.0f));
    EXPECT_FLOAT_EQ (value(), 0.65f) << "the first pixel back up counts at once";
    release (dialCentre);
}

TEST_F (KnobOnParameter, OnlyALeftPressOnTheDialOpensAGesture)
{
    // The dial takes x and y from 0 up to but not including 264, so its corner pixel (0, 0) is
    // inside, while x = 264 or y = 264 is already outside.
    const struct
    {
        const char* name;
        juce::Point<float> at;
        juce::ModifierKeys mods;
        bool opens;
    } cases[] = {
        { "left on the dial's top-left pixel", { 0.0f, 0.0f }, left, true },
        { "right on the dial", dialCentre, right, false },
        { "left below the dial, beside the text box", { 10.0f, 290.0f }, left, false },
        { "left just right of the dial", { 264.0f, 100.0f }, left, false },
        { "left just below the dial", { 100.0f, 264.0f }, left, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        startAt (20.0f);

        press (c.at, c.mods);
        // The drag is sent after a refused press as well, and must then neither move the value nor
        // open a gesture. After an accepted press, 40 px up give 20 + 40 x 0.65 = 46.
        dragTo (c.at + juce::Point<float> (0.0f, -40.0f), c.mods);
        release (c.at);

        EXPECT_EQ (host.sequence(), c.opens ? "touch value release" : "");
        EXPECT_FLOAT_EQ (value(), c.opens ? 46.0f : 20.0f);
    }
}

TEST_F (KnobOnParameter, PressDuringATextEditAppliesTheTypedTextFirst)
{
    startAt (0.0f);
    auto* box = textBox();
    ASSERT_NE (box, nullptr);
    box->showEditor();
    ASSERT_NE (box->getCurrentTextEditor(), nullptr);
    // Set without a change notification and with the editor left open, so the parameter is still
    // at 0 when the press comes.
    box->getCurrentTextEditor()->setText ("50", false);

    press (dialCentre);
    EXPECT_FALSE (box->isBeingEdited());
    EXPECT_FLOAT_EQ (value(), 63.5f) << "50 shown is 63.5 stored";

    // Counted from the typed value: 63.5 + 10 x 0.65 = 70. Had the press kept the value from
    // before the edit, the drag would end at 6.5.
    dragTo (dialCentre + juce::Point<float> (0.0f, -10.0f));
    release (dialCentre);

    EXPECT_FLOAT_EQ (value(), 70.0f);
    EXPECT_EQ (host.sequence(), "touch value release touch value release") << "the edit's gesture, then the drag's";
}

TEST_F (KnobOnParameter, DoubleClickSetsTheDoubleClickValue)
{
    startAt (50.0f);
    knob.mouseDoubleClick (mouseEvent (knob, { 10.0f, 300.0f }, right));
    EXPECT_EQ (value(), 0.0f) << "any button, anywhere on the knob";
    EXPECT_EQ (host.sequence(), "touch value release");

    startAt (50.0f);
    press (dialCentre);
    dragTo (dialCentre + juce::Point<float> (0.0f, -10.0f));
    // The drag has already logged 56.5, so the 0 set here is the second value of the same gesture,
    // which the release then closes.
    knob.mouseDoubleClick (mouseEvent (knob, dialCentre, left));
    release (dialCentre);
    EXPECT_EQ (value(), 0.0f);
    EXPECT_EQ (host.sequence(), "touch value value release") << "inside the open gesture";
}

TEST_F (KnobOnParameter, EachHandledKeyIsOneGesture)
{
    using Key = juce::KeyPress;
    const auto shift = juce::ModifierKeys::shiftModifier;
    const auto ctrl = juce::ModifierKeys::ctrlModifier;

    // Arrow keys step by 1 % of the range of 127, which is 1.27, or by 0.127 with Shift. Page keys
    // step by 12.7, and Shift does not make that finer. Ctrl makes no difference in the cases
    // here. A step past an end stops there: 126 + 1.27 gives 127, and 0.5 - 1.27 gives 0.
    const struct
    {
        const char* name;
        float start;
        Key key;
        float expected;
    } cases[] = {
        { "up at 126", 126.0f, Key (Key::upKey), 127.0f },
        { "down at 0.5", 0.5f, Key (Key::downKey), 0.0f },
        { "page down at 5", 5.0f, Key (Key::pageDownKey), 0.0f },
        { "Shift+up at 10", 10.0f, Key (Key::upKey, shift, 0), 10.127f },
        { "Shift+left at 10", 10.0f, Key (Key::leftKey, shift, 0), 9.873f },
        { "Ctrl+up at 10", 10.0f, Key (Key::upKey, ctrl, 0), 11.27f },
        { "right at 10", 10.0f, Key (Key::rightKey), 11.27f },
        { "Shift+page up at 10", 10.0f, Key (Key::pageUpKey, shift, 0), 22.7f },
        { "Ctrl+Home at 10", 10.0f, Key (Key::homeKey, ctrl, 0), 0.0f },
        { "Shift+End at 10", 10.0f, Key (Key::endKey, shift, 0), 127.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        startAt (c.start);
        // The key of the case before left this true, so it is cleared to show that the next key
        // sets it by itself.
        knob.keyboardFocusShown = false;

        EXPECT_TRUE (knob.keyPressed (c.key));
        EXPECT_FLOAT_EQ (value(), c.expected);
        EXPECT_EQ (host.sequence(), "touch value release");
        EXPECT_FLOAT_EQ (host.lastValue(), c.expected);
        EXPECT_TRUE (knob.keyboardFocusShown);
    }
}

TEST_F (KnobOnParameter, HomeAtZeroStillTouchesAndShowsTheRing)
{
    startAt (0.0f);
    EXPECT_TRUE (knob.keyPressed (juce::KeyPress (juce::KeyPress::homeKey)));
    // The value is at 0 already, so no change is logged, yet the key counts as handled and opens
    // and closes a gesture.
    EXPECT_EQ (host.sequence(), "touch release");
    EXPECT_TRUE (knob.keyboardFocusShown);
}

TEST_F (KnobOnParameter, OtherKeysGoToTheFrameworkSlider)
{
    startAt (10.0f);
    EXPECT_FALSE (knob.keyPressed (juce::KeyPress ('a')));
    EXPECT_EQ (host.sequence(), "");
    EXPECT_FALSE (knob.keyboardFocusShown);
}

// Without a window no component can take the keyboard focus, so the focus changes that the
// framework would report are reported here directly.
TEST_F (KnobOnParameter, FocusRingShowsOnlyAfterKeyboardUse)
{
    knob.focusGained (juce::Component::focusChangedByTabKey);
    EXPECT_TRUE (knob.keyboardFocusShown) << "focus by Tab";

    press (dialCentre);
    release (dialCentre);
    EXPECT_FALSE (knob.keyboardFocusShown) << "a press on the dial";

    // Turns the ring on again, so that the focus gained by a click has something to clear. The Up
    // key below does the same for the loss of focus.
    knob.keyPressed (juce::KeyPress (juce::KeyPress::endKey));
    EXPECT_TRUE (knob.keyboardFocusShown) << "a handled key";

    knob.focusGained (juce::Component::focusChangedByMouseClick);
    EXPECT_FALSE (knob.keyboardFocusShown) << "focus by a click";

    knob.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    knob.focusLost (juce::Component::focusChangedDirectly);
    EXPECT_FALSE (knob.keyboardFocusShown) << "focus lost";

    knob.focusGained (juce::Component::focusChangedDirectly);
    EXPECT_FALSE (knob.keyboardFocusShown) << "focus asked for directly";
}

TEST_F (KnobOnParameter, LosingFocusMidDragEndsTheGesture)
{
    startAt (0.0f);
    press (dialCentre);
    dragTo (dialCentre + juce::Point<float> (0.0f, -10.0f));
    // Closes the gesture as a release would. Without a new press the later drag has no gesture to
    // belong to, so the value stays at 10 x 0.65 = 6.5 and the real release logs nothing more.
    knob.focusLost (juce::Component::focusChangedDirectly);
    EXPECT_EQ (host.sequence(), "touch value release");

    dragTo (dialCentre + juce::Point<float> (0.0f, -60.0f));
    release (dialCentre);
    EXPECT_FLOAT_EQ (value(), 6.5f) << "the rest of the drag changes nothing";
    EXPECT_EQ (host.sequence(), "touch value release");
}

TEST (NevrinSlider, DestructionEndsAnOpenGesture)
{
    TestArtwork artwork;
    VellEditor::KnobStyle style (artwork.get());
    int started = 0;
    int ended = 0;

    {
        NevrinSlider knob;
        setUpKnob (knob, style);
        // The counters live outside the block because onDragEnd is still called while the knob is
        // being destroyed.
        knob.onDragStart = [&] { ++started; };
        knob.onDragEnd = [&] { ++ended; };

        knob.mouseDown (mouseEvent (knob, dialCentre, left));
        EXPECT_EQ (started, 1);
        EXPECT_EQ (ended, 0);
        knob.setLookAndFeel (nullptr);
    }

    EXPECT_EQ (ended, 1);
}
