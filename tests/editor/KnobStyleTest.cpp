// The knob's look-and-feel, drawn into images with a test frame stack (recognisable frames,
// transparent around an opaque middle square) and a test atlas (one colour per cell).

#include "editor/NevrinSlider.h"
#include "editor/VellEditor.h"
#include "tests/support/TestArtwork.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

namespace
{
juce::Image blankImage (int width, int height)
{
    // The software image type keeps the drawing in JUCE's own renderer on every platform, so the
    // exact pixel values compared below do not depend on a native one. The image starts cleared,
    // so alpha 0 means that nothing was drawn there.
    return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

int countPixels (const juce::Image& image, std::function<bool (juce::Colour)> matches)
{
    int count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (matches (image.getPixelAt (x, y)))
                ++count;

    return count;
}

class KnobStyleTest : public ::testing::Test
{
protected:
    // The destructor's body runs before any member is destroyed, so the knob lets go of the style
    // while both still exist.
    ~KnobStyleTest() override { knob.setLookAndFeel (nullptr); }

    // A knob laid out by the style at the given size, text box below the dial.
    void layOutKnob (int width, int height)
    {
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        // The 220 x 46 asked for here is not the size that results: the style's layout decides,
        // and gives 168 x 35 for a knob 264 pixels wide.
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 220, 46);
        knob.setLookAndFeel (&style);
        knob.setBounds (0, 0, width, height);
    }

    // Gives the first label among the knob's children, which the slider owns, or null when there
    // is none, so callers check it before use.
    juce::Label* textBox()
    {
        for (auto* child : knob.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;

        return nullptr;
    }

    // The dial drawn at a position into a 1000-pixel square.
    juce::Image drawDial (float position)
    {
        auto image = blankImage (1000, 1000);
        juce::Graphics g (image);
        // The angles are 5/4 pi and 11/4 pi clockwise from twelve, a sweep of 270 degrees from
        // half past seven to half past four; position 0.5 falls on 2 pi, twelve o'clock. The
        // position goes straight to the style without passing through the slider's range, so tests
        // can hand over values below 0 or above 1.
        style.drawRotarySlider (g, 0, 0, 1000, 1000, position, 3.926991f, 8.63938f, knob);
        return image;
    }

    // The order of these members matters: the style is built from the artwork's pointer, so the
    // artwork comes first and is destroyed after it. Tests swap the atlas through the same pointer
    // later, and the style draws with what it finds there at that moment.
    TestArtwork artwork;
    VellEditor::KnobStyle style { artwork.get() };
    NevrinSlider knob;
};

// Pixels of a 1000-pixel dial: centre (500, 500), arc radius 475; the track is 6 pixels thick,
// the value arc 11 and the glow on its centre line 3.2. A pixel 4 to 5 pixels inside the circle
// lies within the value arc only; one on the circle within all three.
constexpr float arcRadius = 475.0f;

// Image rows grow downwards, hence the minus before the cosine. At nine o'clock and 4.5 pixels
// inside, the radius is 470.5 and the point is (29.5, 500), so pixel (29, 500) is read.
juce::Colour pixelOnDial (const juce::Image& image, float clockwiseFromTwelve, float inside)
{
    const auto radius = arcRadius - inside;
    const auto x = 500.0f + radius * std::sin (clockwiseFromTwelve);
    const auto y = 500.0f - radius * std::cos (clockwiseFromTwelve);
    return image.getPixelAt (static_cast<int> (std::floor (x)), static_cast<int> (std::floor (y)));
}

// Radians clockwise from twelve. On the 270-degree sweep these points are reached at positions of
// about 0.17, 0.39, 0.61 and 0.83, so an arc at 0.5 covers the first two and not the others.
constexpr float nineOClock = -1.5707964f;
constexpr float elevenOClock = -0.5235988f;
constexpr float oneOClock = 0.5235988f;
constexpr float threeOClock = 1.5707964f;
constexpr float onValueArcOnly = 4.5f;
constexpr float onTrack = 0.5f;

void expectTrackOnly (juce::Colour pixel)
{
    // 0.22 * 255 is 56.1. Only the alpha is compared, because the image stores premultiplied
    // colours and the channels of so faint a pixel come back rounded. A value arc or glow over the
    // track would raise the alpha well past the tolerance.
    EXPECT_NEAR (pixel.getAlpha(), 56, 2) << "ink at alpha 0.22";
}

void expectInk (juce::Colour pixel)
{
    EXPECT_EQ (pixel.getARGB(), inkColour.getARGB());
}
} // namespace

// The proportion is scaled by 127 and limited to 0..127. The inputs 0.5, 62.5 and 126.5 over 127
// tell the rounding rule apart: halves to even give 0, 62 and 126, where halves upwards would give
// 1, 63 and 127.
TEST (FrameIndex, RoundsHalvesToTheEvenFrame)
{
    const struct
    {
        float proportion;
        int index;
    } cases[] = {
        { 0.0f, 0 },
        { 1.0f, 127 },
        { -0.1f, 0 },
        { 1.3f, 127 },
        { 0.5f, 64 },
        { 0.5f / 127.0f, 0 },
        { 1.5f / 127.0f, 2 },
        { 62.5f / 127.0f, 62 },
        { 126.5f / 127.0f, 126 },
        { 63.4f / 127.0f, 63 },
        { 63.6f / 127.0f, 64 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (frameIndexForProportion (c.proportion), c.index) << "proportion " << c.proportion;
}

TEST_F (KnobStyleTest, LaysOutA264PixelKnob)
{
    layOutKnob (264, 314);

    const auto layout = style.getSliderLayout (knob);
    EXPECT_EQ (layout.sliderBounds, juce::Rectangle<int> (0, 0, 264, 264));
    // The box is centred, (264 - 168) / 2 = 48, and ends at the knob's bottom edge, 279 + 35 =
    // 314.
    EXPECT_EQ (layout.textBoxBounds, juce::Rectangle<int> (48, 279, 168, 35));

    auto* box = textBox();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getBounds(), layout.textBoxBounds) << "the slider places its text box by the layout";

    const auto font = style.getLabelFont (*box);
    EXPECT_EQ (font.getTypefaceName(), "Impact");
    // The font scales with the knob's width: 41.5 * 264 / 330 = 33.2, where 41.5 is the height at
    // 330 pixels.
    EXPECT_FLOAT_EQ (font.getHeight(), 33.2f);
    EXPECT_EQ (font.getStyleFlags(), juce::Font::plain);
}

TEST_F (KnobStyleTest, OnlyLabelsInsideASliderGetTheReadoutFont)
{
    // This slider never gets the style as its look-and-feel; the style is asked directly, so only
    // the label's parent can make the difference.
    juce::Slider plainSlider;
    plainSlider.setBounds (0, 0, 330, 392);
    juce::Label inSlider;
    plainSlider.addChildComponent (inSlider);
    EXPECT_FLOAT_EQ (style.getLabelFont (inSlider).getHeight(), 41.5f) << "any slider class";

    juce::Label alone;
    alone.setFont (juce::Font ("Serif", 12.0f, juce::Font::bold));
    const auto font = style.getLabelFont (alone);
    EXPECT_EQ (font.getTypefaceName(), "Serif");
    EXPECT_EQ (font.getHeight(), 12.0f);
    EXPECT_TRUE (font.isBold());
}

// The readout in a 168 x 35 text box, drawn 8 times enlarged so that the cell's rectangle,
// (49.625, 0, 68.75, 35), falls on whole pixels: columns 397 to 946, rows 0 to 279.
TEST_F (KnobStyleTest, ReadoutIsTheAtlasCellOfTheTextsWholeNumber)
{
    artwork.get()->numberAtlas = makeTestAtlas();

    // The atlas has 11 cells of 220 x 112 to a row. 57.48 is cut to 57 = 5 * 11 + 2, so its cell
    // starts at (2 * 220, 5 * 112) = (440, 560). Numbers outside 0..100 take the nearest end, and
    // an empty text counts as 0.
    const struct
    {
        const char* text;
        int cellX, cellY;
    } cases[] = {
        { "100", 220, 1008 }, { "0", 0, 0 }, { "57.48", 440, 560 }, { "250", 220, 1008 }, { "-3", 0, 0 }, { "", 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("text \"") + c.text + "\"");
        juce::Label label;
        label.setBounds (0, 0, 168, 35);
        label.setText (c.text, juce::dontSendNotification);

        // The image is 40 units high for a 35-unit label, which leaves rows 280 to 319 free to
        // show that nothing is drawn below the cell.
        auto image = blankImage (168 * 8, 40 * 8);
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (8.0f));
            style.drawLabel (g, label);
        }

        const auto cell = cellColour (c.cellX / 220, c.cellY / 112);

        // Two opposite corners and the middle. An exact match at the corners also shows that no
        // colour from a neighbouring cell bleeds in at the edges.
        for (const auto& inside :
             { juce::Point<int> (397, 0), juce::Point<int> (946, 279), juce::Point<int> (672, 140) })
            EXPECT_EQ (image.getPixelAt (inside.x, inside.y).getARGB(), cell.getARGB()) << inside.toString();

        for (const auto& outside :
             { juce::Point<int> (396, 140), juce::Point<int> (947, 140), juce::Point<int> (672, 280) })
            EXPECT_EQ (image.getPixelAt (outside.x, outside.y).getAlpha(), 0) << outside.toString();
    }
}

