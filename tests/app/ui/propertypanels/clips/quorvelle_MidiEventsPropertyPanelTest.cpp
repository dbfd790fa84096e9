// The MIDI event panel against a real edit: its rows for notes and sysex events, the
// values they show, their writes with undo, refused input, the note actions, copying,
// deleting and selecting neighbours.

#include "quorvelle_MidiPanelTestSupport.h"

#include <ui/midi/MidiToolStatus.h>
#include <ui/propertypanels/clips/MidiEventsPropertyPanel.h>
#include <ui/properties/ButtonPropertyComp.h>

#include <quorvelle_engine/midi/quorvelle_MidiSysexEvent.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Gives each test a 16-beat clip at the start of the edit and a SelectedMidiEvents object for
    // it. The panel is chosen by that object and not by the notes: tests put notes or sysex events
    // into it, then write to the rows through the selection that holds it. The clip starts at 0 s
    // and the tempo is 120 bpm, so a content beat is half a second of edit time.
    class MidiEventsPanelTest  : public MidiPanelTest
    {
    protected:
        void SetUp() override
        {
            MidiPanelTest::SetUp();
            clip = addClip (0.0, 8.0);   // 16 beats
            ASSERT_NE (clip, nullptr);
            events = std::make_unique<SelectedMidiEvents> (*clip);
            undo().clearUndoHistory();      // making the clip is no step of these tests

            // The panel class lives for the whole run: no velocity reference is carried over.
            if (auto* panel = dynamic_cast<SelectedMidiEventsSelectableClass*> (
                    SelectableClassWithPropertyPanel::findPanelClassFor (selection())))
            {
                // Zero in both fields means that there is no reference. A Velocity write is then
                // absolute until a read of the row takes a new average.
                panel->referenceSelectionCount = 0;
                panel->referenceVelocity = 0.0f;
            }
        }

        // The order matters: the manager lets go of the events object before it is destroyed, and
        // that object, built on the clip, goes before the base class takes down its own state.
        void TearDown() override
        {
            manager->deselectAll();
            events.reset();
            MidiPanelTest::TearDown();
        }

        /** Selects the notes (in that order) in the manager and answers the list. */
        SelectableList selectNotes (std::initializer_list<MidiNote*> notes)
        {
            // The order is kept because the first note leads: the Pitch row shows it and
            // transposes the others by its interval.
            juce::Array<MidiNote*> a;

            for (auto* n : notes)
                a.add (n);

            events->setSelected (*manager, a, false);
            return selectionOf ({ events.get() });
        }

        // The list holds the events object itself, so it stays valid as a selection even with no
        // note in it.
        SelectableList selection()      { return selectionOf ({ events.get() }); }

        // Answers the pitches in the order of the given list, so a comparison checks the order
        // too.
        std::vector<int> pitchesOf (const juce::Array<MidiNote*>& notes)
        {
            std::vector<int> r;

            for (auto* n : notes)
                r.push_back (n->getNoteNumber());

            return r;
        }

        // Owned by the edit.
        MidiClip* clip = nullptr;
        // Refers to the clip and is what the manager selects, hence the order in TearDown.
        std::unique_ptr<SelectedMidiEvents> events;
    };

    /** The grid row of the row with the given name, -1 when the set has none. */
    int gridRowOf (const UIPropertySet& set, const juce::String& name)
    {
        // Names are compared as written in the property ID, so a row that opens a menu needs its
        // "<p>" ending in the name.
        for (auto* r : set.rows)
            if (r->propertyID.text == name)
                return r->gridY;

        return -1;
    }
}

//==============================================================================
TEST_F (MidiEventsPanelTest, TheSelectedMidiEventsObjectHasThisPanel)
{
    auto* n = addNote (*clip, 60, 0.0, 1.0);
    const auto s = selectNotes ({ n });
    EXPECT_NE (dynamic_cast<SelectedMidiEventsSelectableClass*> (SelectableClassWithPropertyPanel::findPanelClassFor (s)),
               nullptr);
}

TEST_F (MidiEventsPanelTest, RowsFollowWhatIsSelected)
{
    auto* a = addNote (*clip, 60, 0.0, 1.0);
    auto* b = addNote (*clip, 64, 1.0, 1.0);
    auto& panel = panelOf (selectNotes ({ a }));

    // The grid rows expected for each selection, with -1 for a row that must be missing. One note
    // has a Length row at 4, which pushes End Time and the rows after it down by one; two notes
    // have no such row, so End Time moves up to 4. Without notes the sysex rows take over. Delete
    // stays at 7 throughout.
    struct Case { std::initializer_list<MidiNote*> notes; int length, end, show, keep, sysex; };
    const Case cases[] = { { { a },    4,  5, 6, 7, -1 },
                           { { a, b }, -1, 4, 5, 6, -1 },
                           { {},       -1, -1, -1, -1, 0 } };

    for (auto& c : cases)
    {
        // The empty case clears the object's own list and leaves the manager alone; selection()
        // still names the object.
        if (c.notes.size() == 0)
            events->selectedNotes.clear();
        else
            selectNotes (c.notes);

        // This local hides the set() helper for the rest of the block.
        const auto set = panel.createPropertySet (selection());
        EXPECT_EQ (gridRowOf (set, "Length"), c.length);
        EXPECT_EQ (gridRowOf (set, "End Time"), c.end);
        EXPECT_EQ (gridRowOf (set, "Show Note Automation"), c.show);
        EXPECT_EQ (gridRowOf (set, "Keep on Selected Note"), c.keep);
        EXPECT_EQ (gridRowOf (set, "SysEx Data"), c.sysex);
        EXPECT_EQ (gridRowOf (set, "Delete"), 7);
    }

    // The render button renders the selected notes.
    selectNotes ({ a });
    const auto set = panel.createPropertySet (selection());
    PropertyComp* render = nullptr;

    for (auto* r : set.rows)
        if (r->propertyID.text == "Render Notes<p>")
            render = r;

    ASSERT_NE (render, nullptr);
    EXPECT_TRUE (render->isEnabled());
    EXPECT_EQ (render->getTooltip(), TRANS("Renders the selected MIDI notes to an audio clip"));
}

