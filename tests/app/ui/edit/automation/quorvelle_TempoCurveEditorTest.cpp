// The tempo curve over the tempo track's lane: mouse gestures on a real edit's tempo
// sequence with undo, the tempo heard in playback afterwards, edits held back during a
// gesture, the shapes of bent segments, bubbles and tooltips, and the curve painted where
// its tempo lies in both colour schemes.

#include "../quorvelle_TrackListTestSupport.h"
#include "quorvelle_CurveEditorGestures.h"

#include <ui/ColourScheme.h>
#include <ui/edit/automation/TempoCurveEditor.h>

#include <quorvelle_engine/model/tracks/quorvelle_TempoTrack.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <cstring>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using quorvelle_test::CurveGesture;

namespace
{
    // Runs against a real edit with one audio track inside a track list. The tests speak to the
    // editor in its own pixel coordinates and read the result back from the tempo sequence as
    // text, so a failure prints both curves in full.
    class TempoCurveEditorTest  : public TrackListTest
    {
    protected:
        void SetUp() override
        {
            // The base fixture comes first, as the lines after it use its list, and the timer must
            // exist before flush asks for its instance.
            TrackListTest::SetUp();
            SelectableUpdateTimer::createInstance();
            makeEdit (1);
            // Snapping is off, so the whole beats that the tests expect come from the tempo
            // curve's own rounding and not from the view's snap setting.
            edit->getViewState().setSnapToTimecode (false);
            edit->getViewState().tempoTrackVisible = true;
            // The row of the track just made visible has to be laid out before its editor can be
            // fetched and measured below.
            list->resized();
            flush();

            auto* tempoTrack = edit->getTempoTrack();
            ASSERT_NE (tempoTrack, nullptr);
            editor = rowOf (*tempoTrack).getTrackItemHolder().getTempoCurveEditor();
            ASSERT_NE (editor, nullptr);
            // Gestures need room: the tests divide by the height less 2, drag by tens of pixels
            // and reach times up to 15 s. A failed assertion here ends SetUp, and the test body is
            // then not run.
            ASSERT_GT (editor->getHeight(), 20);
            ASSERT_GT (editor->getWidth(), 400);
        }

        void TearDown() override
        {
            // The fixture does not own the editor, which goes with the list, so the pointer is
            // dropped before the base class takes the list down.
            editor = nullptr;
            TrackListTest::TearDown();
        }

        TempoSequence& tempo()      { return edit->getTempoSequence(); }

        /** Delivers the deferred change notices and tempo map rebuilds. */
        void flush()
        {
            // The tempo map is brought up to date first, so that whatever its rebuild announces is
            // passed on by the two lines after it, within the same call.
            tempo().flushPendingUpdates();
            SelectableUpdateTimer::getInstance()->handleUpdateNowIfNeeded();
            selection->dispatchPendingMessages();
        }

        /** "beat:bpm:curve" of each tempo point. */
        juce::String describe()
        {
            // Flushing here lets a test call describe straight after a gesture or an undo without
            // reading a stale list.
            flush();
            juce::StringArray s;

            for (int i = 0; i < tempo().getNumTempos(); ++i)
            {
                auto* t = tempo().getTempo (i);
                // Rounding to one decimal of tempo and two of curve keeps the comparisons free of
                // float noise. A drag that lands within 0.05 bpm of the expected tempo can still
                // give the same text.
                s.add (juce::String (t->getStartBeat()) + ":" + juce::String (t->getBpm(), 1) + ":" + juce::String (t->getCurve(), 2));
            }

            return s.joinIntoString (" ");
        }

        /** Sets the points from "beat:bpm:curve" texts, with no undo history. */
        void setPoints (const juce::StringArray& points)
        {
            // Works on the state tree with a null undo manager, so the setup itself cannot be
            // undone by the tests.
            auto state = tempo().getState();

            // Counting down keeps the indices still to be visited valid as children go. Child 0 is
            // spared and must be the first tempo, because the loop below rewrites that one in
            // place instead of adding it.
            for (int i = state.getNumChildren(); --i >= 0;)
                if (state.getChild (i).hasType (ModelIds::TEMPO) && i > 0)
                    state.removeChild (i, nullptr);

            bool first = true;

            for (auto& p : points)
            {
                auto parts = juce::StringArray::fromTokens (p, ":", {});

                if (first)
                {
                    // The beat in the first text is not used here, so it has to be 0; any other
                    // value shows up in the final comparison.
                    auto t = state.getChildWithName (ModelIds::TEMPO);
                    t.setProperty (ModelIds::bpm, parts[1].getDoubleValue(), nullptr);
                    t.setProperty (ModelIds::curve, parts[2].getFloatValue(), nullptr);
                    first = false;
                    continue;
                }

                state.appendChild (TempoSequence::createTempoTree (parts[0].getIntValue(), parts[1].getDoubleValue(),
                                                                   parts[2].getFloatValue()), nullptr);
            }

            flush();
            // With the history empty, undoing until nothing is left ends exactly at these points.
            edit->getUndoManager().clearUndoHistory();
            // The texts must be in describe's own form and order, "8:120.0:1.00" and not
            // "8:120:1". A failure returns from this helper but not from the test that called it.
            ASSERT_EQ (describe(), points.joinIntoString (" "));
        }

