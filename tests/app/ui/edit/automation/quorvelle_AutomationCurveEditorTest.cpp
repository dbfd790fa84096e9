// The automation curve over a track's lane: which parameter it binds to, its buttons,
// drawing and editing the real volume curve with undo, its bubble and tooltips, the
// automation menu, and a drawn volume ramp heard in a render.

#include "../quorvelle_TrackListTestSupport.h"
#include "../trackitems/quorvelle_AudioStripTestSupport.h"
#include "quorvelle_CurveEditorGestures.h"
#include "../../render/quorvelle_RenderReadBack.h"
#include "../../widgets/quorvelle_FakeMousePointer.h"

#include <ui/ColourScheme.h>
#include <ui/edit/automation/AutomationButtons.h>
#include <ui/edit/automation/AutomationCurveEditor.h>
#include <ui/edit/automation/AutomationParameterMenu.h>

#include <quorvelle_engine/model/clips/quorvelle_FadeAutomation.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/automation/quorvelle_LFO.h>
#include <quorvelle_engine/model/tracks/quorvelle_AutomationTrack.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolAutomatableParameter.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using quorvelle_test::CurveGesture;

namespace
{
    // Drives the automation curve editor of the first of two tracks and checks what it binds,
    // paints, edits and says. The fixture keeps plain pointers to that track and to its volume and
    // pan parameters; show() chooses the parameter to display and flush() delivers the deferred
    // notices through which the editor and the selection catch up, so a check made before flush()
    // may see the old state. Gestures are sent to the editor in its own pixels, and yOf() and
    // valueAtY() give the expected positions independently of its drawing code. Menus, boxes and
    // bubbles end up in the responder, which the tests fill with answers beforehand or read
    // afterwards.
    class AutomationCurveEditorTest  : public TrackListTest
    {
    protected:
        void SetUp() override
        {
            TrackListTest::SetUp();
            // flush() calls straight through getInstance(), so the timer has to exist before the
            // first show().
            SelectableUpdateTimer::createInstance();
            makeEdit (2);
            // With snapping on, a clicked time could move to a grid position; the tests compare
            // point times with the exact time of the pixel.
            edit->getViewState().setSnapToTimecode (false);
            track = audioTracks()[0];
            volume = getVolumePlugin (*track)->volumeParameter.get();
            pan = getVolumePlugin (*track)->panParameter.get();
        }

        void TearDown() override
        {
            // These pointers own nothing, so they are dropped before the base class takes down
            // what they point into.
            volume = pan = nullptr;
            TrackListTest::TearDown();
        }

        /** Delivers the deferred change notices, as the message loop would. */
        void flush()
        {
            SelectableUpdateTimer::getInstance()->handleUpdateNowIfNeeded();
            // Sends the queued change at once instead of waiting for the message loop. It comes
            // after the timer's update so that a selection change raised there is delivered in the
            // same call.
            selection->dispatchPendingMessages();
        }

        // Looks the editor up through the track's row on each call, so the track needs a row
        // first: after inserting an automation track the tests call list->resized() before coming
        // here. The check is an EXPECT because the ASSERT macros return void and cannot be used in
        // a function that returns a value.
        AutomationCurveEditor& editorOf (Track& t)
        {
            auto* e = rowOf (t).getTrackItemHolder().getCurveEditor();
            EXPECT_NE (e, nullptr);
            return *e;
        }

        // Null is allowed and unbinds the editor. The flush is part of the job: the editor follows
        // the track's current parameter by a deferred notice.
        void show (AutomatableParameter* p)
        {
            track->setCurrentAutoParam (p);
            flush();
        }

        /** Where a value lies in the editor, computed from its height alone. */
        static float yOf (const AutomationCurveEditor& e, float value, float minimum, float maximum)
        {
            // The curve keeps one pixel free at the top and bottom, and y grows downwards. In an
            // editor 52 pixels high with a range of 0 to 1, the maximum lies at y = 1, 0.9 at 1 +
            // 50 * 0.1 = 6, and the minimum at 51.
            return 1.0f + (float) (e.getHeight() - 2) * (1.0f - (value - minimum) / (maximum - minimum));
        }

        // The inverse of yOf() for a range of 0 to 1 only, which suits the volume but not the pan.
        // At a height of 52, y = 6 gives 1 - 5 / 50 = 0.9.
        static float valueAtY (const AutomationCurveEditor& e, float y)
        {
            return 1.0f - (y - 1.0f) / (float) (e.getHeight() - 2);
        }

