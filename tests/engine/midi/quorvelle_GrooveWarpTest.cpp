/*
 * Checks how a groove shape moves beat positions: grid lines are shifted, and beats between two
 * lines are interpolated linearly. Small shapes go through applyGrooveToBeat() for values,
 * no-effect cases and order, and finally through applyGrooveInTime(), which works in seconds by
 * way of an edit's tempo sequence.
 */
#include <quorvelle_engine/midi/quorvelle_GrooveWarp.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>
#include <tests/support/quorvelle_TestSupport.h>

#include <cmath>

using namespace quorvelle_engine;

namespace
{
    class GrooveWarpTest  : public quorvelle_test::EngineTest {};

    // Nothing is validated, so tests can pass zero or negative counts and fewer shifts than n.
    GrooveShape shape (int n, int p, std::initializer_list<float> shifts)
    {
        GrooveShape g;
        g.numberOfNotes = n;
        g.notesPerBeat = p;
        g.shifts.addArray (shifts);
        return g;
    }
}

TEST_F (GrooveWarpTest, WarpsBeatsBetweenShiftedGridLines)
{
    const auto swing = shape (16, 2, { 0.0f, 1.0f });   // the rest of the pattern is missing: 0

    // A shift of 1 moves a line by half a grid step, so 0.5 goes to 0.75. Beat 0.25 lies halfway
    // between 0 and 0.75 and lands on 0.375.
    struct Case { double beat, expected; };
    const Case cases[] = {
        { 0.0,   0.0 },
        { 0.25,  0.375 },
        { 0.5,   0.75 },
        { 0.75,  0.875 },
        { 1.0,   1.0 },
        { 3.3,   3.3 },
        { 8.5,   8.75 },    // the pattern repeats every 8 beats
        { -7.5,  -7.5 },    // negative pattern indices (before the edit start) read shift 0
        { -0.25, -0.25 },
    };

    for (auto& c : cases)
        EXPECT_NEAR (applyGrooveToBeat (swing, c.beat), c.expected, 1.0e-12) << c.beat;
}

TEST_F (GrooveWarpTest, TemplatesWithoutEffectLeavePositionsAlone)
{
    const GrooveShape shapes[] = {
        shape (16, 2, {}),
        shape (16, 2, { 0.0f, 0.0f, 0.0f }),
        shape (0, 2, { 1.0f, 1.0f }),
        shape (16, 0, { 1.0f, 1.0f }),
        shape (-3, -1, { 1.0f }),
    };

    for (auto& g : shapes)
    {
        EXPECT_TRUE (g.hasNoEffect());

        for (double beat : { 0.0, 0.25, 0.5, 1.7, 123.456, -2.2 })
            EXPECT_NEAR (applyGrooveToBeat (g, beat), beat, 1.0e-12);
    }

    EXPECT_FALSE (shape (16, 2, { 0.0f, 0.5f }).hasNoEffect());

    const auto swing = shape (16, 2, { 0.0f, 1.0f });
    EXPECT_TRUE (std::isnan (applyGrooveToBeat (swing, std::nan (""))));
    // So large a beat has a grid index beyond any integer type, and must come back exactly as it
    // was.
    EXPECT_EQ (applyGrooveToBeat (swing, 1.0e300), 1.0e300);
}

TEST_F (GrooveWarpTest, WarpIsMonotonicWithinTheGrid)
{
    const auto g = shape (4, 4, { 0.0f, 0.9f, -0.9f, 0.5f });
    double previous = applyGrooveToBeat (g, 0.0);

    for (int i = 1; i <= 8000; ++i)
    {
        const auto next = applyGrooveToBeat (g, i * 0.001);
        EXPECT_GE (next, previous) << i;
        previous = next;
    }
}

TEST_F (GrooveWarpTest, AppliesInEditTimeThroughTheTempoSequence)
{
    // The timer is a single shared instance, so it is created only if none exists yet.
    if (SelectableUpdateTimer::getInstance() == nullptr)
        SelectableUpdateTimer::createInstance();

    auto edit = Edit::createNewEdit();
    ASSERT_NE (edit, nullptr);
    auto& tempo = edit->getTempoSequence();

    // 120 bpm: beat 0.5 lies at 0.25 s and moves to beat 0.75, at 0.375 s.
    const auto swing = shape (16, 2, { 0.0f, 1.0f });
    EXPECT_NEAR (applyGrooveInTime (swing, tempo, 0.25), 0.375, 1.0e-12);
    // 0.5 s is beat 1, a line with no shift.
    EXPECT_NEAR (applyGrooveInTime (swing, tempo, 0.5), 0.5, 1.0e-12);
}