TEST_F (MidiEventsPanelTest, ValuesShownForNotes)
{
    auto* a = addNote (*clip, 60, 2.0, 1.0, 40);      // 1 s to 1.5 s
    auto* b = addNote (*clip, 127, 4.0, 3.0, 81);     // 2 s to 3.5 s
    // Written without the undo manager, as this is set-up and not a step to take back.
    b->setMute (true, nullptr);

    auto s = selectNotes ({ a });
    EXPECT_EQ (NumericValueText (get (s, "Pitch").toString()).displayText, "C4 (60)");
    EXPECT_EQ ((int) get (s, "Velocity"), 40);
    EXPECT_NEAR ((double) get (s, "Start Time"), 1.0, 1.0e-9);
    EXPECT_NEAR ((double) get (s, "Length"), 0.5, 1.0e-9);
    EXPECT_NEAR ((double) get (s, "End Time"), 1.5, 1.0e-9);
    // Mute reads true when more notes play than are muted; a tie, as with two notes below, reads
    // false.
    EXPECT_TRUE ((bool) get (s, "Mute"));                   // 1 playing > 0
    EXPECT_EQ (get (s, "Delete").toString(), "Delete MIDI Note");

    // With b first the Pitch row shows b's pitch. Velocity is the average, (40 + 81) / 2 = 60.5,
    // and the times span the selection from the earliest start to the latest end.
    s = selectNotes ({ b, a });
    EXPECT_EQ (NumericValueText (get (s, "Pitch").toString()).displayText, "G9 (127)");
    EXPECT_NEAR ((double) get (s, "Velocity"), 60.5, 1.0e-9);
    EXPECT_NEAR ((double) get (s, "Start Time"), 1.0, 1.0e-9);
    EXPECT_NEAR ((double) get (s, "End Time"), 3.5, 1.0e-9);
    EXPECT_FALSE ((bool) get (s, "Mute"));                  // 1 playing is not more than 1
    EXPECT_EQ (get (s, "Delete").toString(), "Delete MIDI Notes");

    auto* c = addNote (*clip, 62, 0.0, 1.0);
    s = selectNotes ({ a, b, c });
    EXPECT_TRUE ((bool) get (s, "Mute"));                   // 2 playing > 1
}

TEST_F (MidiEventsPanelTest, PitchNamesFollowTheMiddleCOctave)
{
    struct Case { int pitch; int middleC; const char* text; };
    // The octave is pitch / 12 in whole numbers, plus the octave of middle C, minus 5. For 127
    // that is 10 + 4 - 5 = 9, and for 11 with middle C at 3 it is 0 + 3 - 5 = -2.
    const Case cases[] = { { 60, 4, "C4 (60)" }, { 0, 4, "C-1 (0)" }, { 127, 4, "G9 (127)" },
                           { 61, 4, "C#4 (61)" }, { 60, 3, "C3 (60)" }, { 11, 3, "B-2 (11)" } };
    // The octave is a setting shared with other tests, so it is kept here and put back after the
    // loop.
    const int old = getMiddleCOctave();

    for (auto& c : cases)
    {
        setMiddleCOctave (c.middleC);
        EXPECT_EQ (SelectedMidiEventsSelectableClass::getPitchText (c.pitch), c.text);
    }

    setMiddleCOctave (old);
}

TEST_F (MidiEventsPanelTest, PitchRowTransposesTheSelectionAndClamps)
{
    auto* low = addNote (*clip, 10, 0.0, 1.0);
    auto* high = addNote (*clip, 120, 1.0, 1.0);

    struct Case { MidiNote* first; double value; int low, high; };
    // The value is the new pitch of the first note and the other moves by the same interval, each
    // note clamped by itself. Moving 120 to 126 takes 10 to 16; moving 10 to 127 would take 120 to
    // 237, which stops at 127. 119.5 rounds to 120, so nothing moves.
    const Case cases[] = { { high, 126.0, 16, 126 }, { low, 127.0, 127, 127 }, { high, 119.5, 10, 120 } };

    for (auto& c : cases)
    {
        newTransaction();
        // Puts the case's note first, since the interval is measured from it.
        const auto s = selectNotes ({ c.first, c.first == low ? high : low });
        set (s, "Pitch", c.value);
        EXPECT_EQ (low->getNoteNumber(), c.low) << c.value;
        EXPECT_EQ (high->getNoteNumber(), c.high) << c.value;
        undo().undo();
        EXPECT_EQ (low->getNoteNumber(), 10);
        EXPECT_EQ (high->getNoteNumber(), 120);
    }
}

