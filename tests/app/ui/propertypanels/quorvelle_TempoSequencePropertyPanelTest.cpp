// The panel of the whole tempo curve against a real tempo sequence: its rows, deleting
// points (all, in the marked region, closing the gap), copying the marked region and
// pasting at the cursor or between the marks, the errors through the dialog seam, and,
// in an edit tab of a window, displacing and scaling through the tempo curve editor.

#include "../../quorvelle_AppTestSupport.h"
#include "../../quorvelle_EditTabTestSupport.h"
#include "../../quorvelle_InProcessAppSupport.h"
#include "../../quorvelle_XTestSupport.h"
#include "quorvelle_PanelTestSupport.h"
#include "../quorvelle_LookAndFeelTestSupport.h"

#include <misc/QuorvelleApp.h>
#include <ui/edit/automation/TempoCurveEditor.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/mainwindow/WindowManager.h>
#include <ui/properties/NumberPropertyComp.h>
#include <ui/propertypanels/TempoSequencePropertyPanel.h>
#include <ui/propertypanels/TempoTrackItemPanels.h>

#include <quorvelle_engine/model/automation/quorvelle_TempoCurveClipboard.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** "beat:bpm:curve" of each tempo point of the sequence. */
    juce::String describeTempos (TempoSequence& seq)
    {
        // Edits to the state reach the tempo objects only after pending updates are applied.
        // Without this the text could describe the points as they were before the last change.
        seq.flushPendingUpdates();
        juce::StringArray s;

        for (int i = 0; i < seq.getNumTempos(); ++i)
        {
            auto* t = seq.getTempo (i);
            // The speed is rounded to one decimal and the curve to two, so expected texts need the
            // same form: 151.07 bpm reads as 151.1.
            s.add (juce::String (t->getStartBeat()) + ":" + juce::String (t->getBpm(), 1) + ":" + juce::String (t->getCurve(), 2));
        }

        return s.joinIntoString (" ");
    }

    /** Replaces the points by those of "beat:bpm:curve" texts (the first at beat 0). */
    void setTempos (TempoSequence& seq, const juce::StringArray& points)
    {
        // A value tree is a handle to shared data, so the changes below act on the sequence
        // itself, not on a copy.
        auto state = seq.getState();

        // Runs backwards because removing a child shifts the ones behind it. Child 0 is spared, so
        // the sequence keeps its first point throughout and that point is rewritten below.
        for (int i = state.getNumChildren(); --i >= 0;)
            if (state.getChild (i).hasType (ModelIds::TEMPO) && i > 0)
                state.removeChild (i, nullptr);

        for (int i = 0; i < points.size(); ++i)
        {
            // Splits a text such as "6:120.0:1.00" into beat 6, speed 120 and curve 1.
            auto parts = juce::StringArray::fromTokens (points[i], ":", {});

            if (i == 0)
            {
                // The first point is changed in place and its beat is never read, so the first
                // text has to say 0 to match what describeTempos() returns later.
                auto t = state.getChildWithName (ModelIds::TEMPO);
                t.setProperty (ModelIds::bpm, parts[1].getDoubleValue(), nullptr);
                t.setProperty (ModelIds::curve, parts[2].getFloatValue(), nullptr);
                continue;
            }

            // Beats are read as whole numbers, so a fraction in the text would be lost. The null
            // undo manager keeps the set-up out of the undo history.
            state.appendChild (TempoSequence::createTempoTree (parts[0].getIntValue(), parts[1].getDoubleValue(),
                                                               parts[2].getFloatValue()), nullptr);
        }

        seq.flushPendingUpdates();
    }

    void undoAll (Edit& edit)
    {
        // Takes back as many steps as there are. With an empty history, as after a refused or
        // dismissed action, it does nothing.
        while (edit.getUndoManager().canUndo())
            edit.getUndoManager().undo();
    }

    // Runs the panel on a new edit without a window, which is enough for deleting, copying and
    // pasting. Displacing and scaling need a curve editor and have their own fixture further down.
    class TempoSequencePanelTest  : public LookAndFeelTest
    {
    protected:
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            edit = Edit::createNewEdit();
            // The clipboard is one object for the whole process, so it is emptied before and after
            // each test to keep content from leaking between them.
            Clipboard::getInstance()->clear();
        }

        void TearDown() override
        {
            // The flag is static and outlives the edit, so a test that turned it on would
            // otherwise change the next one.
            TempoSequenceSelectableClass::onlyInMarkedRegion = false;
            Clipboard::getInstance()->clear();
            edit.reset();
            LookAndFeelTest::TearDown();
        }

        TempoSequence& tempo()      { return edit->getTempoSequence(); }
        SelectableList selection()  { return selectionOf ({ &tempo() }); }

        TempoSequenceSelectableClass& panel()
        {
            auto* c = dynamic_cast<TempoSequenceSelectableClass*> (SelectableClassWithPropertyPanel::findPanelClassFor (selection()));
            EXPECT_NE (c, nullptr) << "the tempo sequence has its panel class";
            return *c;
        }

        // Goes through the same write request as a click on a row. The default of true suits rows
        // that only need to be triggered.
        void set (const char* id, const juce::var& value = true)
        {
            panel().setProperty (writeRequest (selection(), id, value, edit.get()));
        }

        // The history is cleared after the points are in place, so undoAll() returns to exactly
        // these points and not to the empty curve of a new edit.
        void start (const juce::StringArray& points)
        {
            setTempos (tempo(), points);
            edit->getUndoManager().clearUndoHistory();
            responder.bubbles.clear();
        }

        /** The error bubbles shown so far, once the message loop has passed them on. */
        juce::StringArray bubbleTexts()
        {
            // Bubbles arrive through the message loop, so it runs for 20 ms first. Reading the
            // list straight after a write could miss one.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            return responder.getBubbleTexts();
        }

        std::unique_ptr<Edit> edit;
    };
}

