// Merging a recorded MIDI take into an existing MIDI clip of an audio track.
#include "../../../support/quorvelle_EditFromTextTest.h"
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/midi/quorvelle_MidiNote.h>

using namespace quorvelle_engine;

namespace
{
    // At the default 120 bpm a beat lasts 0.5 s. The MIDI clip covers 10 .. 14 s; the
    // wave clip 20 .. 24 s.
    const char* mergeEdit = R"(<EDIT>
        <TRACK mediaId="0/a" name="A">
          <CLIP type="midi" name="m" start="10" length="4" offset="0"/>
          <CLIP type="wave" name="w" start="20" length="4" offset="0"/>
        </TRACK>
      </EDIT>)";

    class AudioTrackMergeMidiTest  : public quorvelle_test::EditFromTextTest
    {
    protected:
        void SetUp() override
        {
            EditFromTextTest::SetUp();
            edit = loadEdit (mergeEdit);
            track = edit->getTracksOfType<AudioTrack>().getFirst();
            ASSERT_NE (track, nullptr);

            for (auto* c : track->getClips())
                if (auto* m = dynamic_cast<MidiClip*> (c))
                    clip = m;

            ASSERT_NE (clip, nullptr);
            // One note a beat into the clip: 10.5 .. 11 s.
            clip->getSequence().addNote (60, 1.0, 1.0, 100, 0, nullptr);
            ASSERT_NEAR (noteTimes()[0].getStart(), 10.5, 1.0e-9);
        }

        void TearDown() override
        {
            edit.reset();
            EditFromTextTest::TearDown();
        }

        /** The edit times of the clip's notes, by note number order of addition. */
        juce::Array<juce::Range<double>> noteTimes() const
        {
            juce::Array<juce::Range<double>> times;

            for (auto* n : clip->getSequence().getNotes())
                times.add (n->getEditTimeRange (*clip));

            return times;
        }

        const MidiNote* findNote (int pitch) const
        {
            for (auto* n : clip->getSequence().getNotes())
                if (n->getNoteNumber() == pitch)
                    return n;

            return nullptr;
        }

        /** A note from `on` to `off` seconds, on a channel. */
        static void addNote (juce::MidiMessageSequence& s, int channel, int pitch, double on, double off)
        {
            s.addEvent (juce::MidiMessage::noteOn (channel, pitch, (juce::uint8) 90).withTimeStamp (on));
            s.addEvent (juce::MidiMessage::noteOff (channel, pitch).withTimeStamp (off));
            s.updateMatchedPairs();
        }

        std::unique_ptr<Edit> edit;
        AudioTrack* track = nullptr;
        MidiClip* clip = nullptr;
    };
}

TEST_F (AudioTrackMergeMidiTest, ATakeStartingBeforeTheClipMovesItsStartAndEveryNoteKeepsItsTime)
{
    // A take from 9 s: the sequence's own times start at 0.
    juce::MidiMessageSequence take;
    addNote (take, 5, 64, 0.0, 0.5);     // 9 .. 9.5 s, recorded on channel 5
    addNote (take, 5, 67, 2.0, 3.0);     // 11 .. 12 s

    edit->getUndoManager().beginNewTransaction();
    ASSERT_TRUE (track->mergeRecordedMidi (take, nullptr, false, 9.0));

    EXPECT_NEAR (clip->getStartTime(), 8.9, 1.0e-9);
    EXPECT_NEAR (clip->getEndTime(), 14.0, 1.0e-9);
    ASSERT_EQ (clip->getSequence().getNumNotes(), 3);

    const auto* old = findNote (60);
    const auto* first = findNote (64);
    const auto* second = findNote (67);
    ASSERT_TRUE (old != nullptr && first != nullptr && second != nullptr);
    EXPECT_NEAR (old->getEditTimeRange (*clip).getStart(), 10.5, 1.0e-6);
    EXPECT_NEAR (old->getEditTimeRange (*clip).getEnd(), 11.0, 1.0e-6);
    EXPECT_NEAR (first->getEditTimeRange (*clip).getStart(), 9.0, 1.0e-6);
    EXPECT_NEAR (first->getEditTimeRange (*clip).getEnd(), 9.5, 1.0e-6);
    EXPECT_NEAR (second->getEditTimeRange (*clip).getStart(), 11.0, 1.0e-6);

    // Undo takes the clip and its notes back.
    edit->getUndoManager().undo();
    EXPECT_NEAR (clip->getStartTime(), 10.0, 1.0e-9);
    EXPECT_NEAR (clip->getEndTime(), 14.0, 1.0e-9);
    ASSERT_EQ (clip->getSequence().getNumNotes(), 1);
    EXPECT_NEAR (noteTimes()[0].getStart(), 10.5, 1.0e-6);
}

