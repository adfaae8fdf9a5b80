#pragma once

#include <utility>

/** The threshold of the level compressor, as a linear gain, for an amount of 0..127: it moves
    evenly in fader position from 1.0 (0 dB) at amount 0 to 0.031622775 (-30 dB) at amount 127.
    Amounts outside 0..127 are clamped. */
float amountToThreshold (float amount);

/** The stereo 3:1 compressor at the end of the chain. Its envelope follows the cube of the mean
    power of both channels; above the threshold the level is compressed 3:1, at or below it a
    fixed boost applies that meets the compressed curve at the threshold, and an output trim
    follows. The level, gain and output arithmetic is in float, the envelopes in double. */
struct LevelCompressor
{
    static constexpr float attackMs = 4.0f;
    static constexpr float releaseMs = 3.3333335f; // the float nearest 10/3
    static constexpr float smoothingMs = 24.0f;
    static constexpr float inputLimit = 10.0f;
    static constexpr float maxGain = 10.0f;
    static constexpr float maxLevelTerm = 10.0f;
    static constexpr float slopeFactor = -0.6666666f; // not the float nearest -2/3
    static constexpr float belowGainFactor = 0.7f;
    static constexpr float kneeFactor = 0.3f;
    static constexpr float sixth = 0.16666667f;
    static constexpr float silenceFloor = 1e-28f;
    static constexpr float gainSmoothing = 0.005f;
    static constexpr float gainRetention = 0.995f;
    static constexpr float fullTrimDb = -3.0f;

    /** Sets the three poles for the sample rate, and the gain and both envelopes to 0, so that
        the output fades in from silence. */
    void prepare (double sampleRate);

    /** Sets threshold, slope term, below-threshold gain and output trim for an amount of 0..127
        (clamped). */
    void setAmount (double amount);

    /** Compresses one stereo sample; returns the left and right result. */
    std::pair<double, double> processSample (double left, double right);

    double envelope = 0.0;         // one-pole envelope of the cubed mean power
    double smoothedEnvelope = 0.0; // the envelope after a slower one-pole
    double attackCoeff = 0.0;      // pole while the power is at or above the envelope
    double releaseCoeff = 0.0;     // pole while the envelope is above the power
    double smoothingCoeff = 0.0;   // pole of the smoothed envelope
    float gain = 0.0f;             // smoothed linear gain applied to both channels
    float thresholdLog2 = 0.0f;    // threshold as log2 of a linear gain
    float slopeTerm = 0.0f;        // slopeFactor x thresholdLog2
    float belowGain = 1.0f;        // linear gain at or below the threshold
    float outputGain = 1.0f;       // linear output trim
};