        // Writes the points as time:value pairs in curve order, such as "2.00:0.50 6.00:0.50". Two
        // decimals hide the small errors of pixel rounding; a curve without points gives an empty
        // string.
        juce::String describe (const AutomationCurve& c)
        {
            juce::StringArray s;

            for (int i = 0; i < c.getNumPoints(); ++i)
                s.add (juce::String (c.getPointTime (i), 2) + ":" + juce::String (c.getPointValue (i), 2));

            return s.joinIntoString (" ");
        }

        AudioTrack* track = nullptr;
        AutomatableParameter* volume = nullptr;
        AutomatableParameter* pan = nullptr;
    };
}

TEST_F (AutomationCurveEditorTest, AnUnboundEditorDrawsNothingButKeepsItsButtons)
{
    show (nullptr);
    auto& e = editorOf (*track);
    ASSERT_EQ (e.getParameter(), nullptr);
    // The editor covers the whole strip, clips included, which is why its hitTest() has to let
    // clicks through.
    EXPECT_EQ (e.getBounds(), rowOf (*track).getTrackItemHolder().getLocalBounds());

    const int w = e.getWidth();
    ASSERT_NE (e.getAutomationButton(), nullptr);
    ASSERT_NE (e.getAddTrackButton(), nullptr);
    EXPECT_EQ (e.getRemoveTrackButton(), nullptr) << "only automation tracks have a remove button";
    // A 12 pixel button at w - 13 leaves one pixel free at the right edge. The second one starts
    // at 16, which is 2 + 12 and a gap of 2.
    EXPECT_EQ (e.getAutomationButton()->getBounds(), juce::Rectangle<int> (w - 13, 2, 12, 12));
    EXPECT_EQ (e.getAddTrackButton()->getBounds(), juce::Rectangle<int> (w - 13, 16, 12, 12));
    EXPECT_EQ (e.getLabelRightEdge(), w - 13);

    // Clicks away from the buttons reach the clips below; the buttons take theirs.
    EXPECT_FALSE (e.hitTest (w / 2, e.getHeight() / 2));
    EXPECT_TRUE (e.hitTest (w - 8, 6));

    // Painting on a transparent image makes any drawn pixel show up by its alpha. Calling paint()
    // directly leaves out child components, so this tests the editor's own drawing.
    const auto image = paintImage (w, e.getHeight(), juce::Colours::transparentBlack, [&] (juce::Graphics& g) { e.paint (g); });

    for (int x = 0; x < w - 30; x += 17)
        for (int y = 0; y < e.getHeight(); y += 3)
            ASSERT_TRUE (image.getPixelAt (x, y).isTransparent()) << x << ", " << y;

    // An automation track gets "-" left of "A"; its label ends there.
    auto* automation = edit->insertNewAutomationTrack ({ track->itemID, track->itemID }, nullptr);
    ASSERT_NE (automation, nullptr);
    // Gives the new track its row; only then can editorOf() find an editor for it.
    list->resized();
    flush();
    auto& ae = editorOf (*automation);
    ASSERT_NE (ae.getRemoveTrackButton(), nullptr);
    // 27 is the 13 of the "A" button plus another 12 pixel button and the gap of 2, so "-" sits
    // just left of "A".
    EXPECT_EQ (ae.getRemoveTrackButton()->getBounds(), juce::Rectangle<int> (ae.getWidth() - 27, 2, 12, 12));
    EXPECT_EQ (ae.getLabelRightEdge(), ae.getWidth() - 27);
}

TEST_F (AutomationCurveEditorTest, TheShownParameterBindsTheCurveInItsRange)
{
    auto& e = editorOf (*track);

    struct Case { AutomatableParameter* p; float minimum, range; };
    // The pan runs from -1 to 1, so its range is 2; a range mixed up with the maximum would pass
    // for the volume and fail here.
    for (auto c : { Case { volume, 0.0f, 1.0f }, Case { pan, -1.0f, 2.0f } })
    {
        show (c.p);
        EXPECT_EQ (e.getParameter(), c.p);
        EXPECT_FLOAT_EQ (e.valueMin, c.minimum);
        EXPECT_FLOAT_EQ (e.valueRange, c.range);
        EXPECT_EQ (e.getCurveName(), track->getName() + " >> " + getVolumePlugin (*track)->getName() + " >> " + c.p->getParameterName());
    }

    // Selecting the parameter turns the line red and thick.
    selection->select (pan, false);
    flush();
    EXPECT_TRUE (e.itemSelected);
    EXPECT_EQ (e.lineThickness, 2.0f);
    EXPECT_EQ (e.getCurveColour(), schemeColours.red);

    // Deselecting leaves the parameter bound: only the colour goes back to the normal one.
    selection->deselectAll();
    flush();
    EXPECT_EQ (e.getCurveColour(), schemeColours.glow.withAlpha ((juce::uint8) 0xcc));

    // Hiding the curve through the menu unbinds it.
    juce::ReferenceCountedArray<AutomatableParameter> all;
    // Fills the array that the result handler then uses to turn an item's number into a parameter,
    // so both calls must get the same one.
    createAutomationMenu (*track, selection.get(), track, false, all);
    handleAutomationMenuResult (hideCurveItem, *track, selection.get(), all);
    flush();
    EXPECT_EQ (e.getParameter(), nullptr);
}