TEST_F (MidiEventsPanelTest, VelocityDragOfSeveralNotesKeepsTheirDistances)
{
    auto* a = addNote (*clip, 60, 0.0, 1.0, 40);
    auto* b = addNote (*clip, 62, 1.0, 1.0, 80);
    const auto s = selectNotes ({ a, b });
    // The whole drag below runs in this one transaction, so a single undo brings back 40 and 80.
    newTransaction();

    EXPECT_NEAR ((double) get (s, "Velocity"), 60.0, 1.0e-9);   // captures the reference

    // Each value of the drag is applied to the state from before the drag.
    struct Step { double value; int a, b; };
    // Each step adds its distance from the reference of 60 to the starting velocities 40 and 80.
    // 110 gives 90 and 130, which stops at 127, yet 60 afterwards gives 40 and 80 again: clamping
    // on the way does not use up the distance between the notes.
    const Step steps[] = { { 70.0, 50, 90 }, { 110.0, 90, 127 }, { 60.0, 40, 80 }, { 20.0, 0, 40 } };

    for (auto& st : steps)
    {
        set (s, "Velocity", st.value);
        EXPECT_EQ (a->getVelocity(), st.a) << st.value;
        EXPECT_EQ (b->getVelocity(), st.b) << st.value;
    }

    // The "release" ending marks the end of the drag. It drops the reference as well as writing
    // nothing.
    set (s, "Velocity", juce::String (20.0) + "\"release\"");
    EXPECT_EQ (a->getVelocity(), 0);                             // the release writes nothing
    undo().undo();
    EXPECT_EQ (a->getVelocity(), 40);
    EXPECT_EQ (b->getVelocity(), 80);

    // After the release the next read takes a new average as the reference.
    newTransaction();
    // The new average is (40 + 100) / 2 = 70, so the write of 75 below adds 5 to each note. With
    // the old reference of 60 it would add 15.
    b->setVelocity (100, nullptr);
    EXPECT_NEAR ((double) get (s, "Velocity"), 70.0, 1.0e-9);
    set (s, "Velocity", 75.0);
    EXPECT_EQ (a->getVelocity(), 45);
    EXPECT_EQ (b->getVelocity(), 105);
}

TEST_F (MidiEventsPanelTest, VelocityOfOneNoteOrWithoutReferenceIsAbsolute)
{
    auto* a = addNote (*clip, 60, 0.0, 1.0, 40);
    auto* b = addNote (*clip, 62, 1.0, 1.0, 80);

    struct Case { std::initializer_list<MidiNote*> notes; double value; int a, b; };
    // Halves go to the even neighbour, 64.5 to 64 and 65.5 to 66, and the result stays within 0 to
    // 127. Two notes without a reference both take the value as it is.
    const Case cases[] = { { { a }, 64.5, 64, 80 }, { { a }, 65.5, 66, 80 }, { { a }, 300.0, 127, 80 },
                           { { a }, -5.0, 0, 80 }, { { a, b }, 90.0, 90, 90 } };

    for (auto& c : cases)
    {
        newTransaction();
        auto& panel = dynamic_cast<SelectedMidiEventsSelectableClass&> (panelOf (selection()));
        // The same panel object serves all the cases, so the reference is cleared ahead of each
        // write.
        panel.referenceSelectionCount = 0;
        panel.referenceVelocity = 0.0f;
        const auto s = selectNotes (c.notes);
        set (s, "Velocity", c.value);
        EXPECT_EQ (a->getVelocity(), c.a) << c.value;
        EXPECT_EQ (b->getVelocity(), c.b) << c.value;
        undo().undo();
        EXPECT_EQ (a->getVelocity(), 40);
    }
}

TEST_F (MidiEventsPanelTest, MutePressSetsEveryNoteToTheOppositeOfTheValue)
{
    auto* a = addNote (*clip, 60, 0.0, 1.0);
    auto* b = addNote (*clip, 62, 1.0, 1.0);

    // The value sent means "playing": false mutes and true unmutes, and both notes get the same
    // state even if they differed before.
    struct Case { bool aMuted, bMuted; bool sent; bool expected; };
    const Case cases[] = { { true, false, false, true }, { true, false, true, false }, { false, false, true, false },
                           { true, true, false, true } };

    for (auto& c : cases)
    {
        // The starting state is set without undo, so the undo below takes back the row's write and
        // returns to exactly this state.
        a->setMute (c.aMuted, nullptr);
        b->setMute (c.bMuted, nullptr);
        newTransaction();
        const auto s = selectNotes ({ a, b });
        set (s, "Mute", c.sent);
        EXPECT_EQ (a->isMuted(), c.expected);
        EXPECT_EQ (b->isMuted(), c.expected);
        undo().undo();
        EXPECT_EQ (a->isMuted(), c.aMuted);
        EXPECT_EQ (b->isMuted(), c.bMuted);
    }
}

