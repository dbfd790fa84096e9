/*
 * Exercises editing of MIDI clips: merging, trimming to the visible part, legato, and selecting,
 * moving, nudging and rendering notes. Tests add notes directly to a clip's sequence, call one
 * operation and compare the notes by beat, length and pitch. Clips are placed in seconds but notes
 * in beats of the clip's content, so expected values depend on the fixed 120 bpm, where one second
 * is two beats. A clip's offset is also in seconds and hides the content before it. Selections go
 * through a SelectionManager, and their object and the manager have to agree on what is selected.
 */
#include "quorvelle_MidiClipTestHelpers.h"
#include <quorvelle_engine/midi/quorvelle_SelectedMidiEvents.h>
#include <quorvelle_engine/model/automation/quorvelle_TimecodeFormat.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    /** (start beat, length, pitch) of every note of the clip's current take, in order. */
    std::vector<std::tuple<double, double, int>> notesOf (MidiClip& clip)
    {
        std::vector<std::tuple<double, double, int>> result;

        for (auto* n : clip.getSequence().getNotes())
            result.emplace_back (n->getStartBeat(), n->getLengthBeats(), n->getNoteNumber());

        return result;
    }

    using NoteList = std::vector<std::tuple<double, double, int>>;

    // The notes are compared by position, so their order counts. The size is asserted first
    // because the loop indexes both lists; a failure there leaves only this helper, not the test
    // that called it.
    void expectNotes (MidiClip& clip, const NoteList& expected, const char* label)
    {
        auto actual = notesOf (clip);
        ASSERT_EQ (actual.size(), expected.size()) << label;

        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_NEAR (std::get<0> (actual[i]), std::get<0> (expected[i]), 1e-9) << label << " " << i;
            EXPECT_NEAR (std::get<1> (actual[i]), std::get<1> (expected[i]), 1e-9) << label << " " << i;
            EXPECT_EQ (std::get<2> (actual[i]), std::get<2> (expected[i])) << label << " " << i;
        }
    }

    class MidiClipEditingTest  : public MidiClipTest
    {
    protected:
        void SetUp() override
        {
            MidiClipTest::SetUp();
            ASSERT_DOUBLE_EQ (tempo().getBpmAt (0.0), 120.0);   // two beats a second below
        }

        // Passes no undo manager, so notes put in as set-up aren't part of what a later undo takes
        // back.
        MidiNote* addNote (MidiClip& c, int pitch, double start, double length)
        {
            return c.getSequence().addNote (pitch, start, length, 100, 0, nullptr);
        }

        juce::UndoManager& undo()      { return edit->getUndoManager(); }
    };
}

//==============================================================================
TEST_F (MidiClipEditingTest, MergingKeepsWhatEachClipPlayedAndUndoesAsOneStep)
{
    auto* a = addClip (0.0, 4.0);
    // An offset of 1 second is 2 beats, so content beat 3 lies 1 beat after the clip's start at
    // edit beat 16, which gives 17. The note at beat 0 ends before the visible part and is
    // dropped.
    auto* b = addClip (8.0, 4.0, 1.0);    // shows its content from beat 2 on
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    addNote (*a, 60, 1.0, 1.0);
    addNote (*b, 62, 0.0, 1.0);           // hidden by the offset
    addNote (*b, 64, 3.0, 1.0);           // 1 beat into b's visible part: edit beat 17
    a->getSequence().setMidiChannel (5);
    a->setName ("First");

    undo().beginNewTransaction();
    // The clips are passed latest first on purpose: position, name and channel must come from the
    // clip that starts first, not from the first in the list.
    MidiClip::mergeMidiClips ({ b, a });

    ASSERT_EQ (track->getClips().size(), 1);
    auto* merged = dynamic_cast<MidiClip*> (track->getClips().getFirst());
    ASSERT_NE (merged, nullptr);
    EXPECT_DOUBLE_EQ (merged->getStartTime(), 0.0);
    // The merged clip also spans the gap between the two, from 0 to the end of the later one at
    // 12.
    EXPECT_DOUBLE_EQ (merged->getLength(), 12.0);
    EXPECT_DOUBLE_EQ (merged->getOffset(), 0.0);
    EXPECT_EQ (merged->getName(), "First");
    EXPECT_EQ (merged->getSequence().getMidiChannel(), 5);
    expectNotes (*merged, { { 1.0, 1.0, 60 }, { 17.0, 1.0, 64 } }, "merged");

    undo().undo();
    EXPECT_EQ (track->getClips().size(), 2);
}

