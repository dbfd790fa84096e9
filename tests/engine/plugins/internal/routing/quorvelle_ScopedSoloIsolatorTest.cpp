// The scoped changes that renders make to solo, mute and plug-in switches, and how they
// are taken back.
#include <tests/engine/plugins/internal/racks/quorvelle_RackTestHelpers.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_ScopedSoloIsolator.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include "quorvelle_TestEdits.h"

using namespace quorvelle_engine;
using namespace quorvelle_test;

using ScopedSoloIsolatorTest = RackTest;

// Each test puts tracks or filters into a known state, lets a scoped object change them and then
// checks both the change and its undoing. The isolator and the solo disabler act when constructed
// and restore when their inner block ends, so the checks after the closing brace are the ones on
// restoring. Two tests delete a track while the disabler is alive, since the list of tracks it
// started from is then out of date. The filter disabler also acts on construction but is taken
// back with apply (true).
TEST_F (ScopedSoloIsolatorTest, IsolatingTakesBackOnlyWhatItChanged)
{
    edit->ensureNumberOfAudioTracks (3);
    auto tracks = edit->getTracksOfType<AudioTrack>();
    ASSERT_GE (tracks.size(), 3);

    tracks[0]->setMute (true);          // muted, not isolated
    tracks[1]->setSoloIsolate (true);   // isolated already
    tracks[2]->setSolo (true);          // not given to the isolator

    {
        // Track 0 loses its mute and gains isolation only for this scope. Track 1 was isolated
        // beforehand, so the destructor must leave that flag on; clearing it on all the tracks it
        // was given would fail the check after the block.
        const ScopedSoloIsolator isolator (*edit, { tracks[0], tracks[1] });
        EXPECT_FALSE (tracks[0]->isMuted (false));
        EXPECT_TRUE (tracks[0]->isSoloIsolate (false));
        EXPECT_TRUE (tracks[1]->isSoloIsolate (false));
        EXPECT_TRUE (tracks[2]->isSolo (false));
    }

    EXPECT_TRUE (tracks[0]->isMuted (false));
    EXPECT_FALSE (tracks[0]->isSoloIsolate (false));
    EXPECT_TRUE (tracks[1]->isSoloIsolate (false));
    EXPECT_TRUE (tracks[2]->isSolo (false));
}

TEST_F (ScopedSoloIsolatorTest, NoSoloWhileDisabledAndTheSameTracksAfterwards)
{
    edit->ensureNumberOfAudioTracks (3);
    auto tracks = edit->getTracksOfType<AudioTrack>();
    ASSERT_GE (tracks.size(), 3);
    tracks[0]->setSolo (true);
    tracks[2]->setSoloIsolate (true);

    {
        const ScopedSoloDisabler disabler (*edit);

        for (auto* t : tracks)
        {
            EXPECT_FALSE (t->isSolo (false));
            EXPECT_FALSE (t->isSoloIsolate (false));
        }
    }

    EXPECT_TRUE (tracks[0]->isSolo (false));
    EXPECT_FALSE (tracks[1]->isSolo (false));
    EXPECT_FALSE (tracks[1]->isSoloIsolate (false));
    EXPECT_TRUE (tracks[2]->isSoloIsolate (false));
}

TEST_F (ScopedSoloIsolatorTest, TheSoloComesBackToTheSameTrackWhenATrackAboveWasDeleted)
{
    edit->ensureNumberOfAudioTracks (3);
    auto tracks = edit->getTracksOfType<AudioTrack>();
    ASSERT_GE (tracks.size(), 3);
    // These counted pointers keep both tracks valid for the checks after the deletion, whatever
    // happens to the positions in the array.
    const Track::Ptr second = tracks[1], third = tracks[2];
    second->setSoloIsolate (true);
    third->setSolo (true);

    {
        const ScopedSoloDisabler disabler (*edit);
        // Deleting the first track moves the others up one place. A restore by position would put
        // the isolation, noted at index 1, on the third track, and would find nothing at index 2
        // for the solo.
        edit->deleteTrack (tracks[0]);
    }

    ASSERT_TRUE (edit->containsTrack (second.get()));
    ASSERT_TRUE (edit->containsTrack (third.get()));
    EXPECT_TRUE (second->isSoloIsolate (false));
    EXPECT_FALSE (second->isSolo (false));
    EXPECT_TRUE (third->isSolo (false));
    EXPECT_FALSE (third->isSoloIsolate (false));
}

TEST_F (ScopedSoloIsolatorTest, ASoloedTrackDeletedMeanwhileLeavesNoSoloBehind)
{
    edit->ensureNumberOfAudioTracks (2);
    auto tracks = edit->getTracksOfType<AudioTrack>();
    ASSERT_GE (tracks.size(), 2);
    tracks[0]->setSolo (true);

    {
        const ScopedSoloDisabler disabler (*edit);
        // The track whose solo was switched off no longer belongs to the edit when the disabler
        // ends, so its solo must not land on a neighbour.
        edit->deleteTrack (tracks[0]);
    }

    // The tracks are fetched again because the earlier array still lists the deleted one.
    for (auto* t : edit->getTracksOfType<AudioTrack>())
        EXPECT_FALSE (t->isSolo (false));
}

TEST_F (ScopedSoloIsolatorTest, PluginsInTheRangeAreSwitchedOffAndBack)
{
    struct Case { int first, end; std::vector<bool> offWhileApplied; };
    // The end is exclusive and positions outside the list are ignored: 3 to 99 covers filters 3
    // and 4, -4 to 2 covers 0 and 1, and the reversed range 6 to 2 covers none.
    const Case cases[] = {
        { 3, 99, { false, false, false, true, true } },
        { 6, 2,  { false, false, false, false, false } },
        { -4, 2, { true, true, false, false, false } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.first) + ".." + juce::String (c.end));
        TestEditSetup setup;
        setup.addFilters = [] (int, AudioFilterList& list)
        {
            for (int i = 0; i < 5; ++i)
                addVolumeAndPan (list, 0.5f, 0.0f);
        };

        // A fresh edit for each range keeps switches left by one case out of the next.
        auto e = createTestEdit (setup);
        auto* track = e->getTracksOfType<AudioTrack>().getFirst();
        ASSERT_NE (track, nullptr);
        auto filters = track->getFilterList()->getFilters();
        ASSERT_EQ (filters.size(), 5);
        filters[4]->setEnabled (false);    // off before: stays off after

        ScopedFilterDisabler disabler (*track, c.first, c.end);

        // Filter 4 is expected off in all the cases, because it was off before the range was
        // applied.
        for (int p = 0; p < 5; ++p)
            EXPECT_EQ (filters[p]->isEnabled(), ! c.offWhileApplied[(size_t) p] && p != 4) << p;

        // Restoring happens here, while the object is still alive, and must not switch on filter
        // 4.
        disabler.apply (true);

        for (int p = 0; p < 5; ++p)
            EXPECT_EQ (filters[p]->isEnabled(), p != 4) << p;
    }
}
