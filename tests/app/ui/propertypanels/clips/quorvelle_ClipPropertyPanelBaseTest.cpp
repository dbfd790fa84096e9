// The shared clip panel operations against a real edit: the group description, the
// common rows for different selections, their values, the time, speed, colour and name
// writes with undo, group clips, deleting with locked automation, neighbour selection,
// and the menus of the common buttons answered through the dialog seam.

#include "quorvelle_ClipPanelTestSupport.h"

#include <ui/propertypanels/DetailComponentHolder.h>

#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationCurve.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/clips/quorvelle_CollectionClip.h>
#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>
#include <quorvelle_engine/model/clips/quorvelle_StepClip.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Adds shorthands for the rows that the clip panels share. The tests mostly hand a selection
    // over as a list; the selection manager comes in only where a test selects through it.
    class ClipPanelBaseTest  : public ClipPanelTest
    {
    protected:
        // Calls the static function directly instead of going through panelOf() as set() does, so
        // the shared write is tested on its own, whatever a clip's own panel adds to it.
        void setCommon (const SelectableList& s, const char* id, const juce::var& value)
        {
            ClipSelectableClass::setCommonClipProperty (writeRequest (s, id, value, edit.get()));
        }

        // The reading counterpart of setCommon(), which also skips the lookup of a panel.
        juce::var getCommon (const SelectableList& s, const char* id)
        {
            return ClipSelectableClass::getCommonClipProperty (readRequest (s, id, edit.get()));
        }

        void lockAutomation (bool locked)
        {
            // The flag lives in the VIEWSTATE child of the edit's tree, which has to exist
            // already: for a missing child JUCE returns an invalid tree and the flag would be
            // lost. The null undo manager keeps the change out of the undo history that some tests
            // count.
            edit->state.getChildWithName (ModelIds::VIEWSTATE).setProperty (ModelIds::automationLocked, locked, nullptr);
        }

        // The track is an index into the two tracks made by SetUp(), so only 0 and 1 are valid.
        // The result is null, with a failure recorded, if no clip was made; the tests use it
        // unchecked.
        WaveAudioClip* wave (int track, double start, double length, double offset = 0.0)
        {
            return addClip<WaveAudioClip> (*tracks[track], "wave", start, length, offset);
        }
    };
}

//==============================================================================
TEST_F (ClipPanelBaseTest, TheGroupDescriptionNamesOneClipAndCountsSeveral)
{
    auto* a = wave (0, 0.0, 2.0);
    auto* b = wave (0, 4.0, 2.0);
    // The panel is looked up once, from one clip, and then asked about other lists: the text
    // depends on the list passed in, not on the clip that led to the panel.
    auto& panel = panelOf (selectionOf ({ a }));

    EXPECT_EQ (panel.getDescriptionOfSelectedGroup (selectionOf ({ a })), a->getSelectableDescription());
    EXPECT_EQ (panel.getDescriptionOfSelectedGroup (selectionOf ({ a, b })), "2 " + TRANS("Clips Selected"));
    // An empty list is counted like several clips, giving "0 Clips Selected", and must not look
    // for a first clip to name.
    EXPECT_EQ (panel.getDescriptionOfSelectedGroup ({}), "0 " + TRANS("Clips Selected"));
}

TEST_F (ClipPanelBaseTest, ClipPanelsGoTogetherButNotWithTrackPanels)
{
    auto* a = wave (0, 0.0, 2.0);
    auto* clipPanel = SelectableClass::findClassFor (a);
    auto* trackPanel = SelectableClass::findClassFor (tracks[0]);
    ASSERT_NE (clipPanel, nullptr);
    ASSERT_NE (trackPanel, nullptr);

    EXPECT_TRUE (clipPanel->canClassesBeSelectedTogether (clipPanel));
    EXPECT_FALSE (clipPanel->canClassesBeSelectedTogether (trackPanel));
    // A null class is a legal argument and has to be answered with false.
    EXPECT_FALSE (clipPanel->canClassesBeSelectedTogether (nullptr));
}

