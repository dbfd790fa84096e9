/*
 * Exercises MidiList and its event objects as views over a juce::ValueTree. A test typically
 * builds a sequence tree, binds a list to it, changes either side and checks that the other
 * follows. Changes reach the list through its own methods, through direct property and child
 * edits, and through undo and redo, so one tree is the shared state behind lists and event
 * objects. The later tests cover editing operations on whole lists and the nested list that a note
 * can hold for its automation. Where undo is checked, beginNewTransaction marks what a single undo
 * takes back.
 */
#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <tests/support/quorvelle_TestSupport.h>

using namespace quorvelle_engine;

namespace
{
    class MidiListTest  : public quorvelle_test::EngineTest {};

    // Builds a bare note element without any list, so a test can attach it to a sequence itself
    // and see whether a bound list notices.
    juce::ValueTree noteTree (int p, double b, double l, int v = 100)
    {
        return juce::ValueTree (ModelIds::NOTE, { { ModelIds::p, p }, { ModelIds::b, b }, { ModelIds::l, l },
                                                   { ModelIds::v, v }, { ModelIds::c, 0 } });
    }

    // The data goes in as text, exactly as given, so malformed text can be handed to the event as
    // easily as a proper hex string.
    juce::ValueTree sysexTree (const juce::String& data, double time = 1.5)
    {
        return juce::ValueTree (ModelIds::SYSEX, { { ModelIds::time, time }, { ModelIds::data, data } });
    }

    // Copies the raw bytes into a vector so that messages compare by content. The f0 and f7
    // framing bytes are part of the raw data and therefore of every expected value.
    std::vector<juce::uint8> messageBytesOf (const juce::MidiMessage& m)
    {
        return { m.getRawData(), m.getRawData() + m.getRawDataSize() };
    }
}

//==============================================================================
TEST_F (MidiListTest, NoteReadsClampedValuesAndLeavesTheElementAlone)
{
    juce::ValueTree seq (ModelIds::MIDISEQUENCE);
    // The values lie outside the accepted ranges on both sides: 200 and 300 must read as 127,
    // while -5 and -1 must read as 0. The start of 2.5 is valid and has to pass through unchanged.
    auto note = juce::ValueTree (ModelIds::NOTE, { { ModelIds::p, 200 }, { ModelIds::v, -5 }, { ModelIds::l, -1 },
                                                   { ModelIds::b, 2.5 }, { ModelIds::c, 300 }, { ModelIds::m, true } });
    seq.appendChild (note, nullptr);

    MidiList list (seq, nullptr);
    ASSERT_EQ (list.getNumNotes(), 1);
    auto* n = list.getNotes()[0];

    EXPECT_EQ (n->getNoteNumber(), 127);
    EXPECT_EQ (n->getVelocity(), 0);
    EXPECT_EQ (n->getLengthBeats(), 0.0);
    EXPECT_EQ (n->getColourIndex(), 127);
    EXPECT_EQ (n->getStartBeat(), 2.5);
    EXPECT_TRUE (n->isMuted());

    // Clamping happens on the way out. Binding a list and reading through it must not rewrite the
    // element, so the tree still holds the original numbers.
    EXPECT_EQ ((int) note[ModelIds::p], 200);
    EXPECT_EQ ((int) note[ModelIds::v], -5);
    EXPECT_EQ ((double) note[ModelIds::l], -1.0);
}

TEST_F (MidiListTest, SetStartAndLengthClampsAndWritesOnlyChanges)
{
    juce::UndoManager um;
    MidiList list;
    // The note is added without an undo manager, which keeps its creation out of the history that
    // the canUndo checks below look at.
    auto* n = list.addNote (60, 4.0, 1.0, 100, 0, nullptr);
    ASSERT_NE (n, nullptr);

    um.beginNewTransaction();
    // Both arguments need correcting: the start of -3 becomes 0, and the length of 0 becomes 1/960
    // of a beat, which is the long decimal expected below. Unlike on reading, the corrected values
    // are what ends up in the tree.
    n->setStartAndLength (-3.0, 0.0, &um);
    EXPECT_EQ ((double) n->state[ModelIds::b], 0.0);
    EXPECT_DOUBLE_EQ ((double) n->state[ModelIds::l], 0.0010416666666666667);
    EXPECT_EQ (n->getStartBeat(), 0.0);
    EXPECT_TRUE (um.canUndo());

    // With the history emptied, the same call is repeated. Its corrected values equal the stored
    // ones, so nothing may be written and no undo step may appear. Comparing the raw arguments
    // instead would see -3 against 0 and record a needless change.
    um.clearUndoHistory();
    um.beginNewTransaction();
    n->setStartAndLength (-3.0, 0.0, &um);
    EXPECT_FALSE (um.canUndo());

    // A tiny positive length is kept as given.
    n->setStartAndLength (1.0, 1.0e-9, nullptr);
    // The 1/960 used for a zero length is a replacement, not a general lower bound: 1.0e-9 is far
    // below it and still survives.
    EXPECT_EQ (n->getLengthBeats(), 1.0e-9);

    // These setters clamp before writing, so the tree itself receives 127 and 0. Contrast the
    // reading test above, where an element filled from elsewhere keeps its raw values.
    n->setNoteNumber (300, nullptr);
    n->setVelocity (-4, nullptr);
    EXPECT_EQ ((int) n->state[ModelIds::p], 127);
    EXPECT_EQ ((int) n->state[ModelIds::v], 0);
}

