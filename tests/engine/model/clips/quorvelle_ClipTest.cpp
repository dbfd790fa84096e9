/*
 * Exercises the behaviour that Clip gives to its subclasses: loading and limiting values, moving
 * and scaling, beat conversion, change notices, linking, and moving between tracks. PlainClip adds
 * little more than a count of changed() calls, so what the tests see comes from the base. Most
 * tests build a clip with makeClip from a tree that stays outside the track's state, while those
 * on linking and track moves append the tree to a track. Property changes act at once, but
 * selection refreshes and copies between linked clips need the message loop to be pumped first.
 */
#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_engine;

namespace
{
    /** A clip of a chosen kind with no behaviour of its own, to exercise the base. */
    struct PlainClip  : public Clip
    {
        PlainClip (const juce::ValueTree& v, ClipTrack& t, Type kind = Type::step)
            : Clip (v, t, t.edit.createNewItemID(), kind) {}
        ~PlainClip() override   { notifyListenersOfDeletion(); }

        juce::String getSelectableDescription() override    { return "Plain"; }
        bool isMidi() const override                        { return false; }
        bool canGoOnTrack (ClipTrack& t) override           { return t.isAudioTrack(); }
        bool canRelinkMissingFile() override                { return false; }
        bool isMuted() const override                       { return false; }
        juce::Colour getDefaultColour() const override      { return juce::Colours::green; }

        // Counts the calls and still runs the base's handling. Tests set the counter to zero after
        // making the clip, so that calls during set-up don't count.
        void changed() override     { ++numChanged; Clip::changed(); }
        int numChanged = 0;
    };

    // A ValueTree is a handle to shared data, so a test that keeps the returned tree can see what
    // the clip writes into it. No type is set, because PlainClip is told its kind through the
    // constructor.
    juce::ValueTree clipTree (double start, double length, double offset = 0.0)
    {
        juce::ValueTree v (ModelIds::CLIP);
        v.setProperty (ModelIds::start, start, nullptr);
        v.setProperty (ModelIds::length, length, nullptr);
        v.setProperty (ModelIds::offset, offset, nullptr);
        return v;
    }

    class ClipTest  : public quorvelle_test::EditTest
    {
    protected:
        AudioTrack& firstAudioTrack()   { return *edit->getTracksOfType<AudioTrack>().getFirst(); }

        juce::ReferenceCountedObjectPtr<PlainClip> makeClip (juce::ValueTree v, ClipTrack& t,
                                                             TrackItem::Type kind = TrackItem::Type::step)
        {
            auto c = juce::ReferenceCountedObjectPtr<PlainClip> (new PlainClip (v, t, kind));
            // Runs once the object is complete, so virtual calls made from it reach the overrides
            // of PlainClip, which calls from the Clip constructor could not.
            c->initialise();
            return c;
        }
    };
}

TEST_F (ClipTest, StoredLengthsOutsideTheValidRangeLoadAsZero)
{
    struct Case { double stored, expected; };

    // The upper limit is exclusive at 1.0e10: that value loads as zero while 9.0e9 is kept. A bad
    // length becomes zero and is not clamped to the nearest limit.
    for (auto c : { Case { -5.0, 0.0 }, Case { 2.0e10, 0.0 }, Case { 1.0e10, 0.0 }, Case { 9.0e9, 9.0e9 }, Case { 3.0, 3.0 } })
    {
        auto v = clipTree (0.0, c.stored);
        auto clip = makeClip (v, firstAudioTrack());
        EXPECT_EQ (clip->getLength(), c.expected) << c.stored;
        // The corrected length is also written back, so the tree and the clip agree after loading.
        EXPECT_EQ ((double) v.getProperty (ModelIds::length), c.expected) << c.stored;
    }
}

