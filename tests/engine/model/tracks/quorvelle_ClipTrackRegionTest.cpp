// Splitting, region deletion, inserted space and new-clip creation on clip tracks.
#include "../support/quorvelle_TestSupport.h"
#include "model/clips/quorvelle_ClipStateTestHelpers.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_UndoTransactionTimer.h>
#include <quorvelle_engine/model/edit/quorvelle_EditRegionCommands.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrackRegions.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilter.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <algorithm>
#include <tuple>
#include <vector>

using namespace quorvelle_engine;

namespace
{
    // One clip's place on a track, in seconds. Expected lists are written as spans, and a default
    // Span {} is all zeros, which the split table uses where no second piece is expected.
    struct Span
    {
        double start, end, offset;
        // Each field may differ by just under 1e-9 s, so times reached by adding and subtracting
        // still match literals such as 3.002. That is far finer than the 0.5 ms steps the cases
        // depend on.
        bool operator== (const Span& o) const
        {
            return std::abs (start - o.start) < 1e-9 && std::abs (end - o.end) < 1e-9 && std::abs (offset - o.offset) < 1e-9;
        }
    };

    // Lets a failed EXPECT_EQ print spans in readable form, for example [5..10 +5].
    std::ostream& operator<< (std::ostream& s, const Span& p)
    {
        return s << "[" << p.start << ".." << p.end << " +" << p.offset << "]";
    }

    class ClipTrackRegionTest  : public quorvelle_test::EditTest
    {
    protected:
        AudioTrack& track()   { return *edit->getTracksOfType<AudioTrack>().getFirst(); }

        // Puts a clip on the track by appending its state to the track's tree, without going
        // through the insertion functions under test. The state lands last in the tree whatever
        // its start, which the unsorted insert-space case relies on. Without onTrack the first
        // audio track is used.
        Clip* addClip (const char* type, double start, double length, double offset = 0.0,
                       const juce::NamedValueSet& properties = {}, ClipTrack* onTrack = nullptr)
        {
            auto& t = onTrack != nullptr ? *onTrack : track();
            auto v = quorvelle_test::makeClipState (type, "clip", start, length, offset, properties);
            t.state.appendChild (v, nullptr);
            // The clip object is looked up by the ID stored in the appended state. Tests that go
            // on to use the result check it for null first.
            return t.findClipForID (ProjectItemID::fromProperty (v, ModelIds::mediaId));
        }

        // Reads every clip on the first audio track and sorts by start, then end, then offset, so
        // an expected list doesn't depend on the order of the tree. Clips sharing a start come
        // shortest first: { 5, 6, 1 } goes before { 5, 10, 5 }.
        std::vector<Span> spans()
        {
            std::vector<Span> result;

            for (auto* c : track().getClips())
                result.push_back ({ c->getStartTime(), c->getEndTime(), c->getOffset() });

            std::sort (result.begin(), result.end(), [] (auto& a, auto& b)
            {
                return std::tie (a.start, a.end, a.offset) < std::tie (b.start, b.end, b.offset);
            });
            return result;
        }

        /** Runs the operation as the user would, and checks that one undo brings the
            edit's tree back exactly as it was.
        */
        void expectOneUndoStep (const std::function<void()>& operation)
        {
            auto& um = edit->getUndoManager();

            // The snapshots are compared as text, so child order counts. Sorting every clip track
            // first keeps a re-sort left over from the test's setup from showing up as a
            // difference.
            for (auto* t : edit->getTracksOfType<ClipTrack>())
                t->sortTrackState();

            // Work still queued from the setup runs here. If it ran later, its changes would land
            // in the transaction that the single undo takes back.
            quorvelle_test::pumpMessageLoop (100);
            // Closes off the setup's changes, so that the undo below reverts the operation and
            // leaves the clips the test added in place.
            um.beginNewTransaction();
            const auto before = edit->state.toXmlString();

            operation();
            quorvelle_test::pumpMessageLoop (200);   // lets the track re-sort and the undo timer settle

            // An operation that did nothing would pass the comparison after undo, so a real change
            // is demanded first.
            EXPECT_NE (edit->state.toXmlString(), before);
            // Exactly one undo is made. If the operation had spread its changes over two
            // transactions, the earlier one would still be in the tree and the last comparison
            // would fail.
            EXPECT_TRUE (um.undo());
            quorvelle_test::pumpMessageLoop (50);
            EXPECT_EQ (edit->state.toXmlString(), before);
        }
    };
}