TEST_F (KnobStyleTest, ReadoutShowsWhatASmallAtlasHolds)
{
    // One row of 2420 / 220 = 11 cells holds the numbers 0 to 10. A number beyond them draws
    // nothing at all; the text stands in only when there is no atlas.
    artwork.get()->numberAtlas = makeTestAtlas (2420, 112); // the first row only

    const struct
    {
        const char* text;
        bool drawn;
    } cases[] = { { "5", true }, { "57", false } }; // row 5 lies wholly outside the atlas

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        juce::Label label;
        label.setBounds (0, 0, 168, 35);
        label.setText (c.text, juce::dontSendNotification);

        auto image = blankImage (168, 35);
        {
            juce::Graphics g (image);
            style.drawLabel (g, label);
        }

        EXPECT_EQ (countPixels (image, [] (juce::Colour pixel) { return pixel.getAlpha() > 0; }) > 0, c.drawn);
    }
}

TEST_F (KnobStyleTest, ReadoutFallsBackToTextWhileEditedOrWithoutAtlas)
{
    layOutKnob (264, 314);
    auto* box = textBox();
    ASSERT_NE (box, nullptr);
    // Without a notification the slider does not take the 57 as a typed value, which it would
    // limit to its own range and write back into the label.
    box->setText ("57", juce::dontSendNotification);
    // White has a blue of 255, also at the soft edges of the letters, so text pixels are never
    // counted as cell pixels, which have a blue of 200.
    box->setColour (juce::Label::textColourId, juce::Colours::white);

    const auto isCell = [] (juce::Colour c) { return c.getBlue() == 200 && c.getAlpha() == 255; };
    const auto isText = [] (juce::Colour c) { return c.getAlpha() > 0 && c.getBlue() != 200; };

    const auto draw = [&]
    {
        auto image = blankImage (168, 35);
        juce::Graphics g (image);
        style.drawLabel (g, *box);
        return image;
    };

    artwork.get()->numberAtlas = makeTestAtlas();
    EXPECT_GT (countPixels (draw(), isCell), 0) << "the atlas cell when not edited";

    artwork.get()->numberAtlas = juce::Image();
    const auto text = draw();
    EXPECT_GT (countPixels (text, isText), 0) << "the text, without an atlas";
    EXPECT_EQ (countPixels (text, isCell), 0);

    // The atlas is back before the editor opens, so that only the editing can explain the missing
    // cell.
    artwork.get()->numberAtlas = makeTestAtlas();
    box->showEditor();
    ASSERT_TRUE (box->isBeingEdited());
    EXPECT_EQ (countPixels (draw(), isCell), 0) << "no cell while the text is edited";
}

