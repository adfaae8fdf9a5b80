#include "processor/PlayHeadReading.h"

#include <cmath>

namespace
{
constexpr double defaultBpm = 120.0;

double usableTempo (double bpm)
{
    if (! std::isfinite (bpm) || bpm <= 0.0)
        return defaultBpm;

    // No upper limit here: the engine limits the tempo itself.
    return bpm;
}
} // namespace

PlayHeadReading readPlayHead (juce::AudioPlayHead* playHead)
{
    PlayHeadReading reading;

    if (playHead != nullptr)
    {
        if (const auto position = playHead->getPosition())
        {
            reading.hasPosition = true;
            reading.bpm = position->getBpm().orFallback (defaultBpm);

            // Recording without playing counts as playing.
            reading.playing = position->getIsPlaying() || position->getIsRecording();
        }
    }

    reading.bpm = usableTempo (reading.bpm);
    return reading;
}