//==============================================================================
TEST_F (TempoSequencePanelTest, TheRowsAreTheCurvesToolsAndTheToggleReadsTheSharedFlag)
{
    auto set = panel().createPropertySet (selection());

    struct Row { const char* name; juce::Rectangle<int> grid; };
    const Row rows[] =
    {
        { "Displace Curve",                        { 0, 0, 14, 1 } },
        { "Scale Curve",                           { 0, 1, 14, 1 } },
        { "Only Displace/Scale the Marked Region", { 0, 3, 14, 1 } },
        { "Delete Points from Curve<p>",           { 22, 0, 10, 1 } },
        { "Copy Marked Region to Clipboard",       { 22, 2, 10, 1 } },
        { "Paste from Clipboard<p>",               { 22, 3, 10, 1 } },
    };

    // Has to be an assert: the loop below indexes the expected rows by the panel's row count and
    // would run past the array if there were more.
    ASSERT_EQ (set.rows.size(), (int) std::size (rows));

    for (int i = 0; i < set.rows.size(); ++i)
    {
        SCOPED_TRACE (rows[i].name);
        auto* row = set.rows[i].get();
        EXPECT_EQ (row->propertyID.text, rows[i].name);
        EXPECT_EQ (juce::Rectangle<int> (row->gridX, row->gridY, row->gridWidth, row->gridHeight), rows[i].grid);
    }

    auto* displace = dynamic_cast<EndlessSliderPropertyComp*> (set.rows[0].get());
    ASSERT_NE (displace, nullptr);
    // The range of 280 either way is the distance between 20 and 300 bpm, the limits at which the
    // drag tests below see a point held. A displacement can therefore carry a point from one limit
    // to the other.
    EXPECT_EQ (displace->getEditor()->minimum, -280.0);
    EXPECT_EQ (displace->getEditor()->maximum, 280.0);
    // At 0.56 per pixel, the whole span of 560 takes a drag of 1000 pixels.
    EXPECT_EQ (displace->getEditor()->stepPerPixel, 0.56);
    auto* scale = dynamic_cast<EndlessSliderPropertyComp*> (set.rows[1].get());
    ASSERT_NE (scale, nullptr);
    EXPECT_EQ (scale->getEditor()->stepPerPixel, 0.003);
    EXPECT_TRUE (set.rows[4]->getTooltip().contains ("%%copy%%"));

    // The toggle is one flag for every panel of the class, kept until it is changed.
    EXPECT_EQ (panel().getProperty (readRequest (selection(), "Only Displace/Scale the Marked Region", edit.get())), juce::var (false));
    // The local variable set hides the member function of that name, hence the explicit this.
    this->set ("Only Displace/Scale the Marked Region", true);
    auto other = Edit::createNewEdit();
    // Asked through another edit's sequence, the toggle still reads true, so its value is kept in
    // neither the edit nor the sequence.
    EXPECT_EQ (panel().getProperty (readRequest (selectionOf ({ &other->getTempoSequence() }), "Only Displace/Scale the Marked Region", other.get())),
               juce::var (true));

    // Without a view state a write does nothing.
    auto request = writeRequest (selection(), "Only Displace/Scale the Marked Region", false, edit.get());
    request.editViewState = nullptr;
    panel().setProperty (request);
    // The flag was turned on above and the request asked for false, so finding it still true shows
    // the write was ignored.
    EXPECT_TRUE (TempoSequenceSelectableClass::onlyInMarkedRegion);
}

