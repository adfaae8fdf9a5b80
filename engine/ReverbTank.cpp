#include "engine/ReverbTank.h"

#include "engine/LookupTables.h"

#include <cmath>
#include <cstddef>

namespace
{
constexpr ReverbSetting dampingHz { 0.8102342f, 20.0f, 16000.0f }; // about 4500.0044 Hz
constexpr ReverbSetting lfoRateHz { 0.87878793f, 0.01f, 8.0f };    // about 3.5579767 Hz

constexpr float lineSizeFactor = 0.93f;
constexpr float allpassSizeFactor = 0.4f;
constexpr float allpassAFactor = 0.75f;
constexpr float allpassBFactor = 0.395f;
constexpr float threeLn19 = 8.833317f;
constexpr float loopGainBase = 0.7f; // loop gain 0.7 per sixth of a second of delay
constexpr float loopGainRate = 6.0f;
constexpr float damperDamping = 1.4357498f;

constexpr float halfPi = 1.5707964f;
constexpr float pi = 3.1415927f;
constexpr std::array<float, 2> lfoRates { 1.015f, 0.9917f };
constexpr float lfoDepth = 0.027506242f; // relative swing of the modulated lines' delay
constexpr size_t modulatedLine0 = 0; // moved by LFO 0
constexpr size_t modulatedLine1 = 5; // moved by LFO 1

constexpr float widthAngle = 1.4398967f; // 82.5 degrees
constexpr float earlyDelaySeconds = 0.000103950006f;
constexpr float lateDelaySeconds = 0.030833332f;

constexpr float sizeLevelRange = 500.0f;
constexpr float decayLevelRangeMs = 60000.0f;
constexpr float levelReference = 1.9953f; // the engine's late level; the wet factors divide by it
constexpr float earlyWetScale = 0.45f;
constexpr float earlyLineWeight = 1.39f; // the early lines against the early taps in the output

// The five even (side 0) or odd (side 1) entries, added in index order.
float sumOfSide (const std::array<float, 10>& x, size_t side)
{
    return (((x[side] + x[side + 2]) + x[side + 4]) + x[side + 6]) + x[side + 8];
}

// A line read at a delay swung by the LFO, by linear interpolation; with the modulation off
// (m = 0) it still interpolates, at the delay's fraction of 0.01.
float readModulated (const DelayBuffer& line, float delay, float lfo, float m)
{
    const float delta = ((lfo * lfoDepth) * m + 1.0f) * delay;
    const int n = static_cast<int> (delta);
    const float phi = delta - static_cast<float> (n);
    const float r0 = line.read (n);
    return (line.read (n + 1) - r0) * phi + r0;
}
} // namespace

void ReverbTank::prepare (float newSampleRate, bool earlyModulation, bool lateModulation)
{
    const float fs = newSampleRate;
    sampleRate = fs;
    modulationOn = lateModulation;
    early.configure (fs, earlyModulation);

    const float c = std::pow (reverbSize.value(), reverbDelayExponent);
    const float a = c * lineSizeFactor;
    const float decaySeconds = reverbDecayMs.value() / 1000.0f;
    const float q = 1.0f / (decaySeconds * reverbDecayStretch);

    const float lineScale = ((fs * a) * 0.5f) * 0.001f;
    const float apAScale = (((a * allpassSizeFactor) * fs) * allpassAFactor) * 0.001f;
    const float apBScale = (((a * allpassSizeFactor) * fs) * allpassBFactor) * 0.001f;
    const int bufferLength = reverbBufferLength (fs);

    // An allpass loses 19^3 (about 77 dB) per 1.15 decay times of its own delay.
    const auto allpassDecay = [&] (float length) { return expApprox (-((length / fs) * (q * threeLn19))); };

    for (size_t k = 0; k < numLines; ++k)
    {
        lineDelay[static_cast<size_t> (lineOrder[k])] = snapToDelayGrid (lineScale * lineMs[k]);

        const float lengthA = snapToDelayGrid (apAScale * allpassAMs[k]);
        allpassA[k].prepare (lengthA, allpassDecay (lengthA), bufferLength);

        const float lengthB = snapToDelayGrid (apBScale * allpassBMs[k]);
        allpassB[k].prepare (lengthB, allpassDecay (lengthB), bufferLength);

        lateLines[k].setLength (bufferLength);
    }

    const float cf = (q * 3.0f) * ln19;
    const float dl = atRunTime (logf, loopGainBase) * loopGainRate;
    const float shelfCoefficient = TptFilter::coefficientFor (dampingHz.value(), fs);

    for (size_t k = 0; k < numLines; ++k)
    {
        // The line loses 19^3 per 1.15 decay times of its delay; the row carries that loss.
        const float decayGain = expApprox (-((cf / fs) * lineDelay[k]));

        for (size_t j = 0; j < numLines; ++j)
            matrix[j][k] = decayGain * feedbackMatrix[k][j];

        // 0.7^(6 t) for the line's whole loop delay t in seconds: the shelf's gain above fd.
        const float loopDelay = (allpassA[k].length + lineDelay[k]) + allpassB[k].length;
        const float loopGain = expApprox ((loopDelay * (1.0f / fs)) * dl);

        auto& damper = dampers[k];
        damper.s1 = damper.s2 = 0.0f;
        damper.g2 = std::sqrt (std::sqrt (loopGain)) * shelfCoefficient;
        damper.k = damperDamping;
        damper.lowGain = 1.0f;
        damper.bandGain = std::sqrt (loopGain) * damperDamping;
        damper.highGain = loopGain;
        damperSteps[k] = damper.step();

        feedback[k] = 0.0f;
    }

    restartLfos();

    const float lfoRate = lfoRateHz.value();

    for (size_t i = 0; i < lfoStep.size(); ++i)
        lfoStep[i] = 2.0f * std::sin (((lfoRate * lfoRates[i]) / fs) * pi);

    widthSin = atRunTime (sinf, widthAngle);
    widthCos = atRunTime (cosf, widthAngle);

    earlyOffset = static_cast<int> (snapToDelayGrid (fs * earlyDelaySeconds));
    lateOffset = static_cast<int> (snapToDelayGrid (fs * lateDelaySeconds));

    const float s = reverbSize.value() / sizeLevelRange;
    const float d = (reverbDecayMs.value() / 1000.0f) / decayLevelRangeMs;
    lateGain = ((s + 1.2f) * 0.387f) / (d + 2.25f);
    earlyGain = ((s + 2.5f) * 0.192f) / (d + 2.5f);

    for (auto* buffer : { &earlyOut[0], &earlyOut[1], &lateOut[0], &lateOut[1] })
        buffer->setLength (bufferLength);
}