TEST_F (ClipPanelBaseTest, TheCommonRowsFollowWhatIsSelected)
{
    auto* a = wave (0, 0.0, 2.0);
    auto* b = wave (0, 4.0, 2.0);
    auto* other = wave (1, 1.0, 2.0);

    // The marker clip needs a track of its own kind, so it goes on the edit's marker track and not
    // on one of the fixture's audio tracks.
    auto* markerTrack = edit->getMarkerTrack (1);
    ASSERT_NE (markerTrack, nullptr);
    auto* marker = addClip<MarkerClip> (*markerTrack, "marker", 2.0, 1.0);
    auto* step = addClip<StepClip> (*tracks[1], "sequencer", 8.0, 2.0);
    ASSERT_NE (marker, nullptr);
    ASSERT_NE (step, nullptr);

    const juce::StringArray buttonsOfOne { "Select Clips@24,0,8", "Set Edit Tempo@24,1,8", "Split Clips@24,2,8",
                                           "copyWithinMarks@24,3,8", "Move Clip@24,4,8", "Delete@24,7,8" };
    const juce::StringArray timeRows { "Start@0,1,8", "Length@0,2,8", "End@0,3,8", "Offset@0,4,8", "Colour@0,5,8" };

    {
        auto rows = describeRows (ClipSelectableClass::createCommonClipPropertySet (selectionOf ({ a })));
        // The arrays are compared in order, so the expected rows are put together in the order the
        // set creates them: name, times, mute, comp and render, then the right-hand buttons.
        juce::StringArray expected ("Name@0,0,8");
        expected.addArray (timeRows);
        expected.addArray ({ "Mute@8,0,1", "Create Comp@16,6,8", "Render Clip@16,7,8" });
        expected.addArray (buttonsOfOne);
        EXPECT_EQ (rows, expected);
    }

    {
        auto rows = describeRows (ClipSelectableClass::createCommonClipPropertySet (selectionOf ({ a, b })));
        EXPECT_TRUE (rows.contains ("Rename@0,0,8"));
        EXPECT_FALSE (rows.contains ("Name@0,0,8"));
        // Searched for in the joined text so that the row is found missing at any grid place, not
        // just at its usual one.
        EXPECT_FALSE (rows.joinIntoString (" ").contains ("Set Edit Tempo"));
        EXPECT_TRUE (rows.contains ("Split Clips@24,1,8"));
        EXPECT_TRUE (rows.contains ("copyWithinMarks@24,2,8"));
        EXPECT_TRUE (rows.contains ("Move Clip@24,3,8"));
        EXPECT_TRUE (rows.contains ("Create Group Clip@24,6,8"));
        EXPECT_TRUE (rows.contains ("Delete@24,7,8"));
    }

    // What takes rows away: clips on two tracks can't be grouped, a marker in the selection
    // removes the mute, comp and render rows even though a wave clip is selected too, and a step
    // clip has no copying of the marked section.
    struct Case { SelectableList list; std::vector<const char*> present, absent; };
    const Case cases[] = {
        { selectionOf ({ a, other }), { "Rename", "Delete" }, { "Create Group Clip" } },
        { selectionOf ({ a, marker }), { "Start", "Delete" }, { "Mute", "Create Comp", "Render Clip" } },
        { selectionOf ({ step }), { "Mute", "Split Clips" }, { "copyWithinMarks" } },
    };

    for (const auto& c : cases)
    {
        const auto set = ClipSelectableClass::createCommonClipPropertySet (c.list);

        for (auto* id : c.present)   EXPECT_TRUE (hasRow (set, id)) << id;
        for (auto* id : c.absent)    EXPECT_FALSE (hasRow (set, id)) << id;
    }

    // Nothing but track items gets rows.
    EXPECT_TRUE (ClipSelectableClass::createCommonClipPropertySet (selectionOf ({ tracks[0] })).rows.isEmpty());
    // An empty selection gives an empty set, with no first item to ask about.
    EXPECT_TRUE (ClipSelectableClass::createCommonClipPropertySet ({}).rows.isEmpty());
}

TEST_F (ClipPanelBaseTest, TheRenderButtonIsLiveAndTheCompButtonWantsTwoClips)
{
    auto* a = wave (0, 0.0, 2.0);
    auto* b = wave (0, 4.0, 2.0);
    // This set is for one clip; the one made further down for two clips shows how the same rows
    // change.
    const auto set = ClipSelectableClass::createCommonClipPropertySet (selectionOf ({ a }));

    auto* render = findRow (set, "Render Clip");
    ASSERT_NE (render, nullptr);
    EXPECT_TRUE (render->isEnabled());
    EXPECT_EQ (render->getTooltip(), TRANS("Render the selected clips to a new audio clip"));

    // A comp needs two clips: greyed for one, saying so, live for two.
    auto* comp = findRow (set, "Create Comp");
    ASSERT_NE (comp, nullptr);
    EXPECT_FALSE (comp->isEnabled());
    // Only part of the tooltip is checked, since the hint may stand beside other text.
    EXPECT_TRUE (comp->getTooltip().contains (TRANS("select two or more clips")));

    const auto two = ClipSelectableClass::createCommonClipPropertySet (selectionOf ({ a, b }));
    ASSERT_NE (findRow (two, "Create Comp"), nullptr);
    EXPECT_TRUE (findRow (two, "Create Comp")->isEnabled());

    // Selecting further clips makes sense from a single clip, so this button doesn't share the
    // comp button's limit of two.
    EXPECT_TRUE (findRow (set, "Select Clips")->isEnabled());
}

TEST_F (ClipPanelBaseTest, TheCompButtonCountsClipsNotTheCollectionClipsBesideThem)
{
    // A folder track's collection clip selected with one wave clip: the wave clip's panel
    // shows the common rows, "Create Comp" among them, and the comp would have one clip.
    auto* folder = edit->insertNewFolderTrack ({}, nullptr, false);
    ASSERT_NE (folder, nullptr);
    // The counted pointer keeps this handmade clip alive through all the cases, while the lists
    // are given the plain pointer from get().
    juce::ReferenceCountedObjectPtr<CollectionClip> folderItems (new CollectionClip (*folder));
    auto* a = wave (0, 0.0, 2.0);
    auto* b = wave (1, 4.0, 2.0);

    struct Case { SelectableList list; bool live; const char* what; };
    // A wave clip leads each list because panelOf() picks the panel by the first item; with the
    // collection clip first, another class could answer. The first case has two items but only one
    // clip that counts.
    const Case cases[] = {
        { selectionOf ({ a, folderItems.get() }), false, "one clip and a collection clip" },
        { selectionOf ({ a, b, folderItems.get() }), true, "two clips and a collection clip" },
        { selectionOf ({ a, b }), true, "two clips" },
    };

    for (const auto& c : cases)
    {
        // Goes through the panel's own createPropertySet(), not the static function, so that the
        // rows are those a user would see for this mix.
        const auto set = panelOf (c.list).createPropertySet (c.list);
        auto* comp = findRow (set, "Create Comp");
        ASSERT_NE (comp, nullptr) << c.what;
        EXPECT_EQ (comp->isEnabled(), c.live) << c.what;
        // The hint and the enabled state have to be opposites: the tooltip asks for more clips
        // exactly when the button is greyed.
        EXPECT_EQ (comp->getTooltip().contains (TRANS("select two or more clips")), ! c.live) << c.what;
    }
}

