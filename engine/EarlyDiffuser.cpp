#include "engine/EarlyDiffuser.h"

#include "engine/LookupTables.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr ReverbSetting predelayMs { 0.20634921f, 0.5f, 250.0f };     // about 1.8026 ms
constexpr ReverbSetting inputBandHz { 0.5234375f, 50.0f, 18000.0f };  // about 1089.01 Hz
constexpr ReverbSetting modDepthPercent { 0.5833333f, 2.0f, 55.0f };  // about 13.8 %
constexpr ReverbSetting oscillatorRateHz { 0.6515152f, 0.074f, 1.3f }; // about 0.47883 Hz

constexpr float log2OfE = 1.442695f;
constexpr float exponentBias = 127.0f;

constexpr float inputBandRatio = 7.32613f;        // the input band's edges lie this far above and below it
constexpr float inputLowPassDamping = 1.4144272f; // 1 / 0.707
constexpr float inputHighPassDamping = 2.857143f; // 1 / 0.35

constexpr float lineScaleFactor = 0.54f;
constexpr float lineScaleMs = 32.036003f;
constexpr float tapSpanFactor = 0.33f;
constexpr float tapSpanMs = 62.41f;
constexpr float earliestTapTime = 0.4179f; // the smallest entry of earlyTapTimes
constexpr float decayRateScale = 1.3809524f;
constexpr float tapGainPredelayShare = 0.83f;

constexpr float oscillatorStartStep = 0.17453294f; // 10 degrees in radians
constexpr float oscillatorRateDivider = 0.125f;    // the oscillators step at fs / 8
constexpr float pi = 3.1415927f;
constexpr int oscillatorInterval = 8;
constexpr int oscillatorCounterStart = 7; // so that the first sample steps them at once

constexpr float lineFilterCutoffHz = 12000.0f; // scaled by the decay of the last line
} // namespace

float expApprox (float y)
{
    return exp2FromBiasedExponent (y * log2OfE + exponentBias);
}

float snapToDelayGrid (float samples)
{
    return std::floor ((samples + 7.1f) * 0.125f) * 8.0f + 0.01f;
}

int reverbBufferLength (float sampleRate)
{
    return static_cast<int> (sampleRate) + 32;
}

float ReverbSetting::value() const
{
    return mapLogRange (position, low, high);
}

void EarlyDiffuser::configure (float newSampleRate, bool newModulationOn)
{
    sampleRate = newSampleRate;
    modulationOn = newModulationOn;

    const float size = reverbSize.value();
    const float decaySeconds = reverbDecayMs.value() / 1000.0f;
    const float predelaySeconds = predelayMs.value() / 1000.0f;
    const float band = inputBandHz.value();
    modDepth = modDepthPercent.value() * 0.01f;
    const float oscillatorRate = oscillatorRateHz.value();

    inputLowPass = {};
    inputLowPass.setCutoff (band * inputBandRatio, sampleRate);
    inputLowPass.k = inputLowPassDamping;
    inputLowPass.lowGain = 1.0f;

    inputHighPass = {};
    inputHighPass.setCutoff (band / inputBandRatio, sampleRate);
    inputHighPass.k = inputHighPassDamping;
    inputHighPass.highGain = 1.0f;

    lowPassStep = inputLowPass.step();
    highPassStep = inputHighPass.step();

    // Every delay scales with the cube root of the room size.
    const float c = std::pow (size, reverbDelayExponent);
    const float lineScale = c * lineScaleFactor * lineScaleMs * sampleRate * 0.001f;
    const float tapSpan = c * tapSpanFactor * tapSpanMs * 0.001f;
    const float tapBase = predelaySeconds - tapSpan * earliestTapTime;

    const float rate = 1.0f / (decaySeconds * reverbDecayStretch) * decayRateScale;
    const float tapRate = rate * -3.0f * ln19;
    const float lineRate = rate * 3.0f * ln19;

    const int bufferLength = reverbBufferLength (sampleRate);
    inputLine.setLength (bufferLength);

    for (size_t i = 0; i < numTaps; ++i)
    {
        lfoStep[i] = 2.0f * std::sin (oscillatorRate * earlyLfoRates[i] / (sampleRate * oscillatorRateDivider) * pi);

        // The later the tap, the smaller its gain.
        tapDelay[i] = std::floor ((tapSpan * earlyTapTimes[i] + tapBase) * sampleRate + 0.5f);
        tapGain[i] = expApprox (((1.0f / sampleRate) * tapDelay[i] - tapGainPredelayShare * predelaySeconds) * tapRate)
                     * earlyTapSigns[i];

        lineLength[i] = snapToDelayGrid (lineScale * earlyLineLengths[i]);
        lineDecay[i] = expApprox (-(lineRate / sampleRate) * lineLength[i]);
        lines[i].setLength (bufferLength);

        // Each row carries the decay of the line it feeds.
        for (size_t j = 0; j < numTaps; ++j)
            mixMatrix[j][i] = earlyMixMatrix[i][j] * lineDecay[i];
    }

    // One design for all lines, from the decay of the last line: the bilinear transform, with
    // pre-warping, of a second-order low-pass with Q = 0.5 (two coincident poles).
    const float g = TptFilter::coefficientFor (lineDecay[numLines - 1] * lineFilterCutoffHz, sampleRate);
    const float gg = g * g;
    const float d = gg + 4.0f * g + 4.0f;

    for (auto& filter : lineFilters)
    {
        filter.b0 = gg / d;
        filter.b1 = 2.0f * gg / d;
        filter.b2 = gg / d;
        filter.a1 = 2.0f * (gg - 4.0f) / d;
        filter.a2 = (gg - 4.0f * g + 4.0f) / d;
        filter.z1 = 0.0f;
        filter.z2 = 0.0f;
    }

    restartOscillators();
    refreshCounter = oscillatorCounterStart;
}

