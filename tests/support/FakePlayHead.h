#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A play head whose answer a test sets: a position, or none. */
struct FakePlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;

    juce::Optional<PositionInfo> getPosition() const override { return position; }

    /** A position with the given transport flags and, if given, a tempo. */
    static PositionInfo makePosition (bool playing, bool recording, juce::Optional<double> bpm = {})
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setIsRecording (recording);
        info.setBpm (bpm);
        return info;
    }
};