TEST_F (ClipPanelBaseTest, TheTimeRowsShowTheEditsTimeFormat)
{
    auto* a = wave (0, 0.0, 2.0);
    // For "frames" the rate picks the format: 24 gives 2, 25 gives 3 and 30 gives 4, while 29
    // gives 1, the same as "barsbeats". The rate has no effect on the other two formats shown.
    struct Case { const char* format; int fps; int expected; };
    const Case cases[] = { { "millisecs", 25, 0 }, { "frames", 24, 2 }, { "frames", 25, 3 }, { "frames", 30, 4 },
                           { "frames", 29, 1 }, { "barsbeats", 25, 1 } };

    for (const auto& c : cases)
    {
        // Both properties are written straight to the edit's tree, as the format is worked out
        // from the edit alone and no clip is passed in.
        edit->state.setProperty (ModelIds::timecodeFormat, c.format, nullptr);
        edit->state.setProperty (ModelIds::fps, c.fps, nullptr);
        EXPECT_EQ (ClipSelectableClass::getTimeFormatFor (*edit), c.expected) << c.format << " " << c.fps;
    }

    juce::ignoreUnused (a);
}

TEST_F (ClipPanelBaseTest, TheCommonValuesSpanTheWholeSelection)
{
    // The clips cover 0-2, 1-5 and 4-6 s. The common length is therefore the span of 6 s from the
    // first start to the last end, not the 8 s that the three lengths add up to.
    auto* a = wave (0, 0.0, 2.0, 0.25);
    auto* b = wave (0, 1.0, 4.0, 0.5);
    auto* c = wave (1, 4.0, 2.0, 0.75);
    a->colour = juce::Colour (0xff00a0b0);
    // The clip b is listed first although a starts earlier, which tells values taken from the
    // first item apart from values worked out over the whole list.
    const auto all = selectionOf ({ b, a, c });

    EXPECT_DOUBLE_EQ ((double) getCommon (all, "Start"), 0.0);
    EXPECT_DOUBLE_EQ ((double) getCommon (all, "End"), 6.0);
    EXPECT_DOUBLE_EQ ((double) getCommon (all, "Length"), 6.0);
    // 0.25 is the offset of a, the smallest of the three, and not that of b, which leads the list.
    EXPECT_DOUBLE_EQ ((double) getCommon (all, "Offset"), 0.25);
    EXPECT_EQ (getCommon (selectionOf ({ a }), "Colour").toString(), "ff00a0b0");
    // The name, unlike the times, comes from the first item of the list.
    EXPECT_EQ (getCommon (all, "Name").toString(), b->getName());
    // The row for renaming several clips starts out empty, since one clip's name would be wrong
    // for the others.
    EXPECT_EQ (getCommon (all, "Rename").toString(), juce::String());
    EXPECT_EQ (getCommon (all, "Delete").toString(), TRANS("Delete") + "<p>");
    EXPECT_EQ (getCommon (selectionOf ({ a }), "Render Clip").toString(), TRANS("Render Clip") + "<p>");
    // The button's text turns plural with more than one clip, so it has to be read again when the
    // selection changes.
    EXPECT_EQ (getCommon (all, "Render Clip").toString(), TRANS("Render Clips") + "<p>");
    EXPECT_EQ (getCommon (all, "copyWithinMarks").toString(), TRANS("Copy Marked Section"));
    // An unknown id gives a void value, which can be told apart from the empty text of "Rename".
    EXPECT_TRUE (getCommon (all, "no such row").isVoid());
}

TEST_F (ClipPanelBaseTest, RepeatedStartWritesOfOneClipLeaveOneUndoStep)
{
    auto* a = wave (0, 4.0, 2.0);
    const auto s = selectionOf ({ a });
    newTransaction();

    setCommon (s, "Start", 10.0);
    EXPECT_DOUBLE_EQ (a->getStartTime(), 10.0);
    // The value may arrive as text, as from a typed field, and has to be taken as the number 12.
    setCommon (s, "Start", "12");
    EXPECT_DOUBLE_EQ (a->getStartTime(), 12.0);
    EXPECT_DOUBLE_EQ (a->getLength(), 2.0);

    // One undo goes from 12 straight back to 4 without stopping at 10, so both writes went into
    // the same step.
    EXPECT_TRUE (undo());
    EXPECT_DOUBLE_EQ (a->getStartTime(), 4.0);
    // addClip() cleared the history, so anything left to undo here would be a second step made by
    // the two writes.
    EXPECT_FALSE (edit->getUndoManager().canUndo());
}