void EarlyDiffuser::clear()
{
    inputLowPass.s1 = inputLowPass.s2 = 0.0f;
    inputHighPass.s1 = inputHighPass.s2 = 0.0f;
    inputLine.clear();
    refreshCounter = oscillatorCounterStart;
    restartOscillators();

    for (auto& line : lines)
        line.clear();

    for (auto& filter : lineFilters)
        filter.z1 = filter.z2 = 0.0f;

    tapOffset.fill (0);
    tapFraction.fill (0.0f);
}

void EarlyDiffuser::restartOscillators()
{
    // The ten oscillators start 10 degrees apart, from 10 to 100 degrees.
    for (size_t i = 0; i < numTaps; ++i)
    {
        const float theta = static_cast<float> (i + 1) * oscillatorStartStep;
        lfoCos[i] = atRunTime (cosf, theta);
        lfoSin[i] = atRunTime (sinf, theta);
    }
}

void EarlyDiffuser::stepOscillators()
{
    const float m = modulationOn ? 1.0f : 0.0f;

    for (size_t i = 0; i < numTaps; ++i)
    {
        // Coupled form: the sine uses the new cosine, which keeps the amplitude stable.
        lfoCos[i] = lfoCos[i] - lfoSin[i] * lfoStep[i];
        lfoSin[i] = lfoCos[i] * lfoStep[i] + lfoSin[i];

        const float d = (lfoSin[i] * modDepth * m + 1.0f) * tapDelay[i];
        const float whole = std::floor (d);
        tapOffset[i] = static_cast<int> (std::max (whole, 1.0f) - 1.0f);
        tapFraction[i] = d - whole;
    }
}

EarlyDiffuser::Output EarlyDiffuser::processSample (float left, float right)
{
    const float u = inputHighPass.processSample (inputLowPass.processSample (left + right, lowPassStep), highPassStep);

    if (++refreshCounter >= oscillatorInterval)
    {
        refreshCounter = 0;
        stepOscillators();
    }

    inputLine.push (u);

    Output out;

    // A tap lies d - 1 samples behind the newest input, interpolated linearly.
    for (size_t i = 0; i < numTaps; ++i)
    {
        const float f = tapFraction[i];
        const int offset = tapOffset[i];
        out.taps[i] = ((1.0f - f) * inputLine.read (offset) + f * inputLine.read (offset + 1)) * tapGain[i];
    }

    std::array<float, matrixLanes> sums;
    multiplyColumns (mixMatrix, out.taps, sums);

    for (size_t k = 0; k < numLines; ++k)
    {
        lines[k].push (sums[k]);
        out.lines[k] = lineFilters[k].processSample (lines[k].read (static_cast<int> (lineLength[k])));
    }

    return out;
}
