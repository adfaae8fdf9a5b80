#include "editor/VellEditor.h"

namespace
{
// Three parallel diagonals across the bottom-right corner, 4.5, 9 and 13.5 pixels from it,
// each ending 2 pixels inside the edges.
constexpr int resizerLineCount = 3;
constexpr float resizerLineSpacing = 4.5f;
constexpr float resizerLineEndInset = 2.0f;
constexpr float resizerLineThickness = 1.0f;
constexpr float resizerLineAlpha = 0.35f;
} // namespace

void VellEditor::PlateStyle::drawCornerResizer (juce::Graphics& g, int w, int h, bool, bool)
{
    const auto right = static_cast<float> (w);
    const auto bottom = static_cast<float> (h);

    g.setColour (inkColour.withAlpha (resizerLineAlpha));

    for (int i = 1; i <= resizerLineCount; ++i)
    {
        const auto s = static_cast<float> (i) * resizerLineSpacing;
        g.drawLine (right - s, bottom - resizerLineEndInset, right - resizerLineEndInset, bottom - s,
                    resizerLineThickness);
    }
}