TEST_F (ClipPanelBaseTest, TimeWritesOfSeveralClipsMoveEachWithinTheEditsLimits)
{
    // The common value is written and each clip follows from it. Start 0 moves the earliest start
    // from 1 to 0, so b moves by the same -1 s from 3 to 2. End 6 takes 1 s off the last end of 7,
    // so both lengths shrink from 4 to 3 while the starts stay. Length 12 doubles the span of 6: b
    // goes from start 4, length 2 to start 8, length 4.
    struct Case { const char* id; double value; std::pair<double, double> a, b; };   // (start, length) of each
    const Case cases[] = {
        { "Start", 0.0, { 0.0, 4.0 }, { 2.0, 4.0 } },
        { "Start", -5.0, { 0.0, 4.0 }, { 0.0, 4.0 } },
        { "Start", 172801.0, { 172796.0, 4.0 }, { 172796.0, 4.0 } },     // no clip ends past 48 hours
        { "End", 6.0, { 1.0, 3.0 }, { 3.0, 3.0 } },
        { "Length", 12.0, { 0.0, 4.0 }, { 8.0, 4.0 } },
    };

    // The limits apply to each clip by itself, so the gap between clips can be lost: Start -5
    // would move both by -6 s, to -5 and -3, and both stop at 0. At the far end both stop at
    // 172800 - 4 = 172796.
    for (const auto& c : cases)
    {
        // Two clips: 1-5 s and 3-7 s, except for "Length": 0-2 s and 4-6 s.
        const bool scaling = juce::String (c.id) == "Length";
        // Different tracks keep the two clips from overlapping on one track, as 1-5 s and 3-7 s
        // otherwise would.
        auto* a = wave (0, scaling ? 0.0 : 1.0, scaling ? 2.0 : 4.0, 0.5);
        auto* b = wave (1, scaling ? 4.0 : 3.0, scaling ? 2.0 : 4.0, 0.5);
        const auto s = selectionOf ({ a, b });

        newTransaction();
        setCommon (s, c.id, c.value);

        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.value));
        // Compared with a tolerance because the new times come out of sums and ratios.
        EXPECT_NEAR (a->getStartTime(), c.a.first, 1.0e-9);
        EXPECT_NEAR (a->getLength(), c.a.second, 1.0e-9);
        EXPECT_NEAR (b->getStartTime(), c.b.first, 1.0e-9);
        EXPECT_NEAR (b->getLength(), c.b.second, 1.0e-9);
        // Neither moving, trimming the end nor stretching the span may touch where a clip begins
        // in its source.
        EXPECT_DOUBLE_EQ (a->getOffset(), 0.5);
        EXPECT_DOUBLE_EQ (b->getOffset(), 0.5);

        // The tracks are shared by all the cases, so each case has to leave them empty for the
        // next pair.
        a->removeFromParent();
        b->removeFromParent();
    }
}

TEST_F (ClipPanelBaseTest, LengthOfClipsOfNoSpanChangesNothing)
{
    // Both clips start and end at 3 s. Stretching that span to 10 s would need the factor 10 / 0,
    // so the write has to be dropped before any clip is touched.
    auto* a = wave (0, 3.0, 0.0);
    auto* b = wave (1, 3.0, 0.0);
    setCommon (selectionOf ({ a, b }), "Length", 10.0);
    EXPECT_DOUBLE_EQ (a->getLength(), 0.0);
    EXPECT_DOUBLE_EQ (b->getLength(), 0.0);
    EXPECT_DOUBLE_EQ (a->getStartTime(), 3.0);
}

TEST_F (ClipPanelBaseTest, SpeedChangesOnlyTheFirstClipOfAnotherSpeed)
{
    // All three clips start at a speed of 1, so each would be due a change. Writing 2 changes a
    // alone.
    auto* a = wave (0, 0.0, 4.0, 2.0);
    auto* b = wave (0, 6.0, 4.0, 2.0);
    auto* c = wave (1, 0.0, 4.0, 2.0);
    const auto s = selectionOf ({ a, b, c });

    setCommon (s, "Speed", 2.0);
    EXPECT_DOUBLE_EQ (a->getSpeedRatio(), 2.0);
    // Twice the speed plays the same material in half the time: the length goes from 4 to 2 and
    // the offset from 2 to 1, so the clip still begins at the same point of its source.
    EXPECT_DOUBLE_EQ (a->getLength(), 2.0);
    EXPECT_DOUBLE_EQ (a->getOffset(), 1.0);
    EXPECT_DOUBLE_EQ (b->getSpeedRatio(), 1.0);
    EXPECT_DOUBLE_EQ (c->getLength(), 4.0);

    // Limited to 0.01 .. 20.
    newTransaction();
    // Uses b, which the first write left at speed 1, so that the limit is seen on an unchanged
    // clip.
    setCommon (selectionOf ({ b }), "Speed", 100.0);
    EXPECT_DOUBLE_EQ (b->getSpeedRatio(), 20.0);
}

TEST_F (ClipPanelBaseTest, ColourNameAndTempoRemappingAreWrittenToEveryClipAndUndone)
{
    auto* a = wave (0, 0.0, 2.0);
    auto* b = wave (1, 0.0, 2.0);
    const auto s = selectionOf ({ a, b });
    const auto oldColour = a->getColour();
    const auto oldName = a->getName();

    newTransaction();
    setCommon (s, "Colour", "ff112233");
    setCommon (s, "Rename", "Verse");
    setCommon (s, "Remap on Tempo Change", false);

    // Each write has to reach every clip of the list, unlike "Speed", which stops after one.
    for (auto* c : { a, b })
    {
        EXPECT_EQ (c->getColour(), juce::Colour (0xff112233));
        EXPECT_EQ (c->getName(), "Verse");
        // The switch stands for two sync types: off is syncAbsolute, on is syncBarsBeats.
        EXPECT_EQ (c->getSyncType(), Clip::syncAbsolute);
    }

    EXPECT_FALSE ((bool) getCommon (s, "Remap on Tempo Change"));
    setCommon (s, "Remap on Tempo Change", true);
    EXPECT_EQ (b->getSyncType(), Clip::syncBarsBeats);

    // Undoes everything without counting steps. The clips were added without the undo manager, so
    // this can't take away a and b, which are still read below.
    while (edit->getUndoManager().canUndo())
        undo();

    EXPECT_EQ (a->getColour(), oldColour);
    EXPECT_EQ (a->getName(), oldName);
}

