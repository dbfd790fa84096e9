// The marker manager: ordering, look-ups, numbering, creation and the marker keys.
#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/edit/quorvelle_MarkerManager.h>
#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    // Counts delivered callbacks rather than single changes: a juce::ChangeBroadcaster posts its
    // message asynchronously and merges calls made before delivery, so the message loop has to run
    // before the count means anything.
    struct ChangeCounter  : public juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override   { ++count; }
        int count = 0;
    };

    // Gives each test an edit with a marker track of each of the three kinds, a manager working on
    // that edit and a selection tied to the same view state. Markers enter through the tracks'
    // state trees, so the tests exercise the same objects that the manager looks up.
    class MarkerManagerTest  : public quorvelle_test::EditTest
    {
    protected:
        void SetUp() override
        {
            // The base class has to go first, because the lines below already dereference the
            // edit.
            EditTest::SetUp();

            // With a track of every kind in place, markerTrack() can dereference the result of
            // getMarkerTrack() without a check.
            for (int kind : { 0, 1, 2 })
                edit->ensureMarkerTrack (kind);

            manager = std::make_unique<MarkerManager> (*edit);
            // Both pointers are raw and refer to objects of the edit, so TearDown has to let go of
            // them before the edit goes.
            selection.editViewState = &edit->getViewState();
            selection.edit = edit.get();
        }

        void TearDown() override
        {
            // The order runs opposite to SetUp: the selection drops its objects and its view
            // state, then the manager goes, and only then does the base class clean up. The
            // manager was built on a reference to the edit, so it must not outlive it.
            selection.deselectAll();
            selection.editViewState = nullptr;
            manager.reset();
            EditTest::TearDown();
        }

        ClipTrack& markerTrack (int kind)   { return *edit->getMarkerTrack (kind); }

        // Appends a clip state to the track of the given kind and looks up the clip object that
        // the track made for it. The number is written as it is, with no check for clashes, which
        // lets the duplicate test set up two markers with one number. The result is null when no
        // marker clip is found.
        MarkerClip* addMarker (int kind, double start, int number, double length = 1.0)
        {
            juce::ValueTree v (ModelIds::CLIP);
            v.setProperty (ModelIds::type, "marker", nullptr);
            v.setProperty (ModelIds::name, "Marker " + juce::String (number), nullptr);
            v.setProperty (ModelIds::start, start, nullptr);
            v.setProperty (ModelIds::length, length, nullptr);
            v.setProperty (ModelIds::markerId, number, nullptr);
            markerTrack (kind).state.appendChild (v, nullptr);
            // No media ID was set above. The lookup works because a ValueTree is a handle to
            // shared data: an ID given to the clip while it is appended can be read through v.
            return dynamic_cast<MarkerClip*> (markerTrack (kind).findClipForID (ProjectItemID::fromProperty (v, ModelIds::mediaId)));
        }

        std::unique_ptr<MarkerManager> manager;
        SelectionManager selection;
    };
}

TEST_F (MarkerManagerTest, MarkersAreSortedByStartWithTheTimecodeTrackFirst)
{
    // The markers are added out of order on purpose. The one at 10 s on track 1 comes before the
    // one at 10 s on track 2, yet the latter is expected first, so neither the order of adding nor
    // the start alone can give the right result.
    auto* bb = addMarker (1, 10, 1);
    auto* plain = addMarker (0, 5, 2);
    auto* tc = addMarker (2, 10, 3);
    auto* late = addMarker (1, 20, 4);

    const auto markers = manager->getMarkers();
    ASSERT_EQ (markers.size(), 4);
    EXPECT_EQ (markers[0], plain);
    EXPECT_EQ (markers[1], tc);
    EXPECT_EQ (markers[2], bb);
    EXPECT_EQ (markers[3], late);

    EXPECT_EQ (manager->getMarkerByID (4), late);
    EXPECT_EQ (manager->getMarkerByID (9), nullptr);
}

