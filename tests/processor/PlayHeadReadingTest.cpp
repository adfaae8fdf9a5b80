/*
 * Checks how a play head is reduced to a tempo, a playing flag and a flag for having a position,
 * using a fake whose position each test sets or leaves out. The tempo and the position are judged
 * separately: an unusable tempo is replaced while the position still counts.
 */
#include "processor/PlayHeadReading.h"

#include "tests/support/FakePlayHead.h"

#include <gtest/gtest.h>

#include <limits>

TEST (PlayHeadReading, TempoFallsBackTo120)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    // Only a finite tempo above zero is taken over, and then unchanged: 1000 and 5 pass through,
    // while 0, -10 and the non-finite values give 120.
    const struct
    {
        const char* what;
        juce::Optional<double> hostBpm;
        double expected;
    } cases[] = {
        { "no tempo in the position", {}, 120.0 },
        { "a host tempo", 93.5, 93.5 },
        { "0", 0.0, 120.0 },
        { "negative", -10.0, 120.0 },
        { "not a number", nan, 120.0 },
        { "infinity", inf, 120.0 },
        { "minus infinity", -inf, 120.0 },
        { "above the engine's range, unclamped", 1000.0, 1000.0 },
        { "below the engine's range, unclamped", 5.0, 5.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakePlayHead playHead;
        playHead.position = FakePlayHead::makePosition (true, false, c.hostBpm);
        const auto reading = readPlayHead (&playHead);
        EXPECT_EQ (reading.bpm, c.expected);
        EXPECT_TRUE (reading.hasPosition);
    }
}

TEST (PlayHeadReading, WithoutAPositionTheTransportIsUnknown)
{
    // The fake exists but its position is never set, which must read the same as having no play
    // head at all.
    FakePlayHead playHead;
    const auto noPosition = readPlayHead (&playHead);
    EXPECT_FALSE (noPosition.hasPosition);
    EXPECT_EQ (noPosition.bpm, 120.0);

    const auto noPlayHead = readPlayHead (nullptr);
    EXPECT_FALSE (noPlayHead.hasPosition);
    EXPECT_EQ (noPlayHead.bpm, 120.0);
}

TEST (PlayHeadReading, RecordingCountsAsPlaying)
{
    // The whole truth table of "playing or recording"; the third row, recording without playing,
    // is the one that tells this apart from copying the playing flag.
    const struct
    {
        bool playing, recording, expected;
    } cases[] = {
        { false, false, false },
        { true, false, true },
        { false, true, true },
        { true, true, true },
    };

    for (const auto& c : cases)
    {
        FakePlayHead playHead;
        playHead.position = FakePlayHead::makePosition (c.playing, c.recording);
        EXPECT_EQ (readPlayHead (&playHead).playing, c.expected)
            << "playing " << c.playing << ", recording " << c.recording;
    }
}
