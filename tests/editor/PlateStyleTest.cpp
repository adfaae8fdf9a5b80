/*
 * Draws the corner resizer into a small image and checks single pixels on and between its lines,
 * then that hovering and dragging leave the picture unchanged.
 */
#include "editor/VellEditor.h"

#include "tests/support/ImageComparison.h"

#include <gtest/gtest.h>

namespace
{
// The resizer drawn into a 20 x 20 image: its lines run where x + y is 33.5, 29 and 24.5.
juce::Image drawResizer (bool isMouseOver, bool isMouseDragging)
{
    VellEditor::PlateStyle style;
    juce::Image image (juce::Image::ARGB, 20, 20, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    style.drawCornerResizer (g, 20, 20, isMouseOver, isMouseDragging);
    return image;
}

} // namespace

TEST (PlateStyle, CornerResizerIsThreeInkLines)
{
    const auto image = drawResizer (false, false);

    // A pixel (n, n) covers sums x + y from 2n to 2n + 2. So (16, 16) spans 32 to 34 and meets the
    // line at 33.5, while (15, 15) spans 30 to 32 and lies between the lines at 29 and 33.5. Full
    // ink gives 0.35 x 255, about 89.
    for (const auto& onLine : { juce::Point<int> (16, 16), juce::Point<int> (14, 14), juce::Point<int> (12, 12) })
    {
        const auto pixel = image.getPixelAt (onLine.x, onLine.y);
        EXPECT_GT (pixel.getAlpha(), 0) << onLine.toString();
        EXPECT_LE (pixel.getAlpha(), 90) << "ink at alpha 0.35";
    }

    for (const auto& between : { juce::Point<int> (15, 15), juce::Point<int> (10, 10), juce::Point<int> (19, 19) })
        EXPECT_EQ (image.getPixelAt (between.x, between.y).getAlpha(), 0) << between.toString();

    EXPECT_TRUE (sameImages (image, drawResizer (true, false)));
    EXPECT_TRUE (sameImages (image, drawResizer (true, true)));
    EXPECT_TRUE (sameImages (image, drawResizer (false, true)));
}