TEST_F (MidiEventsPanelTest, StartAndEndTimesMoveAndStretchTheSelection)
{
    auto* a = addNote (*clip, 60, 2.0, 1.0);      // 1 s
    auto* b = addNote (*clip, 62, 4.0, 2.0);      // 2 s to 3 s
    auto* sysex = clip->getSequence().addSysExEvent (juce::MidiMessage::createSysExMessage ("\x43\x10", 2), 3.0, nullptr);
    ASSERT_NE (sysex, nullptr);
    auto s = selectNotes ({ a, b });
    // Added straight to the list, so that the notes and the sysex event are selected together.
    events->selectedSysexEvents.add (sysex);

    newTransaction();
    // The selection begins at 1 s with note a, and the others move by the same 4 beats: b from 4
    // to 8 and the sysex event from 3 to 7.
    set (s, "Start Time", 3.0);                   // 2 s later = 4 beats
    EXPECT_NEAR (a->getStartBeat(), 6.0, 1.0e-6);
    EXPECT_NEAR (b->getStartBeat(), 8.0, 1.0e-6);
    EXPECT_NEAR (sysex->getBeatPosition(), 7.0, 1.0e-6);
    undo().undo();
    EXPECT_NEAR (a->getStartBeat(), 2.0, 1.0e-6);
    EXPECT_NEAR (sysex->getBeatPosition(), 3.0, 1.0e-6);

    // A sysex event has no length, so the stretching below is tried on notes alone.
    events->selectedSysexEvents.clear();
    newTransaction();
    // The selection ends at 3 s with b. Moving that to 3.5 s adds one beat to the length of each
    // note, and the starts stay where they are.
    set (s, "End Time", 3.5);                     // half a second more for both notes
    EXPECT_NEAR (a->getLengthBeats(), 2.0, 1.0e-6);
    EXPECT_NEAR (b->getLengthBeats(), 3.0, 1.0e-6);
    EXPECT_NEAR (a->getStartBeat(), 2.0, 1.0e-6);

    s = selectNotes ({ a });
    newTransaction();
    // A quarter of a second is half a beat.
    set (s, "Length", 0.25);
    EXPECT_NEAR (a->getLengthBeats(), 0.5, 1.0e-6);
}

TEST_F (MidiEventsPanelTest, NoteWritesGiveTheFirstNotesValuesToTheNextNoteDrawnButATranspositionDoesNot)
{
    auto* a = addNote (*clip, 64, 2.0, 1.0, 70);
    auto* b = addNote (*clip, 67, 4.0, 2.0, 30);
    a->setColour (5, nullptr);

    // Counts the notifications, to show that a taken value is also announced and a transposition
    // is not.
    struct Counter  : public MidiToolStatus::Listener
    {
        void toolPropertyChanged (MidiToolStatus&) override   { ++count; }
        int count = 0;
    } counter;

    // The tool status is shared by the whole program: the listener has to be removed again, and
    // its defaults are written back at the end.
    auto& tool = MidiToolStatus::getInstance();
    tool.addListener (&counter);

    // The values expected in the tool after a write to the row. For a case that is not taken, the
    // velocity and length are unused.
    struct Case { const char* id; double value; std::initializer_list<MidiNote*> notes;
                  bool taken; int velocity, lengthTicks; };
    // Lengths are in ticks of 960 to the beat. Note a is one beat long, so 960 stays for a
    // velocity change or a move; 0.25 s is half a beat, 480; and the later end makes it two beats,
    // 1920.
    const Case cases[] = {
        { "Velocity",   100.0, { a },    true,  100, 960 },
        { "Length",     0.25,  { a },    true,  70,  480 },     // half a second is one beat at 120 bpm
        { "Start Time", 3.0,   { a, b }, true,  70,  960 },
        { "End Time",   3.5,   { a, b }, true,  70,  1920 },    // both notes half a second longer
        { "Pitch",      72.0,  { a },    false, 0,   0 },
    };

    for (auto& c : cases)
    {
        // Start values that differ from those of note a, so a value left unwritten shows up.
        tool.defaultVelocity = 1;
        tool.defaultNoteLength = 1;
        tool.defaultColour = 0;
        tool.lastNoteNumber = 0;
        // Cleared after the defaults are set, so that a notification from those lines is not
        // counted.
        counter.count = 0;

        newTransaction();
        set (selectNotes (c.notes), c.id, c.value);

        if (c.taken)
        {
            EXPECT_EQ (tool.defaultVelocity, c.velocity) << c.id;
            EXPECT_EQ (tool.defaultNoteLength, c.lengthTicks) << c.id;
            EXPECT_EQ (tool.defaultColour, 5) << c.id;
            // The values come from a, the first note of the selection, also when b is selected
            // with it.
            EXPECT_EQ (tool.lastNoteNumber, 64) << c.id;
            EXPECT_GE (counter.count, 1) << c.id;
        }
        else
        {
            // The pitch did reach the note; it is the tool that must stay as it was.
            EXPECT_EQ (a->getNoteNumber(), 72);
            EXPECT_EQ (tool.defaultVelocity, 1) << c.id;
            EXPECT_EQ (tool.lastNoteNumber, 0) << c.id;
            EXPECT_EQ (counter.count, 0) << c.id;
        }

        undo().undo();
    }

    tool.removeListener (&counter);
    tool.defaultVelocity = 96;
    // 3840 ticks are four beats.
    tool.defaultNoteLength = 3840;
}

