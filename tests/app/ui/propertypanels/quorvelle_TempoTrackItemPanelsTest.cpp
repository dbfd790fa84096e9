// The panels of tempo points, time signatures and key changes against a real edit:
// their rows, writes with undo, refused and clamped input, deletion, the clipboard
// entries, and the properties panel emptying when its object goes.

#include "../../quorvelle_AppTestSupport.h"
#include "../widgets/quorvelle_PopupHelpKeyChecks.h"
#include "quorvelle_PanelTestSupport.h"
#include "../quorvelle_LookAndFeelTestSupport.h"

#include <ui/propertypanels/TempoTrackItemPanels.h>
#include <ui/propertypanels/TempoSettingPropertyPanel.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include <ui/propertypanels/clips/ClipPanelRows.h>

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Gives each test a new edit and a selection manager bound to that edit's view state. The
    // helpers reach a panel through the class lookup of the selected objects, so a test names a
    // row by its id and goes through the panel's own read and write code.
    class TempoItemPanelsTest  : public LookAndFeelTest
    {
    protected:
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            edit = Edit::createNewEdit();
            manager = std::make_unique<SelectionManager>();
            // The manager keeps a raw pointer into the edit here, which is why TearDown resets the
            // manager before the edit.
            manager->editViewState = &edit->getViewState();
            // A flat 120 bpm makes a beat last half a second, which the tests on times rely on.
            // Clearing the history afterwards keeps an undo in a test from stepping back into this
            // set-up.
            tempo().getTempo (0)->set (0, 120.0, 0.0f, false);
            edit->getUndoManager().clearUndoHistory();
        }

        void TearDown() override
        {
            manager.reset();
            edit.reset();
            LookAndFeelTest::TearDown();
        }

        TempoSequence& tempo()      { return edit->getTempoSequence(); }
        PitchSequence& pitches()    { return edit->getPitchSequence(); }

        // Writes a row as a panel request. The default value of true serves rows that act as
        // buttons, such as "Delete", where the request itself is the message.
        void set (const SelectableList& s, const char* id, const juce::var& value = true)
        {
            panelOf (s).setProperty (writeRequest (s, id, value, edit.get()));
        }

        juce::var get (const SelectableList& s, const char* id)
        {
            return panelOf (s).getProperty (readRequest (s, id, edit.get()));
        }

        // The first object alone picks the class, so a mixed selection is handled by the panel of
        // whatever stands first.
        SelectableClassWithPropertyPanel& panelOf (const SelectableList& s)
        {
            auto* c = dynamic_cast<SelectableClassWithPropertyPanel*> (SelectableClass::findClassFor (s.getFirst()));
            EXPECT_NE (c, nullptr);
            return *c;
        }

        // Called just before the change under test, so that one undo takes back that change and
        // not the preparation ahead of it.
        void newTransaction()   { edit->getUndoManager().beginNewTransaction(); }

        std::unique_ptr<Edit> edit;
        std::unique_ptr<SelectionManager> manager;
    };
}

//==============================================================================
TEST_F (TempoItemPanelsTest, KeyRowTakesAnyNameOfANoteAndFallsBackToC)
{
    auto* key = pitches().getPitch (0);
    ASSERT_NE (key, nullptr);
    const auto choices = PitchSettingSelectableClass::getKeyChoices();
    ASSERT_EQ (choices.size(), 12);

    struct Case { juce::String text; int pitch; };
    // The choices start at pitch 60, so choices[1] is 61 and choices[11] is 71. The sharp and flat
    // spellings must give the same pitch, and text that names no note, however long, must give 60.
    const Case cases[] = { { choices[1], 61 }, { "Db", 61 }, { "C#", 61 }, { choices[11], 71 },
                           { "H", 60 }, { juce::String::repeatedString ("x", 10000), 60 } };

    for (auto& c : cases)
    {
        // 64 is none of the expected results, so a write that did nothing would show up. It is set
        // before the new transaction, so the undo after the loop returns to 64 and not to the
        // previous case's pitch.
        key->pitch = 64;
        newTransaction();
        set (selectionOf ({ key }), "Key", c.text);
        EXPECT_EQ (key->pitch.get(), c.pitch) << c.text.substring (0, 10);
    }

    edit->getUndoManager().undo();
    EXPECT_EQ (key->pitch.get(), 64);

    // Pitch 50 lies below the choices 60 to 71. It is two semitones above a C, since 50 = 4 * 12 +
    // 2, hence the name D.
    key->pitch = 50;    // outside the choices: shows its own name
    EXPECT_EQ (get (selectionOf ({ key }), "Key").toString(), "D");
}