TEST_F (ClipTest, ColourDefaultsOnlyWhenAbsent)
{
    auto plain = makeClip (clipTree (0, 1), firstAudioTrack());
    EXPECT_EQ (plain->getColour(), juce::Colours::green);
    // The default is stored in the tree as well as returned, so from then on it reads like a
    // colour that was chosen.
    EXPECT_EQ (plain->state.getProperty (ModelIds::colour).toString(), juce::Colours::green.toString());

    auto v = clipTree (0, 1);
    v.setProperty (ModelIds::colour, juce::Colours::blue.toString(), nullptr);
    auto coloured = makeClip (v, firstAudioTrack());
    EXPECT_EQ (coloured->getColour(), juce::Colours::blue);
}

TEST_F (ClipTest, SetPositionLimitsAndWritesOnlyChanges)
{
    struct Case { double s, l, o, expectedStart, expectedLength, expectedOffset; };

    // The start is limited so that the end stays within 172800: with a length of 10 the latest
    // start is 172790, and with the full length of 172800 only 0 is left. A negative offset
    // becomes 0.
    const Case cases[] = {
        { -1.0,     10.0,     -5.0, 0.0,      10.0,     0.0 },
        { 172795.0, 10.0,     0.0,  172790.0, 10.0,     0.0 },
        { 0.0,      200000.0, 0.0,  0.0,      172800.0, 0.0 },
        { 5.0,      -2.0,     1.5,  5.0,      -2.0,     1.5 },   // no lower limit on the length
        { 12.5,     3.0,      0.25, 12.5,     3.0,      0.25 },
    };

    for (auto& c : cases)
    {
        auto clip = makeClip (clipTree (1, 1), firstAudioTrack());
        clip->setPosition (c.s, c.l, c.o);
        EXPECT_EQ (clip->getStartTime(), c.expectedStart) << c.s;
        EXPECT_EQ (clip->getLength(), c.expectedLength) << c.s;
        EXPECT_EQ (clip->getOffset(), c.expectedOffset) << c.s;
    }

    auto clip = makeClip (clipTree (2, 3, 1), firstAudioTrack());
    EXPECT_EQ (clip->getEndTime(), 5.0);

    auto& um = edit->getUndoManager();
    um.clearUndoHistory();
    um.beginNewTransaction();
    // These are the values the clip already has, so no property changes and the undo history stays
    // empty.
    clip->setPosition (2, 3, 1);
    EXPECT_FALSE (um.canUndo());

    clip->setPosition (4, 3, 1);
    EXPECT_TRUE (um.canUndo());
    um.undo();
    EXPECT_EQ (clip->getStartTime(), 2.0);
}

TEST_F (ClipTest, SetSpeedKeepsTheRatioInRange)
{
    struct Case { double in, out; };

    // Ratios are clamped to 0.01 to 20. Zero and negative values both end at the lower limit, so
    // dividing by the ratio stays possible.
    for (auto c : { Case { 0.0, 0.01 }, Case { -3.0, 0.01 }, Case { 25.0, 20.0 }, Case { 20.0, 20.0 },
                    Case { 19.99, 19.99 }, Case { 0.5, 0.5 } })
    {
        auto clip = makeClip (clipTree (0, 1), firstAudioTrack());
        clip->setSpeed (c.in);
        EXPECT_DOUBLE_EQ (clip->getSpeedRatio(), c.out) << c.in;
    }
}

TEST_F (ClipTest, ScaleAroundAdjustsTheFactorSoTheStartStaysAtZero)
{
    auto clip = makeClip (clipTree (2, 4, 1), firstAudioTrack());
    // A factor of 2 would put the start at 10 - 8 * 2 = -6. The factor is cut to 10 / 8 = 1.25,
    // which gives a start of 0, a length of 4 * 1.25 = 5 and an offset of 1.25. The speed is
    // divided by the same factor, so the clip still covers the same content.
    clip->scaleAround (10.0, 2.0);

    EXPECT_DOUBLE_EQ (clip->getStartTime(), 0.0);
    EXPECT_DOUBLE_EQ (clip->getLength(), 5.0);
    EXPECT_DOUBLE_EQ (clip->getOffset(), 1.25);
    EXPECT_DOUBLE_EQ (clip->getSpeedRatio(), 1.0 / 1.25);
}

