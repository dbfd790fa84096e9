// Takes of wave clips: the current take, descriptions, deleting unused takes, unpacking
// and the media the clip refers to.
#include "quorvelle_CompTestHelpers.h"
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;
using quorvelle_test::TestCallouts;

namespace
{
    // The base fixture supplies the edit, the project and the helpers that make take items and
    // clips. This class adds three recorded takes for its tests to draw on.
    class WaveTakesTest  : public quorvelle_test::TakesTest
    {
    protected:
        void SetUp() override
        {
            // The base setup has to run first, since the loop below already uses its helpers.
            TakesTest::SetUp();

            // Names count from 1 and indices from 0, so items[0] is Vocals_take_1 and items[2] is
            // Vocals_take_3. Each holds 8192 samples.
            for (int i = 0; i < 3; ++i)
                items.add (addTakeItem ("Vocals_take_" + juce::String (i + 1), i, 8192));
        }

        // Kept in take order, so that an index here is also the take index of a clip built from
        // the whole array.
        juce::Array<ProjectItem::Ptr> items;
    };
}

//==============================================================================
TEST_F (WaveTakesTest, TheCurrentTakeIsTheOneTheSourceNamesAndSelectionIsClamped)
{
    auto* clip = addClipWithTakes (items);
    ASSERT_NE (clip, nullptr);
    EXPECT_TRUE (clip->hasAnyTakes());
    // The flag says whether comps are counted; with none made yet, both calls give 3.
    EXPECT_EQ (clip->getNumTakes (true), 3);
    EXPECT_EQ (clip->getNumTakes (false), 3);
    EXPECT_EQ (clip->getCurrentTake(), 0);

    struct Case { int requested, expected; };

    // With three takes the valid indices are 0 to 2, so 7 becomes 2 and -4 becomes 0. The clip
    // carries its state from case to case: 7 arrives with take 2 already current, while -4 has to
    // move it from 2 back to 0.
    for (auto c : { Case { 2, 2 }, Case { 7, 2 }, Case { -4, 0 }, Case { 1, 1 } })
    {
        clip->setCurrentTake (c.requested);
        EXPECT_EQ (clip->getCurrentTake(), c.expected) << "requested " << c.requested;
        EXPECT_EQ (clip->sourceId.get(), items[c.expected]->getID());
        EXPECT_EQ (clip->getSourceItemFile(), items[c.expected]->getSourceFile());
    }
}

TEST_F (WaveTakesTest, SelectingATakeWhoseFileIsGoneDropsItAndSelectsTheTakeInItsPlace)
{
    auto* clip = addClipWithTakes (items);
    // Only the project loses the item here; the clip's take list is put right by the selection
    // that follows.
    ASSERT_TRUE (project->removeProjectItem (items[1]->getID(), false));

    clip->setCurrentTake (1);

    EXPECT_EQ (clip->getNumTakes (true), 2);
    // Index 1 now means what was the third take: the list went from items 0, 1, 2 to items 0, 2,
    // and the requested index was kept.
    EXPECT_EQ (clip->getCurrentTake(), 1);
    EXPECT_EQ (clip->sourceId.get(), items[2]->getID());
    EXPECT_EQ (clip->getTakes(), (juce::Array<ProjectItemID> { items[0]->getID(), items[2]->getID() }));
}

TEST_F (WaveTakesTest, TwoEntriesNamingOneItemSelectTheLaterAndSelectionEnds)
{
    // The source names items[0], which matches entries 0 and 2, and the later match is the one
    // reported.
    auto* clip = addClipWithTakes ({ items[0], items[1], items[0] });
    EXPECT_EQ (clip->getCurrentTake(), 2);

    clip->setCurrentTake (0);   // must return although the later entry is reported current

    EXPECT_EQ (clip->sourceId.get(), items[0]->getID());
    EXPECT_EQ (clip->getNumTakes (true), 3);
}

TEST_F (WaveTakesTest, AnEmptyTakesTreeMeansNoTakes)
{
    auto* clip = addClipWithTakes ({ items[0] });
    // The tree is added without an undo manager, so this step is not undoable.
    clip->state.appendChild (juce::ValueTree (ModelIds::TAKES), nullptr);

    EXPECT_FALSE (clip->hasAnyTakes());
    EXPECT_EQ (clip->getNumTakes (true), 0);
    EXPECT_EQ (clip->getNumTakes (false), 0);
    EXPECT_FALSE (clip->isCurrentTakeComp());
    EXPECT_EQ (clip->getCompManager(), nullptr) << "a clip without takes has no comp manager";
    // The source item still gives the file, so a clip with an empty take list stays playable from
    // its own source.
    EXPECT_EQ (clip->getSourceItemFile(), items[0]->getSourceFile());
}

