/*
 * Checks how clip trees become clip objects on a track, mostly the marker track. Some tests hand a
 * tree straight to createNewClip; others append it to a track's state and then look at the clips
 * the track has made from it. Both routes store an id in the tree, which the tests read back to
 * find or compare clips. Every test gets a fresh edit, while tests that loop over cases on one
 * track take their trees off again so that the next case starts from the same state.
 */
#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_ClipFactory.h>
#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>

using namespace quorvelle_engine;

namespace
{
    // The edit is created after the base fixture is set up and destroyed before the base is torn
    // down, so it lives wholly inside the base's lifetime. Keep that order when adding members
    // that depend on the edit.
    class ClipFactoryTest  : public quorvelle_test::EngineTest
    {
    protected:
        void SetUp() override
        {
            EngineTest::SetUp();
            // The project number 0x1234 matters later: ids generated for new clips are expected to
            // carry it.
            edit = Edit::createNewEdit (ProjectItemID (0x1234, 1));
            edit->ensureMarkerTrack (0);
            markers = edit->getMarkerTrack (0);
            // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
            // markers without checking it again.
            ASSERT_NE (markers, nullptr);
        }

        void TearDown() override
        {
            edit.reset();
            EngineTest::TearDown();
        }

        // The tree deliberately has no mediaId, so whatever makes the clip has to supply one. The
        // null undo manager keeps these writes out of the undo history.
        static juce::ValueTree clipTree (const juce::String& type, double start = 0, double length = 4)
        {
            juce::ValueTree v (ModelIds::CLIP);
            v.setProperty (ModelIds::type, type, nullptr);
            v.setProperty (ModelIds::start, start, nullptr);
            v.setProperty (ModelIds::length, length, nullptr);
            return v;
        }

        std::unique_ptr<Edit> edit;
        // Not owned here. It is fetched from the edit in each SetUp and must not be used once
        // TearDown has reset the edit.
        ClipTrack* markers = nullptr;
    };
}

TEST_F (ClipFactoryTest, TypeTextsMapToKindsExactly)
{
    // The mapping is not one to one, hence the separate text to read back: "barsBeatsMarker"
    // becomes the marker kind, which reads back as "marker". Matching is exact in case and length,
    // so "Wave" and "midi " are both unknown.
    struct Case { const char* text; TrackItem::Type kind; const char* back; };

    const Case cases[] = {
        { "wave", TrackItem::Type::wave, "wave" },           { "midi", TrackItem::Type::midi, "midi" },
        { "edit", TrackItem::Type::edit, "edit" },           { "sequencer", TrackItem::Type::step, "sequencer" },
        { "marker", TrackItem::Type::marker, "marker" },     { "barsBeatsMarker", TrackItem::Type::marker, "marker" },
        { "absoluteMarker", TrackItem::Type::marker, "marker" }, { "pitch", TrackItem::Type::pitch, "pitch" },
        { "timesig", TrackItem::Type::timeSig, "timesig" },  { "collection", TrackItem::Type::collection, "collection" },
        { "video", TrackItem::Type::video, "video" },        { "Wave", TrackItem::Type::unknown, "unknown" },
        { "", TrackItem::Type::unknown, "unknown" },
        // Beginnings, endings and neighbours of the names are none of them.
        { "wav", TrackItem::Type::unknown, "unknown" },      { "waves", TrackItem::Type::unknown, "unknown" },
        { "midi ", TrackItem::Type::unknown, "unknown" },    { "markers", TrackItem::Type::unknown, "unknown" },
        { "m", TrackItem::Type::unknown, "unknown" },        { "absolutemarker", TrackItem::Type::unknown, "unknown" },
        { "x", TrackItem::Type::unknown, "unknown" },        { "ab", TrackItem::Type::unknown, "unknown" },
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (TrackItem::stringToType (c.text), c.kind) << c.text;
        EXPECT_EQ (TrackItem::typeToString (TrackItem::stringToType (c.text)), c.back) << c.text;
    }

    // A number cast to the enum, rather than parsed from text, must also fall back to "unknown".
    EXPECT_EQ (TrackItem::typeToString ((TrackItem::Type) 42), "unknown");
}

TEST_F (ClipFactoryTest, MarkerKindsMakeMarkerClipsAndOtherKindsNothing)
{
    for (auto* type : { "marker", "barsBeatsMarker", "absoluteMarker" })
    {
        auto v = clipTree (type);
        auto clip = createNewClip (v, *markers, edit->getProjectID());
        ASSERT_NE (clip, nullptr) << type;
        EXPECT_NE (dynamic_cast<MarkerClip*> (clip.get()), nullptr);
        // The clip is already initialised when createNewClip returns, before the test has put its
        // tree on a track.
        EXPECT_TRUE (clip->initialised);
    }

    // A null result does not mean the text was unreadable: "pitch", "timesig", "collection" and
    // "video" map to known kinds and still make no clip here.
    for (auto* type : { "Wave", "pitch", "timesig", "collection", "video", "unknownKind" })
        EXPECT_EQ (createNewClip (clipTree (type), *markers, edit->getProjectID()), nullptr) << type;
}

