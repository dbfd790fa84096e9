// The collection clips a folder shows for the clips beneath it, and its volume plug-in.
#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_CollectionClip.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_engine;

namespace
{
    // Loads a small edit from XML, puts clips on its tracks and checks which collection clips
    // generateCollectionClips makes for the outer folder. Track a sits directly in that folder, b
    // in a folder nested inside it, and outside beside it, so clips on the first two count and
    // those on the third must not. The tests set or clear collectionClipsDirty to choose between a
    // full rebuild and a mere update of the spans, then compare the outcome as text through
    // spans().
    class FolderCollectionClipsTest  : public quorvelle_test::EngineTest
    {
    protected:
        void SetUp() override
        {
            EngineTest::SetUp();
            SelectableUpdateTimer::createInstance();

            auto file = temp.folder.getChildFile ("Folder.quorvelleedit");
            file.replaceWithText (R"(<EDIT>
                <FOLDERTRACK mediaId="0/a" name="F">
                  <TRACK mediaId="0/b" name="A"/>
                  <FOLDERTRACK mediaId="0/c" name="H"><TRACK mediaId="0/d" name="B"/></FOLDERTRACK>
                </FOLDERTRACK>
                <TRACK mediaId="0/e" name="Outside"/>
              </EDIT>)");
            edit = std::make_unique<Edit> (ProjectItemID(), 0, nullptr, 10, file);
            // The part of a mediaId after the slash is read as hex, so "0/a" is found as 0xa.
            folder = dynamic_cast<FolderTrack*> (edit->findTrackForID (ProjectItemID (0, 0xa)));
            a = dynamic_cast<AudioTrack*> (edit->findTrackForID (ProjectItemID (0, 0xb)));
            b = dynamic_cast<AudioTrack*> (edit->findTrackForID (ProjectItemID (0, 0xd)));
            outside = dynamic_cast<AudioTrack*> (edit->findTrackForID (ProjectItemID (0, 0xe)));
            ASSERT_TRUE (folder != nullptr && a != nullptr && b != nullptr && outside != nullptr);
        }

        void TearDown() override
        {
            // The edit owns the tracks behind the raw pointers and has to go before the engine is
            // torn down.
            edit.reset();
            EngineTest::TearDown();
        }

        // Only the state is appended; the track makes the clip object from it, and the newest clip
        // is taken to be the last. An empty group leaves the property out.
        Clip* addClip (AudioTrack& t, double start, double length, const juce::String& group = {})
        {
            juce::ValueTree v (ModelIds::CLIP);
            v.setProperty (ModelIds::type, "wave", nullptr);
            v.setProperty (ModelIds::start, start, nullptr);
            v.setProperty (ModelIds::length, length, nullptr);

            if (group.isNotEmpty())
                v.setProperty (ModelIds::groupId, group, nullptr);

            t.state.appendChild (v, nullptr);
            return t.getClips().getLast();
        }

        // Lists the folder's items in their own order, not sorted by time, so a comparison also
        // checks the order. Two items may read "0.0-3.0 3.0-4.0".
        juce::String spans() const
        {
            juce::StringArray parts;

            for (int i = 0; i < folder->getNumItems(); ++i)
            {
                auto* item = folder->getItem (i);
                parts.add (juce::String (item->getStartTime(), 1) + "-" + juce::String (item->getEndTime(), 1));
            }

            return parts.joinIntoString (" ");
        }

        quorvelle_test::ScopedTempFolder temp;
        std::unique_ptr<Edit> edit;
        FolderTrack* folder = nullptr;
        AudioTrack* a = nullptr, * b = nullptr, * outside = nullptr;
    };
}