TEST_F (MidiEventsPanelTest, StartTimeLandsOnTheClipQuantisation)
{
    QuantisationType q;
    // At the full amount a start goes all the way to the grid line.
    q.setAmount (1.0f);
    q.setType ("1/4 beat");
    clip->setQuantisation (q);
    auto* a = addNote (*clip, 60, 1.1, 1.0);      // quantised start 1.0 beat = 0.5 s
    const auto s = selectNotes ({ a });
    // The row shows the quantised start, 0.5 s, and not the raw 1.1 beats, which would be 0.55 s.
    EXPECT_NEAR ((double) get (s, "Start Time"), 0.5, 1.0e-9);

    set (s, "Start Time", 2.5);
    // 2.5 s is beat 5. The raw start lands on it exactly; adding the move to the old raw start
    // would give 5.1.
    EXPECT_NEAR (a->getStartBeat(), 5.0, 1.0e-6);
}

TEST_F (MidiEventsPanelTest, SysexDataIsShownAndWrittenAsHexPairs)
{
    // The message adds the F0 and F7 around these two bytes. The row hides them, while the stored
    // hex has them.
    auto* e = clip->getSequence().addSysExEvent (juce::MidiMessage::createSysExMessage ("\x43\x10", 2), 0.0, nullptr);
    ASSERT_NE (e, nullptr);
    events->setSelectedSysexEvents (*manager, { e });
    const auto s = selection();
    EXPECT_EQ (get (s, "SysEx Data").toString(), "43 10");

    // A null stored text marks input that must be refused.
    struct Case { const char* typed; const char* stored; const char* shown; };
    // Capital digits are taken and shown in small letters. 90 is refused because a sysex data byte
    // must be below 80 hex.
    const Case cases[] = { { "43 10 4C 00", "f043104c00f7", "43 10 4c 00" },
                           { "7f", "f07ff7", "7f" },
                           { "xyz qrs", nullptr, nullptr },            // refused: nothing parsed
                           { "43 90 01", nullptr, nullptr },           // refused: not a data byte
                           { "", nullptr, nullptr } };

    for (auto& c : cases)
    {
        // Read anew for each case, as the accepted ones leave their data in place.
        const auto before = e->state.getProperty (ModelIds::data).toString();
        newTransaction();
        set (s, "SysEx Data", c.typed);

        if (c.stored == nullptr)
        {
            EXPECT_EQ (e->state.getProperty (ModelIds::data).toString(), before) << c.typed;
            // A refused write leaves no step, so the undo below is skipped.
            continue;
        }

        EXPECT_EQ (e->state.getProperty (ModelIds::data).toString(), c.stored);
        EXPECT_EQ (get (s, "SysEx Data").toString(), c.shown);
        undo().undo();
        EXPECT_EQ (e->state.getProperty (ModelIds::data).toString(), before);
        // Puts the accepted data back, so the later refusals are checked against "7f" and not
        // against the data the test began with.
        undo().redo();
    }
}

TEST_F (MidiEventsPanelTest, EmptySelectionShowsTheSysexRowsEmpty)
{
    // Nothing has been put into the events object, so neither notes nor sysex events are there to
    // show.
    const auto s = selection();
    const auto set = panelOf (s).createPropertySet (s);
    EXPECT_EQ (gridRowOf (set, "SysEx Data"), 0);
    EXPECT_EQ (gridRowOf (set, "Start Time"), 1);
    // With no event to read, the data is void and the start time falls back to 0.
    EXPECT_TRUE (get (s, "SysEx Data").isVoid());
    EXPECT_DOUBLE_EQ ((double) get (s, "Start Time"), 0.0);
    EXPECT_EQ (get (s, "Delete").toString(), "Delete MIDI Note");
}

TEST_F (MidiEventsPanelTest, DeleteRemovesNotesAndSysexWithUndo)
{
    auto* a = addNote (*clip, 60, 0.0, 1.0);
    auto* b = addNote (*clip, 62, 1.0, 1.0);
    addNote (*clip, 64, 2.0, 1.0);
    const auto s = selectNotes ({ a, b });

    newTransaction();
    set (s, "Delete", "Delete MIDI Notes");
    ASSERT_EQ (clip->getSequence().getNumNotes(), 1);
    EXPECT_EQ (clip->getSequence().getNotes()[0]->getNoteNumber(), 64);
    // The deleted notes must leave the selection as well, or it would go on pointing at them.
    EXPECT_TRUE (events->selectedNotes.isEmpty());
    undo().undo();
    EXPECT_EQ (clip->getSequence().getNumNotes(), 3);

    auto* e = clip->getSequence().addSysExEvent (juce::MidiMessage::createSysExMessage ("\x01", 1), 0.0, nullptr);
    events->setSelectedSysexEvents (*manager, { e });
    newTransaction();
    // Called directly here, where the notes above were deleted through the row. The three notes in
    // the clip must survive the removal of the sysex event.
    panelOf (selection()).deleteSelected (selection(), false);
    EXPECT_EQ (clip->getSequence().getNumSysexEvents(), 0);
    EXPECT_EQ (clip->getSequence().getNumNotes(), 3);
}

