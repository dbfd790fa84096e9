// The pop-out keyboard on a real track row: its place and parts, the note under a key,
// the guide notes a click delivers to the track's live MIDI and to the key listeners
// (none while step entry is on), glides, command-click selection, the wheel and the menu.
#include "../edit/trackitems/quorvelle_TrackItemTestSupport.h"
#include "quorvelle_MidiStripTestSupport.h"
#include "../../../engine/quorvelle_AudioNodeTestNodes.h"

#include <ui/midi/MidiNoteEditorPanel.h>
#include <ui/midi/MidiPopoutKeyboard.h>
#include <ui/midi/MidiStrip.h>
#include <ui/midi/MidiStripToolbar.h>
#include <ui/midi/MidiToolStatus.h>

#include <quorvelle_engine/midi/quorvelle_MidiNote.h>
#include <quorvelle_engine/midi/quorvelle_SelectedMidiEvents.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_LiveMidiInjectingAudioNode.h>
#include <quorvelle_engine/playback/quorvelle_PlayHead.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** Hears what the keys tell the key-change listeners. */
    struct KeyListener  : public MidiInputDevice::MidiKeyChangeDispatcher::Listener
    {
        // Holds a share of the dispatcher for as long as it listens. The destructor can still use
        // the pointer to unregister, since members are released after its body has run.
        KeyListener() : dispatcher (MidiInputDevice::MidiKeyChangeDispatcher::retain())  { dispatcher->addListener (this); }
        ~KeyListener() override                                                         { dispatcher->removeListener (this); }

        // Adds one entry to each array per call, so the same index in tracks, notes and velocities
        // belongs to the same message, and the size of notes is the number of messages.
        void midiKeyStateChanged (AudioTrack* t, const juce::Array<int>& n, const juce::Array<int>& v) override
        {
            tracks.add (t);
            notes.add (n);
            velocities.add (v);
        }

        std::shared_ptr<MidiInputDevice::MidiKeyChangeDispatcher> dispatcher;
        juce::Array<AudioTrack*> tracks;
        juce::Array<juce::Array<int>> notes, velocities;
    };

    // Builds an event for calling a mouse handler directly. Both p and down must already be in c's
    // own coordinates, because c is given as the event's component and its originator. During a
    // drag, down stays at the press while p moves on.
    juce::MouseEvent keyEvent (juce::Component& c, juce::Point<int> p, juce::Point<int> down,
                               juce::ModifierKeys mods, bool dragged = false)
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, juce::Time::getCurrentTime(), down.toFloat(), juce::Time::getCurrentTime(), 1, dragged };
    }
}

// Sets up one track with a MIDI clip and opens the keyboard for its strip with guide notes on and
// step entry off. The tests call the mouse handlers themselves and check the track, the tool
// status and the keys.
class MidiPopoutKeyboardTest  : public TrackItemTest
{
protected:
    void SetUp() override
    {
        TrackItemTest::SetUp();
        makeEdit (1, 1200, 600);
        track = audioTracks().getFirst();
        track->height = 500.0;     // about 3.7 pixels a semitone
        track->setMidiVerticalPos (1.0, 0.0);
        clip = dynamic_cast<MidiClip*> (insertNewClip (*track, { 2.0, 10.0 }, TrackItem::Type::midi, nullptr));
        ASSERT_NE (clip, nullptr);
        // The strip is looked up in the laid-out row, so the list has to take in the new clip
        // first.
        list->resized();
        layOut();

        strip = findMidiStripIn (rowOf (*track).getTrackItemHolder(), clip);

        ASSERT_NE (strip, nullptr);
        auto& status = MidiToolStatus::getInstance();
        status.stepEntryEnabled = false;
        UserSettings::getInstance().setString ("playMidiGuideNotes", "1");
        status.setPlayGuideNotes (true);
        popout = MidiPopoutKeyboard::showFor (rowOf (*track), *strip);
        ASSERT_NE (popout, nullptr);

        // The whole range in view (a new MIDI clip's track centres its view).
        track->setMidiVerticalPos (1.0, 0.0);
        // Fatal, because yOfNote assumes the whole range of 128 notes in view. With another zoom
        // or offset its positions would belong to other keys.
        ASSERT_DOUBLE_EQ (track->midiVProp.get(), 1.0);
        ASSERT_DOUBLE_EQ (track->midiVOffset.get(), 0.0);
    }

    void TearDown() override
    {
        // The key click test leaves step entry on, and the tool status is shared, so it is turned
        // off here for whatever runs next.
        MidiToolStatus::getInstance().stepEntryEnabled = false;
        // Closed before the base class tears down, so that no keyboard is still attached to a row
        // by then.
        MidiPopoutKeyboard::deleteAllPopouts();
        TrackItemTest::TearDown();
    }