TEST_F (MidiListTest, SysexDataIsReadAndWrittenAsLowerCaseHex)
{
    // Parsing accepts either letter case and skips characters that are no hex digits. "F0 7E 7F
    // F7" gives four bytes despite its spaces, and "xyz-!" contributes no byte, leaving just the
    // f0 and f7 frame. Malformed text thus still produces a well-formed message.
    struct Case { const char* data; std::vector<juce::uint8> expected; };
    const Case cases[] = {
        { "f07e7f0601f7",  { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 } },
        { "F0 7E 7F F7",   { 0xf0, 0x7e, 0x7f, 0xf7 } },
        { "",              { 0xf0, 0xf7 } },
        { "xyz-!",         { 0xf0, 0xf7 } },
    };

    for (const auto& c : cases)
    {
        MidiSysexEvent e (sysexTree (c.data));
        EXPECT_EQ (messageBytesOf (e.getMessage()), c.expected) << c.data;
        EXPECT_EQ (e.getBeatPosition(), 1.5) << c.data;
    }

    // In the other direction the framing bytes are written out too, so four bytes become eight hex
    // digits, in lower case and without separators.
    const juce::uint8 bytes[] = { 0xf0, 0x43, 0x10, 0xf7 };
    auto tree = MidiSysexEvent::createTree (juce::MidiMessage (bytes, 4), 3.0);
    EXPECT_EQ (tree[ModelIds::data].toString(), "f04310f7");
    EXPECT_EQ ((double) tree[ModelIds::time], 3.0);
}

TEST_F (MidiListTest, ControllerLevelDescriptions)
{
    // The name comes from JUCE at run time, so the expectation follows JUCE's own table instead of
    // repeating its wording here.
    const auto volumeName = juce::String (juce::MidiMessage::getControllerName (7));

    struct Case { int type, val; juce::String expected; };
    // Pitch wheel values use the full 14 bits around a centre of 8192: 12288 is 4096 above it,
    // half of the way up, hence +50%, and 16383 is 8191 above it, which rounds to +100%. The other
    // types carry a 7-bit value multiplied by 128, so 1280 reads as 10. For a program change, 640
    // / 128 = 5 looks up the instrument name at index 5 but is displayed as 6.
    const Case cases[] = {
        { 4101, 8192,  "Pitch Wheel: 0%" },
        { 4101, 12288, "Pitch Wheel: +50%" },
        { 4101, 16383, "Pitch Wheel: +100%" },
        { 4101, 0,     "Pitch Wheel: -100%" },
        { 4097, 640,   juce::String ("Bank 1: 6 - ") + juce::MidiMessage::getGMInstrumentName (5) },
        { 3,    1280,  "Controller Number 3 - 10" },
        { 7,    1280,  volumeName + " - 10" },
        { 4100, 64 * 128, "Aftertouch - 64" },
        { 4103, 5 * 128,  "Channel Pressure - 5" },
        { 5000, 3 * 128,  "3" },
    };

    for (const auto& c : cases)
    {
        MidiControllerEvent e (MidiControllerEvent::createTree (c.type, c.val, 0.0));
        EXPECT_EQ (e.getLevelDescription(), c.expected) << c.type << " " << c.val;
    }

    // Two kinds of missing name are kept apart: 4098 and 9999 answer "(Unnamed)", whereas
    // controller 3 answers an empty string. The "Controller Number 3" seen above is therefore
    // supplied by the level description, not by this function.
    EXPECT_EQ (MidiControllerEvent::getControllerTypeName (4098), "(Unnamed)");
    EXPECT_EQ (MidiControllerEvent::getControllerTypeName (9999), "(Unnamed)");
    EXPECT_EQ (MidiControllerEvent::getControllerTypeName (4097), "Program Change");
    EXPECT_EQ (MidiControllerEvent::getControllerTypeName (3), "");
}

