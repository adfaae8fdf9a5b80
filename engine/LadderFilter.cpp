/*
 * Runs a two-channel filter whose cutoff moves with the loudness of its own input. On a refresh
 * sample the smoothed envelope becomes a note, a frequency, a normalised cutoff and at last a set
 * of coefficient targets; between refreshes the coefficients only move along their ramp. The audio
 * path is a high-pass chain and a ladder with saturated feedback, tied together by the ladder's
 * previous output. prepare has to come before audio, as the envelope poles depend on the sample
 * rate, and both channels read one refreshCounter and one primed flag, which the caller moves on
 * after both have run.
 */
#include "engine/LadderFilter.h"

#include "engine/LookupTables.h"

#include <algorithm>
#include <cmath>
#include <math.h>

namespace
{
constexpr int noteTableCentre = 1200; // the entry for 1 Hz
constexpr double noteTableStepsPerOctave = 60.0;
constexpr int noteTableLast = LadderFilter::noteTableSize - 1;

// Table position of a note: note * 5 + 1200 + 60 * log2 (8.1757989), so note 0 is 8.1758 Hz.
constexpr float noteTableStepsPerNote = 5.0f;
constexpr float noteTableNoteZero = 1381.8816f;
constexpr float highestNote = 135.0f; // 19912 Hz

constexpr int tanhTableCentre = 30;
constexpr float tanhTableStepsPerUnit = 10.0f;
constexpr float tanhTableStep = 0.1f;
// A window starting at 60 reads entries 60 and 61, the last of the 62.
constexpr int tanhLastWindowStart = 60;
constexpr float feedbackDrive = 1.25f;

constexpr float msPerSecond = 0.001f;
constexpr float attackMs = 0.1f;
constexpr float releaseMs = 85.79286f;
constexpr float smoothingMs = 0.6f;

constexpr float cutoffKeep = 0.9f; // one-pole smoothing of the cutoff between refreshes
constexpr float cutoffTake = 0.1f;
// Stays below 1, where g would be 0: the high-pass feedback coefficient would reach 1, so its
// stages would ring without decay, and the chain's input gain would be 0.
constexpr float highestCutoff = 0.98f;
constexpr float warpStepsPerUnit = 10.0f;
constexpr float warpStep = 0.1f;
constexpr int warpLastSegment = LadderFilter::warpTableSize - 2;

constexpr float feedbackBase = 3.26f;
constexpr float feedbackDroop = -0.4f;
// Cancels the ladder's gain at 0 Hz: a stage gives 1.3 / f there, four give 2.8561 / f^4, and
// 2.8561 * 0.350127 is about 1.
constexpr float inputScaleFactor = 0.350127f;
constexpr float highPassCorner = 0.2f;
constexpr float highPassUpperSlope = 0.1f;
constexpr float highPassLowerSlope = 0.08f;
constexpr float highPassLowerBase = 1.92f;
constexpr float highPassSlopeScale = 5.0f;
constexpr float highPassGainNormaliser = 0.0625f; // 1/16: four stages of gain 2/g at Nyquist
constexpr float outputGainTarget = 20.0f;
constexpr float rampStep = 0.1f; // reaches the target in ten samples

// The direct path's fixed gains 0.1 * 20 * 0.5 multiply to 1.
constexpr float highPassInputTrim = 0.1f;
constexpr float outputTrim = 0.5f;
constexpr float ladderZeroGain = 0.3f;

double envelopeCoefficient (double samplesPerMs, float timeMs)
{
    return std::exp (-1.0 / (samplesPerMs * static_cast<double> (timeMs)));
}

void addRampStep (LadderFilter::Coefficients& c, const LadderFilter::Coefficients& step)
{
    c.pole += step.pole;
    c.feedbackGain += step.feedbackGain;
    c.inputScale += step.inputScale;
    c.highPassCoefficient += step.highPassCoefficient;
    c.resonance += step.resonance;
    c.outputGain += step.outputGain;
    c.highPassInputGain += step.highPassInputGain;
}

// The braces fill the fields in declaration order, so a new coefficient has to be added here in
// its place and in addRampStep too.
LadderFilter::Coefficients rampTowards (const LadderFilter::Coefficients& current,
                                        const LadderFilter::Coefficients& target)
{
    return { (target.pole - current.pole) * rampStep,
             (target.feedbackGain - current.feedbackGain) * rampStep,
             (target.inputScale - current.inputScale) * rampStep,
             (target.highPassCoefficient - current.highPassCoefficient) * rampStep,
             (target.resonance - current.resonance) * rampStep,
             (target.outputGain - current.outputGain) * rampStep,
             (target.highPassInputGain - current.highPassInputGain) * rampStep };
}

// The high-pass term g, worked out in double: 2 at cutoff 0, 1.52 at 0.2, 0.038 at 0.98.
float highPassTerm (float fc)
{
    const auto cutoff = static_cast<double> (fc);
    double h;

    if (fc > highPassCorner)
        h = 2.0 - (1.0 - cutoff) * static_cast<double> (highPassUpperSlope);
    else
        h = (1.0 - static_cast<double> (fc * highPassSlopeScale)) * static_cast<double> (highPassLowerSlope)
            + static_cast<double> (highPassLowerBase);

    return static_cast<float> (h - static_cast<double> (fc + fc));
}
} // namespace