        juce::Point<float> pointAt (int index)
        {
            // Read afresh at each call, since a tempo change moves the later points in time and so
            // sideways on screen.
            return editor->getPosition (editor->getPointTime (index), editor->getPointValue (index));
        }

        juce::Point<float> handleOf (int index)
        {
            const auto [t, v] = editor->getCurveHandlePosition (index);
            // Rounded to whole pixels, which puts the press at most half a pixel from the handle
            // in each direction.
            return { (float) juce::roundToInt (editor->timeToX (t)), (float) juce::roundToInt (editor->valueToY (v)) };
        }

        TempoCurveEditor* editor = nullptr;
    };
}

//==============================================================================
TEST_F (TempoCurveEditorTest, MouseGesturesEditTheTempoSequenceAndUndoRestoresIt)
{
    // The gesture and the expected text are functions, so that positions such as pointAt (1) are
    // worked out after the case's own points have been set and not while the table is built.
    struct Case
    {
        const char* name;
        juce::StringArray before;
        std::function<void()> gesture;
        std::function<juce::String()> expected;
    };

    // At 120 bpm there are 2 beats a second, so 4 s is beat 8, where the first case expects its
    // new point.
    const float x4 = editor->timeToX (4.0);
    // The 280 bpm between 20 and 300 are spread over the height less 2 pixels, leaving one pixel
    // free at the top and the bottom. In a 120-pixel editor a 10-pixel drag is 10 * 280 / 118, or
    // about 23.7 bpm.
    const float yTop = 1.0f, yBottom = (float) editor->getHeight() - 1.0f;

    // Sideways results are times turned into beats at 120 bpm. A drop at 5.1 s is beat 10.2 and
    // lands on 10; a drop at 15 s lies past the neighbour on beat 12 (6 s) and is held there;
    // moving a point from 4 s to 6 s shifts it by 4 beats, so with the command key 8 and 16 become
    // 12 and 20.
    const Case cases[] =
    {
        { "double-click on the line adds a step point at the nearest beat with a whole tempo",
          { "0:120.0:0.00" },
          [&] { quorvelle_test::performCurveGesture (*editor, CurveGesture::doubleClick, { x4, editor->valueToY (120.0f) }); },
          [&] { return juce::String ("0:120.0:0.00 8:120.0:1.00"); } },

        { "dragging a point up gives it the tempo of the pixel",
          { "0:120.0:0.00", "8:120.0:1.00" },
          [&] { quorvelle_test::performCurveGesture (*editor, CurveGesture::drag, pointAt (1), { pointAt (1).x, editor->valueToY (200.0f) },
                                                     juce::ModifierKeys::shiftModifier); },
          [&] { return juce::String ("0:120.0:0.00 8:200.0:1.00"); } },

        { "dragging far above the top stops at 300 bpm, far below at 20",
          { "0:120.0:0.00", "8:120.0:1.00", "16:120.0:1.00" },
          [&] {
              // The target lies 200 pixels outside the editor, so the expected 300 comes from the
              // limit and not from the pixel.
              quorvelle_test::performCurveGesture (*editor, CurveGesture::drag, pointAt (1), { pointAt (1).x, yTop - 200.0f }, juce::ModifierKeys::shiftModifier);
              // Point 2 has to be looked up after the first drag: with 300 bpm from beat 8 on,
              // beat 16 comes at 4 + 8 * 60 / 300 = 5.6 s instead of 8 s.
              quorvelle_test::performCurveGesture (*editor, CurveGesture::drag, pointAt (2), { pointAt (2).x, yBottom + 200.0f }, juce::ModifierKeys::shiftModifier);
          },
          [&] { return juce::String ("0:120.0:0.00 8:300.0:1.00 16:20.0:1.00"); } },

        { "dragging a point sideways puts it on the nearest whole beat",
          { "0:120.0:0.00", "8:120.0:1.00", "20:120.0:1.00" },
          [&] { quorvelle_test::performCurveGesture (*editor, CurveGesture::drag, pointAt (1), { editor->timeToX (5.1), pointAt (1).y },
                                                     juce::ModifierKeys::shiftModifier); },
          [&] { return juce::String ("0:120.0:0.00 10:120.0:1.00 20:120.0:1.00"); } },

        { "a point dragged past its neighbour stops on it, and dropped there merges into it",
          { "0:120.0:0.00", "8:120.0:1.00", "12:120.0:1.00" },
          [&] { quorvelle_test::performCurveGesture (*editor, CurveGesture::drag, pointAt (1), { editor->timeToX (15.0), pointAt (1).y },
                                                     juce::ModifierKeys::shiftModifier); },
          [&] { return juce::String ("0:120.0:0.00 12:120.0:1.00"); } },

        { "the first point stays at time 0 when dragged right",
          { "0:120.0:0.00", "16:90.0:1.00" },
          [&] { quorvelle_test::performCurveGesture (*editor, CurveGesture::drag, pointAt (0) + juce::Point<float> (1.0f, 0.0f),
                                                     { editor->timeToX (3.0), pointAt (0).y }, juce::ModifierKeys::shiftModifier); },
          [&] { return juce::String ("0:120.0:0.00 16:90.0:1.00"); } },

        { "command-shift-drag moves the point and all after it by the same time",
          { "0:120.0:0.00", "8:120.0:1.00", "16:120.0:1.00" },
          [&] { quorvelle_test::performCurveGesture (*editor, CurveGesture::drag, pointAt (1), { editor->timeToX (6.0), pointAt (1).y },
                                                     juce::ModifierKeys::shiftModifier | juce::ModifierKeys::commandModifier); },
          [&] { return juce::String ("0:120.0:0.00 12:120.0:1.00 20:120.0:1.00"); } },

        { "dragging a segment's handle down bends a rising segment by a 75th per pixel",
          { "0:100.0:0.00", "16:200.0:0.00" },
          [&] { quorvelle_test::performCurveGesture (*editor, CurveGesture::drag, handleOf (0), handleOf (0) + juce::Point<float> (0.0f, 30.0f)); },
          [&] { return juce::String ("0:100.0:0.40 16:200.0:0.00"); } },

        { "a handle dragged far stops at a curve of -1",
          { "0:100.0:0.00", "16:200.0:0.00" },
          [&] { quorvelle_test::performCurveGesture (*editor, CurveGesture::drag, handleOf (0), handleOf (0) - juce::Point<float> (0.0f, 30.0f));
                // The first drag bends the segment by -30 / 75 = -0.4 and moves the handle, so its
                // place is read again for the second. That one asks for a further -4 and is
                // stopped at -1.
                quorvelle_test::performCurveGesture (*editor, CurveGesture::drag, handleOf (0), handleOf (0) - juce::Point<float> (0.0f, 300.0f)); },
          [&] { return juce::String ("0:100.0:-1.00 16:200.0:0.00"); } },

        { "double-clicking a point removes it",
          { "0:120.0:0.00", "8:150.0:1.00", "16:90.0:1.00" },
          [&] { quorvelle_test::performCurveGesture (*editor, CurveGesture::doubleClick, pointAt (1)); },
          [&] { return juce::String ("0:120.0:0.00 16:90.0:1.00"); } },

        { "alt-click removes a point",
          { "0:120.0:0.00", "8:150.0:1.00" },
          [&] { quorvelle_test::performCurveGesture (*editor, CurveGesture::click, pointAt (1), {}, juce::ModifierKeys::altModifier); },
          [&] { return juce::String ("0:120.0:0.00"); } },

        { "the first point cannot be removed",
          { "0:120.0:0.00", "8:150.0:1.00" },
          [&] { quorvelle_test::performCurveGesture (*editor, CurveGesture::doubleClick, pointAt (0) + juce::Point<float> (1.0f, 0.0f)); },
          [&] { return juce::String ("0:120.0:0.00 8:150.0:1.00"); } },

        { "dragging the line of a curve with one point changes its tempo",
          { "0:120.0:0.00" },
          [&] { quorvelle_test::performCurveGesture (*editor, CurveGesture::drag, { x4, std::round (editor->valueToY (120.0f)) },
                                                     { x4, std::round (editor->valueToY (120.0f)) - 10.0f }); },
          [&] { return "0:" + juce::String (120.0f + 10.0f * 280.0f / (float) (editor->getHeight() - 2), 1) + ":0.00"; } },
    };

    auto& um = edit->getUndoManager();

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setPoints (c.before);
        const auto before = describe();
        c.gesture();
        // Checked before describe, whose flush could otherwise hide an edit that the gesture
        // itself had failed to hand over.
        EXPECT_EQ (editor->getNumPendingEdits(), 0) << "a finished gesture leaves nothing held back";
        EXPECT_FALSE (editor->isEditInProgress());
        EXPECT_EQ (describe(), c.expected());

        // A case may consist of two drags, so the history is unwound to its end and not by a
        // single step.
        while (um.canUndo())
            um.undo();

        EXPECT_EQ (describe(), before) << "undo restores the curve";
        // A point left selected could change what the next case's click or drag acts on.
        selection->deselectAll();
    }
}