TEST_F (MidiClipEditingTest, MergingALoopedClipMakesItsRepeatsPlainEvents)
{
    auto* looped = addClip (0.0, 4.0);
    ASSERT_NE (looped, nullptr);
    addNote (*looped, 60, 0.0, 0.5);
    // The loop is 2 beats long and the clip lasts 4 seconds, or 8 beats, so it plays four times
    // and its single note becomes notes at 0, 2, 4 and 6.
    looped->setLoopRangeBeats (0.0, 2.0);
    looped->setPosition (0.0, 4.0, 0.0);
    auto* other = addClip (6.0, 1.0);
    ASSERT_NE (other, nullptr);

    MidiClip::mergeMidiClips ({ looped, other });
    ASSERT_EQ (track->getClips().size(), 1);
    auto* merged = dynamic_cast<MidiClip*> (track->getClips().getFirst());
    ASSERT_NE (merged, nullptr);
    EXPECT_FALSE (merged->isLooping());
    expectNotes (*merged, { { 0.0, 0.5, 60 }, { 2.0, 0.5, 60 }, { 4.0, 0.5, 60 }, { 6.0, 0.5, 60 } }, "looped");
}

TEST_F (MidiClipEditingTest, NothingIsMergedOnAFrozenTrack)
{
    auto* a = addClip (0.0, 2.0);
    auto* b = addClip (4.0, 2.0);
    ASSERT_NE (a, nullptr);
    // The merge has to leave both clips as they are on a frozen track; the assertion after this
    // makes sure that the property alone is enough to freeze it.
    track->state.setProperty (ModelIds::frozen, true, nullptr);
    ASSERT_TRUE (track->isFrozen (Track::anyFreeze));

    MidiClip::mergeMidiClips ({ a, b });
    EXPECT_EQ (track->getClips().size(), 2);
}

TEST_F (MidiClipEditingTest, EventsOutsideTheVisiblePartAreDeleted)
{
    auto* clip = addClip (10.0, 4.0, 1.0);   // content beats 2 .. 10
    ASSERT_NE (clip, nullptr);
    addNote (*clip, 60, 1.0, 0.5);
    addNote (*clip, 61, 3.0, 1.0);
    addNote (*clip, 62, 9.0, 2.0);
    addNote (*clip, 63, 10.0, 1.0);

    // Trimming the start drops the note that ends at 1.5, before the visible part at beat 2. The
    // offset becomes 0, so the others move 2 beats earlier to sound where they did: 3 becomes 1, 9
    // becomes 7. The clip itself doesn't move, and what lies past the end is left alone.
    clip->deleteNotesBeyondEnds (true, false, &undo());
    EXPECT_DOUBLE_EQ (clip->getOffset(), 0.0);
    EXPECT_DOUBLE_EQ (clip->getStartTime(), 10.0);
    expectNotes (*clip, { { 1.0, 1.0, 61 }, { 7.0, 2.0, 62 }, { 8.0, 1.0, 63 } }, "start");

    // The clip now shows beats 0 to 8. A note starting exactly at 8 is outside and goes, while the
    // one from 7 to 9 is cut to a length of 1.
    clip->deleteNotesBeyondEnds (false, true, &undo());
    expectNotes (*clip, { { 1.0, 1.0, 61 }, { 7.0, 1.0, 62 } }, "end");
}