LadderFilter::NoteTable LadderFilter::buildNoteTable()
{
    NoteTable table {};

    for (int i = 0; i < noteTableSize; ++i)
    {
        // Divides in double and rounds once to float; entry 1260 gives exponent 1, so 2 Hz.
        const auto exponent = static_cast<float> (static_cast<double> (i - noteTableCentre) / noteTableStepsPerOctave);
        table[(size_t) i] = atRunTime (exp2f, exponent);
    }

    return table;
}

const LadderFilter::NoteTable& LadderFilter::noteTable()
{
    static const NoteTable table = buildNoteTable();
    return table;
}

const LadderFilter::TanhTable& LadderFilter::tanhTable()
{
    static const TanhTable table = []
    {
        TanhTable t {};

        for (int i = 0; i < tanhTableSize; ++i)
            t[(size_t) i] = atRunTime (tanhf, static_cast<float> (i - tanhTableCentre) / tanhTableStepsPerUnit);

        return t;
    }();

    return table;
}

// Interpolates linearly between two entries. Note 69 lands at 345 + 1381.8816 = 1726.8816, so the
// result lies 0.88 of the way from 2^(526/60) to 2^(527/60) Hz, close to 440. A NaN note fails the
// first test and gives 0 Hz.
float LadderFilter::noteToFrequency (float note)
{
    const auto& table = noteTable();
    const float position = note * noteTableStepsPerNote + noteTableNoteZero;

    // Positions that truncate below index 0 lie below the table.
    if (! (position > -1.0f))
        return 0.0f;

    // Takes in the last entry itself, so that i + 1 below stays inside the table.
    if (position >= static_cast<float> (noteTableLast))
        return table[noteTableLast];

    const auto i = static_cast<int> (position);
    const float fraction = position - static_cast<float> (i);
    return (table[(size_t) i + 1] - table[(size_t) i]) * fraction + table[(size_t) i];
}

float LadderFilter::warpCutoff (float normalisedCutoff)
{
    // The clamp keeps k + 1 within the table. A cutoff of 0.25 gives k = 2 and fraction 0.5,
    // halfway between 0.4802 and 0.6495, about 0.565.
    const int k = std::clamp (static_cast<int> (normalisedCutoff * warpStepsPerUnit), 0, warpLastSegment);
    const float fraction = (normalisedCutoff - static_cast<float> (k) * warpStep) * warpStepsPerUnit;
    return fraction * (warpTable[(size_t) k + 1] - warpTable[(size_t) k]) + warpTable[(size_t) k];
}

// The rate must be above zero, as it is divided by here and in the envelope poles.
void LadderFilter::prepare (float newSampleRate)
{
    const auto samplesPerMs = static_cast<double> (newSampleRate * msPerSecond);

    sampleRate = newSampleRate;
    inverseNyquist = 1.0f / (newSampleRate * 0.5f);

    attackCoeff = envelopeCoefficient (samplesPerMs, attackMs);
    releaseCoeff = envelopeCoefficient (samplesPerMs, releaseMs);
    smoothingCoeff = envelopeCoefficient (samplesPerMs, smoothingMs);

    reset();
}

void LadderFilter::reset()
{
    // The first update after a reset sets the smoothed cutoff before anything reads it.
    for (auto& channel : channels)
        channel = Channel {};

    // Both values matter: counter 0 makes the next sample work out coefficients, and primed false
    // makes it adopt them at once instead of ramping up from zeros.
    refreshCounter = 0;
    primed = false;
}