TEST_F (MidiListTest, BindingCorrectsTheChannelAndStampsTheVersion)
{
    struct Case { juce::var stored; int expected; };
    // A void entry stands for an element without the property. The others cover a value above the
    // range (20 becomes 16), one below it (0 becomes 1) and a valid one that must stay as it is.
    const Case cases[] = { { juce::var(), 1 }, { 20, 16 }, { 0, 1 }, { 7, 7 } };

    for (const auto& c : cases)
    {
        juce::ValueTree seq (ModelIds::MIDISEQUENCE);

        if (! c.stored.isVoid())
            seq.setProperty (ModelIds::channelNumber, c.stored, nullptr);

        // Constructing the list is itself what writes to the tree. Both the corrected channel and
        // the version are expected in the element before any method of the list has been called.
        MidiList list (seq, nullptr);
        EXPECT_EQ ((int) seq[ModelIds::channelNumber], c.expected);
        EXPECT_EQ (list.getMidiChannel(), c.expected);
        EXPECT_EQ ((int) seq[ModelIds::ver], 1);
    }

    // A default state comes with the same two values already in place, without a list having been
    // bound to it.
    auto def = MidiList::createDefaultState();
    EXPECT_EQ ((int) def[ModelIds::ver], 1);
    EXPECT_EQ ((int) def[ModelIds::channelNumber], 1);
}

TEST_F (MidiListTest, ChildrenBecomeObjectsByTypeAndFollowTheTree)
{
    juce::ValueTree seq (ModelIds::MIDISEQUENCE);
    // The child order deliberately differs from the time order: the note at beat 3 comes before
    // the expression note at beat 1. The TAKE child belongs to no event kind and must not show up
    // in any count.
    seq.appendChild (noteTree (60, 3.0, 1.0), nullptr);
    seq.appendChild (juce::ValueTree (ModelIds::NOTE_EXP, { { ModelIds::p, 62 }, { ModelIds::b, 1.0 } }), nullptr);
    seq.appendChild (juce::ValueTree (ModelIds::TAKE), nullptr);
    seq.appendChild (MidiControllerEvent::createTree (7, 100 << 7, 2.0), nullptr);
    seq.appendChild (sysexTree ("f001f7"), nullptr);

    juce::UndoManager um;
    MidiList list (seq, &um);

    EXPECT_EQ (list.getNumNotes(), 2);
    EXPECT_EQ (list.getNumControllerEvents(), 1);
    EXPECT_EQ (list.getNumSysexEvents(), 1);
    EXPECT_EQ (list.getNotes()[0]->getNoteNumber(), 62);   // sorted by start

    // Lengths do not affect order; starts do, and so does moving a child.
    auto* first = list.getNotes()[0];
    // Edits go straight to the event's tree here, so the object has to pick them up by listening.
    // The note starting at beat 1 keeps its place even though its length now carries it past the
    // start of the other.
    first->state.setProperty (ModelIds::l, 5.0, nullptr);
    EXPECT_EQ (first->getLengthBeats(), 5.0);
    EXPECT_EQ (list.getNotes()[0], first);

    // Moving the start from 1 to 10 puts this note behind the one at beat 3, so the sorted order
    // has to be rebuilt after the property change.
    first->state.setProperty (ModelIds::b, 10.0, nullptr);
    EXPECT_EQ (list.getNotes()[0]->getNoteNumber(), 60);
    EXPECT_EQ (list.getNotes()[1]->getNoteNumber(), 62);

    // A separate transaction makes the undo below remove exactly this note. At beat 0.5 it sorts
    // ahead of the notes at 3 and 10.
    um.beginNewTransaction();
    auto* added = list.addNote (40, 0.5, 1.0, 90, 3, &um);
    ASSERT_NE (added, nullptr);
    EXPECT_EQ (list.getNotes()[0], added);

    um.undo();
    EXPECT_EQ (list.getNumNotes(), 2);
    EXPECT_EQ (list.getNotes()[0]->getNoteNumber(), 60);
    um.redo();
    // The note is looked up again through the list, since the pointer in "added" was obtained
    // before the undo and should not be relied on afterwards.
    ASSERT_EQ (list.getNumNotes(), 3);
    EXPECT_EQ (list.getNotes()[0]->getNoteNumber(), 40);

    seq.removeChild (seq.getChildWithName (ModelIds::SYSEX), nullptr);
    EXPECT_EQ (list.getNumSysexEvents(), 0);
    EXPECT_TRUE (list.getSysexEvents().isEmpty());

    // Changing a sysex event's data refreshes its bytes.
    auto* s = list.addSysExEvent (juce::MidiMessage::createSysExMessage ("\x01\x02", 2), 4.0, nullptr);
    ASSERT_NE (s, nullptr);
    // The property is changed on the tree while the event object already exists. Its message must
    // be parsed again, or it would go on returning the bytes 01 02 it was created with.
    s->state.setProperty (ModelIds::data, "f00203f7", nullptr);
    EXPECT_EQ (messageBytesOf (s->getMessage()), (std::vector<juce::uint8> { 0xf0, 0x02, 0x03, 0xf7 }));
}