//==============================================================================
TEST_F (ClipTrackRegionTest, SplitClipPositionsFadesAndLoopOffsets)
{
    // One clip, one cut time in edit seconds, and the two pieces expected. The second offset is
    // the first plus the distance to the cut, wrapped by the loop length if there is one. With 4
    // beats (2 s), a cut 5 s in gives 5 mod 2 = 1, and offset 0.5 cut 7 s in gives 7.5 mod 2 =
    // 1.5. Without a loop, 5 stays 5.
    struct Case
    {
        const char* what;
        const char* type;
        double start, length, offset, fadeIn, fadeOut, loopBeats, time;
        bool splits;
        Span first, second;
        double firstFadeIn, firstFadeOut, secondFadeIn, secondFadeOut;
    };

    // 120 bpm: one beat is half a second.
    const Case cases[] = {
        { "plain",          "wave", 10, 10, 1, 0, 0, 0, 14,     true,  { 10, 14, 1 }, { 14, 20, 5 }, 0, 0, 0, 0 },
        { "faded",          "wave",  0, 10, 0, 1, 1, 0, 5,      true,  { 0, 5, 0 },   { 5, 10, 5 },  1, 0, 0, 1 },
        { "long fades",     "wave",  0, 10, 0, 4, 3, 0, 2,      true,  { 0, 2, 0 },   { 2, 10, 2 },  2, 0, 0, 3 },
        { "looped midi",    "midi",  0, 10, 0, 0, 0, 4, 5,      true,  { 0, 5, 0 },   { 5, 10, 1 },  0, 0, 0, 0 },
        { "looped, offset", "midi",  2, 10, 0.5, 0, 0, 4, 9,    true,  { 2, 9, 0.5 }, { 9, 12, 1.5 }, 0, 0, 0, 0 },
        { "unlooped midi",  "midi",  0, 10, 0, 0, 0, 0, 5,      true,  { 0, 5, 0 },   { 5, 10, 5 },  0, 0, 0, 0 },
        { "0.5 ms in",      "wave",  3, 4, 0, 0, 0, 0, 3.0005,  false, { 3, 7, 0 },   {},            0, 0, 0, 0 },
        { "2 ms in",        "wave",  3, 4, 0, 0, 0, 0, 3.002,   true,  { 3, 3.002, 0 }, { 3.002, 7, 0.002 }, 0, 0, 0, 0 },
        { "0.5 ms to end",  "wave",  3, 4, 0, 0, 0, 0, 6.9995,  false, { 3, 7, 0 },   {},            0, 0, 0, 0 },
        { "outside",        "midi",  3, 4, 0, 0, 0, 0, 9,       false, { 3, 7, 0 },   {},            0, 0, 0, 0 },
    };

    // The cases share one track, so each takes its clips off again at the end of its round.
    for (auto& c : cases)
    {
        juce::NamedValueSet props;

        // A zero in the table means the property is left out of the state altogether, so the clip
        // is tested without it rather than with an explicit 0.
        if (c.loopBeats > 0)
            props.set (ModelIds::loopLengthBeats, c.loopBeats);

        if (c.fadeIn > 0)    props.set (ModelIds::fadeIn, c.fadeIn);
        if (c.fadeOut > 0)   props.set (ModelIds::fadeOut, c.fadeOut);

        // The counted pointer keeps the clip object alive while its state is edited and finally
        // removed from the track.
        Clip::Ptr clip (addClip (c.type, c.start, c.length, c.offset, props));
        ASSERT_NE (clip, nullptr) << c.what;

        // The clip passed in stays on as the earlier piece, and the returned clip is the later
        // one.
        auto second = track().splitClip (*clip, c.time);
        // Null means the cut was refused. 3.0005 is 0.5 ms after the start and 6.9995 is 0.5 ms
        // before the end, both too close, while 3.002 is 2 ms in and splits. A time of 9 lies past
        // the clip's end at 7.
        ASSERT_EQ (second != nullptr, c.splits) << c.what;
        // Checked for refused cuts as well, where the clip must keep its full span.
        EXPECT_EQ ((Span { clip->getStartTime(), clip->getEndTime(), clip->getOffset() }), c.first) << c.what;

        if (second != nullptr)
        {
            EXPECT_EQ ((Span { second->getStartTime(), second->getEndTime(), second->getOffset() }), c.second) << c.what;
            // The pieces need different IDs because clips are looked up by ID on their track.
            EXPECT_NE (second->itemID, clip->itemID) << c.what;
            EXPECT_EQ (second->getName(), clip->getName()) << c.what;
            EXPECT_EQ ((double) second->state.getProperty (ModelIds::loopLengthBeats, 0.0), c.loopBeats) << c.what;

            if (auto* a = dynamic_cast<AudioClipBase*> (clip.get()))
            {
                auto* b = dynamic_cast<AudioClipBase*> (second.get());
                ASSERT_NE (b, nullptr);
                // The fades at the cut become 0, and the outer ones stay but must fit their piece.
                // In "long fades", a 4 s fade-in on a clip cut at 2 s is limited to the 2 s that
                // remain, while the later piece is 8 s long and keeps its 3 s fade-out.
                EXPECT_NEAR (a->getFadeInLength(), c.firstFadeIn, 1e-9) << c.what;
                EXPECT_NEAR (a->getFadeOutLength(), c.firstFadeOut, 1e-9) << c.what;
                EXPECT_NEAR (b->getFadeInLength(), c.secondFadeIn, 1e-9) << c.what;
                EXPECT_NEAR (b->getFadeOutLength(), c.secondFadeOut, 1e-9) << c.what;
            }

            track().state.removeChild (second->state, nullptr);
        }

        track().state.removeChild (clip->state, nullptr);
    }
}

