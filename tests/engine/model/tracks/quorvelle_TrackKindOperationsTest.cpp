// What each kind of track answers when asked for a clip by id, for its plug-ins, and to
// make room at a time.

#include "../support/quorvelle_EditFromTextTest.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TempoTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_AutomationTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>

using namespace quorvelle_engine;

namespace
{
    // One track of every kind. The folder 0/3 holds a clip track with a wave clip that has
    // its own plug-in (taking its side-chain from 0/2), an automation track and the folder 0/6, whose track holds 0/23.
    const char* everyKindEdit = R"(<EDIT>
        <TEMPOTRACK mediaId="0/9"/>
        <MARKERTRACK mediaId="0/8" trackType="0"><CLIP type="marker" mediaId="0/40" start="3" length="1"/></MARKERTRACK>
        <TRACK mediaId="0/2"><CLIP type="midi" mediaId="0/20" start="2" length="4"/></TRACK>
        <FOLDERTRACK mediaId="0/3">
          <FILTER type="volume" id="0/50"/>
          <TRACK mediaId="0/4">
            <CLIP type="wave" mediaId="0/21" start="6" length="4"><FILTER type="volume" id="0/51" sidechainSourceID="0/2"/></CLIP>
          </TRACK>
          <AUTOMATIONTRACK mediaId="0/5"/>
          <FOLDERTRACK mediaId="0/6">
            <TRACK mediaId="0/7"><CLIP type="midi" mediaId="0/23" start="8" length="1"/></TRACK>
          </FOLDERTRACK>
        </FOLDERTRACK>
      </EDIT>)";

    ProjectItemID id (int n)    { return ProjectItemID (0, n); }

    class TrackKindOperationsTest  : public quorvelle_test::EditFromTextTest
    {
    protected:
        void SetUp() override
        {
            EditFromTextTest::SetUp();
            edit = loadEdit (everyKindEdit);
        }

        Track& track (int n)
        {
            auto* t = edit->findTrackForID (id (n));
            EXPECT_NE (t, nullptr) << "track " << n;
            return *t;
        }

        double clipStart (int n)
        {
            auto* clip = edit->findClipForID (id (n));
            EXPECT_NE (clip, nullptr) << "clip " << n;
            return clip != nullptr ? clip->getStartTime() : -1.0;
        }

        // The ids of the plug-ins the track collects, in order.
        juce::StringArray collectedIDs (int n)
        {
            juce::ReferenceCountedArray<AudioFilter> filters;
            track (n).collectFilters (filters);

            juce::StringArray ids;

            for (auto* f : filters)
                ids.add (f->itemID.toString());

            return ids;
        }

        std::unique_ptr<Edit> edit;
    };
}

TEST_F (TrackKindOperationsTest, EveryKindFindsTheClipsItHoldsOrItsSubTracksHold)
{
    struct Case { int track, clip; bool found; };
    const Case cases[] = {
        { 2, 0x20, true },   { 2, 0x21, false },     // a clip track: its own clips only
        { 4, 0x21, true },   { 4, 0x23, false },
        { 8, 0x40, true },   { 8, 0x20, false },     // a marker track is a clip track
        { 3, 0x21, true },   { 3, 0x23, true },      // a folder asks its sub-tracks, which ask theirs
        { 3, 0x20, false },  { 3, 0x40, false },
        { 6, 0x23, true },   { 6, 0x21, false },
        { 5, 0x21, false },                          // an automation track holds none
        { 9, 0x20, false },  { 9, 0x40, false },     // nor does the tempo track
        { 2, 0x99, false },  { 3, 0x99, false },
    };

    for (const auto& c : cases)
    {
        auto* clip = track (c.track).findClipForID (id (c.clip));
        EXPECT_EQ (clip != nullptr, c.found) << "track " << c.track << ", clip " << c.clip;

        if (clip != nullptr)
        {
            EXPECT_EQ (clip->itemID, id (c.clip));
        }
    }

    EXPECT_EQ (track (3).findClipForID (id (0x21)), track (4).findClipForID (id (0x21)));
}

TEST_F (TrackKindOperationsTest, EditFindsAClipInAFoldersSubTrack)
{
    auto* clip = edit->findClipForID (id (0x23));
    ASSERT_NE (clip, nullptr);
    EXPECT_EQ (clip->getTrack(), &track (7));
    EXPECT_TRUE (edit->contains (clip));
    EXPECT_EQ (edit->findClipForID (id (0x99)), nullptr);

    // By state: the very tree, in a nested folder or on the marker track; a copy is not it.
    EXPECT_EQ (edit->findClipForState (clip->state), clip);
    auto* marker = edit->findClipForID (id (0x40));
    ASSERT_NE (marker, nullptr);
    EXPECT_EQ (edit->findClipForState (marker->state), marker);
    EXPECT_EQ (edit->findClipForState (clip->state.createCopy()), nullptr);
    EXPECT_EQ (edit->findClipForState (track (7).state), nullptr);
}