TEST_F (MidiListTest, AListOverAnEmptySequenceTakesEachKindOfEventAsItArrivesAndFollowsUndo)
{
    // Events written to the element by anyone (here straight into the tree, through the
    // undo manager), each kind's first one after the list was made; children that are
    // no events, and events deeper down (a note's automation), count for nothing.
    juce::ValueTree seq (ModelIds::MIDISEQUENCE);
    juce::UndoManager um;
    MidiList list (seq, &um);
    // Two lists share one element. Changes made through the first one's undo manager must reach
    // this one as well, although it was given none.
    MidiList secondView (seq, nullptr);

    struct Counts { int notes, controllers, sysex; };
    auto countsOf = [] (const MidiList& l) { return Counts { l.getNumNotes(), l.getNumControllerEvents(), l.getNumSysexEvents() }; };
    // Compares the counters with the sizes of the arrays for both lists. The counters are read
    // before the arrays are requested, so a counter that is correct only after its array has been
    // fetched would fail.
    auto expectCounts = [&] (Counts expected, const char* when)
    {
        for (auto* l : { &list, &secondView })
        {
            const auto c = countsOf (*l);
            EXPECT_EQ (c.notes, expected.notes) << when;
            EXPECT_EQ (c.controllers, expected.controllers) << when;
            EXPECT_EQ (c.sysex, expected.sysex) << when;
            EXPECT_EQ (l->getNotes().size(), expected.notes) << when;
            EXPECT_EQ (l->getControllerEvents().size(), expected.controllers) << when;
            EXPECT_EQ (l->getSysexEvents().size(), expected.sysex) << when;
        }
    };

    expectCounts ({ 0, 0, 0 }, "empty");

    // "after" holds the running totals once the child is in place, not the amount this child adds.
    // The undo loop further down relies on that to find the state before each step.
    struct Addition { const char* what; juce::ValueTree child; Counts after; };
    // This handle stays in scope because the same child is appended below and later receives
    // nested automation.
    auto automationHolder = noteTree (50, 0.0, 1.0);
    juce::ValueTree automation (ModelIds::MIDISEQUENCE);

    const Addition additions[] = {
        { "a take",         juce::ValueTree (ModelIds::TAKE),                       { 0, 0, 0 } },
        { "a controller",   MidiControllerEvent::createTree (7, 64 << 7, 3.0),      { 0, 1, 0 } },
        { "a note",         noteTree (60, 2.0, 1.0),                                { 1, 1, 0 } },
        { "an expression",  juce::ValueTree (ModelIds::NOTE_EXP, { { ModelIds::p, 62 }, { ModelIds::b, 1.0 } }), { 2, 1, 0 } },
        { "a sysex event",  sysexTree ("f001f7", 0.5),                              { 2, 1, 1 } },
        { "a second note",  automationHolder,                                       { 3, 1, 1 } },
    };

    for (auto& a : additions)
    {
        // One transaction per child, so that each undo later takes back a single addition.
        um.beginNewTransaction();
        seq.appendChild (a.child, &um);
        expectCounts (a.after, a.what);
    }

    // A controller inside a note's automation is the note's, not the list's.
    automationHolder.getOrCreateChildWithName (ModelIds::NA, nullptr).appendChild (automation, nullptr);
    // Neither nested change uses the undo manager. The history therefore still holds just the
    // transactions of the loop above, one for each entry in additions.
    automation.appendChild (MidiControllerEvent::createTree (1, 5 << 7, 0.5), nullptr);
    expectCounts ({ 3, 1, 1 }, "an event of a note's automation");

    ASSERT_EQ (list.getNotes().size(), 3);
    // By start the notes are now 50 at beat 0, 62 at beat 1 and 60 at beat 2, regardless of the
    // order in which they were appended.
    EXPECT_EQ (list.getNotes()[0]->getNoteNumber(), 50);
    EXPECT_EQ (list.getNotes()[2]->getNoteNumber(), 60);
    EXPECT_EQ (list.getSysexEvents()[0]->getBeatPosition(), 0.5);
    EXPECT_EQ (list.getControllerEvents()[0]->beatNumber, 3.0);

    // Moving children keeps every event, and its objects follow position changes.
    seq.moveChild (0, seq.getNumChildren() - 1, nullptr);
    // After the move the take sits at the end and the controller is child 0, which makes child 1
    // the note with number 60. A start of 9 then makes it the last note in both lists.
    seq.getChild (1).setProperty (ModelIds::b, 9.0, nullptr);   // the note at 2 beats
    expectCounts ({ 3, 1, 1 }, "after moves");
    EXPECT_EQ (list.getNotes().getLast()->getNoteNumber(), 60);
    EXPECT_EQ (secondView.getNotes().getLast()->getNoteNumber(), 60);
    // JUCE undoes an added child by removing the one at the recorded index, so the take has to be
    // back at index 0 before the history is replayed.
    seq.moveChild (seq.getNumChildren() - 1, 0, nullptr);   // as before, for the undo steps

    for (int i = (int) std::size (additions); --i >= 0;)
    {
        um.undo();
        // Undoing addition i must restore the totals that held after addition i - 1. For i = 5,
        // the second note goes and { 2, 1, 1 } remains; for i = 0 there is no earlier entry, so
        // the zeros are spelled out.
        const auto& expected = i > 0 ? additions[i - 1].after : Counts { 0, 0, 0 };
        expectCounts (expected, additions[i].what);
    }

    // The first redo brings back the take, which changes no count, and the second brings back the
    // controller.
    um.redo();
    um.redo();
    expectCounts ({ 0, 1, 0 }, "redone");
    EXPECT_EQ (list.getControllerEvents()[0]->getControllerValue(), 64 << 7);
}