TEST_F (MidiClipEditingTest, LegatoReachesTheNextNoteThatStartsElsewhere)
{
    auto* clip = addClip (0.0, 4.0);
    ASSERT_NE (clip, nullptr);
    auto* n1 = addNote (*clip, 60, 0.0, 0.5);
    auto* chord = addNote (*clip, 64, 0.0, 0.5);
    auto* next = addNote (*clip, 67, 2.0, 0.5);

    // The chord note starts together with n1 and is passed over, so n1 reaches the note at beat 2.
    // The last argument is the end used when no later note exists.
    clip->legatoNote (*n1, { n1, chord, next }, &undo(), 8.0);
    EXPECT_DOUBLE_EQ (n1->getLengthBeats(), 2.0);

    auto* last = clip->getSequence().getNotes().getLast();
    // The clip's last note has no follower and is drawn out to the given end: 6.5 - 2.0 = 4.5.
    clip->legatoNote (*last, { n1, chord, next }, &undo(), 6.5);
    EXPECT_DOUBLE_EQ (last->getLengthBeats(), 4.5);

    // This end lies before the note's start at 2.0, so the length stops at the minimum instead of
    // turning negative.
    clip->legatoNote (*last, { next }, &undo(), 1.0);
    EXPECT_DOUBLE_EQ (last->getLengthBeats(), MidiNote::minimumLength);

    // A chord note that is not the clip's last note and has no follower stays.
    clip->legatoNote (*chord, { chord }, &undo(), 8.0);
    EXPECT_DOUBLE_EQ (chord->getLengthBeats(), 0.5);
}

//==============================================================================
TEST_F (MidiClipEditingTest, ClipPositionsOfEvents)
{
    auto* clip = addClip (2.0, 4.0, 0.5);   // content starts at edit beat 3
    ASSERT_NE (clip, nullptr);
    auto* note = addNote (*clip, 60, 1.1, 1.0);
    clip->getQuantisation().setType ("1/4 beat");

    // Beat 1.1 snaps to 1.0, which is edit beat 4 and so 2.0 seconds; the end at beat 2.0 is edit
    // beat 5, or 2.5 seconds.
    EXPECT_NEAR (note->getQuantisedStartBeat (*clip), 1.0, 1e-9);
    EXPECT_NEAR (note->getQuantisedEndBeat (*clip), 2.0, 1e-9);
    EXPECT_NEAR (note->getEditTimeRange (*clip).getStart(), 2.0, 1e-9);
    EXPECT_NEAR (note->getEditTimeRange (*clip).getEnd(), 2.5, 1e-9);
    EXPECT_NEAR (note->getLengthSeconds (*clip), 0.5, 1e-9);

    auto* sysex = clip->getSequence().addSysExEvent (juce::MidiMessage::createSysExMessage ("\x01\x02", 2), 2.1, nullptr);
    ASSERT_NE (sysex, nullptr);
    // System-exclusive events are quantised too: 2.1 becomes 2.0 and plays at 2.5 seconds, where
    // the unrounded beat would give 2.55.
    EXPECT_NEAR (sysex->getEditTime (*clip), 2.5, 1e-9);
}