TEST_F (ClipTrackRegionTest, SplitClipIsOneUndoStepAndRestartsTheUndoTimer)
{
    Clip::Ptr clip (addClip ("wave", 10, 10, 1, { { ModelIds::fadeIn, 1.0 }, { ModelIds::fadeOut, 2.0 } }));
    ASSERT_NE (clip, nullptr);

    expectOneUndoStep ([&]
    {
        ASSERT_NE (track().splitClip (*clip, 14), nullptr);
        // The timer is examined inside the operation, straight after the split, because the helper
        // then runs the message loop for 200 ms and the timer may have fired by the end of that.
        auto* timer = edit->getUndoTransactionTimer();
        ASSERT_NE (timer, nullptr);
        EXPECT_TRUE (timer->isTimerRunning());
    });

    // After the undo there is one clip again, with its full length and its old offset.
    EXPECT_EQ (spans(), (std::vector<Span> { { 10, 20, 1 } }));
}

TEST_F (ClipTrackRegionTest, SplitAtCutsOnlyTheClipsThatSpanTheTime)
{
    addClip ("wave", 0, 10);
    addClip ("midi", 4, 2);
    addClip ("wave", 5.0005, 3);    // starts within 1 ms of the cut
    addClip ("wave", 6, 1);         // after it
    // This clip spans the cut, running from 1 to 9, but it has a group ID and so must stay whole.
    auto* grouped = addClip ("wave", 1, 8, 0, { { ModelIds::groupId, "1234/77" } });
    ASSERT_NE (grouped, nullptr);

    splitAt (track(), 5);

    // The clips at 0..10 and 4..6 are cut, giving later pieces with offsets 5 and 1. The other
    // three keep their spans.
    EXPECT_EQ (spans(), (std::vector<Span> { { 0, 5, 0 }, { 1, 9, 0 }, { 4, 5, 0 }, { 5, 6, 1 },
                                             { 5, 10, 5 }, { 5.0005, 8.0005, 0 }, { 6, 7, 0 } }));
}

//==============================================================================
TEST_F (ClipTrackRegionTest, DeleteRegionCutsTrimsAndRemoves)
{
    // Each clip alone against the range 5..8.
    struct Case { const char* what; double start, length, offset; std::vector<Span> expected; };

    // Times after the range don't move, since no gap is closed here. A piece that begins at 8 has
    // its offset advanced by what was cut from its front: 2..12 with offset 1 resumes 6 s in, at
    // offset 7, and 7..9 with offset 3 loses 1 s and gets 4. Clips that merely touch 5 or 8 are
    // left as they are.
    const Case cases[] = {
        { "across both ends", 0, 10, 0,   { { 0, 5, 0 }, { 8, 10, 8 } } },
        { "across, offset",   2, 10, 1,   { { 2, 5, 1 }, { 8, 12, 7 } } },
        { "inside",           6, 1, 0,    {} },
        { "exactly the range", 5, 3, 0,   {} },
        { "over the start",   4, 2, 0,    { { 4, 5, 0 } } },
        { "over the end",     7, 2, 0,    { { 8, 9, 1 } } },
        { "over the end, offset", 7, 2, 3, { { 8, 9, 4 } } },
        { "touching after",   8, 1, 0,    { { 8, 9, 0 } } },
        { "touching before",  3, 2, 0,    { { 3, 5, 0 } } },
    };

    for (auto& c : cases)
    {
        addClip ("wave", c.start, c.length, c.offset);
        // The last argument is the selection to update, and null runs the deletion without one.
        deleteRegion (track(), 5, 8, nullptr);
        EXPECT_EQ (spans(), c.expected) << c.what;

        // Removing a state changes the track's list of clips, so the loop walks a copy of it.
        for (auto* clip : juce::Array<Clip*> (track().getClips()))
            track().state.removeChild (clip->state, nullptr);
    }
}

