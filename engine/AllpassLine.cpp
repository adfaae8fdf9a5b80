/*
 * Fixes one allpass's coefficients and empties its delay line.
 */
#include "engine/AllpassLine.h"

namespace
{
constexpr float allpassGain = 0.82299995f; // the single-precision value just below 0.823
} // namespace

void AllpassLine::prepare (float lengthInSamples, float decayGain, int bufferLength)
{
    gain = allpassGain;
    length = lengthInSamples;
    decay = decayGain;
    // Keep bufferLength above lengthInSamples: longer reads wrap onto newer samples.
    buffer.setLength (bufferLength);
}
