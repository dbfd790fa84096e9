// Splitting, cutting the marked range out of, and moving the selected clips.
#include "selection/quorvelle_SelectionEditTestFixture.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/clips/quorvelle_SelectedClipEdits.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_engine;

namespace
{
    // Setup goes through the track's state with a null undo manager, so building clips leaves no
    // undo step of its own. The helpers print clips as text, which lets a whole track be compared
    // in a single string.
    class SelectedClipEditsTest  : public quorvelle_test::SelectionEditTest
    {
    protected:
        // The tree is built without a mediaId, yet the lookup reads one from it. That works
        // because a ValueTree is a shared handle: an ID written while the track takes in the new
        // child shows up in v as well. A null result means no clip was made, so callers assert on
        // it.
        Clip* addClip (AudioTrack& t, double start, double length, double offset = 0.0)
        {
            juce::ValueTree v (ModelIds::CLIP);
            v.setProperty (ModelIds::type, "midi", nullptr);
            v.setProperty (ModelIds::start, start, nullptr);
            v.setProperty (ModelIds::length, length, nullptr);
            v.setProperty (ModelIds::offset, offset, nullptr);
            t.state.appendChild (v, nullptr);
            return t.findClipForID (ProjectItemID::fromProperty (v, ModelIds::mediaId));
        }

        // Counts down so that a removal doesn't shift the children still to be visited. Children
        // of other types stay on the track.
        static void clearClips (AudioTrack& t)
        {
            for (int i = t.state.getNumChildren(); --i >= 0;)
                if (t.state.getChild (i).hasType (ModelIds::CLIP))
                    t.state.removeChild (i, nullptr);
        }

        // Clears the old selection first, then adds the clips one by one; the true keeps those
        // already added.
        void select (std::initializer_list<Clip*> clips)
        {
            selection.deselectAll();

            for (auto* c : clips)
                selection.select (c, true);
        }

        // Start 2, length 4 and offset 1 read as "2.000..6.000 +1.000". Three decimals hide
        // rounding noise that exact comparison of doubles would trip over.
        static juce::String span (const Clip& c)
        {
            return juce::String (c.getStartTime(), 3) + ".." + juce::String (c.getEndTime(), 3)
                     + " +" + juce::String (c.getOffset(), 3);
        }

        juce::String spans (AudioTrack& t)
        {
            // Sorts a copy, so the order of the track's own list doesn't matter and isn't changed.
            juce::Array<Clip*> clips (t.getClips());
            // Clips with equal starts may come out in either order. The one case here that
            // produces such a pair, two clips at 0.000..1.000, prints the same text both ways.
            std::sort (clips.begin(), clips.end(), [] (Clip* a, Clip* b) { return a->getStartTime() < b->getStartTime(); });
            juce::StringArray result;

            for (auto* c : clips)
                result.add (span (*c));

            return result.joinIntoString (", ");
        }

    };
}

//==============================================================================
TEST_F (SelectedClipEditsTest, SplittingReportsAnEmptyOrMissedSelection)
{
    auto& t = audioTrack (0);
    auto* a = addClip (t, 2, 4);
    auto* b = addClip (t, 8, 2);
    ASSERT_TRUE (a != nullptr && b != nullptr);

    struct Case { const char* what; juce::Array<Clip*> selected; double time; const char* message; };
    // A split at 2.0 falls exactly on the first clip's start and would leave an empty piece, so it
    // counts as a miss; 7.0 lies in the gap between 6 and 8.
    const Case cases[] = {
        { "nothing selected",   {},       3.0, "Couldn't split clips - no clips were selected" },
        { "at a clip's start",  { a },    2.0, "None of the selected clips overlapped this position" },
        { "between the clips",  { a, b }, 7.0, "None of the selected clips overlapped this position" },
    };

    for (auto& c : cases)
    {
        // Messages pile up across cases, and the comparison below is with the complete list, so it
        // has to start empty.
        quorvelle_test::TestCallouts::get().bubbleErrors.clear();
        SelectableList list;

        for (auto* clip : c.selected)
            list.add (clip);

        // The clips come from the list argument; the selection manager is not told about them
        // here.
        splitSelectedClips (selection, list, c.time);
        EXPECT_EQ (quorvelle_test::TestCallouts::get().bubbleErrors, juce::StringArray (c.message)) << c.what;
        EXPECT_EQ (spans (t), "2.000..6.000 +0.000, 8.000..10.000 +0.000") << c.what;
    }
}