    /** The y in the keys of the middle of note n's band, from the row's geometry rule. */
    int yOfNote (int n)
    {
        // The notes have the row's height less 18 pixels at the top and 4 at the bottom. In a row
        // of 500 pixels, note 60 gives v = 67.5 / 128 = 0.527, and 0.527 * 478 is 252, so its y in
        // the row is 270. The extra half aims at the middle of the band.
        const double H = rowOf (*track).getHeight();
        const double v = (127.5 - n) / 128.0;
        const int rowY = (int) (v * (H - 22)) + 18;
        auto& keys = popout->getKeys();
        // The keys begin below the top bar, so their y differs from the row's. The x of 0 is a
        // filler, as just the y is used.
        return keys.getLocalPoint (&rowOf (*track), juce::Point<int> (0, rowY)).y;
    }

    // Plain pointers to objects owned elsewhere. The pop-out must not be used after
    // deleteAllPopouts.
    AudioTrack* track = nullptr;
    MidiClip* clip = nullptr;
    MidiStrip* strip = nullptr;
    MidiPopoutKeyboard* popout = nullptr;
};

TEST_F (MidiPopoutKeyboardTest, ThePopOutSitsLeftOfTheLaneAsTallAsTheRowWithTheKeysBetweenTwoBars)
{
    auto& row = rowOf (*track);
    EXPECT_EQ (MidiPopoutKeyboard::findFor (row), popout);
    EXPECT_EQ (popout->getWidth(), 42);
    EXPECT_EQ (popout->getHeight(), row.getHeight());
    EXPECT_TRUE (popout->isVisible());

    // Maps the lane's left edge into the pop-out's parent, so that it can be compared with the
    // pop-out's own bounds.
    const auto laneLeft = popout->getParentComponent()->getLocalPoint (&row.getTrackItemHolder(), juce::Point<int>()).x;
    EXPECT_EQ (popout->getRight(), laneLeft);
    EXPECT_EQ (popout->getTopBar().getBounds(), juce::Rectangle<int> (0, 0, 42, 18));
    EXPECT_EQ (popout->getBottomBar().getBounds(), juce::Rectangle<int> (0, row.getHeight() - 18, 42, 18));
    EXPECT_EQ (popout->getKeys().getBounds(), juce::Rectangle<int> (0, 18, 42, row.getHeight() - 36));

    // The note under each key lines up with the rows of the notes in the strips.
    auto& keys = popout->getKeys();

    // In a row of 500 pixels the keys are 464 high, but note 1 is at y 472, level with the bottom
    // bar. getNoteAt has to follow the geometry of the rows and not stop at the bounds of the
    // keys.
    for (int n : { 127, 100, 60, 21, 1 })
        EXPECT_EQ (keys.getNoteAt (yOfNote (n)), n) << n;

    // Painted: black keys (C#4 here) are dark, white keys light.
    const auto image = paintComponent (keys);
    const auto black = image.getPixelAt (6, yOfNote (61));
    // Same height as the dark pixel but further right, where the black key has ended and a white
    // one shows.
    const auto white = image.getPixelAt (36, yOfNote (61));
    EXPECT_LT (black.getBrightness(), 0.3f);
    EXPECT_GT (white.getBrightness(), black.getBrightness() + 0.3f);
}