TEST_F (FolderCollectionClipsTest, OverlappingClipsBeneathMakeOneCollectionAndTouchingOnesStartAnother)
{
    auto* onA = addClip (*a, 0.0, 2.0);
    addClip (*b, 1.0, 2.0);     // in the nested folder
    addClip (*a, 3.0, 1.0);     // touches the first run's end
    addClip (*b, 5.0, 0.0);     // no length: joins nothing
    addClip (*outside, 0.5, 10.0);

    // 0-2 on a and 1-3 on b overlap and merge into 0-3. The clip at 3-4 only touches that end, so
    // it starts a second collection.
    folder->generateCollectionClips (nullptr);
    EXPECT_EQ (spans(), "0.0-3.0 3.0-4.0");
    EXPECT_EQ (folder->getNumItems(), 2);
    EXPECT_EQ (static_cast<CollectionClip*> (folder->getItem (0))->getNumClips(), 2);
    EXPECT_EQ (folder->getItem (2), nullptr);

    // An item's end is not part of it: 3.0 already gives index 1. Past the last end, 4.5 gives 2,
    // the number of items.
    struct { double time; int index; } lookups[] = { { 0.0, 0 }, { 1.0, 0 }, { 3.0, 1 }, { 3.5, 1 }, { 4.5, 2 } };

    for (auto l : lookups)
        EXPECT_EQ (folder->getIndexOfNextItemAt (l.time), l.index) << l.time;

    EXPECT_TRUE (folder->containsItem (folder->getItem (1)));
    EXPECT_EQ (folder->indexOfItem (folder->getItem (1)), 1);
    // The folder's items are the collections, not the clips they stand for.
    EXPECT_FALSE (folder->containsItem (onA));

    // A clip track's items are its clips.
    EXPECT_TRUE (a->containsItem (onA));
    EXPECT_FALSE (a->containsItem (folder->getItem (0)));
    EXPECT_EQ (a->getNextItemAt (0.5), onA);
}

TEST_F (FolderCollectionClipsTest, WithNothingChangedOnlyTheSpansFollowTheClips)
{
    auto* first = addClip (*a, 0.0, 2.0);
    addClip (*b, 4.0, 1.0);
    folder->generateCollectionClips (nullptr);
    auto* kept = folder->getItem (0);

    first->setPosition (0.5, 3.0, 0.0);
    // With the flag cleared the existing collections must be kept and only their times refreshed,
    // even though a clip has just moved.
    folder->collectionClipsDirty = false;
    folder->generateCollectionClips (nullptr);
    // Comparing pointers proves the same object was kept; a rebuilt one with equal times would not
    // do.
    EXPECT_EQ (folder->getItem (0), kept);
    EXPECT_EQ (spans(), "0.5-3.5 4.0-5.0");
}

TEST_F (FolderCollectionClipsTest, AGroupedClipTakesItsGroupsWholeSpan)
{
    addClip (*a, 0.0, 1.0, "0/77");
    addClip (*a, 6.0, 1.0, "0/77");
    addClip (*b, 3.0, 1.0);     // inside the group's span

    // The two grouped clips at 0-1 and 6-7 each count as 0-7, which also takes in the clip at 3-4.
    // Without the group there would be three collections.
    folder->collectionClipsDirty = true;
    folder->generateCollectionClips (nullptr);
    EXPECT_EQ (spans(), "0.0-7.0");
}

TEST_F (FolderCollectionClipsTest, ADraggedCollectionIsKeptAndASelectedOneIsSelectedAgain)
{
    addClip (*a, 0.0, 1.0);
    auto* moving = addClip (*a, 2.0, 1.0);
    folder->generateCollectionClips (nullptr);
    ASSERT_EQ (folder->getNumItems(), 2);

    SelectionManager sm;
    sm.select (folder->getItem (0), false);
    auto* dragged = static_cast<CollectionClip*> (folder->getItem (1));
    // This mark is what carries the object through the rebuild, so the pointer can still be used
    // afterwards.
    dragged->dragging = true;

    moving->setPosition (5.0, 1.0, 0.0);
    folder->collectionClipsDirty = true;
    // The selection manager is passed in so that the selection can move from the replaced
    // collection to its successor.
    folder->generateCollectionClips (&sm);

    // The dragged one comes first and follows its clip; the other is made anew.
    ASSERT_EQ (folder->getNumItems(), 2);
    EXPECT_EQ (folder->getItem (0), dragged);
    EXPECT_EQ (spans(), "5.0-6.0 0.0-1.0");
    // Exactly one selected object means the old collection did not stay selected beside the new
    // one.
    EXPECT_EQ (sm.getNumObjectsSelected(), 1);
    EXPECT_TRUE (sm.isSelected (folder->getItem (1)));
}

TEST_F (FolderCollectionClipsTest, TheVolumePluginIsTheFirstVolumeAndPanOfTheFolder)
{
    // A folder without such a plug-in gives null, so callers have to check.
    EXPECT_EQ (folder->getVolumePlugin(), nullptr);
    auto first = folder->getFilterList()->insertFilter (VolumeAndPanFilter::create(), -1);
    auto second = folder->getFilterList()->insertFilter (VolumeAndPanFilter::create(), -1);
    ASSERT_TRUE (first != nullptr && second != nullptr);
    EXPECT_EQ (folder->getVolumePlugin(), first.get());
}