TEST_F (MarkerManagerTest, MarkersWithEqualStartsKeepTheOrderTheyWereCollectedIn)
{
    // The markers' numbers in array order.
    auto numbersOf = [] (const juce::ReferenceCountedArray<MarkerClip>& markers)
    {
        juce::StringArray numbers;

        for (auto* m : markers)
            numbers.add (juce::String (m->getMarkerID()));

        return numbers.joinIntoString (" ");
    };

    // Kept as a pointer because it also seeds the hand-built array further down.
    auto* tc = addMarker (2, 5, 1);
    addMarker (1, 5, 2);
    addMarker (1, 5, 3);
    addMarker (0, 3, 4);
    addMarker (0, 5, 5);

    // A clip of another kind on a marker track is no marker.
    juce::ValueTree stray (ModelIds::CLIP);
    // The stray clip starts at 4 s, between the markers at 3 s and 5 s, so if it were collected it
    // would show up in the middle of the list.
    stray.setProperty (ModelIds::type, "midi", nullptr);
    stray.setProperty (ModelIds::start, 4.0, nullptr);
    stray.setProperty (ModelIds::length, 1.0, nullptr);
    markerTrack (1).state.appendChild (stray, nullptr);
    // Two markers and the stray: this proves that the stray clip really exists on the track, so
    // its absence from the marker list means it was filtered out.
    ASSERT_EQ (markerTrack (1).getClips().size(), 3);

    // At 5 s: the timecode track's marker, then the bars-and-beats track's two in their
    // clip order, then the plain track's.
    EXPECT_EQ (numbersOf (manager->getMarkers()), "4 1 2 3 5");

    // Collecting into an array that already holds markers puts the track's markers after
    // the ones at or before their start and before the later ones.
    juce::ReferenceCountedArray<MarkerClip> sorted;
    // The array is seeded with starts of 5 s and 9 s. Markers 2 and 3, both at 5 s, then have to
    // land after marker 1 and before marker 6, which gives 1 2 3 6.
    sorted.add (tc);
    sorted.add (addMarker (2, 9, 6));
    dynamic_cast<MarkerTrack&> (markerTrack (1)).collectMarkerClips (sorted);
    EXPECT_EQ (numbersOf (sorted), "1 2 3 6");
}

TEST_F (MarkerManagerTest, NextAndPreviousSkipAMarkerAtTheTime)
{
    auto* a = addMarker (1, 2, 1);
    auto* b = addMarker (1, 5, 2);
    auto* c = addMarker (2, 9, 3);

    // A null pointer stands for no marker on that side of the time.
    struct Case { double time; MarkerClip* next; MarkerClip* prev; };

    // The time 2.0005 lies just after marker a, yet a is not returned as the previous one: a
    // marker within that small distance counts as being at the time. At 5 s marker b is skipped
    // both ways, giving c and a, while at 6 s b is the previous one again.
    for (auto& k : { Case { 0, a, nullptr }, Case { 2, b, nullptr }, Case { 2.0005, b, nullptr },
                     Case { 5, c, a }, Case { 6, c, b }, Case { 9, nullptr, b }, Case { 30, nullptr, c } })
    {
        EXPECT_EQ (manager->getNextMarker (k.time), k.next) << k.time;
        EXPECT_EQ (manager->getPrevMarker (k.time), k.prev) << k.time;
    }
}

TEST_F (MarkerManagerTest, UniqueNumbersAndDuplicates)
{
    // With no markers the requested number is free and comes straight back.
    EXPECT_EQ (manager->getNextUniqueID (3), 3);

    // Each marker starts at the second equal to its number, so a marker can still be recognised by
    // its start after it has been renumbered.
    for (int n : { 1, 3, 4, 6 })
        addMarker (1, n, n);

    // The search goes upwards from the requested number: 3 and 4 are taken, so 5 is the answer,
    // although 2 is free as well.
    EXPECT_EQ (manager->getNextUniqueID (3), 5);
    EXPECT_EQ (manager->getNextUniqueID (7), 7);

    // A pasted marker with a taken number moves itself; one typed in moves the other.
    auto* pasted = addMarker (2, 30, 3);
    ASSERT_NE (pasted, nullptr);
    // With false the marker passed in gives way. It goes from 3 past the taken 4 to 5, and the
    // marker at 3 s keeps its number.
    manager->checkForDuplicates (*pasted, false);
    EXPECT_EQ (pasted->getMarkerID(), 5);
    EXPECT_EQ (manager->getMarkerByID (3)->getStartTime(), 3.0);

    auto* typed = addMarker (2, 40, 4);
    // With true the marker passed in keeps 4 and the other holder moves. By now 5 belongs to the
    // pasted marker and 6 was taken from the start, so the old 4 ends up at 7.
    manager->checkForDuplicates (*typed, true);
    EXPECT_EQ (typed->getMarkerID(), 4);
    EXPECT_EQ (manager->getMarkerByID (4), typed);
    EXPECT_NE (manager->getMarkerByID (7), nullptr);   // the old 4 took the next free number
}