TEST_F (AutomationCurveEditorTest, DrawingMovingAndDeletingPointsEditsTheVolumeCurveWithUndo)
{
    // While the curve has no points, its line is drawn flat at the parameter's own value. Setting
    // 0.5 fixes where the first double-click has to land.
    volume->setParameter (0.5f, false);
    show (volume);
    auto& e = editorOf (*track);
    auto& curve = volume->getCurve();
    auto& um = edit->getUndoManager();
    // Forgets the steps made while setting up, so the undo calls below count the gestures alone.
    um.clearUndoHistory();

    const float flatY = yOf (e, 0.5f, 0.0f, 1.0f);
    const float x2 = e.timeToX (2.0), x6 = e.timeToX (6.0);

    // Two double-clicks on the flat curve put points on it.
    quorvelle_test::performCurveGesture (e, CurveGesture::doubleClick, { x2, flatY });
    // This click is 3 pixels above the line, yet the point gets 0.50: a new point takes the line's
    // value and not the pointer's.
    quorvelle_test::performCurveGesture (e, CurveGesture::doubleClick, { x6, flatY - 3.0f });
    EXPECT_EQ (describe (curve), "2.00:0.50 6.00:0.50");

    // Dragging the second point up raises its value to what the pixel stands for.
    const double timeBefore = curve.getPointTime (1);
    const float targetY = yOf (e, 0.9f, 0.0f, 1.0f);
    quorvelle_test::performCurveGesture (e, CurveGesture::drag, { x6, flatY }, { x6, targetY },
                                         juce::ModifierKeys::shiftModifier);
    // The expected value is worked back from the pixel, since the drag can be no finer than the
    // position it is given.
    EXPECT_NEAR (curve.getPointValue (1), valueAtY (e, targetY), 0.002f);
    EXPECT_EQ (curve.getPointTime (1), timeBefore) << "shift held: a vertical move keeps the time";

    // The drag was one step; undoing it puts the point back, two more remove the points.
    ASSERT_TRUE (um.undo());
    EXPECT_EQ (describe (curve), "2.00:0.50 6.00:0.50");
    ASSERT_TRUE (um.undo());
    ASSERT_TRUE (um.undo());
    EXPECT_EQ (curve.getNumPoints(), 0);
    // Two redos bring back the two added points. The drag would be the third and stays undone, so
    // both values read 0.50 and the pixel positions worked out above still hold.
    ASSERT_TRUE (um.redo());
    ASSERT_TRUE (um.redo());
    EXPECT_EQ (describe (curve), "2.00:0.50 6.00:0.50");

    // Alt-click deletes a point; the edit repaints through the curve's tree.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::altModifier;
    quorvelle_test::performCurveGesture (e, CurveGesture::click, { x2, flatY }, {}, juce::ModifierKeys::altModifier);
    EXPECT_EQ (describe (curve), "6.00:0.50");
    um.undo();
    EXPECT_EQ (describe (curve), "2.00:0.50 6.00:0.50");

    // A selected point is an "Automation Point" that lives while it is selected.
    quorvelle_test::performCurveGesture (e, CurveGesture::click, { x2, flatY });
    ASSERT_EQ (selection->getNumObjectsSelected(), 1);
    auto* point = dynamic_cast<AutomationCurveEditorPoint*> (selection->getSelectedObject (0));
    ASSERT_NE (point, nullptr);
    EXPECT_EQ (point->index, 0);
    EXPECT_EQ (point->getSelectableDescription(), "Automation Point");
    selection->deselectAll();
    // The point may be gone by now, so its address is only handed to isAlive() and not
    // dereferenced.
    EXPECT_FALSE (Selectable::isAlive (point));
}