TEST_F (ClipPanelBaseTest, WritesWithoutAnEditOrViewStateDoNothing)
{
    auto* a = wave (0, 4.0, 2.0);
    auto p = writeRequest (selectionOf ({ a }), "Start", 1.0, edit.get());
    // Takes away only the view state; the clip, the id and the edit stay valid, so nothing else
    // can explain why the start stays at 4.
    p.editViewState = nullptr;
    ClipSelectableClass::setCommonClipProperty (p);
    EXPECT_DOUBLE_EQ (a->getStartTime(), 4.0);
}

TEST_F (ClipPanelBaseTest, EachGroupClipPressWritesANewGroupIdAndMakesOneCollection)
{
    auto* a = wave (0, 0.0, 2.0);
    auto* b = wave (0, 3.0, 2.0);
    const auto s = selectionOf ({ a, b });

    setCommon (s, "Create Group Clip", TRANS("Create Group Clip"));
    const auto first = a->groupId.get();
    // The clips share one id, which is what makes them a group, and it carries the edit's project
    // id.
    EXPECT_TRUE (first.isValid());
    EXPECT_EQ (b->groupId.get(), first);
    EXPECT_EQ (first.getProjectID(), edit->getProjectID());

    setCommon (s, "Create Group Clip", TRANS("Create Group Clip"));
    // The clips are grouped already, and the second press still gives them a fresh id instead of
    // keeping or clearing the old one. Both have to receive it, or the group would fall apart.
    EXPECT_NE (a->groupId.get(), first);
    EXPECT_EQ (a->groupId.get(), b->groupId.get());
}

TEST_F (ClipPanelBaseTest, DeletingWithLockedAutomationLeavesARampOverTheMergedRange)
{
    auto* filters = tracks[0]->getFilterList();
    ASSERT_NE (filters, nullptr);
    AutomatableParameter* param = nullptr;

    // The loop doesn't stop at a match, so the parameter used is the first one of the last filter
    // that has any.
    for (auto* f : filters->getFilters())
        if (f->getNumAutomatableParameters() > 0)
            param = f->getAutomatableParameter (0);

    ASSERT_NE (param, nullptr);
    auto& curve = param->getCurve();

    for (double t : { 0.5, 1.0, 2.0, 3.0, 4.5, 9.0 })
        curve.addPoint (t, (float) (t / 10.0), 0.0f);

    // Read before deleting, because the points between are removed. 4.0 lies between the points at
    // 3.0 and 4.5, so its value comes from the curve and not from a point.
    const float atStart = curve.getValueAt (1.0), atEnd = curve.getValueAt (4.0);
    auto* a = wave (0, 1.0, 2.0);
    // The clips cover 1-3 and 2-4 s, which merge into one range of 1-4 s. Handling them one after
    // the other could leave points at the inner edges 2 and 3.
    auto* b = wave (0, 2.0, 2.0);
    lockAutomation (true);

    // The panel is found from one clip but deletes the list it is given, here both clips.
    panelOf (selectionOf ({ a })).deleteSelected (selectionOf ({ a, b }), false);

    EXPECT_TRUE (tracks[0]->getClips().isEmpty());
    juce::Array<double> times;

    for (int i = 0; i < curve.getNumPoints(); ++i)
        times.add (curve.getPointTime (i));

    // The points at 2.0 and 3.0 inside the range are gone, a point was added at its end 4.0, and
    // those at 0.5, 4.5 and 9.0 outside it are kept.
    EXPECT_EQ (times, juce::Array<double> ({ 0.5, 1.0, 4.0, 4.5, 9.0 }));
    // The ramp's ends keep the values from before, the first with curve 1, the last 0.
    EXPECT_NEAR (curve.getPointValue (1), atStart, 1.0e-6);
    EXPECT_NEAR (curve.getPointValue (2), atEnd, 1.0e-6);
    EXPECT_FLOAT_EQ (curve.getPointCurve (1), 1.0f);
    EXPECT_FLOAT_EQ (curve.getPointCurve (2), 0.0f);

    // Without the lock the automation stays.
    lockAutomation (false);
    const int before = curve.getNumPoints();
    // This clip covers 4.2-5.2 s and so lies over the point at 4.5, which would be lost if the
    // lock still applied.
    auto* c = wave (0, 4.2, 1.0);
    panelOf (selectionOf ({ c })).deleteSelected (selectionOf ({ c }), false);
    EXPECT_EQ (curve.getNumPoints(), before);
}