TEST_F (TempoCurveEditorTest, PlaybackFollowsTheEditedTempo)
{
    // Both points are steps, so each tempo holds unchanged up to the next point and the expected
    // times can be worked out by hand.
    setPoints ({ "0:120.0:1.00", "8:120.0:1.00" });

    // Point 1 dragged to 180 bpm: beat 8 still falls at 4 s, the beats after it come at
    // 180 bpm, and the tempo in force there is 180.
    quorvelle_test::performCurveGesture (*editor, CurveGesture::drag, pointAt (1),
                                         { pointAt (1).x, editor->valueToY (180.0f) }, juce::ModifierKeys::shiftModifier);
    flush();
    // The drag lands on a whole pixel or beside it, so the tempo is allowed to miss 180 by one
    // pixel's worth. The checks below use the tempo actually reached and can therefore be strict.
    const double bpm = tempo().getTempo (1)->getBpm();
    EXPECT_NEAR (bpm, 180.0, 280.0 / (editor->getHeight() - 2));
    EXPECT_NEAR (tempo().getBpmAt (5.0), bpm, 1.0e-6);
    EXPECT_NEAR (tempo().getBpmAt (3.9), 120.0, 1.0e-6) << "the first point is a step: its tempo holds until the next";
    // 8 beats at 120 bpm take 8 * 60 / 120 = 4 s, and a change from beat 8 on leaves that alone.
    EXPECT_NEAR (tempo().beatsToTime (8.0), 4.0, 1.0e-9);
    // At exactly 180 bpm this would be 4 + 8 * 60 / 180, about 6.67 s; after the undo it is 16 *
    // 0.5 = 8 s again.
    EXPECT_NEAR (tempo().beatsToTime (16.0), 4.0 + 8.0 * 60.0 / bpm, 1.0e-6);

    // Undo gives the old map back to playback too.
    edit->getUndoManager().undo();
    flush();
    EXPECT_NEAR (tempo().beatsToTime (16.0), 8.0, 1.0e-9);
}

