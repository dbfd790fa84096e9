// Comps of MIDI clips: keeping "COMPS" in step with the takes, assembling a comp from
// sections of takes, adding comps and takes, and the names of the takes.
#include "quorvelle_MidiClipTestHelpers.h"
#include "quorvelle_CompTestHelpers.h"
#include <quorvelle_engine/model/clips/quorvelle_CompManager.h>
#include <quorvelle_engine/midi/quorvelle_MidiNote.h>
#include <quorvelle_engine/midi/quorvelle_MidiControllerEvent.h>

using namespace quorvelle_engine;

namespace
{
    // Start and length are in beats, like the section ends the comps are built from.
    struct Note { double start, length; int pitch; };

    class MidiCompTest  : public quorvelle_test::MidiClipTest
    {
    protected:
        /** A clip whose takes hold these notes; a take of notes per list. */
        MidiClip* addClipWithTakes (const std::vector<std::vector<Note>>& takes)
        {
            auto v = midiClipTree (0.0, 8.0);
            juce::ValueTree takesTree (ModelIds::TAKES);

            // One empty list is made per inner vector, so an empty inner vector still counts as a
            // take; the boundary test relies on this to get three takes without notes.
            for (size_t i = 0; i < takes.size(); ++i)
                takesTree.appendChild (MidiList::createDefaultState(), nullptr);

            // The takes go into the tree before the clip is made from it, so that getTakes() has a
            // list for each index when the notes are added below.
            v.appendChild (takesTree, nullptr);
            auto* clip = addClip (v);

            if (clip == nullptr)
                return nullptr;

            for (size_t i = 0; i < takes.size(); ++i)
                for (auto& n : takes[i])
                    clip->getTakes()[(int) i]->addNote (n.pitch, n.start, n.length, 100, 0, nullptr);

            return clip;
        }

        /** Makes a comp of these sections (take, end beat) current and builds it. */
        MidiList& buildComp (MidiClip& clip, std::initializer_list<std::pair<int, double>> sections)
        {
            // Relies on addNewComp() making the new comp the current take: that is why
            // getSequence() below returns the comp's list and not a source take. The sections are
            // set before the build is triggered, and callers read the result at once, without
            // pumping messages.
            auto* cm = clip.getCompManager();
            quorvelle_test::setSections (cm->addNewComp(), sections);
            cm->triggerCompRender();
            return clip.getSequence();
        }

        static std::vector<Note> notesOf (const MidiList& list)
        {
            // Notes keep the order of the list, so the comparisons in the tests check order as
            // well as content.
            std::vector<Note> result;

            for (auto* n : list.getNotes())
                result.push_back ({ n->getStartBeat(), n->getLengthBeats(), n->getNoteNumber() });

            return result;
        }
    };

    bool operator== (const Note& a, const Note& b)
    {
        // Beats are compared with a tolerance because cut starts and lengths come from
        // floating-point arithmetic; the pitch must match exactly.
        return std::abs (a.start - b.start) < 1e-9 && std::abs (a.length - b.length) < 1e-9 && a.pitch == b.pitch;
    }

    std::ostream& operator<< (std::ostream& os, const Note& n)
    {
        return os << "{" << n.start << ", " << n.length << ", " << n.pitch << "}";
    }
}

//==============================================================================
TEST_F (MidiCompTest, SectionsCopyTheNotesSoundingInThemCutAtTheEdges)
{
    // Take 0 is used up to beat 4 and take 1 from 4 to 8. Pitch 60 spans 3 to 6 and is cut to
    // length 1; 61 starts at 5, outside its take's section, and is dropped. In take 1, 70 ends at
    // 2 and is dropped, 71 spans 3.5 to 5.5 and becomes 4 to 5.5, and 72 spans 7.5 to 9.5 and is
    // cut at 8.
    auto* clip = addClipWithTakes ({ { { 3.0, 3.0, 60 }, { 5.0, 1.0, 61 } },
                                     { { 1.0, 1.0, 70 }, { 3.5, 2.0, 71 }, { 7.5, 2.0, 72 } } });
    ASSERT_NE (clip, nullptr);

    auto& comp = buildComp (*clip, { { 0, 4.0 }, { 1, 8.0 } });

    EXPECT_TRUE (clip->isCurrentTakeComp());
    EXPECT_TRUE (comp.isCompList());
    EXPECT_EQ (notesOf (comp), (std::vector<Note> { { 3.0, 1.0, 60 }, { 4.0, 1.5, 71 }, { 7.5, 0.5, 72 } }));
}