TEST_F (SelectedClipEditsTest, SplittingCutsTheClipsThatSpanTheTimeAndSelectsThePieces)
{
    auto& t = audioTrack (0);
    auto& u = audioTrack (1);
    // The offset of 1 shows that the later piece keeps its place in the content: it begins 1.5 s
    // into the clip, so its offset becomes 2.5.
    auto* a = addClip (t, 2, 4, 1);
    auto* b = addClip (u, 3, 1);
    auto* c = addClip (u, 8, 2);
    ASSERT_TRUE (a != nullptr && b != nullptr && c != nullptr);
    select ({ a, b, c });

    splitSelectedClips (selection, selection.getSelectedObjects(), 3.5);

    EXPECT_EQ (spans (t), "2.000..3.500 +1.000, 3.500..6.000 +2.500");
    EXPECT_EQ (spans (u), "3.000..3.500 +0.000, 3.500..4.000 +0.500, 8.000..10.000 +0.000");
    // Two pieces each from the first two clips, plus the clip at 8..10, which the cut misses but
    // which stays selected.
    EXPECT_EQ (selection.getNumObjectsSelected(), 5);
    EXPECT_TRUE (quorvelle_test::TestCallouts::get().bubbleErrors.isEmpty());
}

//==============================================================================
TEST_F (SelectedClipEditsTest, CuttingTheMarkedRangeOutOfTheSelection)
{
    struct Case { const char* what; bool closeGap, wholeTracks; juce::StringArray expected; };
    // Cutting 4..6 from a clip at 2..10 with offset 1 leaves 2..4 and 6..10, the latter with
    // offset 1 + 4 = 5. The clip at 4.5..5.5 disappears entirely. Closing the gap pulls the later
    // piece 2 s earlier to 4..8; the unselected clip at 12 follows to 10 only when whole tracks
    // are closed.
    const Case cases[] = {
        { "no closing",         false, false, { "2.000..4.000 +1.000", "6.000..10.000 +5.000", "12.000..13.000 +0.000" } },
        { "closing selected",   true,  false, { "2.000..4.000 +1.000", "4.000..8.000 +5.000", "12.000..13.000 +0.000" } },
        { "closing the tracks", true,  true,  { "2.000..4.000 +1.000", "4.000..8.000 +5.000", "10.000..11.000 +0.000" } },
    };

    for (auto& c : cases)
    {
        auto& t = audioTrack (0);

        clearClips (t);

        auto* long_ = addClip (t, 2, 8, 1);
        auto* inside = addClip (t, 4.5, 1);
        addClip (t, 12, 1);   // not selected
        ASSERT_TRUE (long_ != nullptr && inside != nullptr);
        select ({ long_, inside });

        // The marks in reverse order cut the same range.
        edit->getViewState().markIn = 6.0;
        edit->getViewState().markOut = 4.0;
        // Lets pending messages run before the transaction starts, so that whatever they change is
        // part of the snapshot and not of the step undone below.
        quorvelle_test::pumpMessageLoop (50);
        edit->getUndoManager().beginNewTransaction();
        const auto before = edit->state.toXmlString();

        deleteRegionOfSelectedClips (selection, edit->getViewState(), c.closeGap, c.wholeTracks);

        EXPECT_EQ (spans (t), c.expected.joinIntoString (", ")) << c.what;

        // The later piece is the one selected now.
        auto selected = selection.getSelectedObjects().getItemsOfType<Clip>();
        // The clip inside the range is gone and the earlier piece is no longer selected, which
        // leaves one.
        ASSERT_EQ (selected.size(), 1) << c.what;
        EXPECT_EQ (span (*selected[0]), c.expected[1]) << c.what;

        quorvelle_test::pumpMessageLoop (100);
        // A single undo has to bring back the cut, the deletion and the moves together, so the
        // edit must keep them in one transaction.
        EXPECT_TRUE (edit->getUndoManager().undo()) << c.what;
        quorvelle_test::pumpMessageLoop (50);
        EXPECT_EQ (edit->state.toXmlString(), before) << c.what;
    }
}

