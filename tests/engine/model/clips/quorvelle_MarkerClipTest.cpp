/*
 * Checks how marker clips are numbered, named, coloured and synced within an Edit. Most tests
 * append CLIP trees straight to a marker track's state and look at the MarkerClip that results,
 * while one writes whole edit files and loads them. Numbers are looked up across the marker tracks
 * of the edit, so what one marker uses decides what another can be given. Because of that, each
 * case of a table has to begin without the markers of the case before it.
 */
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
        // The track is ensured first because getMarkerTrack hands back a pointer that is
        // dereferenced at once.
        ClipTrack& markerTrack (int type)
        {
            edit->ensureMarkerTrack (type);
            return *edit->getMarkerTrack (type);
        }

        // A negative number leaves markerId out of the tree, which is what makes a marker need a
        // new one; 0 is stored as a number like others. The result is null if the track has no
        // such clip or the clip is no MarkerClip, so callers that use it assert on it where that
        // matters.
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
            // The id is read only after the append: none is set above, and v shares its data with
            // the child the track now holds, so an id given to that child is visible here.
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

    // With 1, 2 and 4 taken, the gap at 3 is filled instead of going on to 5, and the default name
    // "New Marker" gives way to one built from the number.
    auto* fresh = addMarker (track, "New Marker");
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (fresh->getMarkerID(), 3);
    EXPECT_EQ (fresh->getName(), "Marker 3");
    // The new marker now uses 3, so a search from 1 passes 1 to 4 and ends at 5. From 7 the start
    // itself is free and comes back unchanged.
    EXPECT_EQ (MarkerClip::getNextUniqueID (*edit, 1), 5);
    EXPECT_EQ (MarkerClip::getNextUniqueID (*edit, 7), 7);
}

TEST_F (MarkerClipTest, TheNextFreeNumberIsTheFirstAtOrAfterTheStartThatNoMarkerUses)
{
    // The used numbers are added in the order listed, since neither order nor repeats may disturb
    // the search: { 3, 2, 1 } from 3 gives 4, and { 2, 2, 3 } from 1 gives 1.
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
        // Runs backwards because removing a child moves the later ones down. Only CLIP children
        // go, so whatever else the track's state holds stays.
        for (int i = track.state.getNumChildren(); --i >= 0;)
            if (track.state.getChild (i).hasType (ModelIds::CLIP))
                track.state.removeChild (i, nullptr);

        for (int n : c.used)
            addMarker (track, "M", n);

        EXPECT_EQ (MarkerClip::getNextUniqueID (*edit, c.start), c.expected)
            << "start " << c.start << ", " << c.used.size() << " markers";
    }
}