TEST_F (MidiPopoutKeyboardTest, AClickOnAKeyPlaysItsNoteOnTheTrackAndTellsTheKeyListenersButNotWithStepEntry)
{
    // The track's live MIDI input, as the playback graph holds it.
    PlayHead playHead;
    LiveMidiInjectingAudioNode node (*track, nullptr);
    quorvelle_test::BlockDriver driver (node, playHead);
    driver.prepare();
    KeyListener listener;

    auto& keys = popout->getKeys();
    auto& status = MidiToolStatus::getInstance();
    const int x = 21, y = yOfNote (64);
    // The velocity grows with x across the 42 pixels of the key. A click at 21 gives 63.5, which
    // rounds to 64.
    const int velocity = juce::roundToInt (x / 42.0 * 127.0);

    keys.mouseDown (keyEvent (keys, { x, y }, { x, y }, juce::ModifierKeys::leftButtonModifier));
    // A press reaches driver.midi by way of the node, so a block has to be rendered before the
    // messages can be checked.
    driver.renderBlock();

    ASSERT_EQ (driver.midi.size(), 1);
    EXPECT_TRUE (driver.midi[0].isNoteOn());
    EXPECT_EQ (driver.midi[0].getNoteNumber(), 64);
    EXPECT_EQ (driver.midi[0].getChannel(), 1);
    EXPECT_EQ (driver.midi[0].getVelocity(), velocity);
    ASSERT_EQ (listener.notes.size(), 1);
    EXPECT_EQ (listener.tracks[0], track);
    EXPECT_EQ (listener.notes[0], juce::Array<int> (64));
    EXPECT_EQ (listener.velocities[0], juce::Array<int> (velocity));
    EXPECT_EQ (status.lastNoteNumber, 64);
    EXPECT_EQ (keys.getHighlightedNotes(), juce::Array<int> (64));

    // A glide plays each new pitch once; the release turns the guide note off.
    driver.midi.clearQuick();
    const auto left = juce::ModifierKeys::leftButtonModifier;
    // One pixel further is still the same key, as a band is about 3.7 pixels high and y is near
    // its middle. This move must not play 64 again, nor the third one 66.
    keys.mouseDrag (keyEvent (keys, { x, y + 1 }, { x, y }, left, true));
    keys.mouseDrag (keyEvent (keys, { x, yOfNote (66) }, { x, y }, left, true));
    keys.mouseDrag (keyEvent (keys, { x, yOfNote (66) + 1 }, { x, y }, left, true));
    keys.mouseUp (keyEvent (keys, { x, yOfNote (66) }, { x, y }, left, true));
    driver.renderBlock();

    juce::Array<int> ons, offs;

    for (auto& m : driver.midi)
    {
        if (m.isNoteOn())        ons.add (m.getNoteNumber());
        else if (m.isNoteOff())  offs.add (m.getNoteNumber());
    }

    EXPECT_EQ (ons, juce::Array<int> (66));
    // The glide ends 64 when it moves to 66, and the release ends 66, so no note is left sounding.
    EXPECT_TRUE (offs.contains (64));
    EXPECT_TRUE (offs.contains (66));
    // One message for the press and one for the new pitch. The moves within a key and the release
    // add none.
    EXPECT_EQ (listener.notes.size(), 2);

    // With step entry on, a click highlights and picks the note but plays nothing.
    driver.midi.clearQuick();
    status.stepEntryEnabled = true;
    keys.mouseDown (keyEvent (keys, { x, yOfNote (48) }, { x, yOfNote (48) }, left));
    keys.mouseUp (keyEvent (keys, { x, yOfNote (48) }, { x, yOfNote (48) }, left));
    driver.renderBlock();

    // Just note-ons are ruled out, so a note-off in this block would be accepted.
    for (auto& m : driver.midi)
        EXPECT_FALSE (m.isNoteOn());

    EXPECT_EQ (listener.notes.size(), 2);
    EXPECT_EQ (status.lastNoteNumber, 48);
    node.releaseAudioNodeResources();
}

TEST_F (MidiPopoutKeyboardTest, CommandClickSelectsTheNotesOfAPitchAndAgainDeselectsThem)
{
    auto& um = edit->getUndoManager();
    auto* a = clip->getSequence().addNote (60, 0.0, 1.0, 100, 0, &um);
    auto* b = clip->getSequence().addNote (60, 2.0, 1.0, 100, 0, &um);
    auto* other = clip->getSequence().addNote (62, 1.0, 1.0, 100, 0, &um);
    ASSERT_TRUE (a != nullptr && b != nullptr && other != nullptr);
    strip->noteEditingMouseDown();

    auto& events = strip->ensureSelectedEvents();
    // Starts with a note of another pitch selected, to show that both clicks leave it alone.
    events.setSelected (*selection, { other }, false);

    auto& keys = popout->getKeys();
    const auto command = juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier;
    const juce::Point<int> p (21, yOfNote (60));

    // Neither note of this pitch is selected yet, so the click adds both to the selection.
    keys.mouseDown (keyEvent (keys, p, p, command));
    keys.mouseUp (keyEvent (keys, p, p, command));
    EXPECT_TRUE (events.isSelected (*a));
    EXPECT_TRUE (events.isSelected (*b));
    EXPECT_TRUE (events.isSelected (*other));
    EXPECT_EQ (selection->getSelectedObject (0), &events);

    // Now both are selected, so the same click takes them out.
    keys.mouseDown (keyEvent (keys, p, p, command));
    keys.mouseUp (keyEvent (keys, p, p, command));
    EXPECT_FALSE (events.isSelected (*a));
    EXPECT_FALSE (events.isSelected (*b));
    EXPECT_TRUE (events.isSelected (*other));
}