TEST_F (TempoItemPanelsTest, KeyTimeMovesEverySelectedKeyChangeButTheFirst)
{
    auto second = pitches().insertPitch (62, 4.0);
    auto third = pitches().insertPitch (64, 8.0);
    auto* first = pitches().getPitch (0);

    // Half a second at 120 bpm is one beat: the second key change moves from 4 to 5.
    set (selectionOf ({ second.get(), first, third.get() }), "Time", tempo().beatsToTime (5.0));
    // The written time places the object that leads the selection, and the others move by the same
    // distance: 4 to 5 is one beat, so the third goes from 8 to 9. The first key change stays at
    // beat 0 although it is selected too.
    EXPECT_NEAR (second->startBeat.get(), 5.0, 1.0e-6);
    EXPECT_NEAR (third->startBeat.get(), 9.0, 1.0e-6);
    EXPECT_NEAR (first->startBeat.get(), 0.0, 1.0e-9);
    EXPECT_NEAR ((double) get (selectionOf ({ second.get() }), "Time"), tempo().beatsToTime (5.0), 1.0e-9);
}

TEST_F (TempoItemPanelsTest, DeletingAllKeyChangesLeavesOneInTheFirstKey)
{
    // A pitch given here lets the end of the test tell that the surviving key change kept the
    // first one's key.
    pitches().getPitch (0)->pitch = 62;
    auto second = pitches().insertPitch (65, 4.0);
    // The answer must be queued before the write, because the menu is answered while the write is
    // being handled.
    responder.menuAnswers.push_back (2);

    set (selectionOf ({ second.get() }), "Delete<p>");

    ASSERT_EQ (pitches().getNumPitches(), 1);
    EXPECT_EQ (pitches().getPitch (0)->pitch.get(), 62);
    EXPECT_NEAR (pitches().getPitch (0)->startBeat.get(), 0.0, 1.0e-9);
}

TEST_F (TempoItemPanelsTest, KeyClipboardHoldsBeatsRelativeToTheEarliest)
{
    auto a = pitches().insertPitch (62, 4.0);
    auto b = pitches().insertPitch (63, 6.5);
    auto c = pitches().insertPitch (64, 10.0);

    SelectableClass::CopyParams p;
    // Selected out of time order on purpose: the entry must list the key changes by beat, whatever
    // the order of selection.
    p.items = selectionOf ({ c.get(), a.get(), b.get() });
    panelOf (p.items).addClipboardEntriesFor (p);
    ASSERT_EQ (p.list.size(), 1);
    auto& e = *p.list[0];
    EXPECT_EQ (e.getTagName(), "PITCHSECTION");
    ASSERT_EQ (e.getNumChildElements(), 3);

    // The earliest beat, 4.0, is taken off each: 4.0, 6.5 and 10.0 become 0.0, 2.5 and 6.0.
    const double beats[] = { 0.0, 2.5, 6.0 };
    const int keys[] = { 62, 63, 64 };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_DOUBLE_EQ (e.getChildElement (i)->getDoubleAttribute ("beat"), beats[i]);
        EXPECT_EQ (e.getChildElement (i)->getIntAttribute ("pitch"), keys[i]);
    }
}