TEST_F (TempoSequencePanelTest, DeletingPointsFromTheCurveWithUndo)
{
    // At 120 bpm throughout, beat b falls at b / 2 seconds.
    const juce::StringArray points { "0:120.0:0.00", "6:120.0:1.00", "12:120.0:1.00", "20:120.0:1.00" };

    struct Case { const char* name; int choice; double markIn, markOut; const char* after; const char* bubble; };
    // The points lie at 0, 3, 6 and 10 s. Marks at 2 and 4 s enclose beats 4 to 8, so beat 6 goes,
    // and closing the 4-beat gap moves 12 to 8 and 20 to 16. Marks at 7 and 9 s are beats 14 to 18
    // and hold no point; closing that gap still moves 20 to 16.
    const Case cases[] =
    {
        { "all points but the first",                    1, 2.0, 4.0, "0:120.0:0.00", nullptr },
        { "those in the marked region (marks reversed)", 2, 4.0, 2.0, "0:120.0:0.00 12:120.0:1.00 20:120.0:1.00", nullptr },
        { "none in an empty region: refused with a bubble", 2, 7.0, 9.0, "0:120.0:0.00 6:120.0:1.00 12:120.0:1.00 20:120.0:1.00",
          "Couldn't find any points inside the marked region" },
        { "in the region, the later points closing the gap by its 4 beats", 3, 2.0, 4.0, "0:120.0:0.00 8:120.0:1.00 16:120.0:1.00", nullptr },
        { "closing an empty region's gap still moves the later points", 3, 7.0, 9.0, "0:120.0:0.00 6:120.0:1.00 12:120.0:1.00 16:120.0:1.00", nullptr },
        { "a moved point stops at its neighbour", 3, 3.5, 9.5, "0:120.0:0.00 6:120.0:1.00 8:120.0:1.00", nullptr },
        { "the menu dismissed", 0, 2.0, 4.0, "0:120.0:0.00 6:120.0:1.00 12:120.0:1.00 20:120.0:1.00", nullptr },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        start (points);
        // Some cases pass the marks in reverse order. The region is the stretch between them,
        // whichever comes first.
        edit->getViewState().setMarkedRegion (c.markIn, c.markOut);
        // Assigning the list, instead of adding to it, also removes an answer that an earlier case
        // might have left unused.
        responder.menuAnswers = { c.choice };
        responder.menusShown.clear();
        set ("Delete Points from Curve<p>", "Delete Points from Curve");

        ASSERT_EQ (responder.menusShown.size(), 1u);
        EXPECT_EQ (responder.menusShown[0], juce::StringArray ({ "Delete all points from the curve", "Delete points within the marked region",
                                                                 "Delete points in the marked region and close the gap" }));
        EXPECT_EQ (describeTempos (tempo()), c.after);
        // Only deleting within an empty region complains. Closing the gap of an empty region still
        // has an effect and stays silent, as does a dismissed menu.
        EXPECT_EQ (bubbleTexts(), c.bubble != nullptr ? juce::StringArray (c.bubble) : juce::StringArray());

        undoAll (*edit);
        EXPECT_EQ (describeTempos (tempo()), points.joinIntoString (" ")) << "undo restores every point";
    }
}