TEST_F (AutomationCurveEditorTest, BubblesAndTooltipsDescribeWhatIsUnderTheMouse)
{
    show (volume);
    auto& e = editorOf (*track);
    auto& curve = volume->getCurve();
    curve.addPoint (2.0, 0.25f, 0.0f);
    curve.addPoint (6.0, 0.75f, 0.0f);
    // The bubble and tooltip describe what this call last found, so it has to come before each
    // check of them, with the position in whole pixels.
    e.updatePointUnderMouse (juce::roundToInt (e.timeToX (2.0)), (int) yOf (e, 0.25f, 0.0f, 1.0f));
    ASSERT_EQ (e.pointUnderMouse, 0);

    juce::Rectangle<int> area;
    const auto lines = juce::StringArray::fromLines (e.getBubbleText (area));
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines[0].startsWith ("Time = "));
    EXPECT_EQ (lines[1], "Value = " + volume->valueToString (0.25f)) << "no label, so no brackets";
    // The area is 11 pixels square, 5 on each side of the point's own pixel. The x is rounded and
    // the y cut off, the same conversions as in the call above.
    EXPECT_EQ (area, juce::Rectangle<int> (juce::roundToInt (e.timeToX (2.0)) - 5, (int) yOf (e, 0.25f, 0.0f, 1.0f) - 5, 11, 11));
    EXPECT_TRUE (e.getTooltip().startsWith ("Click and drag to move this point"));
    EXPECT_TRUE (e.getTooltip().endsWith ("$automationcurve"));

    // The handle of the straight segment lies halfway.
    e.updatePointUnderMouse (juce::roundToInt (e.timeToX (4.0)), juce::roundToInt (yOf (e, 0.5f, 0.0f, 1.0f)));
    // Halfway between 2 s at 0.25 and 6 s at 0.75 is 4 s at 0.5, where the handle of an uncurved
    // segment sits.
    ASSERT_EQ (e.curveUnderMouse, 0);
    EXPECT_EQ (e.getBubbleText (area), "Curvature = 0.000");
    EXPECT_EQ (e.getTooltip(), "Click and drag to curve this line");

    // Past the last point and near the top, far from the line at 0.75, there is no point or
    // handle: the bubble is empty and the tooltip falls back to the text for the line.
    e.updatePointUnderMouse (juce::roundToInt (e.timeToX (9.0)), 2);
    EXPECT_EQ (e.getBubbleText (area), "");
    EXPECT_EQ (e.getTooltip(), "Drag up or down to move this line; double-click (or alt-click) to create a new point$automationcurve");

    // Showing the bubble goes through the dialog seam.
    e.updatePointUnderMouse (juce::roundToInt (e.timeToX (2.0)), (int) yOf (e, 0.25f, 0.0f, 1.0f));
    e.showBubbleForPointUnderMouse();
    // The bubble does not have to be there when the call returns, so messages are pumped until the
    // responder has recorded one.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return ! responder.bubbles.empty(); }));
    EXPECT_TRUE (responder.bubbles.back().text.startsWith ("Time = "));
}