TEST_F (AudioTrackMergeMidiTest, ATakeEndingAfterTheClipMovesItsEndAndChannelsFollowTheList)
{
    // Two notes on two channels from 13 to 15.5 s; the list plays channel 1.
    juce::MidiMessageSequence take;
    addNote (take, 2, 70, 0.0, 1.0);
    addNote (take, 3, 72, 1.5, 2.5);
    ASSERT_TRUE (track->mergeRecordedMidi (take, nullptr, false, 13.0));

    EXPECT_NEAR (clip->getStartTime(), 10.0, 1.0e-9);
    EXPECT_NEAR (clip->getEndTime(), 15.6, 1.0e-9);
    ASSERT_EQ (clip->getSequence().getNumNotes(), 3) << "both channels' notes were moved to the list's";
    ASSERT_NE (findNote (72), nullptr);
    EXPECT_NEAR (findNote (72)->getEditTimeRange (*clip).getStart(), 14.5, 1.0e-6);
    EXPECT_NEAR (findNote (60)->getEditTimeRange (*clip).getStart(), 10.5, 1.0e-6);
}

TEST_F (AudioTrackMergeMidiTest, WithMpeEveryChannelsNotesAreAdded)
{
    juce::MidiMessageSequence take;
    addNote (take, 2, 70, 0.0, 1.0);
    addNote (take, 3, 72, 0.5, 1.5);
    ASSERT_TRUE (track->mergeRecordedMidi (take, nullptr, true, 11.0));

    EXPECT_NEAR (clip->getStartTime(), 10.0, 1.0e-9);
    EXPECT_NEAR (clip->getEndTime(), 14.0, 1.0e-9);
    ASSERT_EQ (clip->getSequence().getNumNotes(), 3);
    EXPECT_NEAR (findNote (70)->getEditTimeRange (*clip).getStart(), 11.0, 1.0e-6);
    EXPECT_NEAR (findNote (72)->getEditTimeRange (*clip).getStart(), 11.5, 1.0e-6);
}

TEST_F (AudioTrackMergeMidiTest, ATakeThatNoMidiClipOverlapsChangesNothingUnlessAClipIsGiven)
{
    struct Case { double from; bool merges; };
    const Case cases[] = {
        { 4.0,  false },   // 4 .. 5 s: before every clip
        { 20.5, false },   // 20.5 .. 21.5 s: over the wave clip only
        { 14.0, false },   // 14 .. 15 s: starts where the MIDI clip ends
        { 13.5, true  },   // 13.5 .. 14.5 s: overlaps its end
    };

    for (auto& c : cases)
    {
        juce::MidiMessageSequence take;
        addNote (take, 1, 50, 0.0, 1.0);
        const int notesBefore = clip->getSequence().getNumNotes();
        const double startBefore = clip->getStartTime(), endBefore = clip->getEndTime();

        EXPECT_EQ (track->mergeRecordedMidi (take, nullptr, false, c.from), c.merges) << c.from;
        EXPECT_EQ (clip->getSequence().getNumNotes(), notesBefore + (c.merges ? 1 : 0)) << c.from;

        if (! c.merges)
        {
            EXPECT_EQ (clip->getStartTime(), startBefore) << c.from;
            EXPECT_EQ (clip->getEndTime(), endBefore) << c.from;
        }
    }

    // A clip that is given takes the take wherever it lies, and grows to hold it.
    juce::MidiMessageSequence take;
    addNote (take, 1, 52, 0.0, 1.0);
    ASSERT_TRUE (track->mergeRecordedMidi (take, clip, false, 4.0));
    EXPECT_NEAR (clip->getStartTime(), 3.9, 1.0e-9);
    ASSERT_NE (findNote (52), nullptr);
    EXPECT_NEAR (findNote (52)->getEditTimeRange (*clip).getStart(), 4.0, 1.0e-6);
    EXPECT_NEAR (findNote (60)->getEditTimeRange (*clip).getStart(), 10.5, 1.0e-6);
}