TEST_F (TempoSequencePanelTest, CopyingTheMarkedRegionRefusesOneTooShort)
{
    start ({ "0:120.0:0.00", "6:140.0:1.00" });

    struct Case { double markIn, markOut; int entries; const char* bubble; };
    // A region of 0.005 s is refused and one of 0.02 s is accepted, so the limit lies between the
    // two. The last case has its marks reversed and must copy from 2 to 4 s.
    const Case cases[] =
    {
        { 2.0, 2.005, 0, "The marked region of this curve was too short to copy to the clipboard" },
        { 2.0, 2.02,  1, nullptr },
        { 4.0, 2.0,   1, nullptr },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.markIn) + " .. " + juce::String (c.markOut));
        responder.bubbles.clear();
        edit->getViewState().setMarkedRegion (c.markIn, c.markOut);

        // The same sequence twice in the selection gives one entry.
        SelectableClass::CopyParams params;
        // Listing the sequence twice checks that entries are made per sequence and not per item of
        // the selection.
        params.items = selectionOf ({ &tempo(), &tempo() });
        params.edit = edit.get();
        params.editViewState = &edit->getViewState();
        panel().addClipboardEntriesFor (params);

        // An assert, because the first entry is read below whenever one is expected.
        ASSERT_EQ (params.list.size(), c.entries);
        EXPECT_EQ (bubbleTexts(), c.bubble != nullptr ? juce::StringArray (c.bubble) : juce::StringArray());

        if (c.entries > 0)
        {
            EXPECT_EQ (params.list[0]->getTagName(), "TEMPOCURVESECTION");
            // For the reversed marks the expected end is 4.0, the larger of the two; in the other
            // accepted case it is the out mark itself. The start is 2.0 both times.
            const auto expected = copyTempoSection (tempo(), 2.0, c.markIn == 4.0 ? 4.0 : c.markOut);
            // The false makes the order of attributes count as well, so the entry must match a
            // direct copy of that stretch closely.
            EXPECT_TRUE (params.list[0]->isEquivalentTo (expected.get(), false)) << "the region from its lower end";
        }
    }

    // Without a view state nothing is copied.
    SelectableClass::CopyParams none;
    // Only the items are filled in, with neither an edit nor a view state. The call has to return
    // without adding an entry.
    none.items = selection();
    panel().addClipboardEntriesFor (none);
    EXPECT_TRUE (none.list.isEmpty());
}