TEST_F (ClipTrackRegionTest, DeleteRegionOnLoopedFadedAndStretchedClips)
{
    auto* faded = dynamic_cast<AudioClipBase*> (addClip ("wave", 0, 10, 0, { { ModelIds::fadeIn, 1.0 }, { ModelIds::fadeOut, 1.5 } }));
    auto* stretched = dynamic_cast<AudioClipBase*> (addClip ("wave", 4, 2, 0, { { ModelIds::autoTempo, true }, { ModelIds::speed, 2.0 } }));
    // Four beats are 2 s at 120 bpm, so this 10 s clip repeats its material five times.
    auto* looped = addClip ("midi", 12, 10, 0, { { ModelIds::loopLengthBeats, 4.0 } });
    ASSERT_TRUE (faded != nullptr && stretched != nullptr && looped != nullptr);

    deleteRegion (track(), 5, 8, nullptr);
    // The cut at 13 gives the later piece offset 1, and trimming its head to 16.5 adds 3.5 to make
    // 4.5. That trim isn't wrapped into the 2 s loop, unlike the offset a split produces.
    deleteRegion (track(), 13, 16.5, nullptr);

    // The later piece of the looped clip is cut 1 s into its material (within the first
    // loop of 2 s), then its head is trimmed by another 3.5 s.
    EXPECT_EQ (spans(), (std::vector<Span> { { 0, 5, 0 }, { 4, 5, 0 }, { 8, 10, 8 }, { 12, 13, 0 }, { 16.5, 22, 4.5 } }));

    // The original object is now the piece 0..5. It keeps its 1 s fade-in and has no fade-out,
    // because its old end belongs to the later piece.
    EXPECT_NEAR (faded->getFadeInLength(), 1.0, 1e-9);
    EXPECT_NEAR (faded->getFadeOutLength(), 0.0, 1e-9);

    for (auto* c : track().getClips())
    {
        // The exact comparison works because the later piece starts at the very value passed as
        // the end of the range.
        if (c->getStartTime() == 8.0)
        {
            auto* right = dynamic_cast<AudioClipBase*> (c);
            ASSERT_NE (right, nullptr);
            EXPECT_NEAR (right->getFadeInLength(), 0.0, 1e-9);
            EXPECT_NEAR (right->getFadeOutLength(), 1.5, 1e-9);
        }

        if (c->getStartTime() == 4.0)
        {
            // Trimming the clip from 4..6 to 4..5 must not drop its tempo setting.
            EXPECT_TRUE ((bool) c->state.getProperty (ModelIds::autoTempo));
        }
    }
}

TEST_F (ClipTrackRegionTest, DeleteRegionSelectsTheLaterPieceAndIsOneUndoStep)
{
    Clip::Ptr clip (addClip ("wave", 0, 10, 0, { { ModelIds::fadeIn, 2.0 } }));
    // This clip lies wholly inside 5..8 and disappears. The next one, 7..10, loses its first
    // second and also ends up starting at 8.
    addClip ("midi", 6, 1);
    addClip ("wave", 7, 3);
    SelectionManager selection;
    selection.select (clip.get(), false);

    expectOneUndoStep ([&]
    {
        deleteRegion (track(), 5, 8, &selection);
        EXPECT_EQ (spans(), (std::vector<Span> { { 0, 5, 0 }, { 8, 10, 1 }, { 8, 10, 8 } }));

        auto selected = selection.getSelectedObjects();
        // Just the later piece of the previously selected clip is selected, not everything the
        // deletion touched.
        ASSERT_EQ (selected.size(), 1);
        auto* piece = dynamic_cast<Clip*> (selected[0]);
        ASSERT_NE (piece, nullptr);
        EXPECT_EQ (piece->getStartTime(), 8.0);
        // Two clips now start at 8, so the offset tells them apart: 8 for the piece of the
        // selected clip, 1 for the trimmed neighbour.
        EXPECT_EQ (piece->getOffset(), 8.0);
        EXPECT_FALSE (selection.isSelected (clip.get()));
    });

    EXPECT_EQ (spans(), (std::vector<Span> { { 0, 10, 0 }, { 6, 7, 0 }, { 7, 10, 0 } }));
}