TEST_F (AutomationCurveEditorTest, OffThePointsTheTooltipSaysWhatADragAndADoubleClickDo)
{
    show (volume);
    auto& e = editorOf (*track);
    auto& curve = volume->getCurve();
    auto& um = edit->getUndoManager();
    const juce::String tooltip ("Drag up or down to move this line; double-click (or alt-click) to create a new point$automationcurve");

    // Points at 2 s (0.25) and 6 s (0.5); the pointer 2 pixels below the line at t, then
    // dragged 6 pixels up.
    struct Case { const char* where; double t; bool firstMoves, secondMoves; };

    // Dragging a segment moves the points at both its ends. Outside the points the line is held by
    // the nearest one alone, so just that one moves.
    const Case cases[] =
    {
        { "over the segment",       3.0, true,  true  },     // away from its handle at 4 s
        { "before the first point", 1.0, true,  false },
        { "after the last point",   9.0, false, true  },
    };

    // The drag of 6 pixels as a volume change: in an editor 52 pixels high it is 6 / 50 = 0.12,
    // taking 0.25 to 0.37.
    const float up = 6.0f / (float) (e.getHeight() - 2);

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        // The previous case moved and added points, so each starts again from the same two.
        curve.removePointsInRange (0.0, 1000.0);
        curve.addPoint (2.0, 0.25f, 0.0f);
        curve.addPoint (6.0, 0.5f, 0.0f);
        um.beginNewTransaction();

        // The position is rounded to whole pixels because the hover call takes integers. Hover,
        // drag and double-click then share exactly the same x.
        const float x = (float) juce::roundToInt (e.timeToX (c.t));
        const float y = (float) juce::roundToInt (yOf (e, curve.getValueAt (c.t), 0.0f, 1.0f)) + 2.0f;
        e.updatePointUnderMouse ((int) x, (int) y);
        // Makes sure the pointer is on the bare line; over a point or a handle, the drag would
        // move that point or bend the segment instead.
        ASSERT_EQ (e.pointUnderMouse, -1);
        ASSERT_EQ (e.curveUnderMouse, -1);
        EXPECT_EQ (e.getTooltip(), tooltip);
        EXPECT_EQ (e.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor)) << "the pointer says so too";

        // The drag moves the line and adds no point.
        quorvelle_test::performCurveGesture (e, CurveGesture::drag, { x, y }, { x, y - 6.0f });
        ASSERT_EQ (curve.getNumPoints(), 2);
        EXPECT_EQ (curve.getPointTime (0), 2.0);
        EXPECT_EQ (curve.getPointTime (1), 6.0);
        EXPECT_NEAR (curve.getPointValue (0), c.firstMoves ? 0.25f + up : 0.25f, 0.001f);
        EXPECT_NEAR (curve.getPointValue (1), c.secondMoves ? 0.5f + up : 0.5f, 0.001f);

        // A double-click there adds a point on the line.
        um.beginNewTransaction();
        // Worked out afresh because the drag has moved the line; the old y would now be about 6
        // pixels too low.
        const float lineY = (float) juce::roundToInt (yOf (e, curve.getValueAt (c.t), 0.0f, 1.0f));
        quorvelle_test::performCurveGesture (e, CurveGesture::doubleClick, { x, lineY + 2.0f });
        ASSERT_EQ (curve.getNumPoints(), 3);
        // Points are kept in order of time, so one added at 1 s gets index 0, at 3 s index 1 and
        // at 9 s index 2.
        const int added = c.t < 2.0 ? 0 : (c.t < 6.0 ? 1 : 2);
        // Compared with the time of the rounded pixel and not with c.t, which can differ by up to
        // half a pixel's worth of time.
        EXPECT_NEAR (curve.getPointTime (added), e.xToTime (x), 1.0e-6) << describe (curve);
    }
}

TEST_F (AutomationCurveEditorTest, TheMenuChoosesTheParameterAndRefusesOneDrivenByAnLFO)
{
    show (nullptr);
    juce::ReferenceCountedArray<AutomatableParameter> all;
    auto menu = createAutomationMenu (*track, selection.get(), track, true, all);

    // Nothing shown: the first two items are there but disabled, nothing is ticked.
    juce::PopupMenu::MenuItemIterator items (menu, true);
    int ticked = 0, found = 0;
    bool hintFound = false;

    while (items.next())
    {
        auto& item = items.getItem();

        if (item.itemID == hideCurveItem || item.itemID == selectPluginItem)
        {
            ++found;
            EXPECT_FALSE (item.isEnabled) << item.text;
        }

        ticked += item.isTicked ? 1 : 0;
        hintFound = hintFound || item.itemID == dragHintItem;
    }

    // Counting the items found makes the test fail if they are missing, not only if they are
    // enabled.
    EXPECT_EQ (found, 2);
    EXPECT_EQ (ticked, 0);
    EXPECT_TRUE (hintFound);

    // Choosing the volume shows it and selects it.
    const int volumeId = all.indexOf (volume) + 1;
    // An item's number is the parameter's index in the array plus one, as 0 is what a popup menu
    // returns when dismissed. A volume that is not listed gives -1 + 1 = 0 and stops here.
    ASSERT_GT (volumeId, 0);
    handleAutomationMenuResult (volumeId, *track, selection.get(), all);
    flush();
    EXPECT_EQ (track->getCurrentAutoParam(), volume);
    EXPECT_TRUE (selection->isSelected (volume));
    EXPECT_EQ (editorOf (*track).getParameter(), volume);

    // With a parameter shown, its item is ticked everywhere it is listed.
    menu = createAutomationMenu (*track, selection.get(), track, false, all);
    // The second argument takes the search into submenus, so the parameter can turn up more than
    // once. The number from the first menu is used again, which relies on the array being refilled
    // in the same order.
    juce::PopupMenu::MenuItemIterator again (menu, true);
    int volumeItems = 0;

    while (again.next())
        if (again.getItem().itemID == volumeId)
        {
            ++volumeItems;
            EXPECT_TRUE (again.getItem().isTicked);
        }

    EXPECT_GE (volumeItems, 1);

    // A parameter driven by an LFO is refused with a box; nothing changes.
    auto* lfo = edit->getTracksOfType<AudioTrack>()[1]->insertNewLFO (0, nullptr);
    ASSERT_NE (lfo, nullptr);
    pan->setAutomationSource (lfo);
    // Without a source really assigned, the refusal below would not be tested.
    ASSERT_TRUE (pan->getAutomationSourceID().isValid());
    handleAutomationMenuResult (all.indexOf (pan) + 1, *track, selection.get(), all);
    flush();
    // The pan was asked for, but the volume shown before must still be there.
    EXPECT_EQ (track->getCurrentAutoParam(), volume);
    ASSERT_FALSE (responder.boxes.empty());
    EXPECT_EQ (responder.boxes.back().title, "Error");
}