TEST_F (TempoSequencePanelTest, PastingAtTheCursorAndBetweenTheMarks)
{
    // A section of 4 beats: 120 bpm, then 140 from its second beat on.
    start ({ "0:120.0:1.00", "6:140.0:1.00" });
    // The start at 2 s is beat 4. Beat 6 falls at 3 s, and two further beats at 140 bpm take 2 *
    // 60 / 140 s, about 0.857 s, which puts the end at beat 8. The section is thus two beats at
    // 120 followed by two at 140.
    auto section = copyTempoSection (tempo(), 2.0, 3.0 + 2.0 * 60.0 / 140.0);
    ASSERT_NE (section, nullptr);
    // The section is already held as a separate element, so the curve can be reset to a single
    // point for pasting into.
    start ({ "0:120.0:1.00" });

    // Another kind of clipboard content is not a tempo curve: the paste menu's items are
    // disabled and nothing is pasted.
    Clipboard::getInstance()->addItem (juce::XmlElement ("CLIPSET"));
    auto& view = edit->getViewState();
    EXPECT_FALSE (TempoSequenceSelectableClass::pasteTempoCurveSections (selection(), view, false));
    responder.menusShown.clear();
    set ("Paste from Clipboard<p>", "Paste from Clipboard");
    // The menu opens even when there is nothing suitable to paste. No answer is queued, and the
    // curve must stay as it was.
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (describeTempos (tempo()), "0:120.0:1.00");

    // A section whose tag differs only in case is one.
    juce::XmlElement lowerCase (*section);
    // A copy is renamed, so the original section keeps its tag.
    lowerCase.setTagName ("tempoCurveSection");
    // The unrelated entry has to go first, so that the renamed section is the only content when
    // the paste looks for a curve.
    Clipboard::getInstance()->clear();
    Clipboard::getInstance()->addItem (lowerCase);

    // At the cursor (beat 20): the section's 4 beats from there on, the tempo in force
    // standing again at the end.
    view.setCursorPosition (10.0, false);
    EXPECT_TRUE (panel().pasteClipboard (selection(), &view));
    EXPECT_EQ (describeTempos (tempo()), "0:120.0:1.00 20:120.0:1.00 22:140.0:1.00 24:120.0:1.00 24:140.0:1.00");
    // Without a view state there is no cursor to paste at, so the call reports that nothing was
    // pasted.
    EXPECT_FALSE (panel().pasteClipboard (selection(), nullptr));
    undoAll (*edit);
    EXPECT_EQ (describeTempos (tempo()), "0:120.0:1.00");

    // Fitted between the marks (beats 8 .. 16): the section stretched to 8 beats.
    view.setMarkedRegion (8.0, 4.0);
    responder.menuAnswers = { 2 };
    set ("Paste from Clipboard<p>", "Paste from Clipboard");
    EXPECT_EQ (describeTempos (tempo()), "0:120.0:1.00 8:120.0:1.00 12:140.0:1.00 16:120.0:1.00 16:140.0:1.00");
    undoAll (*edit);

    // Marks less than 0.01 s apart refuse the fitted paste with a bubble.
    view.setMarkedRegion (4.0, 4.005);
    responder.bubbles.clear();
    EXPECT_FALSE (TempoSequenceSelectableClass::pasteTempoCurveSections (selection(), view, true));
    EXPECT_EQ (describeTempos (tempo()), "0:120.0:1.00");
    EXPECT_EQ (bubbleTexts(), juce::StringArray ("The marked region was too short to paste into"));
}

//==============================================================================
namespace
{
    /** The panel with a real edit tab in a window, whose tempo track shows its curve. */
    class TempoSequencePanelScreenTest  : public InProcessAppTest
    {
    protected:
        void SetUp() override
        {
            InProcessAppTest::SetUp();

            // An assert or a skip in the base SetUp() returns from that function only. Without
            // this check the set-up would carry on with no app to work in.
            if (IsSkipped() || HasFatalFailure())
                return;

            openNewEdit ("tempo");

            if (HasFatalFailure())
                return;

            edit->getViewState().tempoTrackVisible = true;

            // The editor does not exist as soon as the flag is set; the window has to handle the
            // change first. The loop pumps messages until it can be found, and only then is the
            // pointer taken.
            ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return TempoSequenceSelectableClass::findTempoCurveEditor (*edit) != nullptr; }));
            editor = TempoSequenceSelectableClass::findTempoCurveEditor (*edit);
        }

        void TearDown() override
        {
            TempoSequenceSelectableClass::onlyInMarkedRegion = false;
            // The editor belongs to the window, so the pointer is dropped before the base class
            // closes it.
            editor = nullptr;
            InProcessAppTest::TearDown();
        }

        TempoSequence& tempo()      { return edit->getTempoSequence(); }

        /** A drag of a slider row: the offsets it sends, the last with the release marker. */
        void drag (const char* id, std::initializer_list<double> offsets)
        {
            auto* panel = dynamic_cast<TempoSequenceSelectableClass*> (SelectableClassWithPropertyPanel::findPanelClassFor (selectionOf ({ &tempo() })));
            ASSERT_NE (panel, nullptr);
            const auto selection = selectionOf ({ &tempo() });
            int n = 0;

            for (double v : offsets)
            {
                const bool last = ++n == (int) offsets.size();
                // The marker is appended to the number in the same text, quotes included. An
                // ordinary value and the final one differ only in that ending.
                const juce::var value = last ? juce::var (juce::String (v) + "\"release\"") : juce::var (juce::String (v));
                panel->setProperty (writeRequest (selection, id, value, edit));

                if (! last)
                {
                    // The curve must still equal its starting points after each unfinished step.
                    // The result is written on release, which is what makes the drag a single undo
                    // step.
                    EXPECT_EQ (describeTempos (tempo()), startPoints) << "nothing is written during the drag";
                }
            }
        }

        // Remembers the points as text for drag() and for the checks after undo, and clears the
        // history so that the first undo can only be the drag.
        void start (const juce::StringArray& points)
        {
            setTempos (tempo(), points);
            startPoints = points.joinIntoString (" ");
            edit->getUndoManager().clearUndoHistory();
        }

        TempoCurveEditor* editor = nullptr;
        juce::String startPoints;
    };
}