void LadderFilter::updateCoefficients (Channel& channel, bool first)
{
    // The cap acts on the note, before the table is read, so a loud input or a large depth cannot
    // push the frequency past 19912 Hz.
    const float note = std::min (static_cast<float> (channel.smoothedEnvelope) * envelopeDepth + baseNote, highestNote);
    const float hz = noteToFrequency (note);

    float fc = hz * inverseNyquist;

    // This smoothing runs once per refresh, not per sample: with the old cutoff at 0.1 and a new
    // one of 0.5, successive refreshes give 0.14, then 0.176.
    if (! first)
        fc = channel.smoothedCutoff * cutoffKeep + fc * cutoffTake;

    // Limited before it is stored, so the smoothed value never winds up above the limit. At low
    // sample rates the cap on the note is not enough: 19912 Hz at a rate of 32 kHz is 1.24 of
    // Nyquist.
    fc = std::min (fc, highestCutoff);
    channel.smoothedCutoff = fc;

    const float f = warpCutoff (fc);
    const float g = highPassTerm (fc);

    Coefficients target;
    // The warp table starts at 0.0015 rather than 0, so the pole is at most 0.9985 and a ladder
    // stage still decays at cutoff 0. Near the top f exceeds 1 and the pole turns slightly
    // negative.
    target.pole = 1.0f - f;
    target.feedbackGain = ((f * feedbackDroop) * f * f * f + feedbackBase) * (resonance * 0.25f);
    target.inputScale = (f * inputScaleFactor) * f * f * f;
    target.highPassCoefficient = 1.0f - g;
    target.resonance = resonance;
    target.outputGain = outputGainTarget;
    target.highPassInputGain = ((g * g) * g) * g * highPassGainNormaliser;

    if (first)
    {
        // With zero increments these values hold until the next refresh.
        channel.coefficients = target;
        channel.increments = Coefficients {};
        return;
    }

    channel.increments = rampTowards (channel.coefficients, target);
}

// The order inside matters: refresh, envelope, ramp step, high-pass chain, ladder. The refresh
// therefore uses the envelope as the previous sample left it.
float LadderFilter::processSample (Channel& channel, float input)
{
    // Reads the counter without advancing it. Were it advanced between the two channels, the
    // second would miss its refresh; were primed set between them, the second would ramp from
    // zeros.
    if (refreshCounter == 0)
        updateCoefficients (channel, ! primed);

    // Envelope follower: fast attack, slow release, then a short smoothing.
    const auto magnitude = static_cast<double> (std::abs (input));
    const double coefficient = channel.envelope > magnitude ? releaseCoeff : attackCoeff;
    channel.envelope = (channel.envelope - magnitude) * coefficient + magnitude;
    channel.smoothedEnvelope = (channel.smoothedEnvelope - channel.envelope) * smoothingCoeff + channel.envelope;

    // The step comes after the refresh in the same call, so the tenth step lands on the target
    // just before the next refresh. A longer interval would overshoot it.
    addRampStep (channel.coefficients, channel.increments);
    const auto& c = channel.coefficients;

    // The ladder's output of the previous sample drives both the high-pass chain and the feedback.
    const float ladderOutput = channel.ladderOut[3];

    float u = (input * highPassInputTrim - ladderOutput * c.resonance) * c.highPassInputGain;

    for (size_t s = 0; s < 4; ++s)
    {
        // Four equal stages in series, each with a zero at 0 Hz that blocks DC. At cutoff 0 the
        // coefficient is -1, which cancels that zero and lets the signal through unchanged.
        const float y = (u - channel.highPassIn[s]) - c.highPassCoefficient * channel.highPassOut[s];
        channel.highPassIn[s] = u;
        channel.highPassOut[s] = y;
        u = y;
    }

    // Saturation by linear interpolation in the tanh table; beyond +-3 the outermost segment
    // is kept, with the fraction taken from the unclamped index.
    const auto& tanhValues = tanhTable();
    const float v = ladderOutput * feedbackDrive;
    // The cast truncates towards zero, so negative values extend the segment above them downwards.
    // For v = -0.25, n is -2, j is 28 and the fraction -0.5, giving about -0.246 where tanh is
    // -0.245.
    const int n = static_cast<int> (v * tanhTableStepsPerUnit);
    const auto j = (size_t) std::clamp (n + tanhTableCentre, 0, tanhLastWindowStart);
    const float saturated =
        ((v - static_cast<float> (n) * tanhTableStep) * tanhTableStepsPerUnit) * (tanhValues[j + 1] - tanhValues[j]) +
        tanhValues[j];
    const float fb = saturated * c.feedbackGain;

    u = (input - fb) * c.inputScale;

    for (size_t s = 0; s < 4; ++s)
    {
        // ladderIn must be read before it is overwritten with this sample's input below.
        const float y = (ladderZeroGain * channel.ladderIn[s] + u) + c.pole * channel.ladderOut[s];
        channel.ladderIn[s] = u;
        channel.ladderOut[s] = y;
        u = y;
    }

    return channel.highPassOut[3] * c.outputGain * outputTrim;
}
