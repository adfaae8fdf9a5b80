#include "editor/VellEditor.h"

namespace
{
// The knob's pre-rendered frames: indices 0 to 127 over the knob's travel.
constexpr int knobFrameCount = 128;
constexpr int lastKnobFrame = knobFrameCount - 1;
} // namespace

const juce::Colour inkColour (0xff141414);

int frameIndexForProportion (float proportion)
{
    // roundToInt rounds through the FPU's default mode: halves go to the even neighbour.
    const auto index = juce::roundToInt (proportion * static_cast<float> (lastKnobFrame));
    return juce::jlimit (0, lastKnobFrame, index);
}