//==============================================================================
TEST_F (ClipTrackRegionTest, InsertSpaceMovesClipsByTheirMidpoints)
{
    // Space of 5 s is inserted at 10. A clip moves whole if its midpoint is at or after 10: 8..14
    // has midpoint 11 and becomes 13..19. The results fit a walk back from the latest start that
    // ends at the first midpoint before 10, so 8..9 (midpoint 8.5) ends it before 0..30 is
    // reached, although that one's midpoint is 15.
    struct Case { const char* what; std::vector<Span> clips, expected; bool sorted = true; };

    const Case cases[] = {
        { "later clips", { { 0, 4, 0 }, { 8, 14, 0 }, { 12, 13, 1 } }, { { 0, 4, 0 }, { 13, 19, 0 }, { 17, 18, 1 } } },
        { "walk stops",  { { 0, 30, 0 }, { 8, 9, 0 } },                { { 0, 30, 0 }, { 8, 9, 0 } } },
        { "midpoint on the time", { { 9, 11, 2 } },                    { { 14, 16, 2 } } },
        // a clip just added at the end of the tree, before the track re-sorts it
        { "not yet sorted", { { 0, 2, 0 }, { 12, 13, 0 }, { 1, 1.5, 0 } }, { { 0, 2, 0 }, { 1, 1.5, 0 }, { 17, 18, 0 } }, false },
    };

    for (auto& c : cases)
    {
        for (auto& s : c.clips)
            addClip ("wave", s.start, s.end - s.start, s.offset);

        // The unsorted case skips this wait, leaving 1..1.5 last in the tree. A walk in tree order
        // would end there and miss the clip at 12, which must still move to 17.
        if (c.sorted)
            quorvelle_test::pumpMessageLoop (20);   // the track sorts its clips by start

        track().insertSpaceIntoTrack (10, 5);
        EXPECT_EQ (spans(), c.expected) << c.what;

        for (auto* clip : juce::Array<Clip*> (track().getClips()))
            track().state.removeChild (clip->state, nullptr);
    }
}

TEST_F (ClipTrackRegionTest, InsertSpaceMovesPluginAutomationAtOrAfterTheTime)
{
    auto* filter = track().getFilterList()->getFilters().getFirst();
    ASSERT_NE (filter, nullptr);
    auto* param = filter->getAutomatableParameter (0);
    ASSERT_NE (param, nullptr);
    auto& curve = param->getCurve();
    const auto range = param->getValueRange();
    // A quarter of the way into the parameter's range is a legal value whatever that range is.
    const float v = range.getStart() + range.getLength() * 0.25f;

    for (double t : { 2.0, 10.0, 11.0 })
        ASSERT_GE (curve.addPoint (t, v, 0.0f), 0);

    track().insertSpaceIntoTrack (10, 5);

    // The point exactly at 10 moves along with the later one, and the point at 2 stays.
    ASSERT_EQ (curve.getNumPoints(), 3);
    EXPECT_EQ (curve.getPointTime (0), 2.0);
    EXPECT_EQ (curve.getPointTime (1), 15.0);
    EXPECT_EQ (curve.getPointTime (2), 16.0);
}

//==============================================================================
TEST_F (ClipTrackRegionTest, InsertNewClipLimitsItsEndAndRefusesALateStart)
{
    // The clip starts 1 s before the latest allowed end and asks for 10 s, so its length is cut to
    // 1 s.
    auto* clip = insertNewClipWithNewID (track(), "late", TrackItem::Type::midi, {}, false, false,
                                                 Clip::maximumLength - 1, 10, 0, {});
    ASSERT_NE (clip, nullptr);
    EXPECT_EQ (clip->getLength(), 1.0);
    EXPECT_EQ (clip->getName(), "late");
    EXPECT_EQ (clip->state.getProperty (ModelIds::type).toString(), "midi");

    // A refused insertion must leave no clip state behind in the tree, which a null result alone
    // wouldn't show.
    const int before = track().getNumClipStates();
    EXPECT_EQ (insertNewClipWithNewID (track(), "too late", TrackItem::Type::midi, {}, false, false,
                                               Clip::maximumLength, 10, 0, {}), nullptr);
    EXPECT_EQ (track().getNumClipStates(), before);
}

