#include "engine/DelayBuffer.h"

#include <gtest/gtest.h>

TEST (DelayBuffer, ReadsBackwardsFromTheNewestSample)
{
    DelayBuffer line;
    line.setLength (5);

    for (int i = 1; i <= 7; ++i)
        line.push (static_cast<float> (i));

    // Offset 0 is the newest sample, offset d the one pushed d writes before it.
    EXPECT_EQ (line.read (0), 7.0f);
    EXPECT_EQ (line.read (1), 6.0f);
    EXPECT_EQ (line.read (4), 3.0f);

    // Offsets of a whole line or more wrap round, as the modulo does.
    EXPECT_EQ (line.read (5), 7.0f);
    EXPECT_EQ (line.read (9), 3.0f);
    EXPECT_EQ (line.read (12), 5.0f);
    EXPECT_EQ (line.read (1001), 6.0f);
}

TEST (DelayBuffer, SetLengthAndClearSilenceTheLine)
{
    DelayBuffer line;
    line.setLength (4);

    for (int i = 1; i <= 3; ++i)
        line.push (static_cast<float> (i));

    line.clear();
    EXPECT_EQ (line.position, 0);
    EXPECT_EQ (line.data, std::vector<float> (4, 0.0f));

    line.push (1.0f);
    EXPECT_EQ (line.position, 3) << "the write position moves backwards";

    line.setLength (3);
    EXPECT_EQ (line.position, 0);
    EXPECT_EQ (line.data, std::vector<float> (3, 0.0f));

    line.push (2.0f);
    line.setLength (6);
    EXPECT_EQ (line.data, std::vector<float> (6, 0.0f)) << "old samples do not survive a longer length";
}