TEST_F (ClipPanelBaseTest, NeighboursAreSelectedAlongTheTrackAndAcrossTracks)
{
    // The upper and the lower of the two audio tracks, whichever order they were made in.
    const bool firstIsUpper = tracks[0]->getIndexInEditTrackList() < tracks[1]->getIndexInEditTrackList();
    // The directions up and down follow the edit's track list, so the clips are placed by that
    // order and not by the index in tracks.
    const int upper = firstIsUpper ? 0 : 1, lower = firstIsUpper ? 1 : 0;

    auto* a = wave (upper, 0.0, 2.0);
    auto* b = wave (upper, 3.0, 2.0);
    auto* c = wave (upper, 6.0, 2.0);
    auto* below = wave (lower, 3.5, 1.0);
    auto* belowLater = wave (lower, 12.0, 1.0);

    // Selects just the given clip, asks its panel to move on and returns the new selection, so
    // each call starts afresh. The directions, as the checks use them: 0 up, 1 down, 2 previous, 3
    // next, 4 first, 5 last, 6 all.
    const auto move = [this] (Selectable* from, int direction, bool keep = false)
    {
        manager->select (from, false);
        SelectableClass::SelectOtherParams p;
        p.selectionManager = manager.get();
        p.items = manager->getSelectedObjects();
        p.direction = direction;
        p.keepOldSelection = keep;
        p.editViewState = &edit->getViewState();
        panelOf (p.items).selectOtherObjects (p);
        return manager->getSelectedObjects();
    };

    EXPECT_EQ (move (b, 2), selectionOf ({ a }));
    EXPECT_EQ (move (b, 3), selectionOf ({ c }));
    EXPECT_EQ (move (a, 2), selectionOf ({ a }));                 // nothing before the first clip
    // Moving between tracks goes by overlap in time: the clip below covers 3.5-4.5 s, within the
    // 3-5 s of b.
    EXPECT_EQ (move (b, 1), selectionOf ({ below }));
    EXPECT_EQ (move (below, 0), selectionOf ({ b }));
    EXPECT_EQ (move (belowLater, 0), selectionOf ({ belowLater })); // nothing above overlaps it
    EXPECT_EQ (move (c, 4), selectionOf ({ a }));
    EXPECT_EQ (move (a, 5), selectionOf ({ c }));
    // With the old selection kept, the new clip is added after it, so b comes before a.
    EXPECT_EQ (move (b, 4, true), selectionOf ({ b, a }));

    // "All": first the other clips of the tracks involved, then every clip.
    move (a, 6, true);
    EXPECT_TRUE (manager->isSelected (b) && manager->isSelected (c));
    EXPECT_FALSE (manager->isSelected (below));
    // The second press is built by hand because move() would first reduce the selection to one
    // clip, and the step to every clip depends on the whole track being selected already.
    SelectableClass::SelectOtherParams p;
    p.selectionManager = manager.get();
    p.items = manager->getSelectedObjects();
    p.direction = 6;
    p.keepOldSelection = true;
    p.editViewState = &edit->getViewState();
    panelOf (p.items).selectOtherObjects (p);
    EXPECT_TRUE (manager->isSelected (below) && manager->isSelected (belowLater));
}

TEST_F (ClipPanelBaseTest, CopyingPutsTheWholeClipsOnTheClipboardAndPastesAfterThem)
{
    auto* a = wave (0, 1.0, 2.0);
    SelectableClass::CopyParams p;
    p.items = selectionOf ({ a });
    p.edit = edit.get();
    p.editViewState = &edit->getViewState();
    // Switched off first, so that finding it on below shows that the copying did it.
    edit->getViewState().insertPointFollowsSelection = false;

    panelOf (p.items).addClipboardEntriesFor (p);
    // Asserted, not just expected, because the next line reads the first entry.
    ASSERT_EQ (p.list.size(), 1);
    EXPECT_EQ (p.list.getFirst()->getTagName(), "CLIPSET");
    EXPECT_TRUE (edit->getViewState().insertPointFollowsSelection);
}

//==============================================================================
TEST_F (ClipPanelBaseTest, TheSetTempoItemsNameTheTempoTheLengthGives)
{
    auto* a = wave (0, 0.0, 2.0);
    auto* tempo = edit->getTempoSequence().getTempo (0);
    ASSERT_NE (tempo, nullptr);

    struct Case { double length; int id; int count; juce::String endsWith; bool enabled; };
    // The tempo is the number of beats times 60 divided by the length in seconds. One bar is 4 *
    // 60 / 2 = 120, one beat is 60 / 2 = 30, four bars are 16 * 60 / 2 = 480, and one beat in 0.1
    // s is 600. The last two are above 300, so their items are disabled.
    const Case cases[] = {
        { 2.0, 1, 1, "(120.0 bpm)", true },     // one 4/4 bar in 2 s
        { 2.0, 5, 1, "(30.0 bpm)", true },      // one beat in 2 s
        { 2.0, 4, 4, "(480.0 bpm)", false },    // past 300 bpm: disabled ... and named without it
        { 0.1, 5, 1, TRANS("1 beat"), false },
    };

    for (const auto& c : cases)
    {
        // The one clip is resized for each case, as the item's tempo follows from the clip's
        // current length.
        a->setPosition (0.0, c.length, 0.0);
        juce::PopupMenu m;
        ClipSelectableClass::addTempoLengthItem (*a, edit->getViewState(), *tempo, m, c.id, c.count, true, true);
        juce::PopupMenu::MenuItemIterator it (m);
        ASSERT_TRUE (it.next());
        const auto& item = it.getItem();
        SCOPED_TRACE (item.text);

        // The expected ending is checked only for enabled items; for disabled ones it is enough
        // that no tempo is named.
        if (c.enabled)
            EXPECT_TRUE (item.text.endsWith (c.endsWith));
        else
            EXPECT_FALSE (item.text.contains ("bpm"));

        EXPECT_EQ (item.isEnabled, c.enabled);
    }
}

