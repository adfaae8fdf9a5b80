/*
 * Runs a stereo signal through the enabled stages one sample at a time, with one amount steering
 * them all. process first takes in the tempo and the amount's target, then hands each sample the
 * next value of the ramp. The stages before the tank get their settings at each active sample, the
 * ones after it when the amount differs from the last one used. The tank alone also runs while the
 * gate is closed, to finish its fade. lastBpm, lastAmount and lastScatterT record what the current
 * settings were computed from.
 */
#include "engine/VellEngine.h"

#include "engine/LookupTables.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace
{
constexpr double maxAmount = 127.0;
constexpr double gateAmount = 1.0;
constexpr double defaultBpm = 120.0;
constexpr double minBpm = 20.0;
constexpr double maxBpm = 400.0;
constexpr float eighthNoteMsAtOneBpm = 30000.0f;
constexpr double amountRampSeconds = 0.005;

constexpr float scatterFeedback = 0.6753906f;
constexpr float maxSpreadMs = 500.0f;
constexpr float gainFloor = 1e-12f;
constexpr float minBaseNote = 20.0f;
constexpr float baseNoteRange = 62.77478f;
constexpr float minResonance = 0.2f;
constexpr float resonanceRange = 1.5531249f;
constexpr float envelopeDepthRange = 25.796875f;

constexpr float tankEarlyLevel = 0.03f;
constexpr float tankLateLevel = 1.9953f;
constexpr float maxTankMix = 0.5f;
constexpr float tankFadeSeconds = 0.001f;

constexpr double maxShelfCutDb = -15.0;
constexpr float tempoLevelLowGain = 0.00031622776f; // -70 dB
constexpr float tempoLevelHighGain = 1.0f;          // 0 dB
constexpr float tempoLevelFloor = 0.00032f;
constexpr double halfPi = static_cast<double> (1.5707964f); // pi / 2 rounded to float

constexpr float pi = juce::MathConstants<float>::pi;
constexpr int ladderRefreshInterval = 10;

float flushTiny (float gain)
{
    return std::abs (gain) < gainFloor ? 0.0f : gain;
}
} // namespace

void VellEngine::prepare (double sampleRate, int /*maxBlockSize*/, uint64_t seed)
{
    const auto fsf = static_cast<float> (sampleRate);

    scatterDelay.prepare (fsf, seed);
    ladder.prepare (fsf);

    shelfSampleRate = sampleRate;
    for (auto& shelf : lowShelf)
        shelf.clear();

    tempoDelay.prepare (sampleRate);
    tempoDelay.clear();
    tempoDelay.setTempo (defaultBpm);

    compressor.prepare (sampleRate);

    // Builds the exp2 and log2 tables, the fader curve and the threshold positions here,
    // so that the audio thread never does.
    (void) fastExp2 (0.0f);
    (void) fastLog2 (1.0f);
    (void) amountToThreshold (0.0f);

    tank.prepare (fsf, true, true);

    tankOn = false;
    tankStateKnown = false;
    // A position equal to the length means that no fade is running. The length is 48 samples at 48
    // kHz; at least 1 keeps runTank from dividing by zero.
    tankFadeLength = std::max (static_cast<int32_t> (fsf * tankFadeSeconds), 1);
    tankFadePosition = tankFadeLength;

    smoothedAmount.reset (sampleRate, amountRampSeconds);
    smoothedAmount.setCurrentAndTargetValue (0.0);
    // No amount or accepted tempo is negative, so the first active sample runs updateAmount and
    // the first call sets the delay times.
    lastAmount = -1.0;
    lastBpm = -1.0;
    firstBlock = true;
    wasActive = false;
    lastScatterT = -1.0f;
}

void VellEngine::reset()
{
    clearStoppedStages();
    tank.clear();

    tankFadePosition = tankFadeLength;
    tankOn = false;
    tankStateKnown = false;

    // updateAmount runs again at the next active sample, and firstBlock makes the next call jump
    // to its amount instead of ramping.
    lastAmount = -1.0;
    firstBlock = true;
    wasActive = false;
}