//==============================================================================
TEST_F (TempoItemPanelsTest, TimeSignatureTextIsParsedAndBadTextKeepsTheOldSignature)
{
    auto* sig = tempo().getTimeSig (0);
    const auto one = selectionOf ({ sig });

    struct Case { const char* text; const char* expected; };
    // The cases build on each other: "abc" and the empty text expect the 6/8 left by the first
    // case, and the closing 3/4 shows that a refused text does not block a later good one.
    const Case cases[] = { { "6/8", "6/8" }, { "abc", "6/8" }, { "", "6/8" }, { "3/4", "3/4" } };

    for (auto& c : cases)
    {
        set (one, "Time Signature", c.text);
        EXPECT_EQ (get (one, "Time Signature").toString(), c.expected) << c.text;
    }

    // Without a transaction of its own, the "Triplets" write could be undone together with the
    // signature changes above.
    newTransaction();
    set (one, "Triplets", true);
    EXPECT_TRUE ((bool) get (one, "Triplets"));
    edit->getUndoManager().undo();
    EXPECT_FALSE (sig->triplets.get());

    // The insert button's pop-up help has a text.
    EXPECT_TRUE (everyRowsPopupHelpHasText (panelOf (one).createPropertySet (one)));
}

TEST_F (TempoItemPanelsTest, DeletingTimeSignaturesNeverRemovesTheFirst)
{
    auto second = tempo().insertTimeSig (4.0, &edit->getUndoManager());
    auto third = tempo().insertTimeSig (8.0, &edit->getUndoManager());
    ASSERT_EQ (tempo().getNumTimeSigs(), 3);

    // Calls the deletion directly with the first signature in the list. Only the second goes, so
    // the count falls from 3 to 2 and the third moves up to index 1.
    panelOf (selectionOf ({ second.get() })).deleteSelected (selectionOf ({ tempo().getTimeSig (0), second.get() }), false);
    EXPECT_EQ (tempo().getNumTimeSigs(), 2);
    EXPECT_EQ (tempo().getTimeSig (1), third.get());

    // The same rule through the panel's menu: the third signature goes and the first is what
    // remains.
    responder.menuAnswers.push_back (2);
    set (selectionOf ({ third.get() }), "Delete<p>");
    EXPECT_EQ (tempo().getNumTimeSigs(), 1);
}

//==============================================================================
TEST_F (TempoItemPanelsTest, TempoRowsClampTheTempoAndUndoRestoresIt)
{
    auto* point = tempo().getTempo (0);
    const auto one = selectionOf ({ point });

    struct Case { double typed; double stored; };
    // The range is 20 to 300 bpm: 500 is stored as 300 and 5 as 20. The row is read back as well,
    // so it must show the stored tempo and not the typed one.
    const Case cases[] = { { 140.0, 140.0 }, { 500.0, 300.0 }, { 5.0, 20.0 } };

    for (auto& c : cases)
    {
        set (one, "BPM", c.typed);
        EXPECT_DOUBLE_EQ (point->getBpm(), c.stored) << c.typed;
        EXPECT_DOUBLE_EQ ((double) get (one, "BPM"), c.stored);
    }

    // Puts back a flat curve before the transaction starts, so the undo below has a known 0.0 to
    // return to.
    point->set (0, 120.0, 0.0f, false);
    newTransaction();
    set (one, "Curvature", 0.5);
    EXPECT_FLOAT_EQ (point->getCurve(), 0.5f);
    edit->getUndoManager().undo();
    EXPECT_FLOAT_EQ (point->getCurve(), 0.0f);
}