TEST_F (ClipTrackRegionTest, InsertNewClipSetsSyncAndCrossfadeDefaults)
{
    // These settings are shared by the whole process, so their values are kept and put back at the
    // end for the tests that follow.
    const bool savedMidi = remapMidiOnTempo.load(), savedAudio = remapAudioOnTempo.load();
    auto& settings = UserSettings::getInstance();
    const auto savedXFade = settings.getValue ("xFade");

    // A sync value already in the state wins. Otherwise it is 0 when remapping is on and 1 when it
    // is off. The crossfade property appears for a wave clip with xFade set, and not for a MIDI
    // clip even then.
    struct Case { TrackItem::Type type; bool remap; int xFade; juce::var presetSync; int sync; bool crossfade; };

    const Case cases[] = {
        { TrackItem::Type::midi, true,  0, {}, 0, false },
        { TrackItem::Type::midi, false, 1, {}, 1, false },
        { TrackItem::Type::midi, false, 0, 0,  0, false },
        { TrackItem::Type::wave, true,  1, {}, 0, true },
        { TrackItem::Type::wave, false, 0, {}, 1, false },
    };

    for (auto& c : cases)
    {
        // Loading comes before the two assignments, so the values of the case have the last word.
        loadRemapOnTempoSettings();
        remapMidiOnTempo = c.remap;
        remapAudioOnTempo = c.remap;
        settings.setValue ("xFade", c.xFade);

        juce::ValueTree v (ModelIds::CLIP);

        // Void means no preset, which differs from a preset of 0. With remapping off the default
        // would be 1, so the case that presets 0 and expects 0 proves the preset was kept.
        if (! c.presetSync.isVoid())
            v.setProperty (ModelIds::sync, c.presetSync, nullptr);

        auto* clip = insertNewClipWithNewID (track(), "c", c.type, {}, false, false, 1, 2, 0, v);
        ASSERT_NE (clip, nullptr);
        // The fallback of -1 matches no expected value, so a sync property that was never written
        // fails the check.
        EXPECT_EQ ((int) clip->state.getProperty (ModelIds::sync, -1), c.sync) << (int) c.type << c.remap;
        EXPECT_EQ (clip->state.hasProperty (ModelIds::autoCrossfade), c.crossfade) << (int) c.type << c.xFade;
        EXPECT_EQ (ProjectItemID::fromProperty (clip->state, ModelIds::mediaId), clip->itemID);
        track().state.removeChild (clip->state, nullptr);
    }

    remapMidiOnTempo = savedMidi;
    remapAudioOnTempo = savedAudio;
    settings.setValue ("xFade", savedXFade);
}

TEST_F (ClipTrackRegionTest, InsertNewClipColoursByTheAudioTrackIndex)
{
    // Adds tracks until there are three, because the colour expected below depends on the track
    // having index 2.
    while (edit->getTracksOfType<AudioTrack>().size() < 3)
        ASSERT_NE (edit->insertNewAudioTrack ({}, nullptr), nullptr);

    auto* third = edit->getTracksOfType<AudioTrack>()[2];
    auto* clip = insertNewClipWithNewID (*third, "c", TrackItem::Type::midi, {}, false, false, 0, 1, 0, {});
    ASSERT_NE (clip, nullptr);
    const auto d = clip->getDefaultColour();
    // The hue is the track index in ninths, here 2/9 or about 0.222. The tolerance is needed
    // because a colour is stored in 8-bit components, which rounds hue and brightness.
    EXPECT_NEAR (clip->getColour().getHue(), 2.0f / 9.0f, 0.01f);
    EXPECT_NEAR (clip->getColour().getBrightness(), d.getBrightness(), 0.01f);

    // A colour given in the state takes precedence over the one derived from the track.
    juce::ValueTree own (ModelIds::CLIP);
    own.setProperty (ModelIds::colour, "ff123456", nullptr);
    auto* coloured = insertNewClipWithNewID (*third, "c", TrackItem::Type::midi, {}, false, false, 2, 1, 0, own);
    ASSERT_NE (coloured, nullptr);
    EXPECT_EQ (coloured->getColour(), juce::Colour (0xff123456));
}

TEST_F (ClipTrackRegionTest, InsertNewClipCanClearItsRange)
{
    addClip ("wave", 0, 10);
    // The first of the two flags clears 4..6 before the clip goes in. The old clip 0..10 is left
    // as 0..4 and 6..10, the latter with offset 6.
    auto* clip = insertNewClipWithNewID (track(), "new", TrackItem::Type::wave, {}, true, false, 4, 2, 0, {});
    ASSERT_NE (clip, nullptr);
    EXPECT_EQ (spans(), (std::vector<Span> { { 0, 4, 0 }, { 4, 6, 0 }, { 6, 10, 6 } }));
}

//==============================================================================
namespace
{
    // Adds a selection tied to the edit's view state, because the commands tested below are handed
    // the view state rather than a track or a selection.
    class RegionCommandTest  : public ClipTrackRegionTest
    {
    protected:
        void SetUp() override
        {
            // The base class has to run first, since the lines after it use the edit.
            ClipTrackRegionTest::SetUp();
            selection.editViewState = &edit->getViewState();
            selection.edit = edit.get();
            // The clipboard and the recorded messages outlive a single test, so leftovers from
            // another one are cleared before the commands run.
            Clipboard::getInstance()->clear();
            quorvelle_test::TestCallouts::get().bubbleErrors.clear();
        }