TEST_F (MidiListTest, TheChannelAndTheCompFlagFollowTheElementAndUndo)
{
    juce::ValueTree seq (ModelIds::MIDISEQUENCE, { { ModelIds::channelNumber, 4 } });
    juce::UndoManager um;
    MidiList list (seq, &um);
    EXPECT_EQ (list.getMidiChannel(), 4);
    EXPECT_FALSE (list.isCompList());

    um.beginNewTransaction();
    // The setter takes no undo manager as an argument. The one handed to the constructor has to be
    // used, which the undo below proves by restoring 4.
    list.setMidiChannel (9);
    EXPECT_EQ ((int) seq[ModelIds::channelNumber], 9);
    EXPECT_EQ (list.getMidiChannel(), 9);
    um.undo();
    EXPECT_EQ (list.getMidiChannel(), 4) << "the channel is written through the list's undo manager";

    seq.setProperty (ModelIds::channelNumber, 12, nullptr);
    EXPECT_EQ (list.getMidiChannel(), 12);
    // A missing channel reads as 0 here. The correction to 1 happens when a list is bound to an
    // element, and a later removal does not trigger it again.
    seq.removeProperty (ModelIds::channelNumber, nullptr);
    EXPECT_EQ (list.getMidiChannel(), 0);

    // Emptying the history first means that canUndo below judges the comp flag alone and not the
    // earlier channel change.
    um.clearUndoHistory();
    list.setCompList (true);
    EXPECT_TRUE ((bool) seq[ModelIds::isComp]);
    EXPECT_TRUE (list.isCompList());
    EXPECT_FALSE (um.canUndo()) << "the comp flag is written without undo";
    seq.setProperty (ModelIds::isComp, false, nullptr);
    EXPECT_FALSE (list.isCompList());

    // Marking as no comp a list that has no flag yet writes it, as a comp's takes do.
    juce::ValueTree plain (ModelIds::MIDISEQUENCE);
    MidiList plainList (plain, nullptr);
    plainList.setCompList (false);
    // The presence of the property is checked, not its value, because an absent flag would also
    // read as false and hide a skipped write.
    EXPECT_TRUE (plain.hasProperty (ModelIds::isComp));
}