TEST_F (TempoItemPanelsTest, TempoPanelRowsFollowHowManyPointsAreSelectedAndWhetherTheyAreNeighbours)
{
    auto* p0 = tempo().getTempo (0);
    auto p1 = tempo().insertTempo (4.0, &edit->getUndoManager());
    auto p2 = tempo().insertTempo (8.0, &edit->getUndoManager());
    auto p3 = tempo().insertTempo (12.0, &edit->getUndoManager());
    // Pending updates are flushed before the number of points and their start times are read.
    tempo().flushPendingUpdates();
    ASSERT_EQ (tempo().getNumTempos(), 4);

    struct Case { const char* name; SelectableList selection; juce::StringArray rows; juce::String deleteCaption; };
    // A single point gets its own value rows and a delete button with a menu. Neighbours get the
    // curve rows instead, and a gap in the selection leaves only the delete row. In the third case
    // p1 is listed twice, which must not break the run p0, p1, p2.
    const Case cases[] =
    {
        { "one point", selectionOf ({ p1.get() }),
          { "Time", "BPM", "Curvature", "Tap Tempo", "Insert Tempo Change at Cursor", "Delete" }, "Delete<p>" },
        { "two neighbours, selected last first", selectionOf ({ p2.get(), p1.get() }),
          { "Displace Curve", "Scale Curve", "Copy Points to Clipboard", "Delete" }, "Delete Tempo" },
        { "three neighbours from the first point, one twice", selectionOf ({ p0, p1.get(), p2.get(), p1.get() }),
          { "Displace Curve", "Scale Curve", "Copy Points to Clipboard", "Delete" }, "Delete Tempo" },
        { "two points with one between them", selectionOf ({ p1.get(), p3.get() }), { "Delete" }, "Delete Tempo" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // This local hides the fixture's set() for the rest of the loop body, so a row can be read
        // here with get() but not written by the helper.
        auto set = panelOf (c.selection).createPropertySet (c.selection);
        const auto names = rowIdsOf (set);

        EXPECT_EQ (names, c.rows);
        EXPECT_EQ (get (c.selection, "Delete").toString(), c.deleteCaption);
    }

    // The range of the neighbours' rows and their copy runs from the first to the last
    // point by time, whatever the order of selection.
    const auto range = TempoSettingSelectableClass::getTimeRange (selectionOf ({ p2.get(), p1.get() }));
    EXPECT_DOUBLE_EQ (range.getStart(), p1->getStartTime());
    EXPECT_DOUBLE_EQ (range.getEnd(), p2->getStartTime());

    // With answer 1 the selected point alone goes, so four points become three.
    responder.menuAnswers.push_back (1);
    set (selectionOf ({ p3.get() }), "Delete");
    EXPECT_EQ (tempo().getNumTempos(), 3);
}

TEST_F (TempoItemPanelsTest, DeletingSeveralTempoPointsIsOneUndoStepAndLeavesTheSelection)
{
    auto p1 = tempo().insertTempo (4.0, &edit->getUndoManager());
    auto p2 = tempo().insertTempo (8.0, &edit->getUndoManager());
    // Different tempos let the end of the test check that undo brings back each point in its own
    // place, not just the right number of points.
    p1->set (p1->getStartBeat(), 90.0, 0.0f, false);
    p2->set (p2->getStartBeat(), 150.0, 0.0f, false);
    tempo().flushPendingUpdates();
    // Drops the steps of the insertions and tempo changes, so the single undo below can only
    // concern the deletion.
    edit->getUndoManager().clearUndoHistory();
    newTransaction();

    auto* p0 = tempo().getTempo (0);
    // The first call replaces the selection and the next two add to it.
    manager->select (p0, false);
    manager->select (p1.get(), true);
    manager->select (p2.get(), true);
    // This is a copy, so the list handed to the panel stays whole while the deleted points drop
    // out of the manager's selection.
    const auto selection = manager->getSelectedObjects();

    // "Delete" with several points deletes them at once; the edit's first point stays.
    set (selection, "Delete");
    tempo().flushPendingUpdates();
    EXPECT_EQ (tempo().getNumTempos(), 1);
    EXPECT_FALSE (manager->isSelected (p1.get()));
    EXPECT_FALSE (manager->isSelected (p2.get()));

    // The undo timer closes the transaction on the next turn of the message loop.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (120);
    // One undo must bring back both points, from 1 to 3. Had each deletion been a step of its own,
    // only one would return.
    ASSERT_TRUE (edit->getUndoManager().undo());
    tempo().flushPendingUpdates();
    // The restored points are fetched from the sequence by index instead of through p1 and p2,
    // which were taken before the deletion.
    ASSERT_EQ (tempo().getNumTempos(), 3);
    EXPECT_DOUBLE_EQ (tempo().getTempo (1)->getBpm(), 90.0);
    EXPECT_DOUBLE_EQ (tempo().getTempo (2)->getBpm(), 150.0);
}

TEST_F (TempoItemPanelsTest, TempoPointsCopyTheStretchOfCurveFromTheFirstToTheLast)
{
    auto p1 = tempo().insertTempo (4.0, &edit->getUndoManager());
    auto p2 = tempo().insertTempo (8.0, &edit->getUndoManager());
    auto p3 = tempo().insertTempo (12.0, &edit->getUndoManager());
    p1->set (p1->getStartBeat(), 90.0, 0.0f, false);
    p2->set (p2->getStartBeat(), 150.0, 0.5f, false);
    p3->set (p3->getStartBeat(), 60.0, 0.0f, false);
    tempo().flushPendingUpdates();

    SelectableClass::CopyParams p;
    // Last point first, so the section's start cannot simply come from the first selected object.
    p.items = selectionOf ({ p2.get(), p1.get() });
    panelOf (p.items).addClipboardEntriesFor (p);
    ASSERT_EQ (p.list.size(), 1);
    auto& e = *p.list[0];
    EXPECT_EQ (e.getTagName(), "TEMPOCURVESECTION");

    // The section holds the two points, beats from the first; the third is left out.
    juce::StringArray points;

    // Each point becomes "beat:bpm" with the beat rounded, so the whole section is compared as one
    // text, including the order and number of its points.
    for (auto* c : e.getChildIterator())
        points.add (juce::String (juce::roundToInt (c->getDoubleAttribute ("beat"))) + ":" + juce::String (c->getDoubleAttribute ("bpm"), 1));

    // Taken from the points themselves: with start beats 4 and 8 the span is 4 and the expected
    // text is "0:90.0 4:150.0".
    const int span = p2->getStartBeat() - p1->getStartBeat();
    EXPECT_EQ (points.joinIntoString (" "), "0:90.0 " + juce::String (span) + ":150.0");

    // A selection of other things copies nothing.
    SelectableClass::CopyParams none;
    // The tempo panel is asked directly, with a key change as the item, since panelOf on this list
    // would pick the key change's own class.
    none.items = selectionOf ({ pitches().getPitch (0) });
    panelOf (selectionOf ({ p1.get() })).addClipboardEntriesFor (none);
    EXPECT_TRUE (none.list.isEmpty());
}

TEST_F (TempoItemPanelsTest, PanelOfASelectedTempoPointEmptiesWhenThePointIsDeleted)
{
    auto second = tempo().insertTempo (4.0, &edit->getUndoManager());
    DetailComponentHolder holder (*manager);
    holder.setBounds (0, 0, 1200, 220);

    manager->select (second.get(), false);
    // The holder follows the selection by way of the message loop, so its panel is looked at only
    // after the loop has run.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    ASSERT_NE (holder.getPanel(), nullptr);
    EXPECT_NE (holder.getPanel()->getPropertySet().findProperty ("BPM"), nullptr);

    second->removeFromEdit();
    // Lets go of the test's own pointer before the loop runs, so the panel has to empty without
    // the test still holding the point.
    second = nullptr;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (holder.getPanel(), nullptr);
}

TEST_F (TempoItemPanelsTest, SelectingNeighboursMovesAlongTheTimeSignaturesAndKeyChanges)
{
    auto s1 = tempo().insertTimeSig (4.0, &edit->getUndoManager());
    auto s2 = tempo().insertTimeSig (8.0, &edit->getUndoManager());
    auto* s0 = tempo().getTimeSig (0);
    auto k1 = pitches().insertPitch (62, 8.0);

    // Starts from a selection of one object, asks its panel to move in the given direction, and
    // returns what the manager then has selected. Each call is therefore independent of the one
    // before.
    const auto move = [this] (Selectable* from, int direction, bool keep = false)
    {
        manager->select (from, false);
        SelectableClass::SelectOtherParams p;
        p.selectionManager = manager.get();
        p.items = manager->getSelectedObjects();
        p.direction = direction;
        p.keepOldSelection = keep;
        panelOf (p.items).selectOtherObjects (p);
        return manager->getSelectedObjects();
    };

    struct Case { Selectable* from; int direction; std::vector<Selectable*> selected; };
    // Direction 2 goes to the previous object and 3 to the next, each along its own kind: the last
    // case moves from one key change to the other although time signatures lie in between.
    const Case cases[] = {
        { s1.get(),  2, { s0 } },
        { s1.get(),  3, { s2.get() } },
        { s0,        2, { s0 } },            // nothing before the first: unchanged
        { s2.get(),  3, { s2.get() } },      // nothing after the last
        { s2.get(),  1, { s2.get() } },      // up and down do nothing
        { pitches().getPitch (0), 3, { k1.get() } },
    };

    for (auto& c : cases)
    {
        const auto now = move (c.from, c.direction);
        ASSERT_EQ ((size_t) now.size(), c.selected.size()) << c.direction;

        for (size_t i = 0; i < c.selected.size(); ++i)
            EXPECT_EQ (now[(int) i], c.selected[i]) << c.direction;
    }

    // Top, keeping the selection, adds the earlier ones nearest first.
    const auto top = move (s2.get(), 4, true);
    // The starting object keeps index 0, so the two added ones follow it: s1 at beat 4, then s0.
    ASSERT_EQ (top.size(), 3);
    EXPECT_EQ (top[1], s1.get());
    EXPECT_EQ (top[2], s0);
}

// The properties panel shows a time signature with its numerator and denominator menus;
// a choice from one writes the new signature, and undo brings the old one back.
TEST_F (TempoItemPanelsTest, TheTimeSignatureRowOffersItsNumbersAsMenusAndUndoRestoresTheOldSignature)
{
    auto* sig = tempo().getTimeSig (0);
    DetailComponentHolder holder (*manager);
    holder.setBounds (0, 0, 1200, 220);
    manager->select (sig, false);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    ASSERT_NE (holder.getPanel(), nullptr);

    auto* row = dynamic_cast<TimeSigComp*> (holder.getPanel()->getPropertySet().findProperty ("Time Signature"));
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->numerator, 4);
    EXPECT_EQ (row->denominator, 4);

    struct Case { bool numeratorCell; int choice; const char* expected; };
    // The second case starts from the result of the first: 4/4 becomes 4/8 by the denominator,
    // then 7/8 by the numerator.
    const Case cases[] = { { false, 8, "4/8" }, { true, 7, "7/8" } };

    for (auto& c : cases)
    {
        const auto cells = row->getCells();
        // The click is aimed at the centre of one cell, since its position decides which of the
        // two menus opens.
        const auto at = (c.numeratorCell ? cells.numerator : cells.denominator).getCentre().toFloat();
        // Each choice gets its own transaction, so the undo at the end takes back just the
        // numerator.
        newTransaction();
        // Assigning replaces the whole list, so no answer left from an earlier pass can be used.
        responder.menuAnswers = { c.choice };
        row->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                          row, row, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false));
        EXPECT_EQ (sig->getName(), juce::String (c.expected));
    }

    newTransaction();
    edit->getUndoManager().undo();
    // One undo goes from 7/8 to 4/8, the state between the two choices, and not to the 4/4 of the
    // start.
    EXPECT_EQ (sig->getName(), juce::String ("4/8"));
}