        void TearDown() override
        {
            // The selection lets go of its objects and of the view state while the edit is still
            // there, and the base class clears up last.
            selection.deselectAll();
            selection.editViewState = nullptr;
            Clipboard::getInstance()->clear();
            ClipTrackRegionTest::TearDown();
        }

        void setMarks (double in, double out)
        {
            edit->getViewState().markIn = in;
            edit->getViewState().markOut = out;
        }

        // Does what spans() does, for a track of the caller's choice.
        static std::vector<Span> spansOf (ClipTrack& t)
        {
            std::vector<Span> result;

            for (auto* c : t.getClips())
                result.push_back ({ c->getStartTime(), c->getEndTime(), c->getOffset() });

            std::sort (result.begin(), result.end(), [] (auto& a, auto& b)
            {
                return std::tie (a.start, a.end, a.offset) < std::tie (b.start, b.end, b.offset);
            });
            return result;
        }

        SelectionManager selection;
    };
}

TEST_F (RegionCommandTest, DeleteMarkedRegionClosesTheGapInClipsAndAutomation)
{
    addClip ("wave", 0, 4);
    addClip ("wave", 12, 2);
    auto* param = track().getFilterList()->getFilters().getFirst()->getAutomatableParameter (0);
    ASSERT_NE (param, nullptr);
    const auto r = param->getValueRange();
    ASSERT_GE (param->getCurve().addPoint (11.0, r.getStart(), 0.0f), 0);
    setMarks (10, 5);   // the marks in either order

    expectOneUndoStep ([&]
    {
        // The flags ask for every track, not just selected ones, and for the gap to be closed.
        // With 5..10 removed, later material moves 5 s earlier: the clip from 12 to 7 and the
        // automation point from 11 to 6.
        deleteMarkedRegion (edit->getViewState(), false, true);
        EXPECT_EQ (spans(), (std::vector<Span> { { 0, 4, 0 }, { 7, 9, 0 } }));
        ASSERT_EQ (param->getCurve().getNumPoints(), 1);
        EXPECT_DOUBLE_EQ (param->getCurve().getPointTime (0), 6.0);
    });
}

TEST_F (RegionCommandTest, DeleteMarkedRegionClosesTheGapInsideRacksOncePerRackType)
{
    // One rack type used on two tracks: its plug-in's curve loses the region once, not
    // once for each track that uses the rack.
    auto* second = edit->findOrAppendAudioTrack (edit->getAllTracks (true).size());
    ASSERT_NE (second, nullptr);
    // The test needs two separate tracks, so it stops here if the first one was handed back.
    ASSERT_NE (second, &track());

    auto rack = getRackList (*edit)->addNewRackType();
    ASSERT_NE (rack, nullptr);
    auto inside = edit->getFilterCache()->createNewFilter (VolumeAndPanFilter::xmlTypeName, {});
    ASSERT_NE (inside, nullptr);
    rack->addFilter (inside, { 0.5f, 0.5f }, false);

    // Each track gets its own rack filter made from the one shared type, so the plug-in inside can
    // be reached through both tracks.
    for (auto* t : { &track(), second })
        ASSERT_NE (t->getFilterList()->insertFilter (RackFilter::create (*rack), -1), nullptr);

    auto* racked = inside->getAutomatableParameter (0);
    ASSERT_NE (racked, nullptr);
    auto* own = track().getFilterList()->getFilters().getFirst()->getAutomatableParameter (0);
    ASSERT_NE (own, nullptr);
    // Confirms that the track's first filter is still its own and not the one in the rack, so the
    // two curves are separate.
    ASSERT_NE (own, racked);

    for (auto* p : { racked, own })
        ASSERT_GE (p->getCurve().addPoint (11.0, p->getValueRange().getStart(), 0.0f), 0);

    addClip ("wave", 0, 4);
    addClip ("wave", 12, 2);
    setMarks (5, 10);

    expectOneUndoStep ([&]
    {
        deleteMarkedRegion (edit->getViewState(), false, true);
        EXPECT_EQ (spans(), (std::vector<Span> { { 0, 4, 0 }, { 7, 9, 0 } }));

        for (auto* p : { own, racked })
        {
            // The single pass takes the point from 11 to 6. A second pass over the same curve
            // would find it at 6, inside the marked 5..10, so both the count and the time expose a
            // repeat.
            ASSERT_EQ (p->getCurve().getNumPoints(), 1) << p->getParameterName();
            EXPECT_DOUBLE_EQ (p->getCurve().getPointTime (0), 6.0) << p->getParameterName();
        }
    });
}

