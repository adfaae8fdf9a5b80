#pragma once

#include "engine/DelayBuffer.h"

/** One allpass delay of the reverb's late network, with a loss applied to the delayed sample
    before it is used, so that the allpass's own delay decays with the rest of the tail.
*/
struct AllpassLine
{
    DelayBuffer buffer;  // the delay storage with its write position
    float length = 0.0f; // read offset in samples, a multiple of 8 plus 0.01; reads use its whole part
    float gain = 0.0f;   // the allpass coefficient
    float decay = 0.0f;  // loss factor of the delayed sample, below 1

    /** Sets the delay and its loss, and sizes the buffer to bufferLength samples of silence. */
    void prepare (float lengthInSamples, float decayGain, int bufferLength);

    float processSample (float x)
    {
        // Read before the push: the value pushed (int) length + 1 samples earlier.
        const float a = decay * buffer.read (static_cast<int> (length));
        const float u = x + a * gain;
        buffer.push (u);
        return a - u * gain;
    }
};