TEST_F (ClipPanelBaseTest, TheSetTempoMenuSetsTheTempoOrRefusesTempoChangesInsideTheClip)
{
    auto* a = wave (0, 0.0, 2.0);
    const auto s = selectionOf ({ a });
    auto& sequence = edit->getTempoSequence();

    // The answer has to be queued before the write, because the write opens the menu that takes
    // it. Item 5 fits one beat into the clip.
    responder.menuAnswers = { 5 };
    setCommon (s, "Set Edit Tempo", "x");
    EXPECT_NEAR (sequence.getTempo (0)->getBpm(), 30.0, 1.0e-6);

    responder.menuAnswers = { 1 };
    setCommon (s, "Set Edit Tempo", "x");
    EXPECT_NEAR (sequence.getTempo (0)->getBpm(), 120.0, 1.0e-6);

    // The marked region's one-beat item: 0.5 s is 120 bpm.
    sequence.getTempo (0)->set (0, 90.0, 0.0f, false);
    // The tempo was set to 90 just before, since the step above left it at 120, the very value
    // expected here. Item 105 is for the marked region what item 5 is for the clip.
    edit->getViewState().setMarkedRegion (1.0, 1.5);
    responder.menuAnswers = { 105 };
    setCommon (s, "Set Edit Tempo", "x");
    EXPECT_NEAR (sequence.getTempo (0)->getBpm(), 120.0, 1.0e-6);

    // A tempo change inside the clip: the message, no menu.
    sequence.insertTempo ((a->getStartTime() + a->getEndTime()) / 2.0, &edit->getUndoManager());
    // Runs the message loop until the tempo differs between the clip's two ends; the press must
    // not come before that, or it would see no tempo change.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return sequence.getTempoAt (a->getStartTime())
                                                          != sequence.getTempoAt (a->getEndTime()); }));
    const auto menusBefore = responder.menusShown.size();
    setCommon (s, "Set Edit Tempo", "x");
    EXPECT_EQ (responder.menusShown.size(), menusBefore);
    EXPECT_TRUE (bubbleShown (TRANS("Auto-tempo can only work if there are no tempo-changes occurring within the length of the clip")));
}

TEST_F (ClipPanelBaseTest, SelectClipsAddsLaterClipsOrReplacesWithShiftHeld)
{
    auto* a = wave (0, 0.0, 2.0);
    auto* sameStart = wave (1, 0.0, 2.0);
    auto* later = wave (0, 3.0, 2.0);
    auto* other = wave (1, 4.0, 1.0);
    juce::ignoreUnused (sameStart);

    // A clip outside the expected result is selected first, so that adding and replacing can be
    // told apart.
    manager->select (other, false);
    responder.menuAnswers = { 2 };
    setCommon (selectionOf ({ a }), "Select Clips", "x");
    EXPECT_TRUE (manager->isSelected (later));
    EXPECT_TRUE (manager->isSelected (other));      // added to the selection
    EXPECT_FALSE (manager->isSelected (a));          // starts at the same time: not later

    // The modifier state is global to JUCE, so it is put back right after the press; otherwise
    // later tests would run with shift held.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    responder.menuAnswers = { 2 };
    setCommon (selectionOf ({ a }), "Select Clips", "x");
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    // Only the later clip on the track of a is chosen. The clip at 4.0 on the other track also
    // starts after a, but drops out once the old selection is replaced.
    EXPECT_EQ (manager->getSelectedObjects(), selectionOf ({ later }));

    // Dismissed: nothing changes.
    setCommon (selectionOf ({ a }), "Select Clips", "x");
    // No answer was queued for the last press, which stands for a menu closed without a choice.
    EXPECT_EQ (manager->getSelectedObjects(), selectionOf ({ later }));

    // The linked item is offered only for one clip with a link id.
    const auto shown = responder.menusShown.back();
    EXPECT_FALSE (shown.contains (TRANS("Select all clips that are linked")));
}

TEST_F (ClipPanelBaseTest, SplitAndDeleteMenusActOnTheSelectedClips)
{
    auto* a = wave (0, 0.0, 4.0);
    auto* b = wave (1, 1.0, 1.0);
    // The cursor is where item 1 of the split menu cuts: 2.0 lies inside the 0-4 s of a, giving a
    // second clip that starts at 2.0.
    edit->getViewState().setCursorPosition (2.0, false);

    responder.menuAnswers = { 1 };
    setCommon (selectionOf ({ a }), "Split Clips", "x");
    // Asserted because the next line reads the second clip by its index.
    ASSERT_EQ (tracks[0]->getClips().size(), 2);
    EXPECT_DOUBLE_EQ (tracks[0]->getClips()[1]->getStartTime(), 2.0);

    responder.menuAnswers = { 1 };
    setCommon (selectionOf ({ b }), "Delete", "x");
    EXPECT_TRUE (tracks[1]->getClips().isEmpty());
    EXPECT_TRUE (responder.menusShown.back().contains (TRANS("Remove the clip from the edit")));
}

TEST_F (ClipPanelBaseTest, DeletingPartsThatOverlapAnotherClipKeepsTheRest)
{
    auto* outer = wave (0, 0.0, 10.0);
    auto* inner = wave (0, 4.0, 2.0);

    // 12: cut the selected clip's span out of the clip it overlaps.
    responder.menuAnswers = { 12 };
    setCommon (selectionOf ({ inner }), "Delete", "x");
    std::vector<std::pair<double, double>> spans;

    for (auto* c : tracks[0]->getClips())
        spans.push_back ({ c->getStartTime(), c->getEndTime() });

    // The selected clip itself stays at 4-6 s; only the longer clip beneath it is cut, into 0-4
    // and 6-10 s.
    const std::vector<std::pair<double, double>> expected { { 0.0, 4.0 }, { 4.0, 6.0 }, { 6.0, 10.0 } };
    EXPECT_EQ (spans, expected);
    juce::ignoreUnused (outer);

    // 13 on a selected clip inside an unselected one: the selected clip goes entirely.
    auto* big = wave (1, 0.0, 10.0);
    auto* small = wave (1, 2.0, 1.0);
    responder.menuAnswers = { 13 };
    setCommon (selectionOf ({ small }), "Delete", "x");
    ASSERT_EQ (tracks[1]->getClips().size(), 1);
    // The clip left over must be the same object as before, so the unselected clip was neither
    // split nor replaced.
    EXPECT_EQ (tracks[1]->getClips().getFirst(), big);
}