TEST_F (RegionCommandTest, DeleteMarkedRegionChoosesItsTracks)
{
    auto* second = edit->findOrAppendAudioTrack (edit->getAllTracks (true).size());
    ASSERT_NE (second, nullptr);
    ASSERT_NE (second, &track());

    struct Case { const char* what; double in, out; bool selectedOnly, selectSecond, closeGaps;
                  std::vector<Span> first, other; };

    // A range of 0.05 ms is ignored. Asking for selected tracks with none selected changes nothing
    // instead of falling back to all of them. With the second track selected, its later piece
    // keeps offset 6 but moves from 6..10 to 4..8, and the first track stays whole.
    const Case cases[] = {
        { "too short",       4, 4.00005, false, false, false, { { 0, 10, 0 } },             { { 0, 10, 0 } } },
        { "all tracks",      4, 6,       false, false, false, { { 0, 4, 0 }, { 6, 10, 6 } }, { { 0, 4, 0 }, { 6, 10, 6 } } },
        { "nothing selected", 4, 6,      true,  false, false, { { 0, 10, 0 } },             { { 0, 10, 0 } } },
        { "selected track",  4, 6,       true,  true,  true,  { { 0, 10, 0 } },             { { 0, 4, 0 }, { 4, 8, 6 } } },
    };

    for (auto& c : cases)
    {
        // Both tracks start each case with one fresh 10 s clip.
        for (ClipTrack* t : { (ClipTrack*) &track(), (ClipTrack*) second })
        {
            for (auto* clip : juce::Array<Clip*> (t->getClips()))
                t->state.removeChild (clip->state, nullptr);

            addClip ("wave", 0, 10, 0, {}, t);
        }

        selection.deselectAll();

        if (c.selectSecond)
            selection.select (second, false);

        setMarks (c.in, c.out);
        deleteMarkedRegion (edit->getViewState(), c.selectedOnly, c.closeGaps);
        EXPECT_EQ (spansOf (track()), c.first) << c.what;
        EXPECT_EQ (spansOf (*second), c.other) << c.what;

        if (c.selectSecond)
        {
            EXPECT_TRUE (selection.isSelected (second)) << c.what;   // the selection comes back
        }
    }
}

TEST_F (RegionCommandTest, InsertSpaceAndPasteMakesRoomForTheClipboard)
{
    juce::XmlElement set ("CLIPSET");

    for (auto [start, length] : { std::pair { 2.0, 1.0 }, std::pair { 6.0, 3.0 } })
    {
        auto* e = set.createNewChildElement ("CLIP");
        e->setAttribute ("type", "midi");
        e->setAttribute ("name", "pasted");
        // The clips stood at 2 and 6, and taking off the first start gives 0 and 4.
        e->setAttribute ("start", start - 2.0);
        e->setAttribute ("length", length);
        // The outer element carries the position, and the nested one of the same name carries the
        // clip's own state with its note sequence.
        auto* state = e->createNewChildElement ("CLIP");
        state->setAttribute ("type", "midi");
        state->createNewChildElement ("MIDISEQUENCE");
    }

    // Times in a clip set are relative to its first clip: 0..1 and 4..7, 7 s of material.
    Clipboard::getInstance()->addItem (set);
    addClip ("wave", 3, 4);
    addClip ("wave", 10, 2);
    auto& vs = edit->getViewState();
    vs.cursorPosition = 5.0;
    vs.insertPointTime = 5.0;
    vs.insertPointTrackID = track().itemID;

    expectOneUndoStep ([&]
    {
        insertSpaceAndPaste (vs);
        // The clip 3..7 is first split at the cursor, then 7 s of space pushes its later half from
        // 5..7 to 12..14 and the clip at 10 to 17. The pasted clips take the room at 5 + 0 and 5 +
        // 4.
        EXPECT_EQ (spans(), (std::vector<Span> { { 3, 5, 0 }, { 5, 6, 0 }, { 9, 12, 0 }, { 12, 14, 2 }, { 17, 19, 0 } }));
    });
}

TEST_F (RegionCommandTest, InsertSpaceAndPasteWithAnEmptyClipboard)
{
    addClip ("wave", 10, 2);
    edit->getViewState().cursorPosition = 5.0;
    insertSpaceAndPaste (edit->getViewState());

    // The clipboard was emptied in SetUp, so the command reports that and stops. The clip at 10
    // lies after the cursor and would have moved if space had been inserted first.
    EXPECT_TRUE (quorvelle_test::TestCallouts::get().bubbleErrors.contains ("Nothing to paste"));
    EXPECT_EQ (spans(), (std::vector<Span> { { 10, 12, 0 } }));
}
