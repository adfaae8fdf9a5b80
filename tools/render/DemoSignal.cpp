#include "DemoSignal.h"

#include <array>
#include <cmath>

namespace
{
constexpr double lengthSeconds = 5.0;
constexpr double beatSeconds = 0.5; // 120 beats per minute
constexpr int numBeats = 8;         // four seconds of playing, one of ringing out
constexpr double twoPi = 6.283185307179586;

// An A minor seventh arpeggio in eighth notes, in Hz: A2, C3, E3, G3, A3, G3, E3, C3.
constexpr std::array<double, 8> arpeggioHz { 110.0, 130.8128, 164.8138, 195.9977, 220.0, 195.9977, 164.8138, 130.8128 };

/** Adds a sound to both channels from a start time, with a constant-power pan (-1 left, +1 right). */
template <typename Voice>
void addVoice (juce::AudioBuffer<float>& buffer, double sampleRate, double startSeconds, double durationSeconds,
               double pan, Voice voice)
{
    const auto start = static_cast<int> (startSeconds * sampleRate);
    const auto end = std::min (buffer.getNumSamples(), start + static_cast<int> (durationSeconds * sampleRate));
    const auto angle = (pan + 1.0) * twoPi / 8.0;
    const auto leftGain = std::cos (angle);
    const auto rightGain = std::sin (angle);

    for (int i = start; i < end; ++i)
    {
        const auto value = voice (static_cast<double> (i - start) / sampleRate);
        buffer.addSample (0, i, static_cast<float> (value * leftGain));
        buffer.addSample (1, i, static_cast<float> (value * rightGain));
    }
}

double pluck (double frequency, double t)
{
    const auto partials = std::sin (twoPi * frequency * t) + 0.5 * std::sin (twoPi * 2.0 * frequency * t)
                          + 0.25 * std::sin (twoPi * 3.0 * frequency * t);
    const auto attack = std::min (1.0, t / 0.003);
    return 0.22 * attack * std::exp (-5.0 * t) * partials;
}

double kick (double t)
{
    // A sine falling from 120 Hz to 45 Hz: the phase is the integral of the falling frequency.
    const auto phase = twoPi * (45.0 * t + (120.0 - 45.0) * (1.0 - std::exp (-t / 0.04)) * 0.04);
    return 0.5 * std::exp (-t / 0.12) * std::sin (phase);
}
} // namespace

juce::AudioBuffer<float> makeDemoSignal (double sampleRate)
{
    juce::AudioBuffer<float> buffer (2, static_cast<int> (lengthSeconds * sampleRate));
    buffer.clear();

    for (int beat = 0; beat < numBeats; ++beat)
    {
        const auto beatStart = beat * beatSeconds;
        addVoice (buffer, sampleRate, beatStart, 0.6, 0.0, kick);

        for (int half = 0; half < 2; ++half)
        {
            const auto note = arpeggioHz[static_cast<size_t> ((beat * 2 + half) % 8)];
            const auto pan = half == 0 ? -0.4 : 0.4;
            addVoice (buffer, sampleRate, beatStart + half * beatSeconds / 2.0, 1.5, pan,
                      [note] (double t) { return pluck (note, t); });
        }

        // A hi-hat on the off-beat: a short burst of differentiated noise, the same every run.
        juce::Random random (1000 + beat);
        double previous = 0.0;
        addVoice (buffer, sampleRate, beatStart + beatSeconds / 2.0, 0.08, 0.6,
                  [&random, &previous] (double t)
                  {
                      const auto noise = random.nextDouble() * 2.0 - 1.0;
                      const auto bright = noise - previous;
                      previous = noise;
                      return 0.08 * std::exp (-t / 0.015) * bright;
                  });
    }

    return buffer;
}
