#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The effect's one parameter, "vell": the amount, stored from 0 to 127 and shown from 0 to 100.

namespace VellParameter
{
/** The parameter's identifier, also the "id" of its node in the state tree. */
inline constexpr const char* id = "vell";

/** The type of the processor's state tree, also the root tag of the saved XML. */
inline constexpr const char* stateType = "VellState";

/** The state tree's property holding the editor's width in pixels, and its range and default. */
inline constexpr const char* editorWidthProperty = "editorWidth";
inline constexpr int minEditorWidth = 400;
inline constexpr int maxEditorWidth = 620;
inline constexpr int defaultEditorWidth = 520;

/** As long as the longest text the framework writes for a raw value 0..127 (those between 1e-5
    and 1e-4 get 20 decimal places): the room a saved state keeps for its "value". */
inline constexpr const char* longestValueText = "0.00009999999747378752";

/** Builds the layout holding the one parameter, with its text conversions attached. */
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
} // namespace VellParameter

/** The parameter's text for a raw value 0..127: value * 100 / 127 with up to six significant
    digits and no unit. The maximum length is ignored. */
juce::String amountToText (float value, int maximumLength);

/** The raw value 0..127 for a typed text: its leading number clamped to 0..100, times 127 / 100.
    A text without a leading number gives 0; "nan" gives a not-a-number result. */
float textToAmount (const juce::String& text);