TEST_F (MidiPopoutKeyboardTest, TheWheelScrollsOrZoomsTheTracksViewAndTheMenuPicksARange)
{
    auto& keys = popout->getKeys();
    const int H = rowOf (*track).getHeight();
    // Half of the range is in view, starting a quarter of the way in, which leaves room to scroll
    // either way.
    track->setMidiVerticalPos (0.5, 0.25);

    // One unit of wheel moves the view 80 pixels up the range.
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -1.0f;
    const juce::Point<int> p (21, keys.getHeight() / 2);
    keys.mouseWheelMove (keyEvent (keys, p, p, {}), wheel);
    // 80 pixels are worth 80 / (H - 22) of the visible half, so for H = 500 the offset grows by 40
    // / 478 = 0.084 to about 0.334. The tolerance is one pixel at this zoom.
    EXPECT_NEAR (track->midiVOffset.get(), 0.25 + 80.0 * 0.5 / (H - 22), 0.5 * 1.0 / (H - 22) + 1.0e-9);
    EXPECT_DOUBLE_EQ (track->midiVProp.get(), 0.5);

    // With shift it zooms: each unit shows 2^0.8 times fewer notes.
    track->setMidiVerticalPos (0.5, 0.25);
    wheel.deltaY = 1.0f;
    keys.mouseWheelMove (keyEvent (keys, p, p, juce::ModifierKeys::shiftModifier), wheel);
    // 2^0.8 is about 1.741, so the visible part shrinks from 0.5 to about 0.287.
    EXPECT_NEAR (track->midiVProp.get(), 0.5 / std::pow (2.0, 0.8), 1.0e-9);

    struct Case { int item; double proportion; };
    // The item's number is the number of octaves: item 2 shows 24 of 128 notes, or 0.1875. One
    // octave would be 12 / 128 = 0.094, but the expected proportion is 0.1.
    const Case cases[] = { { 1, 0.1 }, { 2, 24.0 / 128.0 }, { 4, 48.0 / 128.0 }, { 10, 120.0 / 128.0 } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.item);
        // Starting from the full range, which none of the cases expects, shows that the menu made
        // the change.
        track->setMidiVerticalPos (1.0, 0.0);
        // The answer has to be in place before the call, which runs the menu and acts on the
        // choice before it returns.
        responder.menuAnswers = { c.item };
        keys.showOptionsMenu();
        EXPECT_NEAR (track->midiVProp.get(), c.proportion, 1.0e-9);
    }

    // Fatal, since back() on an empty container is undefined behaviour.
    ASSERT_FALSE (responder.menusShown.empty());

    for (auto* text : { "Show 1 octave", "Show 2 octaves", "Show 3 octaves", "Show 4 octaves", "Show full scale",
                        "Show keyboard to left of the track" })
        EXPECT_TRUE (responder.menusShown.back().contains (text)) << text;

    const bool before = isMidiPopupOnLeft();
    responder.menuAnswers = { 1000 };
    keys.showOptionsMenu();
    EXPECT_EQ (isMidiPopupOnLeft(), ! before);
    EXPECT_EQ (UserSettings::getInstance().getString ("midiPopupOnLeft", {}), before ? "0" : "1");
    // The side is a stored user setting, so it is put back. The checks above are non-fatal, so
    // this line is reached even when one fails.
    setMidiPopupOnLeft (before);
}

TEST_F (MidiPopoutKeyboardTest, TheNoteEditorLightsTheKeyOfTheRowUnderItsMouseWhileMovingAndDragging)
{
    auto* editor = strip->getNoteEditor();
    ASSERT_NE (editor, nullptr);
    auto& keys = popout->getKeys();
    MidiToolStatus::getInstance().setCurrentTool (MidiTool::selection);

    // The key lit is the one level with the pointer: the editor's rows and the keys agree.
    const auto editorY = [&] (int n) { return editor->getLocalPoint (&keys, juce::Point<int> (0, yOfNote (n))).y; };

    for (int n : { 100, 60, 33 })
    {
        // The x of 300 is just a column in the editor, as the key depends on the row alone.
        const juce::Point<int> p (300, editorY (n));
        editor->mouseMove (keyEvent (*editor, p, p, {}));
        EXPECT_EQ (keys.getHighlightedNotes(), juce::Array<int> ({ n })) << n;
    }

    // A drag over empty rows keeps lighting the row under the pointer.
    const juce::Point<int> from (300, editorY (48)), to (360, editorY (72));
    const auto held = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    // The clip has no notes, so the press lands on empty space, and the drag then jumps from row
    // 48 to 72 without points between. The key has to come from the current position, not from the
    // press.
    editor->mouseDown (keyEvent (*editor, from, from, held));
    editor->mouseDrag (keyEvent (*editor, to, from, held, true));
    EXPECT_EQ (keys.getHighlightedNotes(), juce::Array<int> ({ 72 }));
    editor->mouseUp (keyEvent (*editor, to, from, {}, true));

    // A change of the tool state lays the keyboard out again.
    keys.setBounds ({});
    // The bounds were emptied by hand just before, so the full size below can only come from a new
    // layout, and it has to be done by the time this call returns.
    MidiToolStatus::getInstance().notifyPropertyChanged();
    EXPECT_EQ (keys.getBounds(), juce::Rectangle<int> (0, 18, 42, rowOf (*track).getHeight() - 36));
}