TEST_F (MidiListTest, StateRoundTripsThroughXml)
{
    MidiList list;
    // Each property is given a distinctive value, so one that was lost on the way and came back as
    // a default would be noticed.
    list.setMidiChannel (3);
    list.addNote (64, 1.0, 0.5, 80, 2, nullptr)->setMute (true, nullptr);
    // This overload takes an extra metadata argument, 64 here, in front of the beat position.
    list.addControllerEvent (4100, 30 << 7, 64, 2.0, nullptr);
    list.addSysExEvent (juce::MidiMessage::createSysExMessage ("\x7e\x7f", 2), 0.25, nullptr);

    // The state goes through real XML text, not a tree copy. Properties come back from it as
    // strings, so the getters have to convert them to numbers and flags.
    auto xml = list.state.toXmlString();
    auto restoredTree = juce::ValueTree::fromXml (xml);
    MidiList restored (restoredTree, nullptr);

    EXPECT_EQ (restored.getMidiChannel(), 3);
    ASSERT_EQ (restored.getNumNotes(), 1);
    auto* n = restored.getNotes()[0];
    EXPECT_EQ (n->getNoteNumber(), 64);
    EXPECT_EQ (n->getStartBeat(), 1.0);
    EXPECT_EQ (n->getLengthBeats(), 0.5);
    EXPECT_EQ (n->getVelocity(), 80);
    EXPECT_EQ (n->getColourIndex(), 2);
    EXPECT_TRUE (n->isMuted());

    ASSERT_EQ (restored.getNumControllerEvents(), 1);
    EXPECT_EQ (restored.getControllerEvents()[0]->getType(), 4100);
    EXPECT_EQ (restored.getControllerEvents()[0]->getControllerValue(), 30 << 7);
    EXPECT_EQ (restored.getControllerEvents()[0]->getMetadata(), 64);

    ASSERT_EQ (restored.getNumSysexEvents(), 1);
    EXPECT_EQ (messageBytesOf (restored.getSysexEvents()[0]->getMessage()), (std::vector<juce::uint8> { 0xf0, 0x7e, 0x7f, 0xf7 }));
    EXPECT_EQ (restored.getSysexEvents()[0]->getBeatPosition(), 0.25);
}

TEST_F (MidiListTest, MoveAndRescale)
{
    MidiList list;
    list.addNote (60, 4.0, 2.0, 100, 0, nullptr);
    list.addControllerEvent (7, 0, 3.0, nullptr);
    list.addSysExEvent (juce::MidiMessage::createSysExMessage ("\x01", 1), 2.0, nullptr);

    // A shift by -10 would put each event before the start, the note at 4 - 10 = -6 for example.
    // Positions stop at 0, and the note's length is not shortened to make up for it.
    list.moveAllBeatPositions (-10.0, nullptr);
    EXPECT_EQ (list.getNotes()[0]->getStartBeat(), 0.0);
    EXPECT_EQ (list.getNotes()[0]->getLengthBeats(), 2.0);
    EXPECT_EQ (list.getControllerEvents()[0]->getBeatPosition(), 0.0);
    EXPECT_EQ (list.getSysexEvents()[0]->getBeatPosition(), 0.0);

    // Brings each event from 0 to beat 1, since a position of 0 would look the same under any
    // scaling factor.
    list.moveAllBeatPositions (1.0, nullptr);

    // None of these factors may change anything: 1.0 has no effect by nature, and the very large,
    // very small, zero and negative ones are ignored, not limited to some nearest usable value.
    for (double factor : { 1.0, 1000.0, 0.001, 0.0, -2.0 })
    {
        list.rescale (factor, nullptr);
        EXPECT_EQ (list.getNotes()[0]->getStartBeat(), 1.0) << factor;
        EXPECT_EQ (list.getNotes()[0]->getLengthBeats(), 2.0) << factor;
    }

    // A usable factor scales positions and lengths alike: start 1 becomes 2 and length 2 becomes
    // 4. The tree is checked next to the getters to show that the result is stored.
    list.rescale (2.0, nullptr);
    EXPECT_EQ ((double) list.getNotes()[0]->state[ModelIds::b], 2.0);
    EXPECT_EQ (list.getNotes()[0]->getLengthBeats(), 4.0);
    EXPECT_EQ (list.getControllerEvents()[0]->getBeatPosition(), 2.0);
    EXPECT_EQ ((double) list.getControllerEvents()[0]->state[ModelIds::b], 2.0);
    EXPECT_EQ (list.getSysexEvents()[0]->getBeatPosition(), 2.0);
}

