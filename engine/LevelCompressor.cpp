/*
 * Evens out the loudness of a stereo pair with one gain shared by both sides, which keeps the
 * balance between them. setAmount turns one control into a threshold, a boost and a trim;
 * processSample measures the level, picks a target gain from those values and glides towards it.
 * prepare clears the running state but leaves the amount's values, so the two setters may be
 * called in either order.
 */
#include "engine/LevelCompressor.h"

#include "engine/LookupTables.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float maxAmount = 127.0f;
constexpr float zeroDbGain = 1.0f;
constexpr float minus30DbGain = 0.031622775f;

double onePolePole (double samplesPerMs, float timeConstantMs)
{
    return std::exp (-1.0 / (samplesPerMs * static_cast<double> (timeConstantMs)));
}
} // namespace

float amountToThreshold (float amount)
{
    const auto& curve = getFaderCurve();
    // Looked up once and kept, which holds because getFaderCurve returns the same constant curve
    // at each call.
    static const float zeroDbPosition = faderGainToPosition (curve, zeroDbGain);
    static const float minus30DbPosition = faderGainToPosition (curve, minus30DbGain);

    const float u = std::clamp (amount, 0.0f, maxAmount) / maxAmount;
    // Even steps in position are not even steps in dB: amount 63.5 gives about -12 dB, not -15.
    return faderPositionToGain (curve, (1.0f - u) * zeroDbPosition + u * minus30DbPosition);
}

void LevelCompressor::prepare (double sampleRate)
{
    const double samplesPerMs = static_cast<double> (static_cast<float> (sampleRate) * 0.001f);
    attackCoeff = onePolePole (samplesPerMs, attackMs);
    releaseCoeff = onePolePole (samplesPerMs, releaseMs);
    smoothingCoeff = onePolePole (samplesPerMs, smoothingMs);
    gain = 0.0f;
    envelope = 0.0;
    smoothedEnvelope = 0.0;
}

void LevelCompressor::setAmount (double amount)
{
    const double c = std::clamp (amount, 0.0, static_cast<double> (maxAmount));

    // At amount 127 this is about -4.98, the slope term about 3.32 and the boost 2^2.33, about 5
    // or 14 dB.
    thresholdLog2 = fastLog2 (amountToThreshold (static_cast<float> (c)));
    slopeTerm = thresholdLog2 * slopeFactor;

    // The boost below the threshold equals the compressed gain at the threshold.
    belowGain = fastExp2 (slopeTerm * belowGainFactor);

    // A trim of fullTrimDb x c / 127 dB.
    const float proportion = static_cast<float> (c / static_cast<double> (maxAmount));
    outputGain = std::pow (10.0f, proportion * fullTrimDb * 0.05f);
}

std::pair<double, double> LevelCompressor::processSample (double left, double right)
{
    const float l = std::clamp (static_cast<float> (left), -inputLimit, inputLimit);
    const float r = std::clamp (static_cast<float> (right), -inputLimit, inputLimit);

    // With both sides at 0.5 the power is 0.25 and its cube 2^-6; a sixth of that exponent is -1,
    // the log2 of 0.5.
    const float meanPower = (l * l + r * r) * 0.5f;
    const auto cubedPower = static_cast<double> (meanPower * meanPower * meanPower);

    const double k = envelope > cubedPower ? releaseCoeff : attackCoeff;
    envelope = (envelope - cubedPower) * k + cubedPower;
    smoothedEnvelope = (smoothedEnvelope - envelope) * smoothingCoeff + envelope;

    // A sixth of log2 of the cubed power is log2 of the RMS level.
    const float level = std::log2 (static_cast<float> (smoothedEnvelope) + silenceFloor) * sixth;

    // Silence reads as about -15.5 thanks to the floor, below the lowest threshold, so it takes
    // the fixed boost.
    const float target = level > thresholdLog2
                             ? fastExp2 (std::min (maxLevelTerm, level * slopeFactor) - slopeTerm * kneeFactor)
                             : belowGain;

    // A per-sample smoother, the same at every sample rate.
    gain = std::min (maxGain, target) * gainSmoothing + gain * gainRetention;

    return {static_cast<double> (gain * l * outputGain), static_cast<double> (gain * r * outputGain)};
}