TEST_F (AutomationCurveEditorTest, TheAddButtonAddsAutomationTracksAndTheRemoveButtonDeletesOne)
{
    auto& e = editorOf (*track);
    const int before = edit->getTracksOfType<AutomationTrack>().size();

    // Shift-click adds an empty automation track after the track, without a menu.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::shiftModifier;
    e.getAddTrackButton()->handleClick();
    // Released at once: with shift still held, the next click on the button would add an empty
    // track without asking.
    juce::ModifierKeys::currentModifiers = {};
    EXPECT_TRUE (responder.menusShown.empty());
    auto automationTracks = edit->getTracksOfType<AutomationTrack>();
    ASSERT_EQ (automationTracks.size(), before + 1);
    auto* added = automationTracks.getLast();
    EXPECT_EQ (added->getParentTrack(), track);

    // The menu's "each active parameter" item adds one per curve with points, showing it.
    volume->getCurve().addPoint (1.0, 0.3f, 0.0f);
    // A point on each curve is what makes both parameters count as active for the menu item below.
    pan->getCurve().addPoint (1.0, 0.2f, 0.0f);
    // The answer has to be waiting before the click, since the menu asks for it while the click is
    // handled.
    responder.menuAnswers = { AutomationTrackButton::addActiveItem };
    e.getAddTrackButton()->handleClick();
    automationTracks = edit->getTracksOfType<AutomationTrack>();
    // The one empty track from the shift-click plus one each for volume and pan.
    ASSERT_EQ (automationTracks.size(), before + 3);
    juce::Array<AutomatableParameter*> shown;

    // The empty track is left out, and the other two may come in either order.
    for (auto* t : automationTracks)
        if (t != added)
            shown.add (t->getCurrentAutoParam());

    EXPECT_TRUE (shown.contains (volume));
    EXPECT_TRUE (shown.contains (pan));

    // "-" on the empty automation track deletes it.
    list->resized();
    flush();
    auto* remove = editorOf (*added).getRemoveTrackButton();
    ASSERT_NE (remove, nullptr);
    // This deletes the track and with it the row that holds the button, so neither pointer may be
    // used afterwards.
    remove->handleClick();
    EXPECT_EQ (edit->getTracksOfType<AutomationTrack>().size(), before + 2);
}

TEST_F (AutomationCurveEditorTest, TheAddButtonsMenuWaitsAtTheMouseAndAnAnswerAfterTheButtonHasGoneAddsNothing)
{
    const int before = edit->getTracksOfType<AutomationTrack>().size();
    volume->getCurve().addPoint (1.0, 0.3f, 0.0f);

    // Unanswered, the menu waits at the mouse, not at the button under it; its answer
    // then adds.
    FakeMousePointer pointer;
    pointer.underMouse = editorOf (*track).getAddTrackButton();
    editorOf (*track).getAddTrackButton()->handleClick();
    // No answer was prepared this time, so the responder keeps the menu and its callback for the
    // test to call later.
    ASSERT_EQ (responder.asyncMenus.size(), 1u);
    EXPECT_EQ (responder.asyncMenus[0].options.getTargetComponent(), nullptr);
    EXPECT_EQ (edit->getTracksOfType<AutomationTrack>().size(), before);
    responder.asyncMenus[0].callback (AutomationTrackButton::addActiveItem);
    ASSERT_EQ (edit->getTracksOfType<AutomationTrack>().size(), before + 1);
    EXPECT_EQ (edit->getTracksOfType<AutomationTrack>().getLast()->getCurrentAutoParam(), volume);

    // The track list goes while the menu shows: the answer is dropped.
    editorOf (*track).getAddTrackButton()->handleClick();
    ASSERT_EQ (responder.asyncMenus.size(), 2u);
    // A SafePointer turns null when its component is deleted, which proves below that the button
    // has really gone.
    juce::Component::SafePointer<juce::Component> button (editorOf (*track).getAddTrackButton());
    // Cleared first, so that the fake pointer does not go on naming a button that is about to be
    // deleted.
    pointer.underMouse = nullptr;
    list.reset();
    ASSERT_EQ (button, nullptr);
    // This item would add a track if the button were still there, so an unchanged count shows that
    // the answer was ignored.
    responder.asyncMenus[1].callback (AutomationTrackButton::addEmptyItem);
    EXPECT_EQ (edit->getTracksOfType<AutomationTrack>().size(), before + 1);
}