TEST_F (MarkerManagerTest, CreateMarkerPlacesItOnTheTrackOfItsTypeOrTheOneShownTrack)
{
    // The first five fields are the input and the rest is expected. A length of 0 asks for one
    // bar, which is 2 s here, and a negative time is moved up to 0. In the row near the maximum
    // length the start is pulled back to leave room for one bar, and the requested 10 s are cut to
    // the 2 s that remain.
    struct Case { int mode, type, number; double time, length; int kind; Clip::SyncType sync; double start, expectedLength; };

    const Case cases[] = {
        { 1, 0, 7,  -5, 0,      Track::barsBeatsMarkerTrack, Clip::syncBarsBeats, 0,  2 },   // one bar at 120 bpm
        { 1, 1, -1, 12, 3,      Track::timecodeMarkerTrack,  Clip::syncAbsolute,  12, 3 },
        // a bar-long marker cannot start later than one bar before the latest time
        { 1, 1, 2,  Clip::maximumLength - 1, 10, Track::timecodeMarkerTrack, Clip::syncAbsolute, Clip::maximumLength - 2, 2 },
        // With one marker track shown, every new marker goes there and its sync keeps its kind.
        { 0, 0, -1, 20, 0,      Track::markerTrack,          Clip::syncBarsBeats, 20, 2 },
        { 0, 1, 9,  30, 4,      Track::markerTrack,          Clip::syncAbsolute,  30, 4 },
    };

    for (auto& c : cases)
    {
        // Written straight to the view state, since this loop only checks where new markers go.
        // Moving existing ones is left to setMarkerMode() below.
        edit->getViewState().markerMode = c.mode;
        auto* m = manager->createMarker (edit->getViewState(), c.number, c.type, &selection, c.time, c.length);
        ASSERT_NE (m, nullptr) << c.time;
        EXPECT_EQ (m->getClipTrack(), &markerTrack (c.kind)) << c.time;
        EXPECT_EQ (m->syncType.get(), c.sync) << c.time;
        EXPECT_DOUBLE_EQ (m->getStartTime(), c.start) << c.time;
        EXPECT_NEAR (m->getLength(), c.expectedLength, 1e-9) << c.time;
        EXPECT_TRUE (selection.isSelected (m)) << c.time;

        // A negative number asks for no particular one, so nothing is expected of the number
        // chosen.
        if (c.number >= 0)
        {
            EXPECT_EQ (m->getMarkerID(), c.number) << c.time;
        }
    }

    // Showing the two kinds apart puts the markers made in mode 0 on the tracks of their kinds.
    setMarkerMode (edit->getViewState(), 1);
    // Marker 9 was made with type 1 on the plain track, so its absolute sync has to send it to the
    // timecode track.
    ASSERT_NE (manager->getMarkerByID (9), nullptr);
    EXPECT_EQ (manager->getMarkerByID (9)->getClipTrack(), &markerTrack (Track::timecodeMarkerTrack));
    // The bars-and-beats marker made at 20 s must have left the plain track too.
    EXPECT_TRUE (markerTrack (Track::markerTrack).getClips().isEmpty());
}