TEST_F (ClipPanelBaseTest, CopyingAnEmptyMarkedRegionSaysSoAndCopiesNothing)
{
    auto* a = wave (0, 0.0, 2.0);
    // The region of 5-8 s lies wholly after the clip's end at 2 s.
    edit->getViewState().setMarkedRegion (5.0, 8.0);
    setCommon (selectionOf ({ a }), "copyWithinMarks", "x");
    // The clipboard is one shared instance, so this check also needs it to be empty when the test
    // begins.
    EXPECT_TRUE (Clipboard::getInstance()->getItems().isEmpty());
    EXPECT_TRUE (bubbleShown (TRANS("None of the selected clips overlapped the marked region. Nothing was copied to the clipboard.")));

    // The region now lies inside the clip, and a single entry shows that the same press copies
    // when there is something to copy.
    edit->getViewState().setMarkedRegion (1.0, 1.5);
    setCommon (selectionOf ({ a }), "copyWithinMarks", "x");
    EXPECT_EQ (Clipboard::getInstance()->getItems().size(), 1);
}

TEST_F (ClipPanelBaseTest, DeletingWithMaterialAsksFirstForWaveClipsOnly)
{
    auto* a = wave (0, 0.0, 2.0);
    auto* step = addClip<StepClip> (*tracks[1], "sequencer", 0.0, 2.0);

    deleteClipsAndMaterial (selectionOf ({ step }));
    // A step clip has no source file to lose, so it is deleted at once and no box is shown.
    EXPECT_TRUE (responder.boxes.empty());
    EXPECT_TRUE (tracks[1]->getClips().isEmpty());

    // The answer false stands for Cancel, after which the clip has to stay on its track.
    responder.okCancelAnswers = { false };
    deleteClipsAndMaterial (selectionOf ({ a }));
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes.front().title, TRANS("Delete source material"));
    EXPECT_EQ (tracks[0]->getClips().size(), 1);
}

TEST_F (ClipPanelBaseTest, APanelWhoseClipIsDeletedEmptiesWithoutACrash)
{
    auto* a = wave (0, 0.0, 2.0);
    // The holder refers to the selection manager. Being local, it is destroyed at the end of the
    // test, before TearDown() resets the manager.
    DetailComponentHolder holder (*manager);
    holder.setBounds (0, 0, 1200, 220);

    manager->select (a, false);
    // The panel is made some time after the selection changes, so the message loop has to run
    // before there is one to look at.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return holder.getPanel() != nullptr; }));
    ASSERT_NE (holder.getPanel()->getPropertySet().findProperty ("Start"), nullptr);

    // The clip goes while its panel is still on show, so the rows must let go of it; the pointer a
    // must not be used from here on.
    a->removeFromParent();
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return holder.getPanel() == nullptr; }));
}

TEST_F (ClipPanelBaseTest, TheRenderMenuOffersMergesOnlyForWaveClipsAndPerTrackOnlyAcrossTracks)
{
    auto* a = wave (0, 0.0, 2.0);
    auto* b = wave (0, 4.0, 2.0);
    auto* c = wave (1, 1.0, 2.0);
    auto* m = addClip (*tracks[1], "midi", 6.0, 2.0);
    ASSERT_NE (m, nullptr);

    const juce::StringArray renderOne { "Render the selected clip", "Render the marked region of the selected clip",
                                        "Render the selected clip and replace it",
                                        "Render the marked region of the selected clip and replace it" };
    const juce::StringArray renderSeveral { "Render all the selected clips", "Render the marked region of the selected clips",
                                            "Render the selected clips and replace them",
                                            "Render the marked region of the selected clips and replace them" };

    // The expected items are the merges followed by the renders, in that order. The renders are
    // held by reference, so the two arrays above have to outlive the cases.
    struct Case { const char* what; SelectableList selection; juce::StringArray merges; const juce::StringArray& renders; };
    const Case cases[] =
    {
        { "one wave clip",            selectionOf ({ a }),    { "Flatten the selected clip" }, renderOne },
        { "one MIDI clip",            selectionOf ({ m }),    {}, renderOne },
        { "wave clips of one track",  selectionOf ({ a, b }), { "Merge the selected clips" }, renderSeveral },
        { "wave clips of two tracks", selectionOf ({ a, c }), { "Merge the selected clips", "Merge the selected clips from each track" }, renderSeveral },
        { "wave and MIDI clips",      selectionOf ({ a, m }), {}, renderSeveral },
    };

    for (auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        responder.menusShown.clear();
        // A text copy of the whole edit, compared again after the menu is dismissed: just opening
        // it must change nothing, in the clips or anywhere else in the tree.
        const auto before = edit->state.toXmlString();

        setCommon (k.selection, "Render Clip", true);   // the menu is dismissed

        ASSERT_EQ (responder.menusShown.size(), 1u);
        auto expected = k.merges;
        expected.addArray (k.renders);
        auto shown = responder.menusShown[0];
        // Blank entries are taken out, so only the texts of the items and their order are
        // compared.
        shown.removeEmptyStrings();
        EXPECT_EQ (shown, expected);
        EXPECT_TRUE (responder.dialogsRun.empty());
        EXPECT_EQ (edit->state.toXmlString(), before);
    }
}
