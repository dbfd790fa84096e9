/*
 * Checks how PlayHead turns the running stream time into a time in the edit. Its state is an
 * anchor, the pair streamSyncTime and sourceSyncTime, plus a speed: the position is sourceSyncTime
 * + (stream time - streamSyncTime) * speed, then wrapped into the loop if there is one. play,
 * stop, setPosition and setLoopTimes move the anchor, while setCurrentStreamTime advances the
 * clock. Dragging replaces the plain advance with a short window that repeats from the anchor.
 */
#include "quorvelle_TestSupport.h"
#include <quorvelle_engine/playback/quorvelle_PlayHead.h>

using quorvelle_engine::PlayHead;

namespace
{
    // Writes the fields directly, which skips the clamping and the interaction stamp of
    // setPosition.
    void anchor (PlayHead& ph, double stream, double edit, double speed)
    {
        ph.streamSyncTime = stream;
        ph.sourceSyncTime = edit;
        ph.speed = speed;
    }
}

TEST (PlayHeadTest, PositionFollowsStreamTimeOnlyWhilePlaying)
{
    PlayHead ph;
    anchor (ph, 10.0, 5.0, 1.0);
    // 5 + (12.5 - 10) * 1 = 7.5. At speed 0 the elapsed 2.5 s count for nothing and the anchor
    // itself is returned.
    ph.setCurrentStreamTime (12.5);
    EXPECT_DOUBLE_EQ (ph.getPosition(), 7.5);

    ph.speed = 0.0;
    EXPECT_DOUBLE_EQ (ph.getPosition(), 5.0);
}

TEST (PlayHeadTest, LoopWrapsAndClampsUnlessRollingIn)
{
    struct Case { bool rollIn; double newPosition, expectedAnchor; };
    // With a loop from 2 to 4 a new position is clamped at both ends. Rolling in lifts the lower
    // limit only, so 1.0 stays but 5.0 still becomes 4.0.
    const Case cases[] = { { false, 1.0, 2.0 }, { false, 9.0, 4.0 }, { false, 3.0, 3.0 },
                           { true, 1.0, 1.0 },  { true, 5.0, 4.0 } };

    for (auto& c : cases)
    {
        PlayHead ph;
        ph.looping = true;
        ph.loopStart = 2.0;
        ph.loopEnd = 4.0;
        ph.rollInToLoop = c.rollIn;
        ph.setPosition (c.newPosition);
        EXPECT_DOUBLE_EQ (ph.sourceSyncTime, c.expectedAnchor) << c.newPosition << (c.rollIn ? " rolling in" : "");
    }

    PlayHead ph;
    ph.looping = true;
    ph.loopStart = 2.0;
    ph.loopEnd = 4.0;
    // 5.5 lies 3.5 s past the loop start. Modulo the length of 2 that leaves 1.5, so the position
    // is 2 + 1.5 = 3.5.
    anchor (ph, 0.0, 5.5, 1.0);
    EXPECT_DOUBLE_EQ (ph.getPosition(), 3.5);
    EXPECT_DOUBLE_EQ (ph.getUnloopedPosition(), 5.5);
}

TEST (PlayHeadTest, RollInEndsOneSecondAfterTheLoopStart)
{
    PlayHead ph;
    ph.play (2.0, 4.0, true);
    // Starts 1 s ahead of the loop, a position that would be clamped to 2.0 without the roll-in
    // flag.
    ph.setRollInToLoop (1.0);
    EXPECT_TRUE (ph.rollInToLoop);
    EXPECT_DOUBLE_EQ (ph.sourceSyncTime, 1.0);

    ph.setCurrentStreamTime (1.9);      // position 2.9: still rolling in, not wrapped
    EXPECT_TRUE (ph.rollInToLoop);
    EXPECT_DOUBLE_EQ (ph.getPosition(), 2.9);

    ph.setCurrentStreamTime (2.1);      // position 3.1 > loop start + 1
    EXPECT_FALSE (ph.rollInToLoop);
    EXPECT_NEAR (ph.getPosition(), 3.1, 1e-12);

    ph.setCurrentStreamTime (3.5);      // now it wraps: 4.5 -> 2.5
    EXPECT_NEAR (ph.getPosition(), 2.5, 1e-12);
}