TEST_F (MarkerManagerTest, MarkerKeysJumpCreateAndMeasure)
{
    auto& vs = edit->getViewState();
    vs.markerMode = 1;   // the two kinds on tracks of their own
    auto* seven = addMarker (1, 8, 7);
    ASSERT_NE (seven, nullptr);
    vs.cursorPosition = 3.0;

    // Marker 7 exists, so the key moves the cursor from 3 s to its start at 8 s and adds nothing.
    // The later keys build on that cursor position.
    manager->handleMarkerKey (7, false, false, vs);
    EXPECT_DOUBLE_EQ (vs.cursorPosition.get(), 8.0);
    EXPECT_EQ (manager->getMarkers().size(), 1);

    // No marker 9: it is made at the position, of the default type (bars and beats).
    manager->handleMarkerKey (9, false, false, vs);
    auto* nine = manager->getMarkerByID (9);
    ASSERT_NE (nine, nullptr);
    EXPECT_EQ (nine->getClipTrack(), &markerTrack (Track::barsBeatsMarkerTrack));
    EXPECT_DOUBLE_EQ (nine->getStartTime(), 8.0);

    // With the timecode marker track selected the new marker is absolute.
    selection.select (&markerTrack (Track::timecodeMarkerTrack), false);
    // The selected track decides here, ahead of the default type that marker 9 was given.
    manager->handleMarkerKey (11, false, false, vs);
    ASSERT_NE (manager->getMarkerByID (11), nullptr);
    EXPECT_EQ (manager->getMarkerByID (11)->getClipTrack(), &markerTrack (Track::timecodeMarkerTrack));

    // With the length flag and a 4 s clip selected: an unnumbered marker 4 s long.
    auto* audio = edit->getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (audio, nullptr);
    juce::ValueTree v (ModelIds::CLIP);
    v.setProperty (ModelIds::type, "midi", nullptr);
    v.setProperty (ModelIds::start, 1.0, nullptr);
    v.setProperty (ModelIds::length, 4.0, nullptr);
    audio->state.appendChild (v, nullptr);
    auto* clip = audio->getClips().getLast();
    ASSERT_NE (clip, nullptr);
    selection.select (clip, false);
    const int before = manager->getMarkers().size();

    // The number -1 asks for a marker without a chosen number. The length comes from the selected
    // clip but the start does not: it stays at the cursor, 8 s, not at the clip's 1 s.
    manager->handleMarkerKey (-1, false, true, vs);
    ASSERT_EQ (manager->getMarkers().size(), before + 1);
    bool found = false;

    // The new marker's number isn't known here, so it is looked up by start and length. Markers 7
    // and 9 start at 8 s as well, so the start alone would not tell them apart.
    for (auto* m : manager->getMarkers())
        if (m != seven && m->getStartTime() == 8.0 && std::abs (m->getLength() - 4.0) < 1e-9)
            found = true;

    EXPECT_TRUE (found);
}

TEST_F (MarkerManagerTest, DefaultTypeFollowsTheSetting)
{
    auto& settings = UserSettings::getInstance();
    // The settings object is shared beyond this test, so the old value is put back at the end. The
    // loop uses EXPECT rather than ASSERT, which lets it reach that line even after a mismatch.
    const auto saved = settings.getValue ("newMarker");

    struct Case { juce::var setting; const char* format; int fps; int type; };

    // Settings 0 and 1 name the type directly. Setting 2 follows the edit's timecode format:
    // milliseconds give type 1 and bars and beats give 0, while frames give 1 at 25 fps but 0 at
    // 29.
    for (auto& c : { Case { 0, "barsbeats", 0, 0 }, Case { 1, "barsbeats", 0, 1 }, Case { 2, "millisecs", 0, 1 },
                     Case { 2, "frames", 25, 1 }, Case { 2, "frames", 29, 0 }, Case { 2, "barsbeats", 0, 0 } })
    {
        settings.setValue ("newMarker", c.setting);
        edit->state.setProperty (ModelIds::timecodeFormat, c.format, nullptr);
        edit->state.setProperty (ModelIds::fps, c.fps, nullptr);
        EXPECT_EQ (manager->getDefaultMarkerType(), c.type) << c.format << c.fps;
    }

    settings.setValue ("newMarker", saved);
}

TEST_F (MarkerManagerTest, ChangesOnMarkerTracksAreBroadcast)
{
    ChangeCounter counter;
    manager->addChangeListener (&counter);

    auto* m = addMarker (1, 1, 1);
    // The callback is delivered by the message loop, so without this the count would still be 0.
    quorvelle_test::pumpMessageLoop (30);
    EXPECT_EQ (counter.count, 1);

    m->setName ("Verse");
    quorvelle_test::pumpMessageLoop (30);
    EXPECT_EQ (counter.count, 2);

    // A change on an audio track has to leave the count at 2.
    edit->getTracksOfType<AudioTrack>().getFirst()->state.setProperty (ModelIds::name, "not a marker", nullptr);
    quorvelle_test::pumpMessageLoop (30);
    EXPECT_EQ (counter.count, 2);

    // The counter is a local that dies at the end of the test, while the manager lives on until
    // TearDown, so it must be taken off the list first.
    manager->removeChangeListener (&counter);
}