TEST_F (MidiListTest, TrimOutsideRange)
{
    MidiList list;
    struct NoteCase { int pitch; double start, end; bool kept; double newStart, newEnd; };
    // Notes crossing an edge are cut to the range: 3 to 5 becomes 4 to 5. Pitches 62 and 63
    // overlap the range by just 0.00005 of a beat, and such a sliver is removed instead of being
    // kept as a tiny note.
    const NoteCase notes[] = {
        { 60, 3.0,     5.0,     true,  4.0, 5.0 },
        { 61, 7.0,     9.0,     true,  7.0, 8.0 },
        { 62, 7.99995, 9.0,     false, 0, 0 },
        { 63, 2.0,     4.00005, false, 0, 0 },
        { 64, 5.0,     6.0,     true,  5.0, 6.0 },
    };

    for (auto& n : notes)
        list.addNote (n.pitch, n.start, n.end - n.start, 100, 0, nullptr);

    // The range includes its start but not its end: the controller at 4.0 stays and the one at 8.0
    // goes. The sysex event at 3.9 lies before the range.
    list.addControllerEvent (7, 0, 8.0, nullptr);
    list.addControllerEvent (7, 0, 4.0, nullptr);
    list.addSysExEvent (juce::MidiMessage::createSysExMessage ("\x01", 1), 3.9, nullptr);

    list.trimOutsideRange (4.0, 8.0, nullptr);

    for (auto& expected : notes)
    {
        MidiNote* found = nullptr;

        // Pitches are unique in the table, so they identify a note even after others were removed
        // and the remaining indexes shifted.
        for (auto* n : list.getNotes())
            if (n->getNoteNumber() == expected.pitch)
                found = n;

        EXPECT_EQ (found != nullptr, expected.kept) << expected.pitch;

        if (found != nullptr)
        {
            EXPECT_DOUBLE_EQ (found->getStartBeat(), expected.newStart) << expected.pitch;
            EXPECT_DOUBLE_EQ (found->getEndBeat(), expected.newEnd) << expected.pitch;
        }
    }

    ASSERT_EQ (list.getNumControllerEvents(), 1);
    EXPECT_EQ (list.getControllerEvents()[0]->getBeatPosition(), 4.0);
    EXPECT_EQ (list.getNumSysexEvents(), 0);
}

TEST_F (MidiListTest, FirstAndLastBeatsAndRemovingControllersInARange)
{
    MidiList list;
    // An empty list answers a large first beat and a last beat of 0, so the first is greater than
    // the last. Callers cannot assume an ordered pair.
    EXPECT_EQ (list.getFirstBeatNumber(), 172800.0);
    EXPECT_EQ (list.getLastBeatNumber(), 0.0);

    list.addNote (60, 0.0, 10.0, 100, 0, nullptr);
    list.addNote (61, 1.0, 1.0, 100, 0, nullptr);
    EXPECT_EQ (list.getFirstBeatNumber(), 0.0);
    // The answer follows the note that starts last: pitch 61 ends at 1 + 1 = 2, while pitch 60,
    // which starts earlier, sounds until 10.
    EXPECT_EQ (list.getLastBeatNumber(), 2.0);

    list.addControllerEvent (7, 0, 2.0, nullptr);
    list.addControllerEvent (7, 0, 3.0, nullptr);
    list.addControllerEvent (7, 0, 4.0, nullptr);
    list.addControllerEvent (10, 0, 3.0, nullptr);
    EXPECT_EQ (list.getLastBeatNumber(), 4.0);

    // The end of the range is exclusive and the type must match. Of type 7 the events at 2 and 3
    // go and the one at 4 stays; type 10 at beat 3 is untouched.
    list.removeControllerEventsInRange (7, 2.0, 4.0, nullptr);
    ASSERT_EQ (list.getNumControllerEvents(), 2);
    EXPECT_EQ (list.getControllerEvents()[0]->getType(), 10);
    EXPECT_EQ (list.getControllerEvents()[1]->getBeatPosition(), 4.0);
}

TEST_F (MidiListTest, CopyFromAndAddFrom)
{
    MidiList a, b;
    a.addNote (60, 1.0, 1.0, 100, 0, nullptr);
    a.importedName = "Piano";
    // Copying a list onto itself must leave it as it is. Clearing the target before reading the
    // source would lose the note and the name.
    a.copyFrom (a, nullptr);
    EXPECT_EQ (a.getNumNotes(), 1);
    EXPECT_EQ (a.importedName, "Piano");

    b.setMidiChannel (5);
    b.addNote (70, 2.0, 1.0, 100, 0, nullptr);
    b.addControllerEvent (1, 64 << 7, 2.0, nullptr);

    // Copying replaces the whole content: the old note 60 is gone, the channel is taken over, and
    // the imported name gives way to the one of b, which was never set.
    a.copyFrom (b, nullptr);
    EXPECT_TRUE (a.importedName.isEmpty());
    EXPECT_EQ (a.getMidiChannel(), 5);
    ASSERT_EQ (a.getNumNotes(), 1);
    EXPECT_EQ (a.getNotes()[0]->getNoteNumber(), 70);
    EXPECT_EQ (a.getNumControllerEvents(), 1);

    // Adding keeps what is there already. The source must keep its note too, so children have to
    // be copied, as a ValueTree child can have just one parent.
    a.addFrom (b, nullptr);
    EXPECT_EQ (a.getNumNotes(), 2);
    EXPECT_EQ (b.getNumNotes(), 1);
}

