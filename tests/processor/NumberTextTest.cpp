/*
 * Checks two functions that rewrite number text, with both expected results beside each input, so
 * a row also shows what one function leaves to the other.
 */
#include "processor/NumberText.h"

#include <gtest/gtest.h>

TEST (NumberText, BoundsOnlyWhatWouldOverflowTheFrameworksReading)
{
    // Leading zeros do not count towards the size: " 0001234567890" keeps its space and zeros
    // while 1234567890 becomes 999999999, and an exponent of 00000099999 stays as it is.
    const struct
    {
        const char* text;
        const char* exponentBounded;
        const char* integerBounded;
    } cases[] = {
        { "37.90000152587891", "37.90000152587891", "37.90000152587891" },
        { "  -5", "  -5", "  -5" },
        { "1e308", "1e308", "1e308" },
        { "2.5E-00000099999", "2.5E-00000099999", "2.5E-00000099999" },
        { "nan", "nan", "nan" },
        { "wide", "wide", "wide" },
        { "3E-9000100001x", "3E-99999x", "3E-9000100001x" },
        { "+1.5e+123456", "+1.5e+99999", "+1.5e+123456" },
        { "1.2.3e1234567", "1.2.3e1234567", "1.2.3e1234567" }, // the number ends at the second point
        { "-2147483648", "-2147483648", "-999999999" },
        { " 0001234567890", " 0001234567890", " 000999999999" },
        { "620", "620", "620" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (NumberText::withBoundedExponent (c.text), c.exponentBounded) << c.text;
        EXPECT_EQ (NumberText::withBoundedInteger (c.text), c.integerBounded) << c.text;
    }
}