TEST_F (TempoCurveEditorTest, ADragHoldsItsEditsBackUntilTheRelease)
{
    setPoints ({ "0:120.0:0.00", "8:120.0:1.00", "16:120.0:1.00" });
    // The press position goes into every event below as the place where the drag began, and is
    // read once, since the point moves during the drag.
    const auto from = pointAt (1);
    const double laterPointTime = editor->getPointTime (2);

    // The events are made by hand, so JUCE's global modifier state has to be set to match them,
    // and cleared again for the release further down.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::leftButtonModifier;
    auto event = [&] (juce::Point<float> p) { return quorvelle_test::curveEditorEvent (*editor, p, juce::ModifierKeys::leftButtonModifier, from); };
    // A move comes before the press, in the order a real pointer gives, so the editor can know
    // which point it is over when the button goes down.
    editor->mouseMove (event (from));
    editor->mouseDown (event (from));

    // Moving point 1 right and down: the edit is unchanged, the editor shows the move,
    // and the later point keeps its time although the tempo before it changed.
    for (float step = 1.0f; step <= 4.0f; ++step)
        editor->mouseDrag (event (from + juce::Point<float> (step * 5.0f, step * 3.0f)));

    EXPECT_TRUE (editor->isEditInProgress());
    EXPECT_EQ (editor->getNumPendingEdits(), 1) << "each event starts again from the press: one entry, not four";
    // Read from the sequence after a flush, so this shows that the edit has not been touched,
    // while the lines below read the moved point from the editor.
    EXPECT_EQ (describe(), "0:120.0:0.00 8:120.0:1.00 16:120.0:1.00");
    EXPECT_LT (editor->getPointValue (1), 120.0f);
    EXPECT_GT (editor->getPointTime (1), 4.0);
    // Compared exactly: the time has to be the one read before the press and not one worked out
    // again from the new tempo.
    EXPECT_EQ (editor->getPointTime (2), laterPointTime);

    juce::ModifierKeys::currentModifiers = {};
    // The release is where the last drag event was, 4 * 5 = 20 and 4 * 3 = 12 pixels from the
    // press, so it adds no movement of its own.
    editor->mouseUp (event (from + juce::Point<float> (20.0f, 12.0f)));
    EXPECT_EQ (editor->getNumPendingEdits(), 0);
    flush();
    EXPECT_LT (tempo().getTempo (1)->getBpm(), 120.0);
    EXPECT_GT (tempo().getTempo (1)->getStartBeat(), 8);

    // A single undo, unlike the loop in the gesture test: a drag written in several steps would
    // fail here.
    ASSERT_TRUE (edit->getUndoManager().undo());
    EXPECT_EQ (describe(), "0:120.0:0.00 8:120.0:1.00 16:120.0:1.00") << "the whole drag is one undo step";
}