TEST_F (TempoSequencePanelScreenTest, DisplacingAndScalingTheCurveThroughItsEditorWithUndo)
{
    const juce::StringArray points { "0:120.0:1.00", "8:250.0:1.00", "16:100.0:1.00" };

    struct Case { const char* name; const char* row; bool onlyMarked; double markIn, markOut; std::initializer_list<double> offsets; const char* after; };
    // Displacing ends at 5.6, so 120 becomes 125.6; adding up the steps would give 130.1. Marks at
    // 4 and 5.5 s take in beat 8, exactly at 4 s, but not beat 16 at 5.92 s. Scaling multiplies by
    // 10 to the offset: at -1, 250 becomes 25 while 12 and 10 are raised to 20, and at 0.1, 314.7
    // is cut to 300.
    const Case cases[] =
    {
        { "displacing moves every point by the drag's distance, not the sum of its steps",
          "Displace Curve", false, 0.0, 0.0, { 0.56, 1.12, 2.8, 5.6 }, "0:125.6:1.00 8:255.6:1.00 16:105.6:1.00" },
        { "displacing within the marks moves only the points there, the first end included",
          "Displace Curve", true, 4.0, 5.5, { -30.0, -40.0 }, "0:120.0:1.00 8:210.0:1.00 16:100.0:1.00" },
        { "scaling by -1 multiplies by a tenth, held at 20 bpm",
          "Scale Curve", false, 0.0, 0.0, { -0.5, -1.0 }, "0:20.0:1.00 8:25.0:1.00 16:20.0:1.00" },
        { "scaling by 0.1 multiplies by 10 to the 0.1, held at 300 bpm",
          "Scale Curve", false, 0.0, 0.0, { 0.1 }, "0:151.1:1.00 8:300.0:1.00 16:125.9:1.00" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        start (points);
        // Both the flag and the marks have to be set before the drag starts. With the flag off the
        // marks play no part, so those cases leave them at 0.
        TempoSequenceSelectableClass::onlyInMarkedRegion = c.onlyMarked;
        edit->getViewState().setMarkedRegion (c.markIn, c.markOut);
        drag (c.row, c.offsets);

        EXPECT_FALSE (editor->isInValueGesture()) << "the release ends the gesture";
        EXPECT_EQ (describeTempos (tempo()), c.after);
        // One undo has to be enough, however many offsets the drag sent.
        ASSERT_TRUE (edit->getUndoManager().undo());
        EXPECT_EQ (describeTempos (tempo()), startPoints) << "the drag is one undo step";
    }

    // Without an editor to show the curve (the tempo track hidden) nothing happens.
    start (points);
    edit->getViewState().tempoTrackVisible = false;
    // Hiding the track removes the editor only after messages have been handled, so the test waits
    // for that before it drags.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return TempoSequenceSelectableClass::findTempoCurveEditor (*edit) == nullptr; }));
    // The editor no longer exists, so the pointer must not be used from here on.
    editor = nullptr;
    // The only offset is also the last, so it carries the release marker and goes straight to the
    // write, which has no editor to act through.
    drag ("Displace Curve", { 10.0 });
    EXPECT_EQ (describeTempos (tempo()), startPoints);
}

TEST_F (TempoSequencePanelScreenTest, DisplacingAndScalingNeighbouringPointsMovesOnlyThemWithUndo)
{
    // Four points, of which the inner two get selected. The outer ones are there to show that
    // neighbours outside the selection stay put.
    const juce::StringArray points { "0:120.0:1.00", "8:250.0:1.00", "16:100.0:1.00", "24:90.0:1.00" };

    struct Case { const char* name; const char* row; std::initializer_list<double> offsets; const char* after; };
    // Displacing by -90 takes 250 to 160, while 100 would reach 10 and is held at 20. Scaling by
    // -1 brings both points down to 20, unlike the whole curve's panel, where 250 becomes 25.
    // Scaling by 0.1 uses the factor 1.259 in both panels.
    const Case cases[] =
    {
        { "displacing moves both points by the drag's distance, the others stay",
          "Displace Curve", { 0.56, 2.8, 5.6 }, "0:120.0:1.00 8:255.6:1.00 16:105.6:1.00 24:90.0:1.00" },
        { "displacing down is held at 20 bpm",
          "Displace Curve", { -50.0, -90.0 }, "0:120.0:1.00 8:160.0:1.00 16:20.0:1.00 24:90.0:1.00" },
        { "scaling by -1 multiplies by nothing, held at 20 bpm",
          "Scale Curve", { -0.5, -1.0 }, "0:120.0:1.00 8:20.0:1.00 16:20.0:1.00 24:90.0:1.00" },
        { "scaling by 0.1 multiplies by 10 to the 0.1, held at 300 bpm",
          "Scale Curve", { 0.05, 0.1 }, "0:120.0:1.00 8:300.0:1.00 16:125.9:1.00 24:90.0:1.00" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        start (points);
        auto* first = tempo().getTempo (1);
        auto* second = tempo().getTempo (2);
        // The points are listed in reverse, so the panel cannot rely on the selection being in
        // beat order.
        const auto selection = selectionOf ({ second, first });
        auto* panel = dynamic_cast<TempoSettingSelectableClass*> (SelectableClassWithPropertyPanel::findPanelClassFor (selection));
        ASSERT_NE (panel, nullptr);
        // The drag writes to this row by its id, so the test first makes sure that the panel
        // offers it for a selection of several points.
        ASSERT_NE (panel->createPropertySet (selection).findProperty (c.row), nullptr);

        int n = 0;

        for (double v : c.offsets)
        {
            const bool last = ++n == (int) c.offsets.size();
            const juce::var value = last ? juce::var (juce::String (v) + "\"release\"") : juce::var (juce::String (v));
            panel->setProperty (writeRequest (selection, c.row, value, edit));

            if (! last)
            {
                // The gesture stays open from the first offset to the release. The editor holds
                // the pending change meanwhile, and the sequence keeps its starting values.
                EXPECT_TRUE (editor->isInValueGesture());
                EXPECT_EQ (describeTempos (tempo()), startPoints) << "nothing is written during the drag";
            }
        }

        EXPECT_FALSE (editor->isInValueGesture()) << "the release ends the gesture";
        EXPECT_EQ (describeTempos (tempo()), c.after);
        ASSERT_TRUE (edit->getUndoManager().undo());
        EXPECT_EQ (describeTempos (tempo()), startPoints) << "the drag is one undo step";
    }
}

TEST_F (TempoSequencePanelScreenTest, TempoPointsSelectTheirNeighboursAndTempoTrackItemsComeIntoView)
{
    // The last point is placed far away at beat 400, about 160 s in, for the scrolling check
    // further down. The others are close together and serve the selection cases.
    start ({ "0:120.0:1.00", "8:130.0:1.00", "16:140.0:1.00", "24:150.0:1.00", "400:160.0:1.00" });
    auto* manager = tab->getSelectionManager();
    ASSERT_NE (manager, nullptr);

    // Turns the selection into indices in curve order, so the result does not depend on the order
    // in which points were selected.
    auto indicesSelected = [&]
    {
        juce::StringArray s;

        for (int i = 0; i < tempo().getNumTempos(); ++i)
            if (manager->isSelected (tempo().getTempo (i)))
                s.add (juce::String (i));

        return s.joinIntoString (",");
    };

    struct Case { const char* name; int from; int direction; bool keep; const char* selected; };
    // Directions 2 and 3 pick the neighbour, 4 and 5 run to the first and last point, and 6 takes
    // in the whole curve. Without keeping, each newly selected point replaces the one before, so 6
    // ends with the last point alone. Left of the first point there is nothing, and the selection
    // stays.
    const Case cases[] =
    {
        { "left",                           2, 2, false, "1" },
        { "right",                          2, 3, false, "3" },
        { "left of the first point",        0, 2, false, "0" },
        { "top of the first point",         0, 4, true,  "0" },
        { "top, keeping",                   2, 4, true,  "0,1,2" },
        { "bottom, keeping",                2, 5, true,  "2,3,4" },
        { "all without keeping ends last",  1, 6, false, "4" },
        { "all, keeping",                   1, 6, true,  "0,1,2,3,4" },
        { "up does nothing",                1, 0, true,  "1" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        manager->deselectAll();
        // The false replaces the selection instead of adding to it. The assert that follows makes
        // sure each case starts from exactly one point.
        editor->selectPoint (c.from, false);
        ASSERT_EQ (indicesSelected(), juce::String (c.from));

        auto items = manager->getSelectedObjects();
        auto* panel = dynamic_cast<TempoSettingSelectableClass*> (SelectableClass::findClassFor (items.getFirst()));
        ASSERT_NE (panel, nullptr);

        SelectableClass::SelectOtherParams params;
        params.selectionManager = manager;
        params.items = items;
        params.direction = c.direction;
        params.keepOldSelection = c.keep;
        panel->selectOtherObjects (params);
        EXPECT_EQ (indicesSelected(), c.selected);
    }

    // A point far right of the view is scrolled into it.
    auto& view = edit->getViewState();
    // Puts the view at the first 20 s, so the point is certainly out of sight before the call.
    view.setVisibleTimeRange (false, 0.0, 20.0);
    auto* far = tempo().getTempo (4);
    // Guards the check itself: if the point were within the first 20 s, the test would pass
    // without any scrolling.
    ASSERT_GT (far->getStartTime(), 100.0);
    auto* panel = dynamic_cast<TempoSettingSelectableClass*> (SelectableClass::findClassFor (far));
    ASSERT_NE (panel, nullptr);
    panel->keepSelectedObjectOnScreen (selectionOf ({ far }));
    EXPECT_LE (view.viewLeft.get(), far->getStartTime());
    EXPECT_GE (view.viewRight.get(), far->getStartTime());

    // So are a time signature and a key change far right of it.
    auto sig = tempo().insertTimeSig (300.0, &edit->getUndoManager());
    auto key = edit->getPitchSequence().insertPitch (64, 500.0);
    // Applies the new items to the sequence before their start times are read in the loop.
    tempo().flushPendingUpdates();

    // Both are handled through their common base type, and each finds its own panel class by
    // lookup. The counted pointers above keep them alive meanwhile.
    for (auto* item : std::initializer_list<TrackItem*> { sig.get(), key.get() })
    {
        ASSERT_NE (item, nullptr);
        // The view goes back to the start for each item. Otherwise it would still be where the
        // previous item left it, and the next one might already be visible.
        view.setVisibleTimeRange (false, 0.0, 20.0);
        ASSERT_GT (item->getStartTime(), 100.0);
        auto* itemPanel = SelectableClass::findClassFor (item);
        ASSERT_NE (itemPanel, nullptr);
        itemPanel->keepSelectedObjectOnScreen (selectionOf ({ item }));
        EXPECT_LE (view.viewLeft.get(), item->getStartTime()) << item->getSelectableDescription();
        EXPECT_GE (view.viewRight.get(), item->getStartTime()) << item->getSelectableDescription();
    }
}
