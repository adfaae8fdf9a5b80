#pragma once

#include <array>
#include <cstdint>

/** The envelope-driven ladder filter, one channel per side. An envelope follower raises the
    cutoff note above a base note; a four-stage ladder's output is saturated through a tanh table
    and fed back into its own input, and, scaled by the resonance, subtracted from the input of a
    four-stage high-pass chain whose output is the filter's output.

    The coefficients are worked out every 10 samples and ramped linearly in between. The engine
    sets baseNote, resonance and envelopeDepth before each sample, calls processSample for
    channel 0 and then channel 1, then advances refreshCounter (back to 0 at 10) and sets primed.
    Filter arithmetic is single precision, the envelopes double.
*/
struct LadderFilter
{
    /** The values worked out by updateCoefficients, ramped towards between two refreshes. */
    struct Coefficients
    {
        float pole = 0.0f;                // feedback of each ladder stage, 1 - f
        float feedbackGain = 0.0f;        // gain of the saturated ladder output fed back
        float inputScale = 0.0f;          // gain of the ladder input
        float highPassCoefficient = 0.0f; // feedback of each high-pass stage, 1 - g
        float resonance = 0.0f;           // gain of the ladder output subtracted in the high-pass chain
        float outputGain = 0.0f;
        float highPassInputGain = 0.0f; // g^4 / 16: the high-pass chain's gain is 1 at Nyquist
    };

    /** The state of one side. */
    struct Channel
    {
        std::array<float, 4> highPassIn {};  // each high-pass stage's previous input
        std::array<float, 4> ladderIn {};    // each ladder stage's previous input
        std::array<float, 4> highPassOut {}; // each high-pass stage's last output
        std::array<float, 4> ladderOut {};   // each ladder stage's last output; [3] is the ladder's
        Coefficients coefficients;           // in use at this sample
        Coefficients increments;             // added to the coefficients at every sample
        double envelope = 0.0;               // follows the input's magnitude
        double smoothedEnvelope = 0.0;
        float smoothedCutoff = 0.0f; // normalised cutoff of the last update
    };

    static constexpr int noteTableSize = 2401;
    static constexpr int tanhTableSize = 62;
    static constexpr int warpTableSize = 11;
    static constexpr int refreshInterval = 10;

    using NoteTable = std::array<float, noteTableSize>;
    using TanhTable = std::array<float, tanhTableSize>;

    /** Frequencies 2^((i - 1200) / 60) Hz: 2^-20 to 2^20 Hz, five entries per semitone. */
    static NoteTable buildNoteTable();

    /** The process-wide note table, built on first use. */
    static const NoteTable& noteTable();

    /** tanh((i - 30) / 10): tanh(-3.0) up to tanh(3.1), built on first use. */
    static const TanhTable& tanhTable();

    /** The warped cutoff at normalised cutoffs 0, 0.1, ..., 1. */
    static constexpr std::array<float, warpTableSize> warpTable { 0.0015f, 0.27f,   0.4802f, 0.6495f, 0.7906f, 0.9018f,
                                                                  0.9979f, 1.0765f, 1.1156f, 1.1378f, 1.16f };

    /** The equal-tempered frequency in Hz of a note number (69 is 440 Hz) through the note table. */
    static float noteToFrequency (float note);

    /** The ladder's warped cutoff f for a normalised cutoff 0..0.98, through the warp table. */
    static float warpCutoff (float normalisedCutoff);

    /** Sets the sample rate and the envelope times, and resets. */
    void prepare (float newSampleRate);

    /** Silences both channels; the sample rate, envelope coefficients and inputs stay. */
    void reset();

    /** One sample of one channel. */
    float processSample (Channel& channel, float input);

    /** Works out the coefficient targets from the cutoff and resonance; the first update after a
        reset sets them at once, later ones start a ramp towards them. */
    void updateCoefficients (Channel& channel, bool first);

    std::array<Channel, 2> channels; // channel 0 filters the left side, channel 1 the right
    float sampleRate = 48000.0f;
    float inverseNyquist = 1.0f / 24000.0f;
    float baseNote = 20.0f; // cutoff note without envelope
    float resonance = 0.2f;
    float envelopeDepth = 0.0f; // notes added per unit of smoothed envelope
    double attackCoeff = 0.0;
    double releaseCoeff = 0.0;
    double smoothingCoeff = 0.0;
    int32_t refreshCounter = 0; // samples since the last coefficient update, 0..9
    bool primed = false;        // a sample has been processed since the last reset
};