//==============================================================================
TEST_F (MidiClipEditingTest, SelectingNotesAndWithdrawingWhenEmpty)
{
    auto* clip = addClip (0.0, 4.0);
    ASSERT_NE (clip, nullptr);
    auto* a = addNote (*clip, 60, 0.0, 1.0);
    auto* b = addNote (*clip, 62, 1.0, 1.0);

    SelectionManager sm;
    SelectedMidiEvents events (*clip);

    events.setSelected (sm, { a, b }, false);
    EXPECT_TRUE (sm.isSelected (&events));
    EXPECT_EQ (events.selectedNotes.size(), 2);

    // The count shows whether the manager took note of a change; selecting the same notes again
    // must not raise it.
    const int changes = sm.getChangeCount();
    events.setSelected (sm, { a, b }, false);   // the same list: nothing happens
    EXPECT_EQ (sm.getChangeCount(), changes);
    EXPECT_TRUE (sm.isSelected (&events));

    events.addSelectedEvent (a, true);          // already there
    EXPECT_EQ (events.selectedNotes.size(), 2);

    events.removeSelectedEvent (b);
    EXPECT_EQ (events.selectedNotes, juce::Array<MidiNote*> ({ a }));

    // A note deleted from its list leaves the selection, and the empty selection
    // leaves every manager.
    a->state.getParent().removeChild (a->state, nullptr);
    EXPECT_TRUE (events.selectedNotes.isEmpty());
    EXPECT_FALSE (sm.isSelected (&events));

    events.setSelected (sm, { b }, false);
    // False replaces the selection instead of adding to it, so a null event leaves it empty and
    // the object withdraws from the manager.
    events.addSelectedEvent (nullptr, false);
    EXPECT_TRUE (events.selectedNotes.isEmpty());
    EXPECT_FALSE (sm.isSelected (&events));

    // Deselecting by the manager empties the object.
    events.setSelected (sm, { b }, false);
    sm.deselectAll();
    EXPECT_TRUE (events.selectedNotes.isEmpty());
}

TEST_F (MidiClipEditingTest, MovingTransposesStretchesAndSnapsToTheQuantisation)
{
    auto* clip = addClip (0.0, 8.0);
    ASSERT_NE (clip, nullptr);
    auto* high = addNote (*clip, 120, 1.0, 1.0);
    auto* low = addNote (*clip, 3, 2.1, 1.0);

    SelectionManager sm;
    SelectedMidiEvents events (*clip);
    events.setSelected (sm, { high, low }, false);

    struct Case { int pitch; double time, length; int expectedHigh, expectedLow; double highStart, highLength; };
    // Each row starts from the result of the one before. Pitches stop at 0 and 127 note by note:
    // 120 + 12 gives 127, and the next row takes 20 from that, so the original interval isn't
    // restored. Time and length are in seconds: -0.25 takes half a beat off the length.
    const Case cases[] = {
        { 12, 0.0, 0.0, 127, 15, 1.0, 1.0 },
        { -20, 0.5, 0.0, 107, 0, 2.0, 1.0 },      // half a second is one beat
        { 0, 0.0, -0.25, 107, 0, 2.0, 0.5 },
        { 0, 0.0, -5.0, 107, 0, 2.0, MidiNote::minimumLength },
    };

    for (auto& c : cases)
    {
        events.moveEvents (c.pitch, c.time, c.length);
        EXPECT_EQ (high->getNoteNumber(), c.expectedHigh);
        EXPECT_EQ (low->getNoteNumber(), c.expectedLow);
        EXPECT_NEAR (high->getStartBeat(), c.highStart, 1e-9);
        EXPECT_NEAR (high->getLengthBeats(), c.highLength, 1e-9);
    }

    // With a quarter-beat quantisation a move without any delta puts the start on it.
    clip->getQuantisation().setType ("1/4 beat");
    // The low note started at 2.1 and was moved one beat to 3.1, so the quarter-beat grid puts it
    // at 3.0.
    events.moveEvents (0, 0.0, 0.0);
    EXPECT_NEAR (low->getStartBeat(), 3.0, 1e-9);
}