TEST_F (WaveTakesTest, DescriptionsNameRecordedTakesDeletedOnesAndComps)
{
    auto bass = addTakeItem ("Bass", 5, 1000);
    auto bass2 = addTakeItem ("Bass 2", 6, 1000);
    auto* clip = addClipWithTakes ({ bass, bass2 });
    ASSERT_NE (clip->getCompManager(), nullptr);
    clip->getCompManager()->addNewComp();
    // The item is removed after the comp is made, so the list holds one live take, one dead entry
    // and one comp.
    ASSERT_TRUE (project->removeProjectItem (bass2->getID(), false));

    // The dead entry keeps its place and number, so the comp is still numbered 3. It also still
    // counts as a recorded take, hence 2 without comps and 3 with them.
    EXPECT_EQ (clip->getTakeDescriptions(), (juce::StringArray { "1. Bass", "2. <Deleted>", "3. Comp #1" }));
    EXPECT_EQ (clip->getNumTakes (false), 2);
    EXPECT_EQ (clip->getNumTakes (true), 3);
    EXPECT_TRUE (clip->isCurrentTakeComp());
}

TEST_F (WaveTakesTest, ChoosingATakeIsOneUndoStep)
{
    auto* clip = addClipWithTakes (items);
    // With the history emptied, whatever can be undone below must come from choosing the take.
    edit->getUndoManager().clearUndoHistory();

    edit->getUndoManager().beginNewTransaction();
    clip->setCurrentTake (2);
    // Pending messages run before the undo, so a change that arrives late must also be covered by
    // the single undo for the checks to hold.
    quorvelle_test::pumpMessageLoop (120);
    ASSERT_TRUE (edit->getUndoManager().canUndo());
    edit->getUndoManager().undo();

    EXPECT_EQ (clip->getCurrentTake(), 0);
    EXPECT_EQ (clip->sourceId.get(), items[0]->getID());
}

//==============================================================================
TEST_F (WaveTakesTest, DeletingUnusedTakesSparesTakesOtherClipsUse)
{
    // This is the one take that no clip but the first refers to, so it alone may be deleted.
    auto extra = addTakeItem ("Vocals_take_4", 3, 100);
    auto* clip = addClipWithTakes ({ items[0], items[1], items[2], extra });
    auto* other = addClipWithTakes ({ items[1] }, 10.0);                 // plays take 1
    auto* listing = addClipWithTakes ({ items[0], items[2] }, 20.0);     // lists take 2 among its takes
    ASSERT_NE (other, nullptr);
    ASSERT_NE (listing, nullptr);

    clip->deleteAllUnusedTakes (nullptr, false, true);

    // The clip gives up its whole take list, even for takes whose files are spared.
    EXPECT_FALSE (clip->state.getChildWithName (ModelIds::TAKES).isValid());
    EXPECT_EQ (clip->sourceId.get(), items[0]->getID()) << "the current take stays the source";

    // Take 0 is the clip's own source, take 1 is the source of another clip, and take 2 is merely
    // listed by a third; each of these is enough to keep file and item.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE (items[i]->getSourceFile().existsAsFile()) << "take " << i;
        EXPECT_NE (project->getProjectItemForID (items[i]->getID()), nullptr) << "take " << i;
    }

    EXPECT_EQ (project->getProjectItemForID (extra->getID()), nullptr);
    EXPECT_FALSE (project->getProjectFolder().getChildFile ("Vocals_take_4.wav").existsAsFile());
}

TEST_F (WaveTakesTest, TheDeleteQuestionDecidesWhetherTakesAndFilesGo)
{
    struct Case { int answer; bool tick; bool takesRemain; bool fileRemains; };

    // Answer 2 leaves everything alone even with the box ticked. Answer 1 always drops the takes,
    // and the tick decides whether the file goes with them.
    for (auto c : { Case { 2, true, true, true }, Case { 1, false, false, true }, Case { 1, true, false, false } })
    {
        auto unused = addTakeItem ("unused", 4, 100);
        auto* clip = addClipWithTakes ({ items[0], unused });
        auto& callouts = TestCallouts::get();
        // The callouts object is shared between cases, so the log is emptied and the answers
        // replaced; otherwise the count of one question would include earlier ones.
        callouts.questionsAsked.clear();
        callouts.yesNoCancelAnswers = { c.answer };
        callouts.toggleAnswers = { c.tick };

        clip->deleteAllUnusedTakes();

        ASSERT_EQ (callouts.questionsAsked.size(), 1);
        EXPECT_EQ (callouts.questionsAsked[0].title, "Delete Unused Takes");
        EXPECT_TRUE (callouts.questionsAsked[0].message.startsWith ("This will permanently delete all wave files"));
        EXPECT_EQ (clip->hasAnyTakes(), c.takesRemain) << "answer " << c.answer << " tick " << c.tick;
        // This is false only when both the file and the project item are gone, which is what the
        // last case demands.
        EXPECT_EQ (unused->getSourceFile().existsAsFile() || project->getProjectItemForID (unused->getID()) != nullptr,
                   c.fileRemains) << "answer " << c.answer << " tick " << c.tick;
        // The clip is removed so that its take list cannot count as another clip's use while the
        // next case runs.
        clip->removeFromParent();
    }
}

