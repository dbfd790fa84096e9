#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>

using namespace quorvelle_engine;

namespace
{
    class MarkerClipTest  : public quorvelle_test::EditTest
    {
    protected:
        ClipTrack& markerTrack (int type)
        {
            edit->ensureMarkerTrack (type);
            return *edit->getMarkerTrack (type);
        }

        MarkerClip* addMarker (ClipTrack& track, const juce::String& name, int number = -1, double speed = 1.0)
        {
            juce::ValueTree v (ModelIds::CLIP);
            v.setProperty (ModelIds::type, "marker", nullptr);
            v.setProperty (ModelIds::name, name, nullptr);
            v.setProperty (ModelIds::length, 1.0, nullptr);
            v.setProperty (ModelIds::speed, speed, nullptr);

            if (number >= 0)
                v.setProperty (ModelIds::markerId, number, nullptr);

            track.state.appendChild (v, nullptr);
            return dynamic_cast<MarkerClip*> (track.findClipForID (ProjectItemID::fromProperty (v, ModelIds::mediaId)));
        }
    };
}

TEST_F (MarkerClipTest, NewMarkersTakeTheFirstFreeNumber)
{
    auto& track = markerTrack (0);
    addMarker (track, "One", 1);
    addMarker (track, "Two", 2);
    addMarker (track, "Four", 4);

    auto* fresh = addMarker (track, "New Marker");
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (fresh->getMarkerID(), 3);
    EXPECT_EQ (fresh->getName(), "Marker 3");
    EXPECT_EQ (MarkerClip::getNextUniqueID (*edit, 1), 5);
    EXPECT_EQ (MarkerClip::getNextUniqueID (*edit, 7), 7);
}

TEST_F (MarkerClipTest, TheNextFreeNumberIsTheFirstAtOrAfterTheStartThatNoMarkerUses)
{
    struct Case { std::vector<int> used; int start, expected; };

    const Case cases[] = {
        { {},                1, 1 },
        { { 1, 2, 3 },       1, 4 },
        { { 2, 2, 3 },       1, 1 },
        { { 1, 2, 3 },       2, 4 },
        { { 3, 2, 1 },       3, 4 },
        { { 0, 1 },          1, 2 },
        { { 1, 1000000 },    1, 2 },
        { { 5, 6, 7 },       5, 8 },
        { { 1, 2 },          0, 0 },
        { { 0, 1, 2, 4 },    0, 3 },
    };

    auto& track = markerTrack (0);

    for (const auto& c : cases)
    {
        for (int i = track.state.getNumChildren(); --i >= 0;)
            if (track.state.getChild (i).hasType (ModelIds::CLIP))
                track.state.removeChild (i, nullptr);

        for (int n : c.used)
            addMarker (track, "M", n);

        EXPECT_EQ (MarkerClip::getNextUniqueID (*edit, c.start), c.expected)
            << "start " << c.start << ", " << c.used.size() << " markers";
    }
}

TEST_F (MarkerClipTest, LoadedNumbersAndSpeedsAreSettled)
{
    auto& track = markerTrack (0);
    addMarker (track, "A", 2);
    auto* duplicate = addMarker (track, "B", 2, 2.0);
    ASSERT_NE (duplicate, nullptr);
    EXPECT_EQ (duplicate->getMarkerID(), 2);
    EXPECT_EQ (duplicate->getSpeedRatio(), 1.0);
    EXPECT_FALSE (duplicate->isMuted());
    EXPECT_TRUE (duplicate->canGoOnTrack (track));
}

TEST_F (MarkerClipTest, RenumberingRenamesOnlyDefaultNames)
{
    auto& track = markerTrack (0);
    auto* numbered = addMarker (track, "Marker 3", 3);
    auto* named = addMarker (track, "Chorus", 4);

    numbered->setMarkerID (7);
    named->setMarkerID (8);
    EXPECT_EQ (numbered->getName(), "Marker 7");
    EXPECT_EQ (numbered->getMarkerID(), 7);
    EXPECT_EQ (named->getName(), "Chorus");
    EXPECT_EQ ((int) named->state.getProperty (ModelIds::markerId), 8);

    named->state.setProperty (ModelIds::markerId, 11, nullptr);   // an undo or paste
    EXPECT_EQ (named->getMarkerID(), 11);
}

TEST_F (MarkerClipTest, SyncFollowsTheTrackAndShowsInTheDefaultColour)
{
    auto& barsBeats = markerTrack (1);
    auto& absolute = markerTrack (2);
    auto* marker = addMarker (barsBeats, "M", 1);
    ASSERT_NE (marker, nullptr);

    const auto orange = juce::Colours::red.withHue (1.0f / 9.0f);
    EXPECT_EQ (marker->getSyncType(), Clip::syncBarsBeats);
    EXPECT_EQ (marker->getColour(), orange);

    Clip::Ptr keep (marker);
    marker->setSyncType (Clip::syncAbsolute, 1);
    EXPECT_EQ (marker->state.getParent(), absolute.state);
    EXPECT_EQ (marker->getClipTrack(), &absolute);
    EXPECT_EQ (marker->getSyncType(), Clip::syncAbsolute);
    EXPECT_EQ (marker->getColour(), juce::Colours::red);

    marker->colour = juce::Colours::blue;   // a chosen colour is shown as it is
    EXPECT_EQ (marker->getColour(), juce::Colours::blue);

    // Dropping it on the bars-and-beats track switches the sync back.
    EXPECT_TRUE (marker->moveToTrack (&barsBeats));
    EXPECT_EQ (marker->getSyncType(), Clip::syncBarsBeats);
}

TEST_F (MarkerClipTest, MarkerModeZeroKeepsMarkersOnThePlainTrack)
{
    auto& plain = markerTrack (0);
    markerTrack (2);
    auto* marker = addMarker (plain, "M", 1);
    marker->setSyncType (Clip::syncAbsolute, 0);
    EXPECT_EQ (marker->state.getParent(), plain.state);
    EXPECT_EQ (marker->getSyncType(), Clip::syncAbsolute);
}