TEST_F (AutomationCurveEditorTest, ARampDrawnOnTheVolumeCurveIsHeardInARender)
{
    // A 441 Hz sine of peak 0.5 over 4 s on the track.
    const auto file = writeSine (temp.folder.getChildFile ("tone.wav"), { 0.5f, 0.5f }, 4.0);
    auto v = newClipState ("wave", "tone", 0.0, 4.0);
    // The clip's state is built by hand, so it gets a fresh ID of its own before it joins the
    // track.
    v.setProperty (ModelIds::id, edit->createNewItemID().toString(), nullptr);
    track->state.appendChild (v, nullptr);
    // Appending the state made the track create the clip object; it is fetched here to be given
    // its source file.
    auto* clip = dynamic_cast<WaveAudioClip*> (track->getClips().getLast());
    ASSERT_NE (clip, nullptr);
    clip->setSourceItemFile (file);

    volume->setParameter (0.5f, false);
    show (volume);
    auto& e = editorOf (*track);

    // Two points on the flat curve at 0.5 s and 3.5 s, then the first dragged down and the
    // second up: a ramp between the values the two pixels stand for.
    const float flatY = yOf (e, 0.5f, 0.0f, 1.0f);
    const float xStart = e.timeToX (0.5), xEnd = e.timeToX (3.5);
    quorvelle_test::performCurveGesture (e, CurveGesture::doubleClick, { xStart, flatY });
    quorvelle_test::performCurveGesture (e, CurveGesture::doubleClick, { xEnd, flatY });
    // Rounded to whole pixels, so the points end up near 0.3 and 0.9 but not exactly there.
    const float lowY = std::round (yOf (e, 0.3f, 0.0f, 1.0f)), highY = std::round (yOf (e, 0.9f, 0.0f, 1.0f));
    quorvelle_test::performCurveGesture (e, CurveGesture::drag, { xStart, flatY }, { xStart, lowY }, juce::ModifierKeys::shiftModifier);
    quorvelle_test::performCurveGesture (e, CurveGesture::drag, { xEnd, flatY }, { xEnd, highY }, juce::ModifierKeys::shiftModifier);
    ASSERT_EQ (volume->getCurve().getNumPoints(), 2);

    // The real end values, read back from the rounded pixels. At a height of 60, 0.3 lies at y =
    // 41.6, is rounded to 42 and stands for 1 - 41 / 58 = 0.293.
    const float p0 = valueAtY (e, lowY), p1 = valueAtY (e, highY);
    const double t0 = volume->getCurve().getPointTime (0), t1 = volume->getCurve().getPointTime (1);

    juce::String error;
    const auto b = renderEditToBuffer (*edit, temp.folder.getChildFile ("ramp.wav"), { 0.0, 4.0 }, audioStripTestRate, error);
    ASSERT_GT (b.getNumSamples(), 0) << error;

    // The fader's gain is 10^(ln p + 0.3); the pan law scales both windows alike, so
    // the ratio of two windows' levels is the ratio of the gains alone.
    auto positionAt = [&] (double t) { return t <= t0 ? p0 : t >= t1 ? p1 : p0 + (p1 - p0) * (float) ((t - t0) / (t1 - t0)); };
    // std::log is the natural logarithm. A position of 0.5 gives 10^(-0.693 + 0.3), about 0.40,
    // and 0.9 gives about 1.57.
    auto gain = [] (float p) { return std::pow (10.0, std::log ((double) p) + 0.3); };
    auto rmsAround = [&] (double t)
    {
        // A window of 0.1 s centred on t holds about 44 cycles of the tone, so where it cuts the
        // wave hardly matters. The times used keep it inside the 4 s rendered.
        const int from = (int) ((t - 0.05) * audioStripTestRate), n = (int) (0.1 * audioStripTestRate);
        return b.getRMSLevel (0, from, n);
    };

    const double reference = 0.25;   // before the ramp: the first point's value holds

    // Three times on the ramp and one after it, where the second point's value holds.
    for (double t : { 1.0, 2.0, 3.0, 3.75 })
    {
        // With ends of 0.3 and 0.9 the position at 2 s is 0.6, twice the reference, so the level
        // should be 10^(ln 2), about 4.9 times as high. The 3 per cent allowed is relative to
        // that.
        const double expected = gain (positionAt (t)) / gain (positionAt (reference));
        EXPECT_NEAR (rmsAround (t) / rmsAround (reference), expected, expected * 0.03) << "at " << t << " s";
    }

    EXPECT_GT (rmsAround (3.75), 3.0 * rmsAround (0.25)) << "the ramp rises";
}