TEST_F (TrackKindOperationsTest, EveryKindCollectsItsOwnPluginsAndClipTracksTheirClips)
{
    auto* clip = edit->findClipForID (id (0x21));
    ASSERT_NE (clip, nullptr);
    ASSERT_NE (clip->getFilterList(), nullptr);
    ASSERT_EQ (clip->getFilterList()->getFilters().size(), 1);

    // The clip track's own plug-ins (whatever loading gave it) come first, then the clip's.
    auto expected = [this] (int n)
    {
        juce::StringArray ids;

        for (auto* f : track (n).getFilterList()->getFilters())
            ids.add (f->itemID.toString());

        return ids;
    };

    auto clipTrack = expected (4);
    clipTrack.add (id (0x51).toString());

    struct Case { int track; juce::StringArray ids; };
    const Case cases[] = {
        { 4, clipTrack },
        { 3, juce::StringArray { id (0x50).toString() } },   // a folder: not its sub-tracks' plug-ins
        { 2, expected (2) },                                 // a midi clip has no plug-ins
        { 5, {} }, { 8, {} }, { 9, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (collectedIDs (c.track), c.ids) << "track " << c.track;

    // The edit's lists are built on the same answers.
    auto* clipFilter = clip->getFilterList()->getFilters().getFirst();
    EXPECT_TRUE (edit->getAllFilters (false).contains (clipFilter));
    EXPECT_TRUE (track (4).getAllAutomatableEditElements().contains (clipFilter));
    EXPECT_TRUE (edit->getAllAutomatableEditElements().contains (clipFilter));
    EXPECT_EQ (edit->getTrackContainingFilter (clipFilter), &track (4));

    auto* audioTrack = dynamic_cast<AudioTrack*> (&track (4));
    ASSERT_NE (audioTrack, nullptr);
    EXPECT_EQ (audioTrack->getSidechainSourceTracks(), juce::Array<Track*> { &track (2) });
    EXPECT_TRUE (dynamic_cast<AudioTrack&> (track (2)).isSidechainSource());
}

TEST_F (TrackKindOperationsTest, SwitchingAFolderOffStopsTheClipPluginsInsideItAndUndoBringsThemBack)
{
    auto* clip = edit->findClipForID (id (0x21));
    ASSERT_NE (clip, nullptr);
    auto* clipFilter = clip->getFilterList()->getFilters().getFirst();
    auto* folderFilter = track (3).getFilterList()->getFilters().getFirst();
    ASSERT_TRUE (clipFilter != nullptr && folderFilter != nullptr);
    ASSERT_TRUE (clipFilter->process.get());

    auto& um = edit->getUndoManager();
    um.beginNewTransaction();
    track (3).process = false;
    EXPECT_FALSE (folderFilter->process.get());
    EXPECT_FALSE (clipFilter->process.get());                  // a clip's plug-in on a track inside

    // Switching the inner track on again does not bring it back while the folder is off.
    track (4).process = true;
    EXPECT_FALSE (clipFilter->process.get());

    um.undo();
    EXPECT_TRUE (track (3).process.get());
    EXPECT_TRUE (clipFilter->process.get());
    EXPECT_TRUE (folderFilter->process.get());
}

TEST_F (TrackKindOperationsTest, InsertingSpaceMovesClipsOnlyOnClipTracks)
{
    auto* folderFilter = track (3).getFilterList()->getFilters().getFirst();
    ASSERT_NE (folderFilter, nullptr);
    auto* param = folderFilter->getAutomatableParameter (0);
    ASSERT_NE (param, nullptr);
    auto& curve = param->getCurve();
    const auto range = param->getValueRange();
    ASSERT_GE (curve.addPoint (0.5, range.getStart(), 0.0f), 0);
    ASSERT_GE (curve.addPoint (2.0, range.getEnd(), 0.0f), 0);

    // Tracks without clips of their own change nothing at all.
    for (int n : { 5, 9 })
    {
        const auto before = edit->state.toXmlString();
        track (n).insertSpaceIntoTrack (1.0, 5.0);
        EXPECT_EQ (edit->state.toXmlString(), before) << "track " << n;
    }

    // A folder moves its own plug-ins' automation but not its sub-tracks' clips.
    track (3).insertSpaceIntoTrack (1.0, 5.0);
    ASSERT_EQ (curve.getNumPoints(), 2);
    EXPECT_DOUBLE_EQ (curve.getPointTime (0), 0.5);
    EXPECT_DOUBLE_EQ (curve.getPointTime (1), 7.0);

    struct Start { int clip; double start; };
    const Start unmoved[] = { { 0x20, 2.0 }, { 0x21, 6.0 }, { 0x23, 8.0 }, { 0x40, 3.0 } };

    for (const auto& s : unmoved)
        EXPECT_DOUBLE_EQ (clipStart (s.clip), s.start) << "clip " << s.clip;

    // Clip tracks, the marker track among them, move the clips after the time.
    track (2).insertSpaceIntoTrack (1.0, 5.0);
    track (8).insertSpaceIntoTrack (1.0, 5.0);
    track (4).insertSpaceIntoTrack (9.0, 5.0);   // the clip's midpoint (8) lies before 9: it stays

    const Start moved[] = { { 0x20, 7.0 }, { 0x40, 8.0 }, { 0x21, 6.0 }, { 0x23, 8.0 } };

    for (const auto& s : moved)
        EXPECT_DOUBLE_EQ (clipStart (s.clip), s.start) << "clip " << s.clip;

    EXPECT_DOUBLE_EQ (curve.getPointTime (1), 7.0);   // the folder's automation moved once
}

TEST_F (TrackKindOperationsTest, TempoAndMarkerTrackQueriesGiveTheirClasses)
{
    TempoTrack* tempo = edit->getTempoTrack();
    ASSERT_NE (tempo, nullptr);
    EXPECT_EQ (tempo->itemID, id (9));

    MarkerTrack* marker = edit->getMarkerTrack (Track::markerTrack);
    ASSERT_NE (marker, nullptr);
    EXPECT_EQ (marker->itemID, id (8));

    edit->state.removeChild (edit->state.getChildWithName (ModelIds::TEMPOTRACK), nullptr);
    EXPECT_EQ (edit->getTempoTrack(), nullptr);
}