TEST_F (MidiEventsPanelTest, ClipboardHoldsTheSelectedNotesOnly)
{
    auto* a = addNote (*clip, 60, 0.0, 1.0);
    auto* b = addNote (*clip, 67, 3.0, 1.0);

    SelectableClass::CopyParams p;
    // The later note is selected first, which shows below that the entry follows the selection and
    // not time: its first child is the note of pitch 67.
    p.items = selectNotes ({ b, a });
    panelOf (p.items).addClipboardEntriesFor (p);
    ASSERT_EQ (p.list.size(), 1);
    EXPECT_EQ (p.list[0]->getTagName(), "MIDINOTES");
    EXPECT_EQ (p.list[0]->getStringAttribute ("name"), "MIDI notes");
    ASSERT_EQ (p.list[0]->getNumChildElements(), 2);
    EXPECT_EQ (p.list[0]->getChildElement (0)->getIntAttribute ("p"), 67);

    auto* e = clip->getSequence().addSysExEvent (juce::MidiMessage::createSysExMessage ("\x01", 1), 0.0, nullptr);
    events->setSelectedSysexEvents (*manager, { e });
    SelectableClass::CopyParams q;
    q.items = selection();
    // A selection of sysex events alone still gives one entry, but an empty one.
    panelOf (q.items).addClipboardEntriesFor (q);
    ASSERT_EQ (q.list.size(), 1);
    EXPECT_EQ (q.list[0]->getTagName(), "MIDINOTES");
    EXPECT_EQ (q.list[0]->getStringAttribute ("name"), "MIDI notes");
    EXPECT_EQ (q.list[0]->getNumChildElements(), 0);
}

TEST_F (MidiEventsPanelTest, NeighbourSelectionFollowsPitchAndTime)
{
    // A chord at beat 0 (60, 64, 67) and two later notes of pitch 64.
    auto* c60 = addNote (*clip, 60, 0.0, 1.0);
    auto* c64 = addNote (*clip, 64, 0.0, 1.0);
    auto* c67 = addNote (*clip, 67, 0.0, 1.0);
    auto* later64 = addNote (*clip, 64, 2.0, 1.0);
    auto* last64 = addNote (*clip, 64, 4.0, 1.0);

    // Directions 0 and 1 go up and down in pitch, 2 and 3 to the earlier and later note; 4 and 5
    // change nothing.
    struct Case { MidiNote* from; int direction; MidiNote* expected; };
    // Without a neighbour in the direction the selection stays: 67 has nothing above it and the
    // last 64 nothing after it. The steps in time keep to the same pitch, so going back from the
    // 64 at beat 2 reaches the 64 of the chord.
    const Case cases[] = { { c64, 0, c67 }, { c64, 1, c60 }, { c67, 0, c67 }, { c60, 1, c60 },
                           { c64, 3, later64 }, { later64, 3, last64 }, { last64, 3, last64 },
                           { later64, 2, c64 }, { c64, 2, c64 }, { c64, 4, c64 }, { c64, 5, c64 } };

    for (auto& c : cases)
    {
        SelectableClass::SelectOtherParams p;
        p.selectionManager = manager.get();
        // Each case starts again from a single note, because the call replaces the selection.
        p.items = selectNotes ({ c.from });
        p.direction = c.direction;
        panelOf (p.items).selectOtherObjects (p);
        ASSERT_EQ (events->selectedNotes.size(), 1) << c.direction;
        EXPECT_EQ (events->selectedNotes[0], c.expected) << c.from->getNoteNumber() << " dir " << c.direction;
    }

    SelectableClass::SelectOtherParams all;
    all.selectionManager = manager.get();
    all.items = selectNotes ({ c60 });
    // Direction 6 selects the clip's five notes at once.
    all.direction = 6;
    panelOf (all.items).selectOtherObjects (all);
    EXPECT_EQ (events->selectedNotes.size(), 5);
}

TEST_F (MidiEventsPanelTest, EqualCandidatesPickTheEarlierInTheNoteList)
{
    auto* from = addNote (*clip, 60, 0.0, 1.0);
    // Two notes alike in pitch, start and length, so that nothing but their place in the list can
    // decide.
    addNote (*clip, 65, 0.5, 1.0);
    addNote (*clip, 65, 0.5, 1.0);

    SelectableClass::SelectOtherParams p;
    p.selectionManager = manager.get();
    p.items = selectNotes ({ from });
    p.direction = 0;
    panelOf (p.items).selectOtherObjects (p);
    ASSERT_EQ (events->selectedNotes.size(), 1);
    // Index 0 is the starting note, so index 1 is the first of the two equal ones.
    EXPECT_EQ (events->selectedNotes[0], clip->getSequence().getNotes()[1]);
}

