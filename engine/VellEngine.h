#pragma once

#include "engine/LadderFilter.h"
#include "engine/LevelCompressor.h"
#include "engine/ReverbTank.h"
#include "engine/ScatterDelay.h"
#include "engine/ShelfBiquad.h"
#include "engine/TempoDelay.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

/** The effect's signal chain: six stages run sample by sample, in place, over a left and a
    right array, behind a gate at amount 1.0. The amount maps to every stage's parameters, the
    tempo to the tempo-locked delay times; the reverb tank fades in and out over about a
    millisecond, and the stages stopped at the gate are cleared once a whole call has passed
    without an active sample. */
class VellEngine
{
public:
    // One bit per stage; the processing order is the order of the bits.
    static constexpr int32_t stageScatterDelay = 1;
    static constexpr int32_t stageLadderFilter = 2;
    static constexpr int32_t stageReverbTank = 4;
    static constexpr int32_t stageLowShelf = 8;
    static constexpr int32_t stageTempoDelay = 16;
    static constexpr int32_t stageCompressor = 32;
    static constexpr int32_t allStages = 63;

    /** Sizes, designs and clears every stage for the rate and seeds the scatter delay.
        The block size is accepted for the caller's convenience; nothing depends on it. */
    void prepare (double sampleRate, int maxBlockSize, uint64_t seed);

    /** Clears the audio state of every stage; keeps the tempo, the designs and the ramp. */
    void reset();

    /** Processes numSamples samples of both arrays in place. amount is the raw parameter value
        (0..127, finite), bpm the host's tempo; smoothAmount ramps a changed amount over 5 ms. */
    void process (float* left, float* right, int numSamples, double amount, double bpm, bool smoothAmount);

    ScatterDelay scatterDelay;
    LadderFilter ladder;
    std::array<ShelfBiquad, 2> lowShelf;
    double shelfSampleRate = 48000.0;
    TempoDelay tempoDelay;
    LevelCompressor compressor;
    ReverbTank tank;
    int32_t tankFadeLength = 48;
    int32_t tankFadePosition = 48;
    bool tankOn = false;
    bool tankStateKnown = false;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> smoothedAmount;
    double lastAmount = -1.0;
    double lastBpm = -1.0;
    bool firstBlock = true;
    bool wasActive = false;
    int32_t stageMask = allStages;

private:
    void applyTempo (double bpm);
    void applyAmountTarget (double target, bool smoothAmount);
    bool canSkipCall() const;
    void processSample (float& left, float& right, double a, bool& sawActive);
    void setPerSampleParameters (double a);
    void runTank (double& left, double& right, double a);
    void updateAmount (double a);
    void clearStoppedStages(); // every stage but the tank, which is cleared when it next switches on

    float lastScatterT = -1.0f; // the t whose dry and wet gains are current
};