TEST_F (MidiCompTest, EventsOnABoundaryBelongToTheSectionThatEndsThere)
{
    auto* clip = addClipWithTakes ({ {}, {}, {} });
    auto* um = &edit->getUndoManager();

    // The value encodes its origin as ten times the take plus the beat, so 24 can only be take 2
    // at beat 4 and 16 only take 1 at beat 6.
    for (int take = 0; take < 3; ++take)
        for (double beat : { 0.0, 2.0, 3.0, 4.0, 6.0 })
            clip->getTakes()[take]->addControllerEvent (7, 10 * take + (int) beat, beat, um);

    // Beats 2, 3 and 4 each lie on an edge. Beat 2 goes to take 0, beat 3 to the silent section,
    // and beat 4 to take 2 rather than to take 1, which starts there.
    auto& comp = buildComp (*clip, { { 0, 2.0 }, { -1, 3.0 }, { 2, 4.0 }, { 1, 8.0 } });

    std::vector<std::pair<double, int>> events;

    for (auto* e : comp.getControllerEvents())
        events.emplace_back (e->getBeatPosition(), e->getControllerValue());

    // Beat 0 lies at the start and not after the previous end, so only the first
    // section's own interval (0, 2] counts; the silent section copies nothing.
    EXPECT_EQ (events, (std::vector<std::pair<double, int>> { { 2.0, 2 }, { 4.0, 24 }, { 6.0, 16 } }));
}

TEST_F (MidiCompTest, RebuildingAnUnchangedCompDoesNothing)
{
    auto* clip = addClipWithTakes ({ { { 0.0, 1.0, 60 } }, { { 2.0, 1.0, 62 } } });
    auto& comp = buildComp (*clip, { { 0, 1.0 }, { 1, 8.0 } });
    ASSERT_EQ (comp.getNumNotes(), 2);

    // A note added by hand to the comp survives a rebuild that finds nothing changed.
    comp.addNote (90, 5.0, 1.0, 100, 0, nullptr);
    clip->getCompManager()->triggerCompRender();
    EXPECT_EQ (comp.getNumNotes(), 3);

    // Child 2 of COMPS is the comp, after the entries of the two takes, and its child 0 is the
    // first section. With both sections now reading take 1, the rebuild drops pitch 60 and also
    // the note added by hand, since the list is filled afresh.
    clip->state.getChildWithName (ModelIds::COMPS).getChild (2).getChild (0).setProperty (ModelIds::takeIndex, 1, nullptr);
    clip->getCompManager()->triggerCompRender();
    EXPECT_EQ (notesOf (comp), (std::vector<Note> { { 2.0, 1.0, 62 } }));
}

TEST_F (MidiCompTest, LoopingTakesAreReadThroughLoopedCopies)
{
    auto* clip = addClipWithTakes ({ { { 1.5, 0.25, 60 } }, { { 1.25, 0.25, 62 } } });
    // The loop starts at beat 1 and is 1 beat long, so the section ends 0.5 and 1.0 below stand
    // for beats 1.5 and 2.0 of the takes. Take 1 supplies 1 to 1.5 and take 0 the rest.
    clip->setLoopRangeBeats (1.0, 1.0);
    auto* cm = clip->getCompManager();
    const auto hashBefore = cm->getTakeHash (0);

    // Section times count from the loop start; the comp's list is in the takes' beats.
    auto& comp = buildComp (*clip, { { 1, 0.5 }, { 0, 1.0 } });

    EXPECT_EQ (notesOf (comp), (std::vector<Note> { { 1.25, 0.25, 62 }, { 1.5, 0.25, 60 } }));

    // Only the loop length changes here, from 1 to 2 beats; the test leaves the notes of take 0
    // alone, so a different hash must come from the loop.
    clip->setLoopRangeBeats (1.0, 2.0);
    EXPECT_NE (cm->getTakeHash (0), hashBefore) << "a new loop length rebuilds every comp";
}