TEST_F (ClipTest, ScaleAroundLeavesUnscalableClipsAlone)
{
    struct Case { TrackItem::Type kind; double factor; bool autoTempo; };

    // The first three rows fail on the factor alone, as a step clip does scale in the test above.
    // The marker is refused for its kind and the wave clip for its autoTempo, since a wave clip
    // without it scales below.
    const Case cases[] = {
        { TrackItem::Type::step,   1.0,  false },
        { TrackItem::Type::step,   0.01, false },
        { TrackItem::Type::step,   0.0,  false },
        { TrackItem::Type::marker, 2.0,  false },
        { TrackItem::Type::wave,   2.0,  true },
    };

    for (auto& c : cases)
    {
        auto v = clipTree (2, 4, 1);

        if (c.autoTempo)
            v.setProperty (ModelIds::autoTempo, true, nullptr);

        auto clip = makeClip (v, firstAudioTrack(), c.kind);
        // The pivot lies before the clip, so scaling by 2 would move the start from 2 to 3 as well
        // as change the length, offset and speed.
        clip->scaleAround (1.0, c.factor);
        EXPECT_EQ (clip->getStartTime(), 2.0);
        EXPECT_EQ (clip->getLength(), 4.0);
        EXPECT_EQ (clip->getOffset(), 1.0);
        EXPECT_EQ (clip->getSpeedRatio(), 1.0);
    }

    auto wave = makeClip (clipTree (2, 4, 1), firstAudioTrack(), TrackItem::Type::wave);
    wave->scaleAround (2.0, 0.5);
    EXPECT_DOUBLE_EQ (wave->getLength(), 2.0);
    EXPECT_DOUBLE_EQ (wave->getSpeedRatio(), 2.0);
}

TEST_F (ClipTest, BeatConversionsCountFromTheContentStart)
{
    // The default tempo of a new edit is 120 bpm: two beats per second.
    auto clip = makeClip (clipTree (3, 2, 1), firstAudioTrack());

    // Content starts at start - offset = 3 - 1 = 2 seconds, which is beat 0. Time 4.0 is two
    // seconds later, so it is beat 4, and the conversion back returns 4.0.
    EXPECT_NEAR (clip->timeToContentBeat (2.0), 0.0, 1e-9);
    EXPECT_NEAR (clip->timeToContentBeat (4.0), 4.0, 1e-9);
    EXPECT_NEAR (clip->contentBeatToTime (4.0), 4.0, 1e-9);
    EXPECT_NEAR (clip->getLengthInBeats(), 4.0, 1e-9);

    juce::Array<double> times { 99.0 };
    clip->getNotableTimes (times);
    EXPECT_EQ (times, (juce::Array<double> { 99.0, 3.0, 5.0 }));
}

TEST_F (ClipTest, PositionChangesMarkFoldersOnlyWithATrack)
{
    auto* folder = edit->insertNewFolderTrack ({}, nullptr, false);
    ASSERT_NE (folder, nullptr);
    auto* inner = edit->insertNewAudioTrack (TrackPlacement (folder->itemID, {}), nullptr);
    ASSERT_NE (inner, nullptr);

    auto clip = makeClip (clipTree (0, 1), *inner);
    // Making the clip may already have touched these, so they are put into the opposite state just
    // before the change under test.
    folder->collectionClipsDirty = false;
    inner->frozen = true;
    clip->numChanged = 0;

    clip->state.setProperty (ModelIds::start, 2.0, nullptr);
    EXPECT_TRUE (folder->collectionClipsDirty);
    EXPECT_FALSE (inner->frozen.get());
    EXPECT_EQ (clip->numChanged, 1);

    // The clip object lives on through the test's reference. Without a track, a change of length
    // neither calls changed() nor marks the folder it used to be in.
    clip->setTrack (nullptr);
    folder->collectionClipsDirty = false;
    clip->numChanged = 0;
    clip->state.setProperty (ModelIds::length, 4.0, nullptr);
    EXPECT_EQ (clip->numChanged, 0);
    EXPECT_FALSE (folder->collectionClipsDirty);
}