//==============================================================================
TEST_F (MidiEventsPanelTest, TransposeMenuMovesTheNotesByTheChosenInterval)
{
    auto* a = addNote (*clip, 60, 0.0, 1.0);
    auto* b = addNote (*clip, 125, 1.0, 1.0);
    const auto s = selectNotes ({ a, b });

    struct Case { int answer; int a, b; };
    // The answer is the interval in semitones itself. Up 7 takes 125 to 132, which stops at 127; 0
    // is a dismissed menu.
    const Case cases[] = { { 7, 67, 127 }, { -12, 48, 113 }, { 0, 60, 125 } };

    for (auto& c : cases)
    {
        newTransaction();
        responder.menuAnswers.push_back (c.answer);
        set (s, "Transpose<p>", "Transpose");
        EXPECT_EQ (a->getNoteNumber(), c.a);
        EXPECT_EQ (b->getNoteNumber(), c.b);

        // A dismissed menu leaves nothing to undo.
        if (c.answer != 0)
            undo().undo();
    }

    ASSERT_FALSE (responder.menusShown.empty());
    EXPECT_TRUE (responder.menusShown.back().contains ("+1 octave"));
    EXPECT_TRUE (responder.menusShown.back().contains ("-7 semitones"));
}

TEST_F (MidiEventsPanelTest, QuantiseActionSnapsOnEditBeats)
{
    // A clip whose content begins 0.3 beat after a beat line (edit beat 20.3).
    auto* shifted = addClip (10.15, 4.0);
    ASSERT_NE (shifted, nullptr);
    // The fixture's events belong to the other clip, so this one needs its own object.
    auto shiftedEvents = std::make_unique<SelectedMidiEvents> (*shifted);
    undo().clearUndoHistory();

    // The hundreds of the answer choose what is quantised: 1 the starts, 2 the lengths, 3 the
    // starts with the ends kept, 4 the ends. The rest is the quantisation type: 9 is a quarter
    // beat, 12 a whole beat and 0 none.
    struct Case { int answer; double start, length; double expectedStart, expectedLength; };
    // Positions snap on the edit's beats, not the clip's. A start at 1.1 is edit beat 20.3 + 1.1 =
    // 21.4, goes to 21.5 and comes back as 1.2. With answer 309 the end stays at 2.1, which leaves
    // a length of 0.9. With 412 the end 0.7 + 1.0 is edit beat 22; an excess of 1.0e-13 counts as
    // on that line, while 0.001 moves the end to 23 and makes the length 2.
    const Case cases[] = { { 109, 1.1, 1.0, 1.2, 1.0 },                // starts, 1/4 beat: x.4 → x.5
                           { 209, 1.0, 0.1, 1.0, 0.25 },               // lengths: 0.1 → 0 → one step
                           { 309, 1.1, 1.0, 1.2, 0.9 },                // start moves, end stays
                           { 412, 0.7, 1.0 + 1.0e-13, 0.7, 1.0 },      // end a hair past a beat line stays there
                           { 412, 0.7, 1.001, 0.7, 2.0 },              // end past it moves to the next line
                           { 100, 1.1, 1.0, 1.1, 1.0 } };              // (none): unchanged

    for (auto& c : cases)
    {
        auto* n = addNote (*shifted, 60, c.start, c.length);
        // Selects just the new note, so notes of earlier cases are not moved with it.
        shiftedEvents->setSelected (*manager, { n }, false);
        newTransaction();
        responder.menuAnswers.push_back (c.answer);
        set (selectionOf ({ shiftedEvents.get() }), "Quantise<p>", "Quantise");

        EXPECT_NEAR (n->getStartBeat(), c.expectedStart, 1.0e-6) << c.answer;
        EXPECT_NEAR (n->getLengthBeats(), c.expectedLength, 1.0e-6) << c.answer;

        undo().undo();
        EXPECT_NEAR (n->getStartBeat(), c.start, 1.0e-9);
    }

    // The local events object is destroyed on return, so the manager has to let go of it first.
    manager->deselectAll();
}

TEST_F (MidiEventsPanelTest, ActionsThatNeedNotesSayWhy)
{
    auto* a = addNote (*clip, 60, 0.0, 1.0);

    // Quantise and groove need at least one note, equalise and mirror two; the cases stay one
    // short of that.
    struct Case { const char* id; std::initializer_list<MidiNote*> notes; const char* bubble; };
    const Case cases[] = { { "Quantise<p>", {}, "No notes were selected" },
                           { "Apply Groove<p>", {}, "No notes were selected" },
                           { "Equalise<p>", { a }, "At least two MIDI notes must be selected for this function to work" },
                           { "Mirror<p>", { a }, "At least two MIDI notes must be selected for this function to work" } };

    for (auto& c : cases)
    {
        if (c.notes.size() == 0)
            events->selectedNotes.clear();
        else
            selectNotes (c.notes);

        // Emptied first, so that the wait below ends on a bubble of this case.
        responder.bubbles.clear();
        // The refusal has to come before the menu: no menu may have been shown by the end of the
        // case.
        const auto menusBefore = responder.menusShown.size();
        set (selection(), c.id, c.id);
        ASSERT_TRUE (quorvelle_test::pumpUntil ([this] { return ! responder.bubbles.empty(); })) << c.id;
        EXPECT_EQ (responder.bubbles.back().text, c.bubble);
        EXPECT_EQ (responder.menusShown.size(), menusBefore) << c.id;
    }

    EXPECT_NEAR (a->getStartBeat(), 0.0, 1.0e-9);
}

