#pragma once

/** tan x for 0 <= x < pi/2, by a rational approximation; cheap enough for coefficient updates. */
float tanApprox (float x);

/** A state-variable filter discretised with the trapezoidal rule (topology-preserving transform).
    The result is a weighted sum of its low-pass, band-pass and high-pass outputs, so one design
    gives a low-pass, a high-pass or a shelf. Its owner sets k and the three weights; setCutoff
    sets the frequency coefficient only. All zero gives a filter that outputs 0.
*/
struct TptFilter
{
    float s1 = 0.0f;       // first integrator state
    float s2 = 0.0f;       // second integrator state
    float g2 = 0.0f;       // 2 tan (w / 2) for the angular frequency w in radians per sample
    float k = 0.0f;        // damping, 1 / Q
    float lowGain = 0.0f;  // weight of the low-pass output
    float bandGain = 0.0f; // weight of the band-pass output
    float highGain = 0.0f; // weight of the high-pass output

    /** 2 tan (w / 2) for a frequency in Hz, the angle held just below pi so that it stays finite. */
    static float coefficientFor (float frequency, float sampleRate);

    void setCutoff (float frequency, float sampleRate) { g2 = coefficientFor (frequency, sampleRate); }

    /** The factors of one step that depend on g2 and k alone. */
    struct Step
    {
        float g, kg, h;
    };

    Step step() const
    {
        const float g = g2 * 0.5f;
        const float kg = k + g;
        return { g, kg, g / (kg * g + 1.0f) };
    }

    float processSample (float x) { return processSample (x, step()); }

    /** One sample with the factors step() gives for the current g2 and k; an owner whose
        settings stay fixed keeps them instead of dividing at every sample. */
    float processSample (float x, Step f)
    {
        const float d1 = (x - s2 - f.kg * s1) * f.h;
        const float d2 = ((x - s2) * f.g + s1) * f.h;

        const float band = d1 + s1;
        const float low = d2 + s2;

        // Each integrator state becomes twice its output minus its old value.
        s1 = d1 + d1 + s1;
        s2 = d2 + d2 + s2;

        const float high = x - k * band - low;
        return high * highGain + (low * lowGain + band * bandGain);
    }
};