TEST_F (MidiPopoutKeyboardTest, TheWheelOverTheNoteEditorScrollsTheKeysUnlessAltIsDownOrTheOptionIsOff)
{
    auto* editor = strip->getNoteEditor();
    ASSERT_NE (editor, nullptr);
    auto& settings = UserSettings::getInstance();
    // Kept so that the last line can restore the shared setting. Checks between the two have to
    // stay non-fatal, or a failure would skip the restore.
    const bool optionBefore = settings.getViewOption (UserSettings::canScrollOverMidiClips);
    const int H = rowOf (*track).getHeight();
    // The 80 pixels of one wheel unit as a part of the whole range, with half of it in view: about
    // 0.084 in a row of 500 pixels.
    const double step = 80.0 * 0.5 / (H - 22);

    // With shift a sideways wheel reaches the keys as an upright one, where shift zooms.
    struct Case { const char* what; bool option; juce::ModifierKeys mods; float dx, dy; double offset, proportion; };
    // An offset of -1 means that the offset is not checked, which is used for the zoom. The last
    // two cases expect the starting values 0.25 and 0.5, so the keys must not react at all.
    const Case cases[] = {
        { "the wheel",                  true,  {},                                0.0f, -1.0f, 0.25 + step, 0.5 },
        { "shift and a sideways wheel", true,  juce::ModifierKeys::shiftModifier, 1.0f,  0.0f, -1.0, 0.5 / std::pow (2.0, 0.8) },
        { "alt held",                   true,  juce::ModifierKeys::altModifier,   0.0f, -1.0f, 0.25, 0.5 },
        { "option off",                 false, {},                                0.0f, -1.0f, 0.25, 0.5 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        settings.setViewOption (UserSettings::canScrollOverMidiClips, c.option);
        // Undoes the previous case's scroll or zoom, as the expected numbers count from 0.5 and
        // 0.25.
        track->setMidiVerticalPos (0.5, 0.25);
        juce::MouseWheelDetails wheel {};
        wheel.deltaX = c.dx;
        wheel.deltaY = c.dy;
        const juce::Point<int> p (300, editor->getHeight() / 2);
        editor->mouseWheelMove (keyEvent (*editor, p, p, c.mods), wheel);
        if (c.offset >= 0.0)
        {
            EXPECT_NEAR (track->midiVOffset.get(), c.offset, 0.5 / (H - 22) + 1.0e-9);
        }

        EXPECT_NEAR (track->midiVProp.get(), c.proportion, 1.0e-9);
    }

    settings.setViewOption (UserSettings::canScrollOverMidiClips, optionBefore);
}

TEST_F (MidiPopoutKeyboardTest, TheToolbarStandsBesideTheTracksRowClearOfTheNotesOfItsClips)
{
    auto& row = rowOf (*track);
    auto* toolbar = popout->getToolbar();
    ASSERT_NE (toolbar, nullptr);
    // Bounds are relative to the parent, so comparing the toolbar's with the row's below makes
    // sense only if they share one.
    ASSERT_EQ (toolbar->getParentComponent(), row.getParentComponent());
    EXPECT_EQ (toolbar->getX(), popout->getRight());

    // The strip's notes lie from 18 pixels below the row's top to 4 above its bottom.
    const auto noteArea = row.getBounds().withTrimmedTop (18).withTrimmedBottom (4);
    // The toolbar may cover the 18 pixels at the top of the row or lie outside the row, but not
    // touch the band where notes are drawn.
    EXPECT_FALSE (toolbar->getBounds().intersects (noteArea)) << toolbar->getBounds().toString() << " over " << noteArea.toString();
    EXPECT_TRUE (row.getParentComponent()->getLocalBounds().contains (toolbar->getBounds()));
}