TEST_F (MidiEventsPanelTest, MirrorEqualiseAndLegato)
{
    auto* a = addNote (*clip, 60, 0.0, 1.0, 10);
    auto* b = addNote (*clip, 64, 2.0, 2.0, 11);
    auto* c = addNote (*clip, 67, 3.0, 0.5, 11);
    auto s = selectNotes ({ a, b });

    newTransaction();
    // Each start becomes the sum of the selection's edges, 0 + 4, minus the note's old end: a goes
    // to 4 - 1 = 3 and b to 4 - 4 = 0. Lengths are kept.
    responder.menuAnswers.push_back (2);        // horizontally: [0,1) and [2,4) → [3,4) and [0,2)
    set (s, "Mirror<p>", "Mirror");
    EXPECT_NEAR (a->getStartBeat(), 3.0, 1.0e-9);
    EXPECT_NEAR (b->getStartBeat(), 0.0, 1.0e-9);
    EXPECT_NEAR (b->getLengthBeats(), 2.0, 1.0e-9);
    undo().undo();

    s = selectNotes ({ a, b, c });
    newTransaction();
    // The new pitch is lowest plus highest minus the old one, 127 - 64 = 63 for the middle note.
    responder.menuAnswers.push_back (1);        // vertically: 60, 64, 67 → 67, 63, 60
    set (s, "Mirror<p>", "Mirror");
    EXPECT_EQ (pitchesOf ({ a, b, c }), (std::vector<int> { 67, 63, 60 }));
    undo().undo();
    EXPECT_EQ (pitchesOf ({ a, b, c }), (std::vector<int> { 60, 64, 67 }));

    s = selectNotes ({ a, b });
    newTransaction();
    responder.menuAnswers.push_back (2);        // velocities 10, 11 → 10 (21 div 2)
    set (s, "Equalise<p>", "Equalise");
    EXPECT_EQ (a->getVelocity(), 10);
    EXPECT_EQ (b->getVelocity(), 10);
    undo().undo();

    newTransaction();
    responder.menuAnswers.push_back (1);        // lengths 1 and 2 → 1.5
    set (s, "Equalise<p>", "Equalise");
    EXPECT_NEAR (a->getLengthBeats(), 1.5, 1.0e-9);
    EXPECT_NEAR (b->getLengthBeats(), 1.5, 1.0e-9);
    undo().undo();

    // One selected note reaches the next start; the clip's last note reaches the clip's
    // end (16 beats).
    s = selectNotes ({ a });
    newTransaction();
    set (s, "Legato", "Legato");
    EXPECT_NEAR (a->getLengthBeats(), 2.0, 1.0e-9);
    EXPECT_NEAR (a->getStartBeat(), 0.0, 1.0e-9);
    undo().undo();

    s = selectNotes ({ c });
    newTransaction();
    set (s, "Legato", "Legato");
    // c starts at beat 3, so its length becomes 13 beats.
    EXPECT_NEAR (c->getLengthBeats() + c->getStartBeat(), 16.0, 1.0e-9);
}

TEST_F (MidiEventsPanelTest, SelectNotesAddsSimilarNotes)
{
    auto* a = addNote (*clip, 60, 1.0, 1.0, 90);
    // Starts half a tick after a, at 960 ticks to the beat, and still counts as starting together
    // with it. Each of the other notes shares just one property with a, so a wrong comparison
    // picks a wrong note.
    auto* chord = addNote (*clip, 64, 1.0 + 0.5 / 960.0, 2.0, 70);
    auto* samePitch = addNote (*clip, 60, 4.0, 2.0, 70);
    auto* sameLength = addNote (*clip, 62, 6.0, 1.0, 50);
    auto* sameVelocity = addNote (*clip, 65, 8.0, 3.0, 90);

    struct Case { int answer; std::vector<MidiNote*> added; };
    // Answers 1 to 4 add notes of the same pitch, start, length or velocity, 5 adds the rest of
    // the clip, and 0 is a dismissed menu.
    const Case cases[] = { { 1, { samePitch } }, { 2, { chord } }, { 3, { sameLength } }, { 4, { sameVelocity } },
                           { 5, { chord, samePitch, sameLength, sameVelocity } }, { 0, {} } };

    for (auto& c : cases)
    {
        // Back to a alone, as the menu adds to the selection it finds.
        selectNotes ({ a });
        responder.menuAnswers.push_back (c.answer);
        set (selection(), "Select Notes<p>", "Select Notes");
        // One more than the added notes, because a itself stays selected.
        EXPECT_EQ (events->selectedNotes.size(), (int) c.added.size() + 1) << c.answer;

        for (auto* n : c.added)
            EXPECT_TRUE (events->selectedNotes.contains (n)) << c.answer;
    }
}