TEST_F (MidiClipEditingTest, NudgingMovesToTheNextOrPreviousGridLine)
{
    auto* clip = addClip (0.0, 8.0);
    ASSERT_NE (clip, nullptr);
    auto* first = addNote (*clip, 60, 2.0, 1.0);
    auto* second = addNote (*clip, 64, 3.3, 1.0);

    SelectionManager sm;
    SelectedMidiEvents events (*clip);
    events.setSelected (sm, { first, second }, false);

    // Find the snap level of one beat.
    SnapResolution beat;
    bool found = false;

    for (int level = 0; level <= SnapResolution::getMaxLevel (TimecodeFormat()); ++level)
    {
        SnapResolution r (TimecodeFormat(), level);

        // One beat is 0.5 seconds. Rounding 0.01 up and 0.99 down must both land on 0.5, which
        // rules out finer levels, as they have a line closer by, and coarser ones, which have none
        // at 0.5.
        if (std::abs (r.roundTime (tempo(), false, 0.01, 0.9999999999) - 0.5) < 1e-9
             && std::abs (r.roundTime (tempo(), false, 0.99, 0.0) - 0.5) < 1e-9)
        {
            beat = r;
            found = true;
            break;
        }
    }

    ASSERT_TRUE (found);

    // The first note goes from one line to the next and the second moves by the same beat, so it
    // keeps its distance of 1.3 instead of snapping.
    events.nudge (beat, 1, 0);     // on a line: one line later
    EXPECT_NEAR (first->getStartBeat(), 3.0, 1e-9);
    EXPECT_NEAR (second->getStartBeat(), 4.3, 1e-9);

    first->setStartAndLength (2.5, 1.0, nullptr);
    // From 2.5 the line before is 2.0, a shift of -0.5 that takes the second note from 4.3 to 3.8.
    // The last argument raises the pitch by 2 at the same time.
    events.nudge (beat, -1, 2);    // between lines: the line before
    EXPECT_NEAR (first->getStartBeat(), 2.0, 1e-9);
    EXPECT_NEAR (second->getStartBeat(), 3.8, 1e-9);
    EXPECT_EQ (first->getNoteNumber(), 62);
    EXPECT_NEAR (first->getLengthBeats(), 1.0, 1e-9);

    // Only system-exclusive events selected: nothing moves.
    auto* sysex = clip->getSequence().addSysExEvent (juce::MidiMessage::createSysExMessage ("\x01", 1), 1.0, nullptr);
    events.setSelectedSysexEvents (sm, { sysex });
    events.nudge (beat, 1, 0);
    EXPECT_NEAR (sysex->getBeatPosition(), 1.0, 1e-9);
    EXPECT_NEAR (first->getStartBeat(), 2.0, 1e-9);
}

TEST_F (MidiClipEditingTest, RenderingASelectionExportsOnlyItsNotes)
{
    auto* clip = addClip (0.0, 4.0);
    ASSERT_NE (clip, nullptr);
    auto* a = addNote (*clip, 60, 0.0, 1.0);
    addNote (*clip, 62, 1.0, 1.0);

    // Reads the pitches from the playback sequence rather than the clip's note list, since the
    // selection only affects what is rendered.
    auto notesPlayed = [&]
    {
        juce::MidiMessageSequence s;
        clip->getSequence().createPlaybackSequence (s, *clip, 0);
        juce::Array<int> pitches;

        for (auto* e : s)
            if (e->message.isNoteOn())
                pitches.add (e->message.getNoteNumber());

        return pitches;
    };

    SelectionManager sm;
    SelectedMidiEvents events (*clip);
    events.setSelected (sm, { a }, false);

    // The clip is given the address of a local object, and what it renders follows that object's
    // state from here on.
    clip->setRenderSelection (&events);
    EXPECT_EQ (notesPlayed(), juce::Array<int> ({ 60 }));

    sm.deselectAll();   // a selection nobody holds renders nothing
    EXPECT_TRUE (notesPlayed().isEmpty());

    // Null lifts the restriction and the whole clip plays again, unlike an empty selection, which
    // renders nothing. It also lets go of the local object before it is destroyed.
    clip->setRenderSelection (nullptr);
    EXPECT_EQ (notesPlayed(), juce::Array<int> ({ 60, 62 }));
}