void VellEngine::process (float* left, float* right, int numSamples, double amount, double bpm, bool smoothAmount)
{
    applyTempo (bpm);
    applyAmountTarget (std::clamp (amount, 0.0, maxAmount), smoothAmount);

    bool sawActive = false;

    // An empty call must not mark the tank's state as known, since its loop would not have reached
    // the tank.
    if (numSamples > 0 && canSkipCall())
        tankStateKnown = true; // an idle call would only have settled the tank switch to off
    else
        for (int i = 0; i < numSamples; ++i)
            processSample (left[i], right[i], smoothedAmount.getNextValue(), sawActive);

    if (! sawActive && wasActive)
        clearStoppedStages();

    wasActive = sawActive;
}

void VellEngine::applyTempo (double bpm)
{
    // Done before the comparison: a NaN equals nothing, so it would otherwise pass the early
    // return at every call.
    if (! std::isfinite (bpm) || bpm <= 0.0)
        bpm = defaultBpm;

    if (bpm == lastBpm)
        return;

    const auto clampedBpm = static_cast<float> (std::clamp (bpm, minBpm, maxBpm));
    // At 120 bpm this gives 250 ms.
    scatterDelay.centreMs = eighthNoteMsAtOneBpm / clampedBpm;
    tempoDelay.setTempo (bpm);
    lastBpm = bpm;
}

void VellEngine::applyAmountTarget (double target, bool smoothAmount)
{
    // The compressor starts from this amount with its envelopes at zero; this has to come before
    // firstBlock is cleared below.
    if (firstBlock)
    {
        compressor.setAmount (target);
        compressor.envelope = 0.0;
        compressor.smoothedEnvelope = 0.0;
    }

    if (firstBlock || ! smoothAmount)
    {
        firstBlock = false;
        smoothedAmount.setCurrentAndTargetValue (target);
    }
    else
    {
        smoothedAmount.setTargetValue (target);
    }
}

// A call in which every sample is inactive and the tank is silent leaves every sample as it
// came (float to double and back is exact), so its loop can be skipped.
bool VellEngine::canSkipCall() const
{
    const bool tankIdle = ! tankOn && tankFadePosition >= tankFadeLength;
    // Without a ramp every sample gets the target, so testing that one value covers the whole
    // call. A fade-out still under way needs its samples, so the tank's switch being off is not
    // enough.
    return ! smoothedAmount.isSmoothing() && smoothedAmount.getTargetValue() <= gateAmount && tankIdle;
}

void VellEngine::processSample (float& left, float& right, double a, bool& sawActive)
{
    auto l = static_cast<double> (left);
    auto r = static_cast<double> (right);
    const bool active = a > gateAmount;

    if (active)
    {
        sawActive = true;
        setPerSampleParameters (a);

        if ((stageMask & stageScatterDelay) != 0)
            std::tie (l, r) = scatterDelay.processSample ({ l, r });

        if ((stageMask & stageLadderFilter) != 0)
        {
            // The primed flag and the refresh counter are moved on here only after both channels
            // have run; the counter goes from 0 to 9 and back to 0.
            l = static_cast<double> (ladder.processSample (ladder.channels[0], static_cast<float> (l)));
            r = static_cast<double> (ladder.processSample (ladder.channels[1], static_cast<float> (r)));
            ladder.primed = true;

            if (++ladder.refreshCounter >= ladderRefreshInterval)
                ladder.refreshCounter = 0;
        }
    }

    // Outside the gate test, because a fade-out goes on after the amount has dropped to the gate.
    if ((stageMask & stageReverbTank) != 0)
        runTank (l, r, a);

    if (active)
    {
        if (a != lastAmount)
            updateAmount (a);

        if ((stageMask & stageLowShelf) != 0)
        {
            l = lowShelf[0].processSample (l);
            r = lowShelf[1].processSample (r);
        }

        if ((stageMask & stageTempoDelay) != 0)
            std::tie (l, r) = tempoDelay.processSample (l, r);

        if ((stageMask & stageCompressor) != 0)
            std::tie (l, r) = compressor.processSample (l, r);
    }

    left = static_cast<float> (l);
    right = static_cast<float> (r);
}