void ReverbTank::clear()
{
    early.clear();
    restartLfos();
    feedback.fill (0.0f);

    for (size_t k = 0; k < numLines; ++k)
    {
        lateLines[k].clear();
        allpassA[k].buffer.clear();
        allpassB[k].buffer.clear();
        dampers[k].s1 = dampers[k].s2 = 0.0f;
    }

    for (auto* buffer : { &earlyOut[0], &earlyOut[1], &lateOut[0], &lateOut[1] })
        buffer->clear();
}

void ReverbTank::restartLfos()
{
    // LFO 1 starts a quarter period ahead of LFO 0.
    lfoCos = { 1.0f, atRunTime (cosf, halfPi) };
    lfoSin = { 0.0f, 1.0f };
}

void ReverbTank::processSample (float (&out)[2], float left, float right, float earlyLevel, float lateLevel,
                                float mix)
{
    if (lateLines[0].data.empty())
    {
        out[0] = left;
        out[1] = right;
        return;
    }

    const auto o = early.processSample (left, right);

    std::array<float, numLines> v;

    for (size_t k = 0; k < numLines; ++k)
        v[k] = (o.taps[k] + o.lines[k]) + feedback[k];

    for (size_t i = 0; i < lfoCos.size(); ++i)
    {
        lfoCos[i] = lfoCos[i] - lfoSin[i] * lfoStep[i];
        lfoSin[i] = lfoStep[i] * lfoCos[i] + lfoSin[i];
    }

    std::array<float, matrixLanes> sums;
    multiplyColumns (matrix, v, sums);

    const float m = modulationOn ? 1.0f : 0.0f;

    for (size_t k = 0; k < numLines; ++k)
    {
        // Read after the push, so that read (D) is the sample pushed D samples ago.
        auto& line = lateLines[k];
        line.push (sums[k]);

        float y;

        if (k == modulatedLine0)
            y = readModulated (line, lineDelay[k], lfoSin[0], m);
        else if (k == modulatedLine1)
            y = readModulated (line, lineDelay[k], lfoSin[1], m);
        else
            y = line.read (static_cast<int> (lineDelay[k]));

        y = dampers[k].processSample (y, damperSteps[k]);
        feedback[k] = allpassB[k].processSample (allpassA[k].processSample (y));
    }

    if (mix != lastMix)
    {
        mixSin = std::sin (mix * halfPi);
        mixCos = std::cos (mix * halfPi);
        lastMix = mix;
    }

    const float sn = mixSin;
    const float cs = mixCos;
    const float earlyWet = (((earlyLevel * earlyGain) / levelReference) * earlyWetScale) * sn;
    const float lateWet = ((lateLevel * lateGain) / levelReference) * sn;

    // Even lines make the left signal, odd ones the right.
    const auto wet = [&] (size_t side)
    {
        earlyOut[side].push (sumOfSide (o.lines, side) * earlyLineWeight + sumOfSide (o.taps, side));
        lateOut[side].push (sumOfSide (feedback, side));
        return lateWet * lateOut[side].read (lateOffset) + earlyWet * earlyOut[side].read (earlyOffset);
    };

    const float wetL = wet (0);
    const float wetR = wet (1);

    out[0] = (wetR * widthCos + wetL * widthSin) + cs * left;
    out[1] = (wetR * widthSin + wetL * widthCos) + cs * right;
}
