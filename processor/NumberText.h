#pragma once

#include <juce_core/juce_core.h>

/** The framework's number reading (in this version) counts an exponent's digits, and negates an
    integer, in an int: an exponent of ten digits or more, or the most negative int, overflows
    it. A loaded state is outside input, so the two numbers the system reads from it ("value" and
    "editorWidth") are bounded first, to texts that read as the same value once the parameter's
    or the editor's limits are applied; every other text is returned as it is. */
namespace NumberText
{
/** The text with the exponent of its leading number cut to 99999 of the same sign when it has
    more significant digits than that: either way the number is 0 or infinite. */
juce::String withBoundedExponent (const juce::String& text);

/** The text with its leading integer replaced by 999999999 of the same sign when it has more
    significant digits than that: either way it lies beyond any limit the system applies. */
juce::String withBoundedInteger (const juce::String& text);
} // namespace NumberText