TEST_F (ClipTest, GroupAndTakeDisplayChangesCallNoChange)
{
    auto clip = makeClip (clipTree (0, 1), firstAudioTrack());
    clip->numChanged = 0;
    clip->state.setProperty (ModelIds::groupId, "0/5", nullptr);
    clip->state.setProperty (ModelIds::showingTakes, true, nullptr);
    EXPECT_EQ (clip->numChanged, 0);

    for (auto id : { ModelIds::colour, ModelIds::speed, ModelIds::sync, ModelIds::name })
        clip->state.setProperty (id, 2, nullptr);

    EXPECT_EQ (clip->numChanged, 4);
}

TEST_F (ClipTest, RenamingRefreshesSelectionsUnlessTheClipIsGone)
{
    SelectionManager sm;
    auto clip = makeClip (clipTree (0, 1), firstAudioTrack());
    // Lets refreshes left over from set-up run first, so that the count read next moves only
    // because of the rename.
    quorvelle_test::pumpMessageLoop (20);

    const int before = sm.getChangeCount();
    clip->setName ("Verse");
    EXPECT_EQ (clip->getName(), "Verse");
    quorvelle_test::pumpMessageLoop (20);
    EXPECT_GT (sm.getChangeCount(), before);

    const int afterFirst = sm.getChangeCount();
    clip->setName ("Verse");   // the same name writes nothing
    clip->state.setProperty (ModelIds::name, "Chorus", nullptr);
    // The clip is in no track, so this drops the last reference while the refresh for "Chorus" is
    // still waiting. The refresh has to cope with the clip being gone and leave the count as it
    // was.
    clip = nullptr;            // deleted before the refresh runs
    quorvelle_test::pumpMessageLoop (20);
    EXPECT_EQ (sm.getChangeCount(), afterFirst);
}

TEST_F (ClipTest, CopySettingsLeavesPositionGroupAndLink)
{
    auto a = clipTree (1, 2, 0.5);
    a.setProperty (ModelIds::name, "Source", nullptr);
    a.setProperty (ModelIds::speed, 2.0, nullptr);
    a.setProperty (ModelIds::groupId, "0/7", nullptr);
    a.setProperty (ModelIds::linkId, "0/8", nullptr);
    auto source = makeClip (a, firstAudioTrack());
    auto target = makeClip (clipTree (5, 6, 1), firstAudioTrack());

    auto& um = edit->getUndoManager();
    um.clearUndoHistory();
    target->copySettingsFrom (*source);

    // The history was cleared after both clips were made, so an empty one shows that the copy
    // itself is not recorded for undo.
    EXPECT_FALSE (um.canUndo());
    EXPECT_EQ (target->getName(), "Source");
    EXPECT_EQ (target->getSpeedRatio(), 2.0);
    EXPECT_EQ (target->getColour(), source->getColour());
    EXPECT_EQ (target->getStartTime(), 5.0);
    EXPECT_EQ (target->getLength(), 6.0);
    EXPECT_EQ (target->getOffset(), 1.0);
    EXPECT_FALSE (target->state.hasProperty (ModelIds::groupId));
    EXPECT_FALSE (target->state.hasProperty (ModelIds::linkId));
}