TEST_F (WaveTakesTest, AFileThatCannotBeDeletedIsReported)
{
    // The take gets a subfolder of its own, so that making the folder read-only does not touch the
    // other takes.
    auto unused = addTakeItem ("locked/unused", 4, 100);
    auto* clip = addClipWithTakes ({ items[0], unused });
    const auto folder = unused->getSourceFile().getParentDirectory();
    ASSERT_TRUE (folder.setReadOnly (true, false));

    clip->deleteAllUnusedTakes (nullptr, false, true);
    // Write access returns before any check can end the test early, so the folder is never left
    // locked.
    folder.setReadOnly (false, false);

    if (! unused->getSourceFile().existsAsFile())
        GTEST_SKIP() << "the file system let a read-only folder lose a file (running as root?)";

    // The takes leave the clip even though the file could not be deleted.
    EXPECT_FALSE (clip->hasAnyTakes());
    ASSERT_EQ (TestCallouts::get().warningsShown.size(), 1);
    EXPECT_EQ (TestCallouts::get().warningsShown[0], "Delete Unused Takes: Some of the wave files couldn't be deleted");
}

//==============================================================================
TEST_F (WaveTakesTest, UnpackingPutsEachRecordedTakeOnTheTracksBelow)
{
    auto* clip = addClipWithTakes (items, 1.0, 2.0, 0.5);
    clip->getCompManager()->addNewComp();

    auto made = clip->unpackTakes (false);

    ASSERT_EQ (made.size(), 3) << "the comp is skipped";

    juce::Array<Track*> all;
    // Tracks are gathered after unpacking, so any that it added are in the list too.
    edit->findAllTracks (all, true);
    const int own = clip->getTrack()->getIndexInEditTrackList();

    for (int i = 0; i < 3; ++i)
    {
        auto* c = dynamic_cast<WaveAudioClip*> (made[i].get());
        ASSERT_NE (c, nullptr);
        EXPECT_EQ (c->getName(), juce::String (i + 1) + ". Vocals_take_" + juce::String (i + 1));
        EXPECT_EQ (c->sourceId.get(), items[i]->getID());
        // Take i lands i + 1 tracks below the clip: with the clip at index 0, the takes are at 1,
        // 2 and 3.
        EXPECT_EQ (c->getTrack(), all[own + 1 + i]);
        EXPECT_DOUBLE_EQ (c->getStartTime(), 1.0);
        EXPECT_DOUBLE_EQ (c->getLength(), 2.0);
        EXPECT_DOUBLE_EQ (c->getOffset(), 0.5);
        EXPECT_FALSE (c->hasAnyTakes());
    }

    EXPECT_EQ (clip->getNumTakes (true), 4) << "the unpacked clip stays as it was";
}

TEST_F (WaveTakesTest, MediaReferencesListEveryTakeAndReplacingTheCurrentOneMovesTheSource)
{
    auto* clip = addClipWithTakes (items, 0.0, 0.1, 0.2);
    juce::Array<ProjectItemID> ids;
    juce::Array<double> starts, lengths;
    clip->collectReferencedItems (ids, starts, lengths);

    EXPECT_EQ (ids, clip->getTakes());
    ASSERT_EQ (lengths.size(), 3);
    // The length comes from the item's 8192 samples, not from the clip's length of 0.1.
    EXPECT_DOUBLE_EQ (lengths[0], 8192.0 / quorvelle_test::takeRate);

    auto trimmed = addTakeItem ("trimmed", 0, 4096);
    // The replacement starts 0.15 into the old media, so the offset shrinks from 0.2 to 0.05 and
    // the same audio stays under the clip. Entry 0 is the current take, so the source has to
    // follow it.
    clip->replaceReferencedItem (0, trimmed->getID(), 0.15);

    EXPECT_EQ (clip->sourceId.get(), trimmed->getID());
    EXPECT_EQ (clip->getTakes()[0], trimmed->getID());
    EXPECT_NEAR (clip->getOffset(), 0.05, 1e-12);
}

TEST_F (WaveTakesTest, RenamingAClipWithTakesNamesEveryTakeItemInTurn)
{
    auto* clip = addClipWithTakes (items);
    ASSERT_NE (clip, nullptr);
    ASSERT_TRUE (clip->hasAnyTakes());
    ASSERT_EQ (clip->getTakes().size(), 3);

    // The setting is global, so it is switched off again below; the checks in between are EXPECTs,
    // which do not leave the test.
    UserSettings::getInstance().setValue ("renameClipRenamesSource", true);
    clip->setName ("Bass");

    // The first take gets the plain name, and numbering starts at #2 with the second.
    const juce::StringArray expected { "Bass", "Bass #2", "Bass #3" };

    for (int i = 0; i < items.size(); ++i)
        EXPECT_EQ (items[i]->getName(), expected[i]) << "take " << i;

    // Without the setting the items keep their names.
    UserSettings::getInstance().setValue ("renameClipRenamesSource", false);
    // Only the clip is renamed now, so items[1] still has the name from the first renaming.
    clip->setName ("Drums");
    EXPECT_EQ (items[1]->getName(), "Bass #2");
    EXPECT_EQ (clip->getName(), "Drums");
}
