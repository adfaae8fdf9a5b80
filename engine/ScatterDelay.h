#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

/** The cross-fed scatter delay: two five-second lines, the left line's echo feeding the right
    line and the right line's echo feeding back into the left, each read by two taps with random
    delays. The two taps of a line are mixed by complementary Hann windows; once per slot
    (61.08 ms) one tap whose gain is zero at that moment gets a new random delay, so the echo
    pattern keeps shifting without clicks.

    Everything inside is single precision; samples arrive and leave as doubles. The engine sets
    centreMs, spreadMs, feedback, dryGain and wetGain directly before the samples they apply to.
*/
struct ScatterDelay
{
    /** One ring buffer and the position its next sample is written to. */
    struct Line
    {
        std::vector<float> samples;
        uint64_t writeIndex = 0;
    };

    /** Sizes the lines for the sample rate, seeds the tap generator and clears the stage.
        Allocates only when the lines must grow. */
    void prepare (float newSampleRate, uint64_t seed);

    /** Silences both lines and asks for all four tap delays to be drawn afresh. The phase, the
        tap delays, the generator and the inputs stay, so later draws continue the sequence. */
    void clear();

    /** One stereo sample in, one out. Only valid once prepared. */
    std::pair<double, double> processSample (std::pair<double, double> input);

    static constexpr float defaultFeedback = 0.6753906f;

    std::array<Line, 2> lines;           // line 0 carries the left echo, line 1 the right
    std::array<float, 4> baseDelayMs {}; // taps 0 and 1 read line 0, taps 2 and 3 line 1
    float sampleRate = 48000.0f;
    float samplesPerMs = 48.0f;
    float centreMs = 250.0f;          // shortest tap delay; set by the engine from the tempo
    float spreadMs = 0.0f;            // random range added to the centre
    float feedback = defaultFeedback; // gain of the cross-feedback
    float dryGain = 1.0f;
    float wetGain = 0.0f;
    float phase = 0.0f; // position in the current slot, 0 up to 512
    float phaseIncrement = 0.0f;
    float crossFeed = 0.0f;  // the right line's last echo, fed into the left line
    int32_t slot = 0;        // slot of the four-slot cycle, 0..3
    std::minstd_rand random; // state = state * 48271 mod 2147483647
    bool needsSeeding = true;

private:
    float drawDelayMs();
    void redrawTap (int tap);
    float readTap (const Line& line, int tap) const;
};