TEST_F (TempoCurveEditorTest, SelectionOfPointsAndOfTheWholeCurve)
{
    setPoints ({ "0:120.0:1.00", "8:150.0:1.00", "16:90.0:1.00" });

    // A click on a point selects that tempo point itself, named by its place in the list.
    quorvelle_test::performCurveGesture (*editor, CurveGesture::click, pointAt (1));
    flush();
    ASSERT_EQ (selection->getNumObjectsSelected(), 1);
    EXPECT_EQ (selection->getSelectedObject (0), tempo().getTempo (1));
    EXPECT_EQ (tempo().getTempo (1)->index, 1);
    EXPECT_TRUE (editor->isPointSelected (1));
    EXPECT_EQ (editor->lineThickness, 2.0f);

    // Shift-click on another point selects the run between them.
    quorvelle_test::performCurveGesture (*editor, CurveGesture::click, pointAt (2), {}, juce::ModifierKeys::shiftModifier);
    flush();
    EXPECT_EQ (selection->getNumObjectsSelected(), 2);
    EXPECT_TRUE (CurveEditorPoint::areIndicesContiguous (selection->getSelectedObjects()));
    // The run starts at beat 8, which is 4 s at 120 bpm, and ends at point 2. The 8 beats between
    // them at 150 bpm take 3.2 s, giving 4 to 7.2 s.
    EXPECT_EQ (CurveEditorPoint::getTimeRange (selection->getSelectedObjects()), juce::Range<double> (4.0, 4.0 + 8.0 * 60.0 / 150.0));

    // A point added before a selected one moves it up the list; it keeps naming itself.
    auto* selectedPoint = tempo().getTempo (2);
    // 2 s is beat 4, ahead of both selected points, so their indices go from 1 and 2 to 2 and 3,
    // and index 1 is now the new, unselected point.
    editor->addPoint (2.0, 120.0f, 1.0f);
    flush();
    EXPECT_EQ (selectedPoint->index, 3);
    EXPECT_TRUE (editor->isPointSelected (3));
    EXPECT_FALSE (editor->isPointSelected (1));

    // A click on the line away from points selects the whole curve: the line turns red.
    selection->deselectAll();
    // 0.5 s is on the flat 120 bpm line, between the first point and the one just added at 2 s.
    quorvelle_test::performCurveGesture (*editor, CurveGesture::click, { editor->timeToX (0.5), editor->valueToY (120.0f) });
    flush();
    ASSERT_EQ (selection->getNumObjectsSelected(), 1);
    EXPECT_EQ (selection->getSelectedObject (0), &tempo());
    EXPECT_TRUE (editor->itemSelected);
    EXPECT_EQ (editor->getCurveColour(), schemeColours.red);

    selection->deselectAll();
    flush();
    EXPECT_EQ (editor->getCurveColour(), schemeColours.glow.withAlpha (0.8f));
}