TEST_F (MidiListTest, NoteAutomationIsMadeOnDemandAndFollowsTheChannel)
{
    juce::UndoManager um;
    MidiList list;
    auto* n = list.addNote (60, 1.0, 2.0, 100, 0, nullptr);
    EXPECT_EQ (n->getNoteAutomationIfPresent(), nullptr);

    auto& automation = n->getNoteAutomation (&um);
    // The second call must return the list made by the first, not another one over the same tree.
    EXPECT_EQ (&n->getNoteAutomation (&um), &automation);
    auto seq = n->state.getChildWithName (ModelIds::NA).getChildWithName (ModelIds::MIDISEQUENCE);
    ASSERT_TRUE (seq.isValid());
    EXPECT_EQ ((int) seq[ModelIds::ver], 1);

    automation.addControllerEvent (74, 10 << 7, 0.5, nullptr);
    // A channel change on the outer list is passed on to the automation of the notes it holds.
    list.setMidiChannel (4);
    EXPECT_EQ (automation.getMidiChannel(), 4);

    // Writes inside the automation list do not disturb the outer list.
    automation.getControllerEvents()[0]->state.setProperty (ModelIds::b, 0.75, nullptr);
    // The nested write at 0.75 is a change below the outer element as well, so the outer list has
    // to tell its own children from deeper ones.
    EXPECT_EQ (list.getNumControllerEvents(), 0);

    // A list loaded from a tree with NA builds the automation at once.
    MidiList copy (list.state.createCopy(), nullptr);
    auto* copiedNote = copy.getNotes()[0];
    // The "IfPresent" getter is used on purpose: it does not create anything, so a non-null answer
    // shows that loading built the automation.
    ASSERT_NE (copiedNote->getNoteAutomationIfPresent(), nullptr);
    EXPECT_EQ (copiedNote->getNoteAutomationIfPresent()->getNumControllerEvents(), 1);
    EXPECT_EQ (copiedNote->getNoteAutomationIfPresent()->getControllerEvents()[0]->getBeatPosition(), 0.75);
}

TEST_F (MidiListTest, ANotesAutomationMadeThroughAnotherObjectOverItsElementReachesTheListsNoteAndFollowsUndo)
{
    juce::UndoManager um;
    MidiList list;
    auto* n = list.addNote (60, 1.0, 2.0, 100, 0, nullptr);

    // An editor builds its own note over the same element and draws into its automation.
    MidiNote editorsNote (n->state);
    // Creating the nested trees and adding the controller share one transaction, so the single
    // undo below removes both together.
    um.beginNewTransaction();
    editorsNote.getNoteAutomation (&um).addControllerEvent (74, 3000, 0.5, &um);

    auto* automation = n->getNoteAutomationIfPresent();
    ASSERT_NE (automation, nullptr);
    // Comparing ValueTrees tests whether both refer to the same underlying node. Equal copies
    // would fail, so this confirms that the two notes work on one shared tree.
    EXPECT_EQ (automation->state, editorsNote.getNoteAutomationIfPresent()->state);
    ASSERT_EQ (automation->getNumControllerEvents(), 1);
    EXPECT_EQ (automation->getControllerEvents()[0]->getControllerValue(), 3000);

    // Undoing the drawing takes the trees away again, and the note's list with them;
    // redo brings both back.
    um.undo();
    EXPECT_FALSE (n->state.getChildWithName (ModelIds::NA).isValid());
    // The list is asked for its automation afresh after each undo and redo. The pointer obtained
    // before the undo is not used again, because the object behind it is dropped with its tree.
    EXPECT_EQ (n->getNoteAutomationIfPresent(), nullptr);

    um.redo();
    ASSERT_NE (n->getNoteAutomationIfPresent(), nullptr);
    EXPECT_EQ (n->getNoteAutomationIfPresent()->getNumControllerEvents(), 1);

    // The list's note asked for its automation afterwards answers the same list.
    EXPECT_EQ (&n->getNoteAutomation (&um), n->getNoteAutomationIfPresent());

    // Removing the NA tree directly drops the list too.
    n->state.removeChild (n->state.getChildWithName (ModelIds::NA), nullptr);
    EXPECT_EQ (n->getNoteAutomationIfPresent(), nullptr);
}