//==============================================================================
TEST_F (MidiCompTest, InitialiseKeepsOneCompsEntryPerTake)
{
    auto v = midiClipTree (0.0, 4.0);
    juce::ValueTree takes (ModelIds::TAKES), comps (ModelIds::COMPS);

    for (int i = 0; i < 4; ++i)
        takes.appendChild (MidiList::createDefaultState(), nullptr);

    // Two more entries than there are takes, so the surplus has to be removed for the counts to
    // agree.
    for (int i = 0; i < 6; ++i)
        comps.appendChild (juce::ValueTree (ModelIds::TAKE), nullptr);

    v.appendChild (takes, nullptr);
    v.appendChild (comps, nullptr);
    auto* clip = addClip (v);
    ASSERT_NE (clip, nullptr);

    ASSERT_NE (clip->getCompManager(), nullptr);
    EXPECT_EQ (clip->state.getChildWithName (ModelIds::COMPS).getNumChildren(), 4);
}

TEST_F (MidiCompTest, ANewCompOnAClipWithoutTakesMakesItsSequenceTheFirstTake)
{
    auto* clip = addClip (0.0, 4.0);
    // The note goes into the clip's plain sequence, and is looked for in take 0 afterwards to show
    // that the content moved along.
    clip->getSequence().addNote (64, 1.0, 1.0, 100, 0, nullptr);

    clip->getCompManager()->addNewComp();

    auto takes = clip->state.getChildWithName (ModelIds::TAKES);
    ASSERT_EQ (takes.getNumChildren(), 2);
    EXPECT_FALSE (clip->state.getChildWithName (ModelIds::MIDISEQUENCE).isValid());
    EXPECT_EQ (clip->getCurrentTake(), 1);
    EXPECT_TRUE (clip->getSequence().isCompList());
    EXPECT_EQ (clip->getTakes()[0]->getNumNotes(), 1);
    EXPECT_EQ (clip->getTakeDescriptions(), (juce::StringArray { "1. Take #1", "2. Comp #1" }));
    // Passing false leaves comps out of the count, so only the former sequence is counted although
    // TAKES has two children.
    EXPECT_EQ (clip->getNumTakes (false), 1);
}

TEST_F (MidiCompTest, AddingATakeImportsItOnTheClipsChannel)
{
    auto* clip = addClip (2.0, 4.0);
    clip->getSequence().setMidiChannel (5);
    juce::MidiMessageSequence seq;
    // Event times are in seconds on the edit's timeline, not relative to the clip, and the channel
    // is deliberately not the clip's 5.
    seq.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 2.5);
    seq.addEvent (juce::MidiMessage::noteOff (1, 60), 3.0);
    // Links the note-on to its note-off, which is how a message sequence knows where a note ends.
    seq.updateMatchedPairs();

    clip->addTake (seq, false);

    // The clip's own sequence becomes the first take even though it has no notes, and the imported
    // one is second and current.
    ASSERT_EQ (clip->getNumTakes (true), 2);
    EXPECT_EQ (clip->getCurrentTake(), 1);
    EXPECT_EQ (clip->getSequence().getMidiChannel(), 5);
    EXPECT_EQ (seq.getEventPointer (0)->message.getChannel(), 5) << "the sequence is put on the clip's channel";
    ASSERT_EQ (clip->getSequence().getNumNotes(), 1);
    // The start is relative to the clip: 2.5 s less the clip's start at 2 s, converted through the
    // edit's tempo, which gives 1 beat at 120 bpm.
    EXPECT_NEAR (clip->getSequence().getNotes()[0]->getStartBeat(),
                 tempo().timeToBeats (2.5) - tempo().timeToBeats (2.0), 1e-9);
}

TEST_F (MidiCompTest, FlatteningKeepsTheCompAsTheOnlySequence)
{
    auto* clip = addClipWithTakes ({ { { 0.0, 1.0, 60 } }, { { 2.0, 1.0, 62 } } });
    buildComp (*clip, { { 0, 1.0 }, { 1, 8.0 } });
    // The answer has to be in place before flatten() is called, as the call below expects it.
    quorvelle_test::TestCallouts::get().yesNoCancelAnswers = { 1 };

    // Index 2 is the comp, which follows takes 0 and 1.
    clip->getCompManager()->flatten (nullptr, 2, false);

    EXPECT_FALSE (clip->state.getChildWithName (ModelIds::TAKES).isValid());
    EXPECT_FALSE (clip->state.getChildWithName (ModelIds::COMPS).isValid());
    EXPECT_EQ (notesOf (clip->getSequence()), (std::vector<Note> { { 0.0, 1.0, 60 }, { 2.0, 1.0, 62 } }));
    // The remaining list holds the comp's notes but is an ordinary sequence again, no longer
    // marked as a comp.
    EXPECT_FALSE (clip->getSequence().isCompList());
}