TEST_F (TempoCurveEditorTest, ValueGesturesScaleAndOffsetFromTheValuesAtTheirStart)
{
    setPoints ({ "0:100.0:0.00", "8:120.0:1.00", "16:150.0:1.00" });
    auto& um = edit->getUndoManager();
    // Taken before the scale, because doubling the tempo brings point 2 forward to an earlier
    // time.
    const double endOfPoint1 = editor->getPointTime (2);

    // Outside a gesture a scale is written at once, to the points with start <= t < end
    // as they were before it: the faster tempo that brings point 2 earlier does not
    // bring it into the range.
    editor->scaleValues (2.0f, 0.0, endOfPoint1);
    EXPECT_EQ (describe(), "0:200.0:0.00 8:240.0:1.00 16:150.0:1.00");
    um.undo();
    EXPECT_EQ (describe(), "0:100.0:0.00 8:120.0:1.00 16:150.0:1.00");

    // In a gesture every step is taken from the values of the gesture's start, so a
    // slider that sends its distance from the press gives that distance, not their sum;
    // nothing reaches the edit before the end.
    editor->beginValueGesture();
    for (float offset : { 5.0f, 10.0f, 20.0f })
        editor->offsetValues (offset, 0.0, 1.0e10);

    EXPECT_EQ (describe(), "0:100.0:0.00 8:120.0:1.00 16:150.0:1.00");
    // 120 + 20, the last offset alone; adding up all three would give 155.
    EXPECT_FLOAT_EQ (editor->getPointValue (1), 140.0f);
    editor->offsetValues (200.0f, 0.0, 1.0e10);
    EXPECT_FLOAT_EQ (editor->getPointValue (2), 300.0f) << "held within 300 bpm";
    // Coming back from the limit gives 150 + 20 = 170, so the value held at 300 has not replaced
    // the start value.
    editor->offsetValues (20.0f, 0.0, 1.0e10);
    editor->endValueGesture();
    EXPECT_FALSE (editor->isEditInProgress());
    EXPECT_EQ (describe(), "0:120.0:0.00 8:140.0:1.00 16:170.0:1.00");

    ASSERT_TRUE (um.undo());
    EXPECT_EQ (describe(), "0:100.0:0.00 8:120.0:1.00 16:150.0:1.00") << "the gesture is one undo step";

    // A scale gesture: 0.1 of the start values, held at 20 bpm.
    editor->beginValueGesture();
    editor->scaleValues (0.5f, 0.0, 1.0e10);
    // A tenth of 100, 120 and 150 is 10, 12 and 15, all under the lower limit, so the three points
    // end at 20.
    editor->scaleValues (0.1f, 0.0, 1.0e10);
    editor->endValueGesture();
    EXPECT_EQ (describe(), "0:20.0:0.00 8:20.0:1.00 16:20.0:1.00");
}

TEST_F (TempoCurveEditorTest, BentSegmentsFollowTheirCurveAndTheEngineAgreesOnTheStep)
{
    setPoints ({ "0:100.0:0.00", "16:200.0:0.00" });
    double t1 = 0.0;

    // The position is a fraction of the segment's length in time, not in beats.
    struct Case { float curve; double at; float expected; };
    // The bent values fit a quadratic curve whose middle control point lies at (0.5 + c / 2, 0.5 -
    // c / 2) of the segment, for a curve c of up to 0.5 either way. For 0.5 that is (0.75, 0.25),
    // which at half time gives 0.2639 of the rise, or 126.39. For 0.75 the first half is flat and
    // the same shape follows at half size, so three quarters along the rise is 0.132, or 113.2.
    const Case cases[] =
    {
        { 0.0f,   0.5,   150.0f },          // straight: halfway
        { 0.25f,  0.5,   137.69f },         // bent towards (x1, y0): below the straight line
        { 0.5f,   0.5,   126.39f },
        { -0.5f,  0.5,   173.61f },         // bent the other way: above it
        { 1.0f,   0.5,   100.0f },          // a step: the old tempo until the next point
        { 1.0f,   0.999, 100.0f },
        { -1.0f,  0.01,  200.0f },          // the new tempo at once
        { 0.75f,  0.25,  100.0f },          // the flat start of a steep segment
        { 0.75f,  0.75,  113.2f },          // then its curved part
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.curve) + " at " + juce::String (c.at));
        tempo().getTempo (0)->set (0, 100.0, c.curve, false);
        flush();
        // Read again for each curve, since the bend decides how long the 16 beats last: as a step
        // at 100 bpm they take 9.6 s, and less when the tempo rises sooner.
        t1 = editor->getPointTime (1);
        EXPECT_NEAR (editor->getValueAt (c.at * t1), c.expected, 0.02f);
    }

    // After the last point and on a point: the points' values.
    EXPECT_FLOAT_EQ (editor->getValueAt (t1 + 5.0), 200.0f);
    EXPECT_FLOAT_EQ (editor->getValueAt (t1), 200.0f);

    // A step's handle sits on its inner end, a straight segment's halfway.
    tempo().getTempo (0)->set (0, 100.0, 1.0f, false);
    flush();
    t1 = editor->getPointTime (1);
    const auto [ht, hv] = editor->getCurveHandlePosition (0);
    // The handle is at the time of the next point but still at the old tempo, on the corner where
    // the step begins to rise.
    EXPECT_NEAR (ht, t1, 1.0e-9);
    EXPECT_FLOAT_EQ (hv, 100.0f);
    EXPECT_NEAR (tempo().getBpmAt (t1 * 0.9), 100.0, 1.0e-6) << "the engine plays the same step";

    tempo().getTempo (0)->set (0, 100.0, 0.0f, false);
    flush();
    t1 = editor->getPointTime (1);
    const auto [mt, mv] = editor->getCurveHandlePosition (0);
    // Halfway in time and in value: (100 + 200) / 2 = 150.
    EXPECT_NEAR (mt, t1 / 2.0, 1.0e-9);
    EXPECT_FLOAT_EQ (mv, 150.0f);
}

