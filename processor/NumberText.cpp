#include "processor/NumberText.h"

namespace
{
constexpr int maxExponentDigits = 5;
constexpr int maxIntegerDigits = 9;

using Pointer = juce::String::CharPointerType;

Pointer skipSign (Pointer p)
{
    if (*p == '-' || *p == '+')
        ++p;

    return p;
}

/** Replaces the run of digits from start (its leading zeros skipped) by the bound when it has
    more than maxDigits. */
juce::String boundDigits (const juce::String& text, Pointer start, int maxDigits, const char* bound)
{
    while (*start == '0')
        ++start;

    auto end = start;
    int numDigits = 0;

    for (; end.isDigit(); ++end)
        ++numDigits;

    if (numDigits <= maxDigits)
        return text;

    const auto first = text.getCharPointer();
    return text.substring (0, static_cast<int> (first.lengthUpTo (start))) + bound + juce::String (end);
}
} // namespace

juce::String NumberText::withBoundedExponent (const juce::String& text)
{
    // The leading number as the framework reads it: digits with at most one point, then the
    // exponent.
    auto p = skipSign (text.getCharPointer().findEndOfWhitespace());
    bool pointSeen = false;

    for (; p.isDigit() || (*p == '.' && ! pointSeen); ++p)
        pointSeen = pointSeen || *p == '.';

    if (*p != 'e' && *p != 'E')
        return text;

    return boundDigits (text, skipSign (p + 1), maxExponentDigits, "99999");
}

juce::String NumberText::withBoundedInteger (const juce::String& text)
{
    return boundDigits (text, skipSign (text.getCharPointer().findEndOfWhitespace()), maxIntegerDigits, "999999999");
}
