// The editing path a musician takes, headless: draw four notes with the pencil, drag one,
// change a velocity in the velocity lane, then write what the clip plays to a MIDI file
// and read the notes back.
#include "quorvelle_MidiEditorTestSupport.h"

#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

TEST_F (MidiEditorTest, FourDrawnNotesOneDraggedAndOneVelocityChangedReachAMidiFile)
{
    auto& status = MidiToolStatus::getInstance();
    status.defaultNoteLength = 960;   // one beat
    status.defaultVelocity = 90;
    setTool (MidiTool::pencil);

    // Four notes, on beats about 1, 3, 5 and 7, keys 60, 62, 64 and 65.
    const int keys[] = { 60, 62, 64, 65 };
    const double beats[] = { 1.0, 3.0, 5.0, 7.0 };
    double drawnAt[4];

    for (int i = 0; i < 4; ++i)
    {
        const auto x = std::round (xOfBeat (beats[i]));
        drawnAt[i] = beatOfX (x);
        click ({ x, yOfNote (keys[i]) });
    }

    ASSERT_EQ (take().getNumNotes(), 4);

    // Drag the third note up two keys and right by about one beat.
    const auto x3 = std::round (xOfBeat (5.5));
    const auto x3To = x3 + std::round (xOfBeat (1.0));
    gesture ({ { x3, yOfNote (64) }, { x3To, yOfNote (66) } });
    const auto movedBy = beatOfX (x3To) - beatOfX (x3);

    // Open the velocity lane and set the first note's velocity to about 30.
    edit->getViewState().midiVelocityHeight = 0.2f;
    status.toggleVelocitiesPanel();
    strip->resized();
    auto& lane = *strip->velocityEditor;
    ASSERT_TRUE (lane.isVisible());
    selection->deselectAll();
    setTool (MidiTool::selection);

    const auto laneX = (float) std::round (xOfBeat (drawnAt[0]));
    const auto laneY = (float) std::round (lane.getYForVelocity (30));
    {
        const auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        auto ev = [&] (juce::Point<float> p)
        {
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                     &lane, &lane, juce::Time::getCurrentTime(), { laneX, laneY }, juce::Time::getCurrentTime(), 1, false);
        };
        juce::ModifierKeys::currentModifiers = mods;
        lane.mouseDown (ev ({ laneX, laneY }));
        juce::ModifierKeys::currentModifiers = {};
        lane.mouseUp (ev ({ laneX, laneY }));
    }

    // What the clip plays, written to a MIDI file and read back (times in seconds, 120 bpm).
    juce::MidiMessageSequence played;
    take().createPlaybackSequence (played, *clip, 0);

    juce::MidiFile out;
    out.setTicksPerQuarterNote (960);
    juce::MidiMessageSequence track;

    for (auto* e : played)
        track.addEvent (juce::MidiMessage (e->message, e->message.getTimeStamp() * 2.0 * 960.0));

    track.updateMatchedPairs();
    out.addTrack (track);
    juce::MemoryOutputStream written;
    ASSERT_TRUE (out.writeTo (written));

    juce::MemoryInputStream readBack (written.getData(), written.getDataSize(), false);
    juce::MidiFile in;
    ASSERT_TRUE (in.readFrom (readBack));
    in.convertTimestampTicksToSeconds();

    struct Heard { int key; double seconds; int velocity; };
    std::vector<Heard> heard;

    for (int t = 0; t < in.getNumTracks(); ++t)
        for (auto* e : *in.getTrack (t))
            if (e->message.isNoteOn())
                heard.push_back ({ e->message.getNoteNumber(), e->message.getTimeStamp(), e->message.getVelocity() });

    std::sort (heard.begin(), heard.end(), [] (auto& a, auto& b) { return a.seconds < b.seconds; });
    ASSERT_EQ (heard.size(), 4u);

    const Heard expected[] = {
        { 60, drawnAt[0] / 2.0, 30 },
        { 62, drawnAt[1] / 2.0, 90 },
        { 66, (drawnAt[2] + movedBy) / 2.0, 90 },
        { 65, drawnAt[3] / 2.0, 90 },
    };

    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (heard[i].key, expected[i].key) << i;
        EXPECT_NEAR (heard[i].seconds, expected[i].seconds, 0.002) << i;
        EXPECT_NEAR (heard[i].velocity, expected[i].velocity, 1) << i;
    }

    // Every gesture was one undo step: six undos (four notes, a drag, a velocity) go back to none.
    for (int i = 0; i < 6; ++i)
        edit->getUndoManager().undo();

    EXPECT_EQ (take().getNumNotes(), 0);
}

TEST_F (MidiEditorTest, NotesPressedOrDrawnSoundOnTheTrackUnlessGuideNotesAreOff)
{
    // Without a playback graph the track's guide notes reach the edit's wasted-MIDI listeners.
    struct Counter  : public Edit::WastedMidiMessagesListener
    {
        void warnOfWastedMidiMessages (InputDevice*, Track* t) override   { if (t == track) ++count; }
        Track* track = nullptr;
        int count = 0;
    } counter;

    counter.track = track;
    edit->addWastedMidiMessagesListener (&counter);
    setTool (MidiTool::pencil);

    struct Case { bool settingOn; bool onExistingNote; bool expectSound; };

    for (auto c : { Case { true, true, true }, Case { true, false, true }, Case { false, true, false }, Case { false, false, false } })
    {
        take().state.removeAllChildren (nullptr);
        UserSettings::getInstance().setString ("playMidiGuideNotes", c.settingOn ? "1" : "0");

        if (c.onExistingNote)
            addNote (60, 4.0, 2.0);

        counter.count = 0;
        click ({ std::round (xOfBeat (4.5)), yOfNote (60) });

        EXPECT_EQ (counter.count > 0, c.expectSound) << c.settingOn << " " << c.onExistingNote;
    }

    edit->removeWastedMidiMessagesListener (&counter);
}