TEST_F (TempoCurveEditorTest, BubblesAndTooltipsDescribeWhatIsUnderTheMouse)
{
    // Point 1 on beat 8 is at 4 s. In bars of four beats it is the first beat of bar 3, so the two
    // time formats below name the same place.
    setPoints ({ "0:120.0:1.00", "8:150.0:0.00", "24:90.0:0.00" });
    const auto p = pointAt (1);
    editor->updatePointUnderMouse ((int) p.x, (int) p.y);
    ASSERT_EQ (editor->pointUnderMouse, 1);

    struct Format { const char* format; int fps; const char* time; };
    const Format formats[] =
    {
        { "beats", 24, "Time = 3|1|000" },
        { "millisecs", 24, "Time = 0:04:000" },
    };

    for (auto& f : formats)
    {
        SCOPED_TRACE (f.format);
        // The format is set on the edit's state without undo, and the bubble text has to follow it
        // at the next call.
        edit->state.setProperty (ModelIds::timecodeFormat, f.format, nullptr);
        edit->state.setProperty (ModelIds::fps, f.fps, nullptr);
        juce::Rectangle<int> area;
        const auto lines = juce::StringArray::fromLines (editor->getBubbleText (area));
        ASSERT_EQ (lines.size(), 2);
        EXPECT_EQ (lines[0], f.time);
        EXPECT_EQ (lines[1], "Value = 150.000 bpm");
        // The area is 9 pixels square with the point in its middle, 4 pixels to either side.
        EXPECT_EQ (area, juce::Rectangle<int> ((int) p.x - 4, (int) p.y - 4, 9, 9));
    }

    EXPECT_EQ (editor->getTooltip(), "Click and drag to move this point; shift-drag to move all points; double-click to delete$globaltempocurve");

    const auto h = handleOf (1);
    editor->updatePointUnderMouse ((int) h.x, (int) h.y);
    ASSERT_EQ (editor->curveUnderMouse, 1);
    juce::Rectangle<int> area;
    EXPECT_EQ (editor->getBubbleText (area), "Curvature = 0.000");
    EXPECT_EQ (editor->getTooltip(), "Click and drag to curve this line");

    // 10 s lies within the segment from 150 to 90 bpm, but the top row stands for about 300, so
    // neither a point nor a handle is near and the bubble text is empty.
    editor->updatePointUnderMouse ((int) editor->timeToX (10.0), 1);
    EXPECT_EQ (editor->getBubbleText (area), "");
    EXPECT_EQ (editor->getTooltip(), "Drag up or down to move this line; double-click (or alt-click) to create a new point$globaltempocurve");

    // The bubble goes through the dialog seam; hiding it too.
    editor->updatePointUnderMouse ((int) p.x, (int) p.y);
    editor->showBubbleForPointUnderMouse();
    // The bubble reaches the responder through the message loop, so the test pumps messages until
    // it arrives instead of looking at once.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return ! responder.bubbles.empty(); }));
    EXPECT_TRUE (responder.bubbles.back().text.startsWith ("Time = "));
    editor->hideBubble();
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return responder.numBubbleHides > 0; }));
}