TEST_F (SelectedClipEditsTest, CuttingOutsideTheSelectedClipsIsReported)
{
    auto& t = audioTrack (0);
    // The marks at 4..5 lie over the other clip, which isn't selected; the selected one ends at 2.
    // Both closing flags are on, so a gap closed by mistake would show in the state.
    auto* a = addClip (t, 0, 2);
    addClip (t, 4, 2);
    select ({ a });
    edit->getViewState().markIn = 4.0;
    edit->getViewState().markOut = 5.0;
    const auto before = edit->state.toXmlString();

    deleteRegionOfSelectedClips (selection, edit->getViewState(), true, true);

    EXPECT_EQ (quorvelle_test::TestCallouts::get().bubbleErrors,
               juce::StringArray ("None of the selected clips lay between the in/out marks"));
    EXPECT_EQ (edit->state.toXmlString(), before);
}

//==============================================================================
TEST_F (SelectedClipEditsTest, MovingAgainstNeighboursAndToTheCursor)
{
    struct Case { const char* what; ClipMove move; double cursor; juce::StringArray first, second; };
    // Next to a neighbour, the selected clips of a track move as a block: 3 goes to 1, the end of
    // the previous clip, and 5 follows to 3; or 6 goes to 9 and both move by 3. For the cursor one
    // shift serves both tracks. The earliest start, 2 on track two, goes to 1, so everything moves
    // by -1. The latest end, 6, goes to 3, so everything moves by -3, except that the clip at 2
    // stops at 0.
    const Case cases[] = {
        // Track one: 0..1 (not selected), 3..4 and 5..6 selected, 9..10 (not selected).
        // Track two: 2..3 selected and nothing around it.
        { "to the previous clip", ClipMove::toPreviousClip, 0,
          { "0.000..1.000 +0.000", "1.000..2.000 +0.000", "3.000..4.000 +0.000", "9.000..10.000 +0.000" },
          { "2.000..3.000 +0.000" } },
        { "to the next clip",     ClipMove::toNextClip, 0,
          { "0.000..1.000 +0.000", "6.000..7.000 +0.000", "8.000..9.000 +0.000", "9.000..10.000 +0.000" },
          { "2.000..3.000 +0.000" } },
        { "start to the cursor",  ClipMove::startToCursor, 1,
          { "0.000..1.000 +0.000", "2.000..3.000 +0.000", "4.000..5.000 +0.000", "9.000..10.000 +0.000" },
          { "1.000..2.000 +0.000" } },
        { "end to the cursor",    ClipMove::endToCursor, 3,
          { "0.000..1.000 +0.000", "0.000..1.000 +0.000", "2.000..3.000 +0.000", "9.000..10.000 +0.000" },
          { "0.000..1.000 +0.000" } },   // 3 s earlier would start before 0
    };

    for (auto& c : cases)
    {
        auto& t = audioTrack (0);
        auto& u = audioTrack (1);

        clearClips (t);
        clearClips (u);

        addClip (t, 0, 1);
        auto* a = addClip (t, 3, 1);
        auto* b = addClip (t, 5, 1);
        addClip (t, 9, 1);
        auto* d = addClip (u, 2, 1);
        ASSERT_TRUE (a != nullptr && b != nullptr && d != nullptr);
        select ({ a, b, d });
        edit->getViewState().cursorPosition = c.cursor;

        moveSelectedClips (selection.getSelectedObjects(), edit->getViewState(), c.move);

        EXPECT_EQ (spans (t), c.first.joinIntoString (", ")) << c.what;
        EXPECT_EQ (spans (u), c.second.joinIntoString (", ")) << c.what;
    }
}