void VellEngine::setPerSampleParameters (double a)
{
    const auto t = static_cast<float> (a / maxAmount);
    const float tc = std::clamp (t, 0.0f, 1.0f);

    scatterDelay.feedback = scatterFeedback;
    // Squared, so the spread opens slowly: amount 63.5 gives t = 0.5 and 125 ms, amount 127 gives
    // 500 ms.
    scatterDelay.spreadMs = maxSpreadMs * t * t;

    // The equal-sum crossfade only changes with t: skip its two cosines while t holds.
    if (t != lastScatterT)
    {
        // At t = 0.5 the gains are about 0.854 and 0.146; at t = 1 both are 0.5, so the dry signal
        // never drops below half.
        scatterDelay.dryGain = flushTiny ((1.0f + std::cos (pi * t / 2.0f)) / 2.0f);
        scatterDelay.wetGain = flushTiny ((1.0f + std::cos (pi * (t / 2.0f + 1.0f))) / 2.0f);
        lastScatterT = t;
    }

    ladder.baseNote = minBaseNote + baseNoteRange * tc;
    ladder.resonance = minResonance + resonanceRange * tc;
    ladder.envelopeDepth = envelopeDepthRange * tc;
}

void VellEngine::runTank (double& left, double& right, double a)
{
    const bool on = a > gateAmount;

    // The first sample after prepare or reset takes the switch as it finds it, without a fade.
    if (! tankStateKnown)
    {
        tankStateKnown = true;
        tankOn = on;
    }
    else if (on != tankOn)
    {
        // What the last run left in the tank would otherwise sound again under the new input.
        if (on)
            tank.clear();

        tankFadePosition = 0;
        tankOn = on;
    }

    if (! tankOn && tankFadePosition >= tankFadeLength)
        return;

    const auto x = static_cast<float> (left);
    const auto y = static_cast<float> (right);
    const float mix = static_cast<float> (a) / static_cast<float> (maxAmount) * maxTankMix;

    float wet[2];
    tank.processSample (wet, x, y, tankEarlyLevel, tankLateLevel, mix);

    if (tankFadePosition < tankFadeLength)
    {
        // Raised cosine: fading in starts from the dry input, fading out from the full tank.
        float g = 0.5f - 0.5f * std::cos (pi * static_cast<float> (tankFadePosition) / static_cast<float> (tankFadeLength));

        // With a length of 48, g is 0 at position 0 and 0.5 at 24; when switching off it is
        // mirrored, so the fade begins at 1.
        if (! tankOn)
            g = 1.0f - g;

        wet[0] = (1.0f - g) * x + g * wet[0];
        wet[1] = (1.0f - g) * y + g * wet[1];
        ++tankFadePosition;
    }

    left = static_cast<double> (wet[0]);
    right = static_cast<double> (wet[1]);
}

void VellEngine::updateAmount (double a)
{
    const double shelfGainDb = maxShelfCutDb * a / maxAmount;
    for (auto& shelf : lowShelf)
        shelf.designLowShelf (shelfSampleRate, shelfGainDb);

    // The delayed taps rise evenly in fader position, from -70 dB at amount 0 to 0 dB at 127.
    const auto& curve = getFaderCurve();
    static const float lowPosition = faderGainToPosition (curve, tempoLevelLowGain);
    static const float highPosition = faderGainToPosition (curve, tempoLevelHighGain);

    const float u = std::clamp (static_cast<float> (a), 0.0f, static_cast<float> (maxAmount)) / static_cast<float> (maxAmount);
    const float level = faderPositionToGain (curve, (1.0f - u) * lowPosition + u * highPosition);
    // At -70 dB the level is about 0.000316, which lies under the floor, so the bottom of the
    // range becomes an exact 0.
    tempoDelay.wetLevel = level > tempoLevelFloor ? level : 0.0f;

    // Taps 0, 1 and 2 pan left, centre and right.
    for (size_t k = 0; k < 3; ++k)
    {
        // Angles 0, pi / 4 and pi / 2 give left gains of 1, 0.707 and about 0 before the level,
        // and right gains in the reverse order.
        const auto theta = static_cast<float> (static_cast<double> (k) * juce::MathConstants<double>::pi / 4.0);
        tempoDelay.leftGains[k] = atRunTime (cosf, theta) * tempoDelay.wetLevel;
        tempoDelay.rightGains[k] = atRunTime (cosf, static_cast<float> (halfPi - static_cast<double> (theta))) * tempoDelay.wetLevel;
    }

    compressor.setAmount (a);
    lastAmount = a;
}

void VellEngine::clearStoppedStages()
{
    scatterDelay.clear();
    ladder.reset();
    for (auto& shelf : lowShelf)
        shelf.clear();
    tempoDelay.clear();
    compressor.envelope = 0.0;
    compressor.smoothedEnvelope = 0.0;
}
