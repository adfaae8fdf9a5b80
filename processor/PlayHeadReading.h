#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** What one processed block takes from the host's play head: the tempo for the engine and the
    transport state for the processor's stop latch. */
struct PlayHeadReading
{
    /** Beats per minute: the host's tempo, or 120 when it gives none or no positive finite value. */
    double bpm = 120.0;

    /** The play head gave a position; without one the transport state is unknown. */
    bool hasPosition = false;

    /** The transport is playing or recording; false without a position. */
    bool playing = false;
};

/** Asks the play head (which may be null) for its position once. */
PlayHeadReading readPlayHead (juce::AudioPlayHead* playHead);