TEST_F (ClipTest, LinkedClipsFollowEachOtherOnceAfterLoading)
{
    edit->ensureMarkerTrack (0);
    auto* markers = edit->getMarkerTrack (0);
    ASSERT_NE (markers, nullptr);

    auto makeMarker = [&] (const juce::String& name, const juce::String& link)
    {
        auto v = clipTree (0, 1);
        v.setProperty (ModelIds::type, "marker", nullptr);
        v.setProperty (ModelIds::name, name, nullptr);

        if (link.isNotEmpty())
            v.setProperty (ModelIds::linkId, link, nullptr);

        markers->state.appendChild (v, nullptr);
        // The test sets no mediaId. It can be read from the same tree handle only after the
        // append, when the track has taken the clip in.
        return markers->findClipForID (ProjectItemID::fromProperty (v, ModelIds::mediaId));
    };

    auto* a = makeMarker ("A", "0/99");
    auto* b = makeMarker ("B", "0/99");
    auto* c = makeMarker ("C", "");
    ASSERT_TRUE (a != nullptr && b != nullptr && c != nullptr);
    // Gives b a position unlike a's, so the checks below can tell that the link carries the name
    // across but not the start or length.
    b->setPosition (7, 2, 0);

    auto& um = edit->getUndoManager();
    um.clearUndoHistory();
    um.beginNewTransaction();
    a->setName ("Intro");
    quorvelle_test::pumpMessageLoop (30);

    EXPECT_EQ (b->getName(), "Intro");
    EXPECT_EQ (c->getName(), "C");
    EXPECT_EQ (b->getStartTime(), 7.0);
    EXPECT_EQ (b->getLength(), 2.0);

    um.undo();   // one step: the copy into the linked clip was not recorded
    EXPECT_EQ (a->getName(), "A");
    quorvelle_test::pumpMessageLoop (30);
    EXPECT_EQ (b->getName(), "A");   // the undo itself is a change the link follows
}

TEST_F (ClipTest, MoveToTrackRefusesUnsuitableAndSkipsFrozenTracks)
{
    auto* second = edit->insertNewAudioTrack ({}, nullptr);
    ASSERT_NE (second, nullptr);
    edit->ensureMarkerTrack (0);

    auto v = clipTree (0, 1);
    firstAudioTrack().state.appendChild (v, nullptr);
    auto clip = makeClip (v, firstAudioTrack());

    EXPECT_FALSE (clip->moveToTrack (edit->getMarkerTrack (0)));
    EXPECT_FALSE (clip->moveToTrack (nullptr));

    second->frozen = true;
    // True does not prove that the clip moved: for a frozen target the call succeeds but the tree
    // stays under its old track. Only an unsuitable or null track gives false.
    EXPECT_TRUE (clip->moveToTrack (second));
    EXPECT_EQ (v.getParent(), firstAudioTrack().state);

    second->frozen = false;
    EXPECT_TRUE (clip->moveToTrack (second));
    EXPECT_EQ (v.getParent(), second->state);
    EXPECT_EQ (clip->getClipTrack(), second);   // followed its tree

    clip->removeFromParent();
    EXPECT_FALSE (v.getParent().isValid());
    EXPECT_EQ (clip->getClipTrack(), nullptr);
}

TEST_F (ClipTest, HidingTheOnlyTakesShrinksTheTrack)
{
    // The inherited constructors keep the default kind, step. The three takes make up the 4 lanes
    // together with one more.
    struct TakesClip  : public PlainClip
    {
        using PlainClip::PlainClip;
        bool hasAnyTakes() const override               { return true; }
        int getNumTakes (bool) const override           { return 3; }
    };

    auto& track = firstAudioTrack();
    track.height = 120.0;
    juce::ReferenceCountedObjectPtr<TakesClip> clip (new TakesClip (clipTree (0, 1), track));
    clip->initialise();
    clip->setShowingTakes (true);
    EXPECT_EQ (track.height.get(), 400.0);   // 4 lanes, each at most twice the default height 50
    EXPECT_TRUE (clip->isShowingTakes());

    track.height = 120.0;
    clip->setShowingTakes (false);
    // Hiding divides the height by the number of lanes, 120 / 4 = 30, which is why it is set back
    // to 120 first.
    EXPECT_EQ (track.height.get(), 30.0);
    EXPECT_FALSE (clip->isShowingTakes());
}
