/*
 * Checks the CollectionClip that stands for a group of clips on one track: what it lists, the time
 * it spans, and what happens when it changes track. Some tests fill a collection by hand with
 * addClip, while the grouping test sets only groupId on the clips and lets the track create,
 * resize and drop the collection. Clips are made by appending trees to the marker track, so the
 * pointers used here are borrowed.
 */
#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_CollectionClip.h>
#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>

using namespace quorvelle_engine;

namespace
{
    class CollectionClipTest  : public quorvelle_test::EditTest
    {
    protected:
        void SetUp() override
        {
            EditTest::SetUp();
            edit->ensureMarkerTrack (0);
            markers = edit->getMarkerTrack (0);
        }

        // The group is set before the append, so the track sees it as soon as it takes the clip
        // in. The ID for the lookup is read afterwards, because the test doesn't set one itself.
        Clip* addClip (double start, double length, const juce::String& group = {})
        {
            juce::ValueTree v (ModelIds::CLIP);
            v.setProperty (ModelIds::type, "marker", nullptr);
            v.setProperty (ModelIds::start, start, nullptr);
            v.setProperty (ModelIds::length, length, nullptr);

            if (group.isNotEmpty())
                v.setProperty (ModelIds::groupId, group, nullptr);

            markers->state.appendChild (v, nullptr);
            return markers->findClipForID (ProjectItemID::fromProperty (v, ModelIds::mediaId));
        }

        ClipTrack* markers = nullptr;
    };
}

TEST_F (CollectionClipTest, ListsEachClipOnceAndAnswersNoneForDeletedClips)
{
    CollectionClip::Ptr cc (new CollectionClip (*markers));
    auto* a = addClip (0, 1);
    auto* b = addClip (2, 1);

    cc->addClip (a);
    cc->addClip (a);
    cc->addClip (nullptr);
    cc->addClip (b);
    EXPECT_EQ (cc->getNumClips(), 2);

    // While dragging is set, addClip ignores even a clip that isn't listed yet, so the count stays
    // at 2.
    cc->dragging = true;
    cc->addClip (addClip (5, 1));
    EXPECT_EQ (cc->getNumClips(), 2);

    markers->state.removeChild (b->state, nullptr);
    EXPECT_EQ (cc->getTrackItem (0), a);
    // The collection's reference keeps the removed clip's object alive and listed.
    EXPECT_EQ (cc->getTrackItem (1), b);
    EXPECT_EQ (cc->getTrackItem (2), nullptr);
    EXPECT_EQ (cc->getTrackItem (-1), nullptr);

    EXPECT_EQ (cc->getName(), "Collection Clip");
    EXPECT_EQ (cc->getOffset(), 0.0);
    cc->start = 4.0;
    cc->end = 3.0;
    // The length is simply end - start, here 3 - 4, with no lower limit.
    EXPECT_EQ (cc->getLength(), -1.0);
}

TEST_F (CollectionClipTest, AClipThatAnnouncedItsDeletionIsSkipped)
{
    CollectionClip::Ptr cc (new CollectionClip (*markers));
    auto* a = addClip (0, 1);
    auto* b = addClip (2, 1);
    cc->addClip (a);
    cc->addClip (b);

    b->notifyListenersOfDeletion();
    // The slot of a deleted clip is still counted but yields null, and the other indices don't
    // shift. A loop up to getNumClips() must therefore check each item.
    EXPECT_EQ (cc->getNumClips(), 2);
    EXPECT_EQ (cc->getTrackItem (1), nullptr);
    EXPECT_EQ (cc->getTrackItem (0), a);
}

TEST_F (CollectionClipTest, GroupedClipsShareOneCollectionThatSpansThem)
{
    auto* a = addClip (1, 2, "0/50");
    auto* b = addClip (4, 3, "0/50");
    auto* loose = addClip (10, 1);
    ASSERT_TRUE (a != nullptr && b != nullptr && loose != nullptr);

    ASSERT_EQ (markers->getCollectionClips().size(), 1);
    // A borrowed pointer: the track's list keeps the collection alive, so cc must not be used once
    // the last clip of the group is removed below.
    auto* cc = markers->getCollectionClips().getFirst().get();
    EXPECT_EQ (cc->getNumClips(), 2);
    EXPECT_EQ (cc->getStartTime(), 1.0);
    // The span runs from the earliest start to the latest end: a covers 1 to 3 and b covers 4 to
    // 7.
    EXPECT_EQ (cc->getEndTime(), 7.0);
    EXPECT_EQ (a->getGroupClip(), cc);
    EXPECT_EQ (loose->getGroupClip(), nullptr);
    // Three clips plus the collection itself.
    EXPECT_EQ (markers->getNumItems(), 4);

    b->setPosition (4, 8, 0);
    EXPECT_EQ (cc->getEndTime(), 12.0);

    b->state.setProperty (ModelIds::groupId, {}, nullptr);
    // The same collection shrinks to fit a alone, ending at 1 + 2 = 3.
    EXPECT_EQ (cc->getNumClips(), 1);
    EXPECT_EQ (cc->getEndTime(), 3.0);

    markers->state.removeChild (a->state, nullptr);
    EXPECT_TRUE (markers->getCollectionClips().isEmpty());
}

TEST_F (CollectionClipTest, MovingAGroupToAnotherAudioTrackReplacesItsCollectionThere)
{
    auto* first = edit->getTracksOfType<AudioTrack>().getFirst();
    auto* second = edit->insertNewAudioTrack ({}, nullptr);
    ASSERT_TRUE (first != nullptr && second != nullptr);

    auto* clip = addClip (0, 1);
    CollectionClip::Ptr moving (new CollectionClip (*first));
    moving->addClip (clip);
    first->addCollectionClip (moving.get());

    // Lists the same clip as moving does, so the target track already has a collection that the
    // arriving one must replace. The local reference keeps the object alive for the check after
    // its removal.
    CollectionClip::Ptr stale (new CollectionClip (*second));
    stale->addClip (clip);
    second->addCollectionClip (stale.get());

    EXPECT_FALSE (moving->moveToTrack (*markers));

    second->frozen = true;
    // As with a single clip, a frozen target gives true but leaves the collection where it was.
    EXPECT_TRUE (moving->moveToTrack (*second));
    EXPECT_EQ (moving->getTrack(), first);

    second->frozen = false;
    EXPECT_TRUE (moving->moveToTrack (*second));
    EXPECT_EQ (moving->getTrack(), second);
    EXPECT_FALSE (first->getCollectionClips().contains (moving.get()));
    EXPECT_FALSE (second->getCollectionClips().contains (stale.get()));
    EXPECT_TRUE (second->getCollectionClips().contains (moving.get()));
}