TEST (PlayHeadTest, SetPositionStampsOnlyRealChanges)
{
    PlayHead ph;
    anchor (ph, 0.0, 3.0, 0.0);
    // An arbitrary old stamp: it stays 7 unless setPosition writes the current time over it.
    ph.lastUserInteractionTime = 7;

    ph.setPosition (3.0);
    EXPECT_EQ (ph.lastUserInteractionTime, 7);

    ph.setPosition (4.0);
    EXPECT_GT (ph.lastUserInteractionTime, 7);

    ph.lastUserInteractionTime = 7;
    // NaN compares unequal to everything, itself included, so a bare test for inequality would
    // take it for a move and stamp it.
    ph.setPosition (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (ph.lastUserInteractionTime, 7);
}

TEST (PlayHeadTest, SetLoopTimesKeepsPositionAndIgnoresNoChange)
{
    PlayHead ph;
    anchor (ph, 0.0, 6.0, 0.0);
    ph.setLoopTimes (false, 1.0, 2.0);     // not looping before either: nothing changes
    EXPECT_FALSE (ph.looping);
    EXPECT_DOUBLE_EQ (ph.loopStart, 0.0);

    ph.setLoopTimes (true, 2.0, 4.0);      // position 6 clamped to the loop end
    EXPECT_TRUE (ph.looping);
    EXPECT_DOUBLE_EQ (ph.sourceSyncTime, 4.0);
}

TEST (PlayHeadTest, PlayAndStop)
{
    PlayHead ph;
    ph.setCurrentStreamTime (100.0);
    // Half a millisecond is under the shortest loop that play accepts. The anchor takes the
    // current stream time of 100, so playback begins at 3.0 and not 100 s further on.
    ph.play (3.0, 3.0005, true);           // too short to loop
    EXPECT_FALSE (ph.looping);
    EXPECT_DOUBLE_EQ (ph.speed, 1.0);
    EXPECT_DOUBLE_EQ (ph.getPosition(), 3.0);

    ph.setCurrentStreamTime (101.5);
    EXPECT_DOUBLE_EQ (ph.getPosition(), 4.5);

    // stop has to move the anchor to the current 4.5 as it sets the speed to 0, or the position
    // would fall back to 3.0.
    ph.stop();
    EXPECT_DOUBLE_EQ (ph.speed, 0.0);
    ph.setCurrentStreamTime (200.0);
    EXPECT_DOUBLE_EQ (ph.getPosition(), 4.5);

    ph.play (5.0, 1.0, true);               // reversed range: starts at the smaller end
    EXPECT_FALSE (ph.looping);
    EXPECT_DOUBLE_EQ (ph.getPosition(), 1.0);
}

TEST (PlayHeadTest, BlockMapping)
{
    // a and b are the ends of a block in stream time, r1 and r2 the edit ranges expected for it.
    // r2 is read only when split is true.
    struct Case
    {
        const char* name;
        bool looping, dragging;
        double loopStart, loopEnd, sourceSync, speed, a, b;
        double r1s, r1e; bool split; double r2s, r2e;
    };

    // The stream anchor is 0, so a and b simply add to sourceSync. In "wraps at loop end" 3.9 to
    // 4.1 passes the end at 4 by 0.1 and becomes 3.9 to 4.0 and 2.0 to 2.1. A start of 3.9999995
    // would leave a sliver of half a microsecond, which is dropped in favour of one range from the
    // loop start. The drag window is 0.08 s long, so 10.07 to 10.09 splits at 10.08.
    const Case cases[] = {
        { "plain",               false, false, 0, 0, 1.0, 1, 0.5, 0.6,   1.5, 1.6,  false, 0, 0 },
        { "stopped",             false, false, 0, 0, 1.0, 0, 0.5, 0.6,   1.0, 1.0,  false, 0, 0 },
        { "inside loop",         true,  false, 2, 4, 2.0, 1, 0.5, 0.6,   2.5, 2.6,  false, 0, 0 },
        { "wraps at loop end",   true,  false, 2, 4, 3.0, 1, 0.9, 1.1,   3.9, 4.0,  true,  2.0, 2.1 },
        { "wrap at loop end",    true,  false, 2, 4, 3.0, 1, 0.9999995, 1.1,  2.0, 2.1, false, 0, 0 },
        { "dragging crosses",    false, true,  0, 0, 10.0, 1, 0.07, 0.09, 10.07, 10.08, true, 10.0, 10.01 },
        { "dragging inside",     false, true,  0, 0, 10.0, 1, 0.01, 0.02, 10.01, 10.02, false, 0, 0 },
        { "dragging stopped",    false, true,  0, 0, 10.0, 0, 0.07, 0.09, 10.0, 10.0, false, 0, 0 },
        { "zero-length loop",    true,  false, 3, 3, 3.0, 1, 0.5, 0.6,   3.0, 3.0,  false, 0, 0 },
    };

    for (auto& c : cases)
    {
        PlayHead ph;
        ph.looping = c.looping;
        ph.userDragging = c.dragging;
        ph.loopStart = c.loopStart;
        ph.loopEnd = c.loopEnd;
        anchor (ph, 0.0, c.sourceSync, c.speed);

        const auto w = ph.streamTimeToSourceTime (c.a, c.b);
        EXPECT_NEAR (w.editRange1.getStart(), c.r1s, 1e-9) << c.name;
        EXPECT_NEAR (w.editRange1.getEnd(), c.r1e, 1e-9) << c.name;
        EXPECT_EQ (w.isSplit, c.split) << c.name;

        if (c.split)
        {
            EXPECT_NEAR (w.editRange2.getStart(), c.r2s, 1e-9) << c.name;
            EXPECT_NEAR (w.editRange2.getEnd(), c.r2e, 1e-9) << c.name;
        }
    }
}

TEST (PlayHeadTest, ZeroLengthLoopPinsThePosition)
{
    PlayHead ph;
    // Wrapping by a length of 0 has no defined remainder, so the position is held at the loop
    // start.
    ph.setLoopTimes (true, 3.0, 3.0);
    ph.speed = 1.0;
    ph.setCurrentStreamTime (5.0);
    EXPECT_DOUBLE_EQ (ph.getPosition(), 3.0);
}

TEST (PlayHeadTest, DraggedPositionCyclesThroughTheWindow)
{
    PlayHead ph;
    anchor (ph, 1.0, 10.0, 0.0);
    ph.userDragging = true;
    ph.setCurrentStreamTime (1.05);
    EXPECT_NEAR (ph.getPosition(), 10.05, 1e-12);
    // 0.13 s after the anchor is one window of 0.08 s plus 0.05, hence 10.05 again. The speed is 0
    // here: while dragging, getPosition moves with the stream regardless, whereas the block
    // mapping above stays put when stopped.
    ph.setCurrentStreamTime (1.13);
    EXPECT_NEAR (ph.getPosition(), 10.05, 1e-9);
}