TEST_F (TempoCurveEditorTest, TheCurveIsPaintedWhereItsTempoLiesInBothSchemes)
{
    setPoints ({ "0:120.0:1.00", "16:240.0:1.00" });
    // The second point is at 8 s (16 beats at 120 bpm), so 3 s falls on the first tempo and 15 s
    // on the second, both well clear of the step itself.
    const int xBefore = juce::roundToInt (editor->timeToX (3.0));
    const int xAfter = juce::roundToInt (editor->timeToX (15.0));

    for (bool light : { false, true })
    {
        SCOPED_TRACE (light ? "Light Scheme" : "Default");
        instances().setLightColourScheme (light);
        editor->repaint();

        // Painted on a transparent ground, so a pixel's alpha alone tells whether the curve has
        // touched it.
        const auto image = paintImage (editor->getWidth(), editor->getHeight(), juce::Colours::transparentBlack,
                                       [&] (juce::Graphics& g) { editor->paint (g); });

        // One line at the row of each tempo, nothing else in the column; its colour is
        // the scheme's glow.
        for (auto [x, bpm] : { std::pair<int, float> { xBefore, 120.0f }, { xAfter, 240.0f } })
        {
            SCOPED_TRACE (bpm);
            const float y = editor->valueToY (bpm);
            int strongest = -1;

            for (int row = 0; row < image.getHeight(); ++row)
            {
                const auto alpha = image.getPixelAt (x, row).getAlpha();

                if (alpha > 20)
                {
                    // Half a row is added to compare pixel centres with the line's position. An
                    // antialiased line can touch the rows beside it, hence the 1.5 pixels and the
                    // alpha of 20 below which a trace is ignored.
                    EXPECT_LE (std::abs ((float) row + 0.5f - y), 1.5f) << "row " << row;
                }

                // The test for a negative index comes first, so the first row is taken without
                // reading a pixel at row -1.
                if (strongest < 0 || alpha > image.getPixelAt (x, strongest).getAlpha())
                    strongest = row;
            }

            ASSERT_GT (image.getPixelAt (x, strongest).getAlpha(), 100);
            // The unselected line is drawn partly transparent, so both colours are made opaque and
            // their hue alone is compared.
            EXPECT_TRUE (coloursMatch (image.getPixelAt (x, strongest).withAlpha ((juce::uint8) 255),
                                       schemeColours.glow.withAlpha ((juce::uint8) 255), 8))
                << quorvelle_app_test::describe (image.getPixelAt (x, strongest));
        }

        // Selected, the curve is red and two pixels thick, with its points shown.
        selection->select (&tempo(), false);
        flush();
        const auto selectedImage = paintImage (editor->getWidth(), editor->getHeight(), juce::Colours::transparentBlack,
                                               [&] (juce::Graphics& g) { editor->paint (g); });
        // Turns the line's position into a row index, the reverse of the half row added above.
        const int y240 = (int) std::round (editor->valueToY (240.0f) - 0.5f);
        EXPECT_COLOUR_NEAR (selectedImage.getPixelAt (xAfter, y240), schemeColours.red);
        const auto square = pointAt (1);
        // Three pixels left of the point's centre falls on the outline of its square.
        EXPECT_COLOUR_NEAR (selectedImage.getPixelAt ((int) square.x - 3, (int) square.y), schemeColours.automationPointOutline);
        // The second scheme's round starts with the thin, unselected curve again.
        selection->deselectAll();
        flush();
    }
}

TEST_F (TempoCurveEditorTest, AnEditorClosedOnceItsEditsDeletionHasBegunIsToldNothingMore)
{
    // The list's own editor goes first, as an edit window closes before its edit.
    editor = nullptr;
    // The fixture's pointer is cleared before this, as resetting the list destroys the editor it
    // points to.
    list.reset();

    // An editor in storage of the test's own, cleared as the editor closes: a notice sent
    // to it afterwards meets no object at all and ends the test program.
    alignas (TempoCurveEditor) unsigned char storage[sizeof (TempoCurveEditor)];
    // Built in place, so it must never be deleted; its destructor is called by hand in the
    // listener below.
    auto* open = new (storage) TempoCurveEditor (edit->getViewState(), *selection, *edit->getTempoTrack());

    // Told first, having come last: it closes the editor while the sequence's deletion
    // notice is under way, when the sequence has left the registry of live selectables.
    struct Closer  : public SelectableListener
    {
        TempoCurveEditor* editor;
        unsigned char* storage;
        int deletionsSeen = 0;

        Closer (TempoCurveEditor* e, unsigned char* s) : editor (e), storage (s) {}
        void selectableObjectChanged (Selectable*) override {}

        void selectableObjectDeleted (Selectable* sequence) override
        {
            ++deletionsSeen;
            EXPECT_FALSE (Selectable::isAlive (sequence));
            // The editor goes away while the sequence is still working through its listeners, so
            // it has to withdraw from that list in the middle of the notice.
            editor->~TempoCurveEditor();
            // Zeroing the bytes wipes the table pointer used for virtual calls, so a late notice
            // crashes at once instead of finding remains that still look like an editor.
            std::memset (storage, 0, sizeof (TempoCurveEditor));
        }
    };

    Closer closer (open, storage);
    // Added after the editor's constructor has run, which places it last among the listeners; it
    // stays alive on the stack until the edit is gone.
    tempo().addSelectableListener (&closer);
    edit.reset();
    // Shows that the notice really came. Without this the test would pass even if the editor had
    // never been closed.
    EXPECT_EQ (closer.deletionsSeen, 1);
}
