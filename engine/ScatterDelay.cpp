#include "engine/ScatterDelay.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float lineSeconds = 5.0f;
constexpr size_t lineGuardSamples = 8;
constexpr float msPerSecond = 0.001f;
constexpr float defaultCentreMs = 250.0f;

// The slot phase runs from 0 to 512 at 16.371393 slots per second, so a slot lasts 61.08 ms.
constexpr float phaseSteps = 512.0f;
constexpr int phaseStepsPerSlot = 512;
constexpr float slotsPerSecond = 16.371393f;
constexpr int slotCount = 4;
constexpr float cycleSteps = 2048.0f; // phase steps in the whole four-slot cycle
constexpr float slotWidth = 0.25f;    // one slot as a fraction of the cycle
constexpr float twoPi = 6.2831855f;

constexpr uint64_t generatorModulus = 2147483647;
constexpr double generatorScale = 2147483647.0;

// The tap that gets a new delay when the cycle enters each slot; also the order of a full seeding.
constexpr std::array<int, slotCount> tapOrder { 0, 2, 1, 3 };

// A raised-cosine window gain: 0 at the edges of the cycle, 1 in its middle.
float hannGain (float position)
{
    return 0.5f - std::cos ((position + 0.5f) * twoPi) * 0.5f;
}
} // namespace

void ScatterDelay::prepare (float newSampleRate, uint64_t seed)
{
    phase = 0.0f;
    samplesPerMs = newSampleRate * msPerSecond;
    sampleRate = newSampleRate;
    phaseIncrement = (phaseSteps / newSampleRate) * slotsPerSecond;

    const auto remainder = seed % generatorModulus;
    random.seed (static_cast<std::minstd_rand::result_type> (remainder == 0 ? 1 : remainder));

    const auto length = static_cast<size_t> (newSampleRate * lineSeconds) + lineGuardSamples;

    for (auto& line : lines)
    {
        line.samples.assign (length, 0.0f); // keeps the storage when it is already large enough
        line.writeIndex = 0;
    }

    centreMs = defaultCentreMs;
    clear();
}

void ScatterDelay::clear()
{
    for (auto& line : lines)
    {
        std::fill (line.samples.begin(), line.samples.end(), 0.0f);
        line.writeIndex = 0;
    }

    slot = 0;
    crossFeed = 0.0f;
    needsSeeding = true;
}

float ScatterDelay::drawDelayMs()
{
    const auto state = random();
    const auto u = static_cast<float> (static_cast<double> (state) / generatorScale);
    return u * spreadMs + centreMs;
}

void ScatterDelay::redrawTap (int tap)
{
    random.discard (1);
    baseDelayMs[(size_t) tap] = drawDelayMs();
}

float ScatterDelay::readTap (const Line& line, int tap) const
{
    const auto length = static_cast<uint64_t> (line.samples.size());
    const auto longest = static_cast<float> (length - 2);

    const float d = std::clamp (baseDelayMs[(size_t) tap] * samplesPerMs, 0.0f, longest);
    const auto whole = static_cast<uint64_t> (d);
    const float fraction = d - static_cast<float> (whole);

    // The write index still points at the sample written in this step, which has delay 0.
    auto newer = line.writeIndex + length - whole;
    if (newer >= length)
        newer -= length;

    const auto older = newer == 0 ? length - 1 : newer - 1;
    const float a = line.samples[(size_t) newer];
    const float b = line.samples[(size_t) older];
    return (b - a) * fraction + a;
}

std::pair<double, double> ScatterDelay::processSample (std::pair<double, double> input)
{
    if (needsSeeding)
    {
        random.discard (1);

        for (const int tap : tapOrder)
            baseDelayMs[(size_t) tap] = drawDelayMs();

        needsSeeding = false;
    }

    phase = phaseIncrement + phase;
    int step = static_cast<int> (phase);
    const float stepFraction = phase - static_cast<float> (step);
    const bool enteredSlot = step >= phaseStepsPerSlot;

    if (enteredSlot)
    {
        slot = (slot + 1) % slotCount;
        step = step % phaseStepsPerSlot;
        phase = static_cast<float> (step) + stepFraction;
    }

    // phase / 2048 - 0.5, interpolated between the whole phase steps around it.
    const float w0 = static_cast<float> (step) / cycleSteps - 0.5f;
    const float w1 = static_cast<float> (step + 1) / cycleSteps - 0.5f;
    const float w = w0 + (w1 - w0) * stepFraction;

    // One Hann window over the whole cycle per line, the right line's a quarter cycle later.
    const float gainA = hannGain (w + static_cast<float> (slot) * slotWidth);
    const float gainB = hannGain (w + static_cast<float> ((slot + 3) % slotCount) * slotWidth);

    // The tap entering the cycle is the one whose window gain is zero at this moment.
    if (enteredSlot)
        redrawTap (tapOrder[(size_t) slot]);

    const auto x = static_cast<float> (input.first);
    const auto y = static_cast<float> (input.second);

    auto& left = lines[0];
    left.samples[(size_t) left.writeIndex] = crossFeed * feedback + x;
    const float tap1 = readTap (left, 1);
    const float tap0 = readTap (left, 0);
    left.writeIndex = left.writeIndex + 1 == left.samples.size() ? 0 : left.writeIndex + 1;
    const float wetL = tap1 * (1.0f - gainA) + tap0 * gainA;

    auto& right = lines[1];
    right.samples[(size_t) right.writeIndex] = wetL * feedback + y;
    const float tap3 = readTap (right, 3);
    const float tap2 = readTap (right, 2);
    right.writeIndex = right.writeIndex + 1 == right.samples.size() ? 0 : right.writeIndex + 1;
    const float wetR = tap3 * (1.0f - gainB) + tap2 * gainB;

    crossFeed = wetR;

    return { static_cast<double> (wetL * wetGain + x * dryGain), static_cast<double> (y * dryGain + wetR * wetGain) };
}