TEST_F (ClipFactoryTest, KindsWithoutAClassKeepTheirTreesOnTheTrack)
{
    auto* audio = edit->getTracksOfType<AudioTrack>().getFirst();
    auto v = clipTree ("video", 1, 2);
    juce::ValueTree seq (ModelIds::MIDISEQUENCE);
    v.appendChild (seq, nullptr);
    audio->state.appendChild (v, nullptr);

    EXPECT_TRUE (audio->getClips().isEmpty());
    // ValueTree equality compares identity, not content, so this proves the track kept this very
    // tree and not a copy.
    EXPECT_EQ (v.getParent(), audio->state);
    EXPECT_EQ (v.getChild (0), seq);
    EXPECT_EQ (v.getProperty (ModelIds::type).toString(), "video");
    // getClips lists clip objects while getNumClipStates counts trees, so one video tree gives 0
    // and 1.
    EXPECT_EQ (audio->getNumClipStates(), 1);
}

TEST_F (ClipFactoryTest, NewIdsAreWrittenIntoTheTreeAndKept)
{
    auto v = clipTree ("marker");
    auto first = createNewClip (v, *markers, edit->getProjectID());
    ASSERT_NE (first, nullptr);

    const auto id = ProjectItemID::fromProperty (v, ModelIds::mediaId);
    EXPECT_TRUE (id.isValid());
    EXPECT_EQ (id.getProjectID(), 0x1234);
    // Generated item ids stay below maxRandomItemID.
    EXPECT_LT (id.getItemID(), ProjectItemID::maxRandomItemID);
    EXPECT_EQ (first->itemID, id);

    // The same tree again hands back the registered clip, not a second one.
    auto again = createNewClip (v, *markers, edit->getProjectID());
    EXPECT_EQ (again.get(), first.get());
    EXPECT_EQ (ProjectItemID::fromProperty (v, ModelIds::mediaId), id);

    auto unreadable = clipTree ("marker");
    // An id that cannot be read does not stop the clip from being made; a new valid id overwrites
    // it in the tree.
    unreadable.setProperty (ModelIds::mediaId, "zz", nullptr);
    auto fresh = createNewClip (unreadable, *markers, edit->getProjectID());
    ASSERT_NE (fresh, nullptr);
    EXPECT_TRUE (ProjectItemID::fromProperty (unreadable, ModelIds::mediaId).isValid());
    EXPECT_NE (fresh->itemID, id);
}

TEST_F (ClipFactoryTest, TrackListFollowsAddedRemovedAndUndoneClips)
{
    auto v = clipTree ("marker", 2, 1);
    auto& um = edit->getUndoManager();
    um.beginNewTransaction();
    markers->state.appendChild (v, &um);
    ASSERT_EQ (markers->getClips().size(), 1);

    // This reference keeps the clip alive while it is off the track, so the object that returns
    // after the undo can be compared with it.
    Clip::Ptr clip (markers->getClips().getFirst());
    EXPECT_EQ (clip->state, v);
    EXPECT_EQ (clip->getClipTrack(), markers);

    // A transaction of its own for the removal, so that the single undo below brings the clip back
    // instead of also undoing the append.
    um.beginNewTransaction();
    markers->state.removeChild (v, &um);
    EXPECT_TRUE (markers->getClips().isEmpty());
    EXPECT_EQ (clip->getClipTrack(), nullptr);

    um.undo();
    ASSERT_EQ (markers->getClips().size(), 1);
    EXPECT_EQ (markers->getClips().getFirst(), clip.get());   // same id, same object
}

TEST_F (ClipFactoryTest, ATrackHoldsAtMost1500Clips)
{
    // The filler trees are of a kind that makes no clip, which shows that the limit counts trees
    // and not clip objects.
    for (int i = 0; i < ClipTrack::maxNumClips; ++i)
    {
        juce::ValueTree v (ModelIds::CLIP);
        v.setProperty (ModelIds::type, "video", nullptr);
        markers->state.appendChild (v, nullptr);
    }

    auto extra = clipTree ("marker");
    // Making a clip still works with the track full; it is addClip that refuses.
    auto clip = createNewClip (extra, *markers, edit->getProjectID());
    ASSERT_NE (clip, nullptr);

    // The collected messages are shared state, so an earlier one could otherwise satisfy the check
    // below.
    quorvelle_test::TestCallouts::get().bubbleErrors.clear();
    EXPECT_FALSE (markers->addClip (clip));
    EXPECT_EQ (markers->getNumClipStates(), ClipTrack::maxNumClips);
    EXPECT_TRUE (quorvelle_test::TestCallouts::get().bubbleErrors.contains ("Can't add any more clips to a single track!"));

    markers->state.removeChild (0, nullptr);
    EXPECT_TRUE (markers->addClip (clip));
    EXPECT_EQ (extra.getParent(), markers->state);
}