TEST_F (AutomationCurveEditorTest, AButtonPressIsAClickUnlessItBecameADrag)
{
    auto& e = editorOf (*track);
    auto& button = *e.getAutomationButton();
    int clicks = 0;
    // A button of its own, in no window, so that its onClick can simply count; the mouse calls go
    // straight to it.
    AutomationButtonBase plain (track, true);
    plain.setBounds (0, 0, 12, 12);
    plain.onClick = [&] { ++clicks; };

    struct Case { juce::Point<float> dragTo, releaseAt; int clicks; const char* what; };
    // The second case comes back inside before the release, so only the drag can prevent its
    // click. The third does not move until it is released, so only the place of release can.
    const Case cases[] = {
        { { 8.0f, 6.0f }, { 8.0f, 6.0f }, 1, "4 pixels of movement is still a click" },
        { { 11.0f, 6.0f }, { 6.0f, 6.0f }, 0, "5 pixels start a drag, which never clicks" },
        { { 6.0f, 6.0f }, { 20.0f, 6.0f }, 0, "released outside the button" },
    };

    for (auto& c : cases)
    {
        clicks = 0;
        const juce::Point<float> down (6.0f, 6.0f);
        // Each event also carries the position of the press, from which the button can tell how
        // far the mouse has moved.
        auto event = [&] (juce::Point<float> p) { return quorvelle_test::curveEditorEvent (plain, p, juce::ModifierKeys::leftButtonModifier, down); };
        plain.mouseDown (event (down));
        plain.mouseDrag (event (c.dragTo));
        plain.mouseUp (event (c.releaseAt));
        EXPECT_EQ (clicks, c.clicks) << c.what;
    }

    // The glyph fits the button; the fill is the scheme's button colour.
    EXPECT_FALSE (button.getGlyphPath().isEmpty());
    // A glyph reaching outside these 12 by 12 pixels would be cut off at the button's edge.
    EXPECT_TRUE (juce::Rectangle<float> (0.0f, 0.0f, 12.0f, 12.0f).contains (button.getGlyphPath().getBounds()));
    const auto image = paintImage (12, 12, juce::Colours::transparentBlack, [&] (juce::Graphics& g) { button.paint (g); });
    const auto fill = schemeColours.automationButtonBackground;
    // This pixel lies near the left edge at half height and is taken as a sample of the fill.
    EXPECT_EQ (image.getPixelAt (1, 6).getRed(), fill.getRed());
    EXPECT_EQ (image.getPixelAt (1, 6).getGreen(), fill.getGreen());
}

TEST_F (AutomationCurveEditorTest, ClickingTheAButtonOpensTheMenuThroughTheDialogSeam)
{
    show (nullptr);
    auto& e = editorOf (*track);
    // The number comes from the edit's own parameter list, not from a menu's array, so this also
    // relies on the menu numbering the parameters in that order.
    const int volumeId = edit->getAllAutomatableParams (true).indexOf (volume) + 1;
    responder.menuAnswers = { volumeId };
    e.getAutomationButton()->handleClick();
    ASSERT_EQ (responder.menusShown.size(), (size_t) 1);
    EXPECT_TRUE (responder.menusShown[0].contains ("Hide automation curves on this track"));
    // The answer has set the track's parameter, but the editor binds it only once the notice is
    // delivered.
    flush();
    EXPECT_EQ (track->getCurrentAutoParam(), volume);
    EXPECT_EQ (e.getParameter(), volume);
}