TEST_F (KnobStyleTest, DrawsTheFrameForThePosition)
{
    const struct
    {
        float position;
        int frame;
    } cases[] = {
        { 0.0f, 0 }, { 0.5f, 64 }, { 1.0f, 127 }, { 1.3f, 127 }, { -0.2f, 0 }, { 1.5f / 127.0f, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        const auto image = drawDial (c.position);
        // The centre lies in the frame's opaque middle square and far from the arc, so its colour
        // identifies the frame alone.
        EXPECT_EQ (image.getPixelAt (500, 500).getARGB(), TestArtwork::frameColour (c.frame).getARGB())
            << "frame " << c.frame;
    }
}

TEST_F (KnobStyleTest, ValueArcOnlyAbovePositionZero)
{
    for (const auto position : { 0.0f, -0.2f })
    {
        SCOPED_TRACE (position);
        const auto image = drawDial (position);
        expectTrackOnly (pixelOnDial (image, nineOClock, onTrack));
        expectTrackOnly (pixelOnDial (image, threeOClock, onTrack));
        EXPECT_EQ (pixelOnDial (image, nineOClock, onValueArcOnly).getAlpha(), 0) << "no value arc";
    }
}

TEST_F (KnobStyleTest, ValueArcEndsAtThePosition)
{
    const auto half = drawDial (0.5f);
    expectInk (pixelOnDial (half, nineOClock, onValueArcOnly));
    expectInk (pixelOnDial (half, elevenOClock, onValueArcOnly));
    EXPECT_EQ (pixelOnDial (half, oneOClock, onValueArcOnly).getAlpha(), 0) << "the arc ends at twelve o'clock";
    expectTrackOnly (pixelOnDial (half, threeOClock, onTrack));

    const auto onCentreLine = pixelOnDial (half, nineOClock, onTrack);
    EXPECT_EQ (onCentreLine.getAlpha(), 255);
    EXPECT_GT (onCentreLine.getRed(), inkColour.getRed() + 10) << "the pale glow along the middle";

    // At position 1 the arc runs on past three o'clock, which the half-way arc did not reach.
    const auto full = drawDial (1.0f);
    expectInk (pixelOnDial (full, threeOClock, onValueArcOnly));
    EXPECT_GT (pixelOnDial (full, threeOClock, onTrack).getRed(), onCentreLine.getRed()) << "a brighter glow";
}

// A 200 x 100 rotary area at (10, 20): the ring's one-pixel outline runs along columns 11 and
// 208 and rows 21 and 118.
TEST_F (KnobStyleTest, FocusRingOnlyOnANevrinSliderThatShowsIt)
{
    const auto ringAlpha = [this] (juce::Slider& slider)
    {
        auto image = blankImage (230, 150);
        {
            juce::Graphics g (image);
            style.drawRotarySlider (g, 10, 20, 200, 100, 0.0f, 3.926991f, 8.63938f, slider);
        }

        // The first four pixels lie on the ring's left, right, top and bottom lines. The last two
        // are the area's outermost columns, 10 and 209, which stay clear because the ring is inset
        // by one pixel.
        return std::array<int, 6> { image.getPixelAt (11, 40).getAlpha(), image.getPixelAt (208, 40).getAlpha(),
                                    image.getPixelAt (40, 21).getAlpha(), image.getPixelAt (40, 118).getAlpha(),
                                    image.getPixelAt (10, 40).getAlpha(), image.getPixelAt (209, 40).getAlpha() };
    };

    knob.keyboardFocusShown = true;
    // 0.65 * 255 is 165.75, rounded to 166.
    EXPECT_EQ (ringAlpha (knob), (std::array<int, 6> { 166, 166, 166, 166, 0, 0 })) << "ink at alpha 0.65";

    knob.keyboardFocusShown = false;
    // An empty initialiser makes six zeros. With the ring off, this also shows that the dial
    // itself does not reach the sampled pixels.
    EXPECT_EQ (ringAlpha (knob), (std::array<int, 6> {}));

    // A plain slider has no such flag, so the style has to find out the slider's class before it
    // reads it.
    juce::Slider plainSlider;
    EXPECT_EQ (ringAlpha (plainSlider), (std::array<int, 6> {}));
}