TEST_F (ClipFactoryTest, SplittingKeepsTheMaterialInPlace)
{
    // In rows that do not split, the last three numbers are placeholders: they are read only when
    // a second clip exists.
    struct Case { double start, length, offset, time; bool splits; double firstLength, secondStart, secondLength, secondOffset; };

    // First row: a clip from 2 to 6 with offset 1 is cut at 3. The first part keeps 3 - 2 = 1
    // second; the second starts at 3, lasts 6 - 3 = 3, and its offset grows by the second cut off,
    // 1 + 1 = 2. Times within 1 ms of either end, or past the end as with 7.0, leave the clip
    // whole.
    const Case cases[] = {
        { 2.0, 4.0, 1.0, 3.0,    true,  1.0, 3.0, 3.0, 2.0 },
        { 2.0, 4.0, 0.0, 5.5,    true,  3.5, 5.5, 0.5, 3.5 },
        { 2.0, 4.0, 0.0, 2.0005, false, 4.0, 0,   0,   0 },   // within 1 ms of the start
        { 2.0, 4.0, 0.0, 2.002,  true,  0.002, 2.002, 3.998, 0.002 },
        { 2.0, 4.0, 0.0, 5.9995, false, 4.0, 0,   0,   0 },
        { 2.0, 4.0, 0.0, 7.0,    false, 4.0, 0,   0,   0 },
    };

    for (auto& c : cases)
    {
        auto v = clipTree ("marker", c.start, c.length);
        v.setProperty (ModelIds::offset, c.offset, nullptr);
        markers->state.appendChild (v, nullptr);
        // Appending the tree has written an id into it, which is what makes this lookup possible.
        Clip::Ptr clip (markers->findClipForID (ProjectItemID::fromProperty (v, ModelIds::mediaId)));
        ASSERT_NE (clip, nullptr);

        auto second = markers->splitClip (*clip, c.time);
        EXPECT_EQ (second != nullptr, c.splits) << c.time;
        EXPECT_NEAR (clip->getLength(), c.firstLength, 1e-9) << c.time;
        // Splitting shortens the original clip in place, so its start and offset stay exactly as
        // they were.
        EXPECT_EQ (clip->getStartTime(), c.start);
        EXPECT_EQ (clip->getOffset(), c.offset);

        if (second != nullptr)
        {
            EXPECT_NEAR (second->getStartTime(), c.secondStart, 1e-9) << c.time;
            EXPECT_NEAR (second->getLength(), c.secondLength, 1e-9) << c.time;
            EXPECT_NEAR (second->getOffset(), c.secondOffset, 1e-9) << c.time;
            EXPECT_NE (second->itemID, clip->itemID);
            markers->state.removeChild (second->state, nullptr);
        }

        markers->state.removeChild (v, nullptr);
    }
}

TEST_F (ClipFactoryTest, GroupedClipsAreNotSplit)
{
    auto v = clipTree ("marker", 0, 4);
    v.setProperty (ModelIds::groupId, "1234/77", nullptr);
    markers->state.appendChild (v, nullptr);
    auto* clip = markers->getClips().getFirst();
    ASSERT_NE (clip, nullptr);
    // 2.0 is the middle of the clip, so the group is the reason for the refusal and not the
    // position.
    EXPECT_EQ (markers->splitClip (*clip, 2.0), nullptr);
    EXPECT_EQ (clip->getLength(), 4.0);
}

TEST_F (ClipFactoryTest, SplitMarkersGetTheNextNumberAndName)
{
    // Number and name are worked out separately. "Verse 9" with number 3 gives "Verse 10" and 5;
    // "Marker 3" ends in its own marker number, so its name follows the new one to 5; "Chorus" has
    // no number and gets 2.
    struct Case { juce::String name; int number; juce::String expectedName; int expectedNumber; };

    const Case cases[] = {
        { "Marker 3", 3, "Marker 5", 5 },   // 4 is taken by the other marker
        { "Verse 9",  3, "Verse 10", 5 },
        { "Chorus",   3, "Chorus 2", 5 },
    };

    // This marker stays on the track for the whole loop, so 3 + 1 = 4 is taken in each case and
    // the new number is 5.
    auto other = clipTree ("marker", 100, 1);
    other.setProperty (ModelIds::markerId, 4, nullptr);
    markers->state.appendChild (other, nullptr);

    for (auto& c : cases)
    {
        auto v = clipTree ("marker", 0, 4);
        v.setProperty (ModelIds::name, c.name, nullptr);
        v.setProperty (ModelIds::markerId, c.number, nullptr);
        markers->state.appendChild (v, nullptr);
        auto* clip = markers->findClipForID (ProjectItemID::fromProperty (v, ModelIds::mediaId));
        ASSERT_NE (clip, nullptr);

        auto second = markers->splitClip (*clip, 1.0);
        ASSERT_NE (second, nullptr);
        auto* marker = dynamic_cast<MarkerClip*> (second.get());
        ASSERT_NE (marker, nullptr);
        EXPECT_EQ (marker->getMarkerID(), c.expectedNumber) << c.name;
        EXPECT_EQ (marker->getName(), c.expectedName) << c.name;
        EXPECT_EQ (clip->getName(), c.name);

        // Removing both parts frees number 5 again; if the second part stayed, the next case could
        // not expect it.
        markers->state.removeChild (second->state, nullptr);
        markers->state.removeChild (v, nullptr);
    }
}