//==============================================================================
TEST_F (MarkerManagerTest, MarkerModeMovesMarkersBetweenTheTracks)
{
    auto& vs = edit->getViewState();
    // Both values are set directly so that the steps start from a known mode and a known
    // remembered mode.
    vs.markerMode = 0;
    vs.lastMarkerMode = 0;

    auto* a = addMarker (0, 1, 1);
    auto* b = addMarker (0, 2, 2);
    auto* c = addMarker (0, 3, 3);
    ASSERT_TRUE (a != nullptr && b != nullptr && c != nullptr);
    // The sync type decides which track a marker goes to when the kinds are split: c belongs on
    // the timecode track, a and b on the bars-and-beats track. That gives the counts 2 and 1
    // below.
    c->state.setProperty (ModelIds::sync, Clip::syncAbsolute, nullptr);
    a->state.setProperty (ModelIds::sync, Clip::syncBarsBeats, nullptr);
    b->state.setProperty (ModelIds::sync, Clip::syncBarsBeats, nullptr);

    auto count = [this] (int kind) { return markerTrack (kind).getClips().size(); };

    struct Step { int mode; int plain, barsBeats, timecode, lastMode; };

    const Step steps[] = {
        { 1, 0, 2, 1, 0 },
        { 2, 0, 2, 1, 1 },    // nothing moves; the mode left behind is remembered
        { 0, 3, 0, 0, 1 },    // leaving mode 2 remembers nothing
        { 2, 3, 0, 0, 0 },
        { 1, 0, 2, 1, 0 },
    };

    // The steps depend on each other, since each starts from the mode, the clip positions and the
    // remembered mode left by the one before. Mode 2 leaves the clips wherever they are, so it
    // shows 0, 2, 1 when entered from mode 1 but 3, 0, 0 when entered from mode 0.
    for (auto& s : steps)
    {
        setMarkerMode (vs, s.mode);
        EXPECT_EQ (vs.markerMode.get(), s.mode);
        EXPECT_EQ (count (Track::markerTrack), s.plain) << s.mode;
        EXPECT_EQ (count (Track::barsBeatsMarkerTrack), s.barsBeats) << s.mode;
        EXPECT_EQ (count (Track::timecodeMarkerTrack), s.timecode) << s.mode;
        EXPECT_EQ (vs.lastMarkerMode.get(), s.lastMode) << s.mode;
    }

    // The clips kept their objects and their sync.
    EXPECT_EQ (c->getClipTrack(), &markerTrack (Track::timecodeMarkerTrack));
    EXPECT_EQ (c->getSyncType(), Clip::syncAbsolute);
    EXPECT_EQ (a->getClipTrack(), &markerTrack (Track::barsBeatsMarkerTrack));
}

TEST_F (MarkerManagerTest, MarkerModeReselectsTheShownMarkerTrack)
{
    auto& vs = edit->getViewState();
    vs.markerMode = 1;
    selection.select (&markerTrack (Track::timecodeMarkerTrack), false);

    // setMarkerMode() is handed the view state alone, so it reaches this selection without being
    // given it. In mode 1 the bars-and-beats track replaces the timecode track as the selected
    // one.
    setMarkerMode (vs, 1);   // the same mode still reselects
    EXPECT_TRUE (selection.isSelected (&markerTrack (Track::barsBeatsMarkerTrack)));
    EXPECT_EQ (selection.getNumObjectsSelected(), 1);

    setMarkerMode (vs, 0);
    EXPECT_TRUE (selection.isSelected (&markerTrack (Track::markerTrack)));

    // Mode 2 puts no marker track in place of the one selected before, so the selection ends up
    // empty.
    setMarkerMode (vs, 2);
    EXPECT_EQ (selection.getNumObjectsSelected(), 0);
}