TEST_F (MarkerClipTest, MarkersSavedWithoutANumberAreNumberedOnceTheEditHasLoaded)
{
    // The marker tracks of a file; each marker's start says which it is. The numbers are
    // expected in the order of the markers, by start.
    struct Case { const char* what; const char* tracks; std::vector<int> numbers; std::vector<const char*> names; };

    // A negative number or a null name leaves the attribute out, so the loader meets a marker that
    // lacks it rather than one with an empty value.
    const auto marker = [] (int start, int number = -1, const char* name = nullptr)
    {
        juce::String xml ("<CLIP type=\"marker\" start=\"" + juce::String (start) + "\" length=\"1\"");

        if (number >= 0)
            xml << " markerId=\"" << number << "\"";

        if (name != nullptr)
            xml << " name=\"" << name << "\"";

        return xml + "/>";
    };

    const auto track = [] (int type, const juce::String& clips)
    {
        return "<MARKERTRACK trackType=\"" + juce::String (type) + "\">" + clips + "</MARKERTRACK>";
    };

    // These strings have names because Case keeps only the pointers from toRawUTF8, which stay
    // valid just as long as the strings do.
    const juce::String threeUnnumbered (track (0, marker (0) + marker (2) + marker (4)));
    // The saved 1, 2 and 4 count as used even for the marker in front of them: the one at 0 gets 3
    // and the one at 6 gets 5.
    const juce::String amongNumbered (track (0, marker (0) + marker (2, 1) + marker (4, 2) + marker (6) + marker (8, 4)));
    const juce::String overTwoTracks (track (1, marker (0) + marker (2, 1)) + track (2, marker (4, 2) + marker (6)));
    const juce::String duplicatesKept (track (0, marker (0, 2) + marker (2, 2) + marker (4)));
    // Used are 1 and 5, so the unnumbered markers get 2 and 3. "New Marker" is renamed even where
    // the file gave the number 5, but "Verse" stays.
    const juce::String namedByNumber (track (0, marker (0, 1) + marker (2, -1, "New Marker") + marker (4, 5, "New Marker")
                                                + marker (6, -1, "Verse")));

    const Case cases[] = {
        { "three without numbers",                       threeUnnumbered.toRawUTF8(), { 1, 2, 3 },       {} },
        { "the numbers of markers saved after them too",  amongNumbered.toRawUTF8(),   { 3, 1, 2, 5, 4 }, {} },
        { "the numbers on another marker track",          overTwoTracks.toRawUTF8(),   { 3, 1, 2, 4 },    {} },
        { "the file's own numbers kept, twice or not",    duplicatesKept.toRawUTF8(),  { 2, 2, 1 },       {} },
        { "a default name takes the number",              namedByNumber.toRawUTF8(),   { 1, 2, 5, 3 },
          { "", "Marker 2", "Marker 5", "Verse" } },
    };

    quorvelle_test::ScopedTempFolder temp;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = temp.folder.getChildFile ("markers.quorvelleedit");
        ASSERT_TRUE (file.replaceWithText (juce::String ("<EDIT>") + c.tracks + "</EDIT>"));
        edit = std::make_unique<Edit> (ProjectItemID(), 0, nullptr, 1, file);

        auto markers = MarkerClip::getMarkers (*edit);
        // The expected numbers are listed by start, so the result is sorted instead of relying on
        // the order getMarkers uses.
        std::sort (markers.begin(), markers.end(), [] (MarkerClip* a, MarkerClip* b) { return a->getStartTime() < b->getStartTime(); });
        ASSERT_EQ ((size_t) markers.size(), c.numbers.size());

        for (int i = 0; i < markers.size(); ++i)
        {
            EXPECT_EQ (markers[i]->getMarkerID(), c.numbers[(size_t) i]) << "the marker at " << markers[i]->getStartTime() << " s";
            // The number has to be in the state as well, as that is what a later save would write.
            EXPECT_EQ ((int) markers[i]->state.getProperty (ModelIds::markerId), c.numbers[(size_t) i]);

            // An empty list skips the name check for the whole case, and an empty string skips it
            // for one marker.
            if (! c.names.empty() && juce::String (c.names[(size_t) i]).isNotEmpty())
            {
                EXPECT_EQ (markers[i]->getName(), c.names[(size_t) i]);
            }
        }

        // Numbering was part of the load: nothing to undo.
        EXPECT_FALSE (edit->getUndoManager().canUndo());
    }
}

TEST_F (MarkerClipTest, LoadedNumbersAndSpeedsAreSettled)
{
    auto& track = markerTrack (0);
    addMarker (track, "A", 2);
    // A repeated number given explicitly is kept, and the speed of 2.0 in the tree reads back as
    // 1.0.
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

    // "Marker 3" matches its number, so it becomes "Marker 7"; "Chorus" is a chosen name and only
    // its number changes.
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

    // A hue of 1/9 is 40 degrees, the default for bars-and-beats markers; absolute ones stay plain
    // red.
    const auto orange = juce::Colours::red.withHue (1.0f / 9.0f);
    EXPECT_EQ (marker->getSyncType(), Clip::syncBarsBeats);
    EXPECT_EQ (marker->getColour(), orange);

    // Holds a reference while the clip's tree goes from one track to another, so the raw pointer
    // stays valid below.
    Clip::Ptr keep (marker);
    // Changing the sync moves the marker too: its tree leaves track type 1 for type 2, and both
    // the state's parent and getClipTrack must agree on that.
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
    // The type 2 track exists, so the marker could move there; the 0 passed below is what keeps it
    // on the plain track while its sync still changes.
    markerTrack (2);
    auto* marker = addMarker (plain, "M", 1);
    marker->setSyncType (Clip::syncAbsolute, 0);
    EXPECT_EQ (marker->state.getParent(), plain.state);
    EXPECT_EQ (marker->getSyncType(), Clip::syncAbsolute);
}
