// MIDI input recording: trimming a pass, merging, takes and overdub of loop passes,
// quantising, the retrospective record, the input's settings and the live input node.

#include "quorvelle_PlaybackContextTestHelpers.h"
#include "quorvelle_DeviceTestHelpers.h"
#include "quorvelle_RecordingTestHelpers.h"
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDeviceInstance.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/midi/quorvelle_MidiProgramManager.h>
#include <quorvelle_engine/midi/quorvelle_MidiNote.h>
#include <quorvelle_engine/midi/quorvelle_MidiControllerEvent.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    /** A note as a clip plays it: edit seconds. */
    struct PlayedNote
    {
        int note;
        // Seconds of the edit, not beats and not relative to the clip.
        double start, end;
        // In a list of expected notes, 0 means that the velocity is not compared.
        int velocity;
    };

    // Two fake MIDI inputs and at least two audio tracks, with helpers that record by hand. A test
    // calls startCapture(), then play() or playNote() with edit times, then finish(), and reads
    // the result through midiClips() and notesOf(). No real time passes, since the messages carry
    // their own time stamps.
    struct MidiRecordingTest  : public PlaybackTest
    {
        void SetUp() override
        {
            PlaybackTest::SetUp();
            // The ports must be named before the devices start, because the manager builds its
            // inputs from them.
            ports.inputs = { "Keys", "Pads" };
            startDevices (false, 512);
            edit = Edit::createNewEdit();

            // A new edit may hold fewer tracks than the tests use, so audio tracks are added until
            // there are two.
            while (edit->getTracksOfType<AudioTrack>().size() < 2)
                edit->insertNewAudioTrack ({}, nullptr);

            // Inputs are enabled before a playback context is made, so that the context has an
            // instance for each of them.
            for (auto* d : manager->midiInputs)
                d->setEnabled (true);

            ASSERT_TRUE (input().isEnabled());
            // The tests' times are in seconds at 120 bpm (a beat is 0.5 s).
            ASSERT_DOUBLE_EQ (edit->getTempoSequence().timeToBeats (1.0), 2.0);
        }

        AudioTrack& track (int i = 0)      { return *edit->getTracksOfType<AudioTrack>()[i]; }
        MidiInputDevice& input (int i = 0) { return *manager->midiInputs[i]; }

        // Valid while a playback context exists. Once the context is reset, the instance is gone
        // and has to be fetched again from the next one.
        MidiInputDeviceInstanceBase& instance (int i = 0)
        {
            return *dynamic_cast<MidiInputDeviceInstanceBase*> (transport().playbackContext->getInputFor (input (i)));
        }

        /** A context whose input feeds the track, armed, recording with the play head
            running from `playStart` at stream time 0 (so stream time = edit time - playStart).
        */
        void startCapture (double playStart = 0.0, int inputIndex = 0, int trackIndex = 0)
        {
            transport().ensureContextAllocated (false);
            ASSERT_NE (transport().playbackContext, nullptr);
            auto& i = instance (inputIndex);
            // The target track is set before the instance is armed, since recording is enabled for
            // that target.
            i.setTargetTrack (&track (trackIndex), 0);
            i.setRecordingEnabled (true, true);
            // The result is an error text, so an empty one means that the input is ready. The
            // block size and rate match the 512 samples at 44100 Hz used elsewhere.
            ASSERT_TRUE (i.prepareToRecord (512, false, playStart, playStart, 44100.0).isEmpty());
            i.startRecording();

            auto& ph = transport().playbackContext->playHead;
            // Stream time is set to 0 before play(), so that the play head ties stream time 0 to
            // `playStart`. The end at 1000 s lies far beyond what the tests record, so the play
            // head does not run out.
            ph.setCurrentStreamTime (0.0);
            ph.play (playStart, 1000.0, false);
        }

        /** A message as the input hands it out, at an edit time of the running capture. */
        void play (const juce::MidiMessage& m, double editTime, int inputIndex = 0)
        {
            // Turns edit time into stream time through the play head's sync points. After
            // startCapture (1.0), an edit time of 1.5 becomes 0 + (1.5 - 1.0) = 0.5. The message
            // goes straight to the instances, so the port's own handling, such as its channel
            // filter, is not involved.
            auto& ph = transport().playbackContext->playHead;
            input (inputIndex).sendMessageToInstances (juce::MidiMessage (m, ph.streamSyncTime + (editTime - ph.sourceSyncTime)));
        }

        // Sends both messages at once. A later call may carry an earlier time, so the capture can
        // receive messages out of time order.
        void playNote (int note, double on, double off, int velocity = 100, int channel = 1)
        {
            play (juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity), on);
            play (juce::MidiMessage::noteOff (channel, note), off);
        }

        /** Closes the capture and applies it over the given ranges. */
        void finish (double recordStart, double recordEnd, bool looping = false, double loopStart = 0.0, double loopEnd = 0.0)
        {
            // Works on the first input's instance. The capture has to be closed before it is
            // applied, and the range given here is what the recorded notes are trimmed to.
            auto& i = instance();
            i.closeRecordingFile();
            i.applyLastRecordingToEdit (looping, false, nullptr, recordStart, recordEnd, loopStart, loopEnd);
        }

        // Clips of other kinds are left out, and the order is that of the track's own list.
        juce::Array<MidiClip*> midiClips (int trackIndex = 0)
        {
            juce::Array<MidiClip*> result;

            for (auto* c : track (trackIndex).getClips())
                if (auto* mc = dynamic_cast<MidiClip*> (c))
                    result.add (mc);

            return result;
        }

        /** The notes of the clip's current list in edit seconds, sorted by start and pitch. */
        std::vector<PlayedNote> notesOf (MidiClip& clip)
        {
            auto& tempo = edit->getTempoSequence();
            // The beat of the edit at which the list's beat 0 falls. For a clip at 2 s without
            // offset it is 4 at 120 bpm, so a note at beat 1 of the list sounds at beat 5, which
            // is 2.5 s.
            const double zeroBeat = tempo.timeToBeats (clip.getStartTime() - clip.getOffset());
            std::vector<PlayedNote> notes;

            for (auto* n : clip.getSequence().getNotes())
                notes.push_back ({ n->getNoteNumber(), tempo.beatsToTime (zeroBeat + n->getStartBeat()),
                                   tempo.beatsToTime (zeroBeat + n->getEndBeat()), n->getVelocity() });

            // Sorted so that the expected lists do not depend on the order in which the clip
            // stores its notes. Pitch decides between notes that start together.
            std::sort (notes.begin(), notes.end(), [] (auto& a, auto& b)
                       { return a.start != b.start ? a.start < b.start : a.note < b.note; });
            return notes;
        }

        static void expectNotes (const std::vector<PlayedNote>& actual, const std::vector<PlayedNote>& expected)
        {
            // Stops this helper alone when the counts differ, which also keeps the loop below from
            // reading past the end. The calling test goes on.
            ASSERT_EQ (actual.size(), expected.size());

            for (size_t i = 0; i < expected.size(); ++i)
            {
                SCOPED_TRACE (i);
                EXPECT_EQ (actual[i].note, expected[i].note);
                EXPECT_NEAR (actual[i].start, expected[i].start, 1.0e-6);
                EXPECT_NEAR (actual[i].end, expected[i].end, 1.0e-6);

                // Velocity 0 marks an expected note whose velocity does not matter to the test.
                if (expected[i].velocity > 0)
                {
                    EXPECT_EQ (actual[i].velocity, expected[i].velocity);
                }
            }
        }

        /** An existing MIDI clip on the track with one note. */
        MidiClip* addExistingClip (double start, double length, int note, double noteStart, double noteLength)
        {
            juce::ValueTree v (ModelIds::CLIP);
            v.setProperty (ModelIds::type, "midi", nullptr);
            v.setProperty (ModelIds::name, "Old", nullptr);
            v.setProperty (ModelIds::start, start, nullptr);
            v.setProperty (ModelIds::length, length, nullptr);
            // The clip is added as plain state, and the track's Clip object for it is then looked
            // up.
            track().state.appendChild (v, nullptr);

            for (auto* c : track().getClips())
            {
                // Two ValueTrees are equal when they refer to the same node, so a clip with
                // identical properties would not match by mistake.
                if (c->state == v)
                {
                    auto* mc = dynamic_cast<MidiClip*> (c);
                    auto& tempo = edit->getTempoSequence();
                    // Notes are stored in beats from the clip's start. With a clip at 1.0 s and a
                    // note at 1.2 s lasting 0.2 s, the note starts at beat 2.4 - 2.0 = 0.4 and is
                    // 0.4 beats long.
                    mc->getSequence().addNote (note, tempo.timeToBeats (noteStart) - tempo.timeToBeats (start),
                                               tempo.timeToBeats (noteStart + noteLength) - tempo.timeToBeats (noteStart),
                                               90, 0, nullptr);
                    return mc;
                }
            }

            // Reached if the track made no clip for the new state.
            return nullptr;
        }
    };
}

//==============================================================================
TEST_F (MidiRecordingTest, OnePassIsTrimmedToTheRecordRangeIntoANewNamedClip)
{
    // The play head starts 1 s before the recorded range of 2 s to 6 s, which leaves room for
    // events that come too early.
    startCapture (1.0);
    playNote (60, 1.5, 3.0);                                            // held into the range
    play (juce::MidiMessage::controllerEvent (1, 7, 20), 1.5);          // before the range
    play (juce::MidiMessage::controllerEvent (1, 7, 99), 3.5);
    playNote (62, 5.0, 6.4);                                            // ends within the 0.5 s grace
    playNote (64, 5.5, 6.6);                                            // its end is past the grace
    play (juce::MidiMessage::noteOn (1, 65, (juce::uint8) 80), 6.7);    // after it altogether
    // Note 60 is moved up to the range's start at 2 s. Note 62 keeps its end at 6.4 s, which is
    // before 6.5 s, although the clip ends at 6 s. Note 64 loses its note-off at 6.6 s.
    finish (2.0, 6.0);

    auto clips = midiClips();
    ASSERT_EQ (clips.size(), 1);
    auto& clip = *clips[0];
    EXPECT_EQ (clip.getName(), track().getName() + " Recording 1");
    EXPECT_DOUBLE_EQ (clip.getStartTime(), 2.0);
    EXPECT_DOUBLE_EQ (clip.getLength(), 4.0);

    // The note whose end was cut off sounds to the end of the clip.
    expectNotes (notesOf (clip), { { 60, 2.0, 3.0, 100 }, { 62, 5.0, 6.4, 100 }, { 64, 5.5, 6.0, 100 } });

    auto& controllers = clip.getSequence().getControllerEvents();
    ASSERT_EQ (controllers.size(), 1);
    // Controller values are held in 14 bits, so shifting right by 7 gives back the 0 to 127 value
    // that was sent.
    EXPECT_EQ (controllers[0]->getControllerValue() >> 7, 99);
    // 1.5 s after the clip's start is 3 beats at 120 bpm.
    EXPECT_NEAR (controllers[0]->getBeatPosition(), (3.5 - 2.0) * 2.0, 1.0e-6);

    // The capture is used up.
    EXPECT_EQ (instance().getRecordedCopy().getNumEvents(), 0);
}

TEST_F (MidiRecordingTest, ARecordingThatNoTrackTakesIsReportedNamingTheInput)
{
    startCapture (0.0);
    playNote (60, 0.5, 1.0);

    // The track lets go of the input while it records.
    instance().removeFromTracks();
    ASSERT_EQ (instance().getTargetTrack(), nullptr);
    // Clears earlier messages, so the single error counted below must come from applying the
    // recording.
    TestCallouts::get().bubbleErrors.clear();
    finish (0.0, 2.0);

    EXPECT_TRUE (midiClips().isEmpty());
    ASSERT_EQ (TestCallouts::get().bubbleErrors.size(), 1);
    EXPECT_TRUE (TestCallouts::get().bubbleErrors[0].contains ("\"" + input().getName() + "\""))
        << TestCallouts::get().bubbleErrors[0];

    // A discarded recording, or one with nothing in it, says nothing.
    TestCallouts::get().bubbleErrors.clear();
    // The second argument discards the recording, so the missing track is no reason for a message.
    instance().applyLastRecordingToEdit (false, true, nullptr, 0.0, 2.0, 0.0, 0.0);
    EXPECT_TRUE (TestCallouts::get().bubbleErrors.isEmpty());
}

// The same recording is made over the same old clip with different settings, and both the number
// of clips and the old clip's end tell which path was taken.
TEST_F (MidiRecordingTest, ASinglePassMergesReplacesOrAddsByTheInputsSettings)
{
    struct Case { const char* what; bool merge, replace; int clips; std::vector<PlayedNote> notesOfRecording; };

    const Case cases[] =
    {
        // The old clip at [1, 3) with a note at 1.2; the recording [2, 5) holds a note
        // from 2.5 to 4.5, which begins inside the old clip.
        { "merge",   true,  false, 1, { { 61, 1.2, 1.4, 0 }, { 72, 2.5, 4.5, 0 } } },
        { "new",     false, false, 2, { { 72, 2.5, 4.5, 0 } } },
        { "replace", false, true,  2, { { 72, 2.5, 4.5, 0 } } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Loops over a copy of the list, because removing a clip's state changes the track's own
        // list during the loop.
        for (auto* clip : juce::Array<Clip*> (track().getClips()))
            track().state.removeChild (clip->state, nullptr);

        addExistingClip (1.0, 2.0, 61, 1.2, 0.2);
        input().mergeRecordings = c.merge;
        input().replaceExisting = c.replace;

        startCapture (2.0);
        playNote (72, 2.5, 4.5);
        finish (2.0, 5.0);

        auto clips = midiClips();
        ASSERT_EQ (clips.size(), c.clips);
        // With merging there is a single clip, so the last one is already the right one. Otherwise
        // the new clip is picked out by its start time below.
        auto* recordingClip = clips.getLast();

        if (c.merge)
        {
            // The old clip grew to 0.1 s past the last recorded event.
            EXPECT_DOUBLE_EQ (recordingClip->getStartTime(), 1.0);
            EXPECT_NEAR (recordingClip->getEndTime(), 4.6, 1.0e-9);
        }
        else
        {
            // The exact comparison works because the new clip starts at the 2.0 given to finish(),
            // while the old one starts at 1.0.
            for (auto* mc : clips)
                if (mc->getStartTime() == 2.0)
                    recordingClip = mc;

            EXPECT_DOUBLE_EQ (recordingClip->getStartTime(), 2.0);

            // Replacing cut the old clip back to the start of the recorded range.
            auto* old = clips.getFirst() == recordingClip ? clips.getLast() : clips.getFirst();
            EXPECT_NEAR (old->getEndTime(), c.replace ? 2.0 : 3.0, 1.0e-9);
        }

        expectNotes (notesOf (*recordingClip), c.notesOfRecording);
        // Drops the context with its instances, so the next case starts a capture of its own with
        // the new settings.
        transport().playbackContext.reset();
    }
}

TEST_F (MidiRecordingTest, LoopRecordingMakesTakesOverdubsOrKeepsTheLastPass)
{
    // A 2 s loop from 0, recorded from 0 to 5: a note in each pass, and one held from
    // the first pass into the second.
    // Takes: the number of recorded takes (a clip that was never given one has none).
    struct Case { const char* what; bool merge, replace; int takes; std::vector<PlayedNote> notes; };

    // The passes are 0 to 2 s, 2 to 4 s and 4 to 5 s. Note 67, held from 1.8 to 2.3 s, is split at
    // the loop point into 1.8 to 2.0 in the first pass and 0.0 to 0.3 in the second. Note 64 at
    // 4.5 s lands at 0.5 in the third. Takes and replace both play the last pass, so the number of
    // takes is what separates them.
    const Case cases[] =
    {
        { "takes",   false, false, 3, { { 64, 0.5, 0.7, 0 } } },
        { "overdub", true,  false, 0, { { 67, 0.0, 0.3, 0 }, { 60, 0.5, 0.7, 0 }, { 62, 0.5, 0.7, 0 },
                                        { 64, 0.5, 0.7, 0 }, { 67, 1.8, 2.0, 0 } } },
        { "replace", false, true,  0, { { 64, 0.5, 0.7, 0 } } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        for (auto* clip : juce::Array<Clip*> (track().getClips()))
            track().state.removeChild (clip->state, nullptr);

        input().mergeRecordings = c.merge;
        input().replaceExisting = c.replace;

        startCapture (0.0);
        playNote (60, 0.5, 0.7);
        playNote (67, 1.8, 2.3);
        playNote (62, 2.5, 2.7);
        playNote (64, 4.5, 4.7);
        finish (0.0, 5.0, true, 0.0, 2.0);

        auto clips = midiClips();
        ASSERT_EQ (clips.size(), 1);
        auto& clip = *clips[0];
        EXPECT_EQ (clip.getName(), track().getName() + " Recording 1");
        EXPECT_DOUBLE_EQ (clip.getStartTime(), 0.0);
        // The clip has the length of the loop even though the last pass was stopped after 1 s.
        EXPECT_NEAR (clip.getLength(), 2.0, 1.0e-9);
        EXPECT_EQ (clip.getNumTakes (false), c.takes);
        expectNotes (notesOf (clip), c.notes);

        if (c.takes == 3)
        {
            // Each pass is a take of its own; the first holds the first pass.
            clip.setCurrentTake (0);
            // The first take ends note 67 at the loop point, and the second one below begins with
            // the rest of it.
            expectNotes (notesOf (clip), { { 60, 0.5, 0.7, 0 }, { 67, 1.8, 2.0, 0 } });
            clip.setCurrentTake (1);
            expectNotes (notesOf (clip), { { 67, 0.0, 0.3, 0 }, { 62, 0.5, 0.7, 0 } });
        }

        transport().playbackContext.reset();
    }
}

// A line falls on each quarter of a beat. The two note-offs would go to beats 4.75 and 6.25 if
// they took the nearest line, so the expected ends of 2.5 s and 3.25 s (beats 5.0 and 6.5) show
// that they move on to the next one. The note-on at 6.125 lies exactly between two lines and goes
// to the earlier.
TEST_F (MidiRecordingTest, QuantisingMovesNoteOnsToTheNearestLineAndNoteOffsToTheNext)
{
    input().quantisation.setType ("1/4 beat");   // 0.125 s at 120 bpm

    startCapture (0.0);
    playNote (60, 2.30, 2.40);     // beat 4.6 → 4.5; beat 4.8 → 5.0
    playNote (62, 3.0625, 3.13);   // beat 6.125 (a half) → 6.0; beat 6.26 → 6.5
    finish (2.0, 4.0);

    auto clips = midiClips();
    ASSERT_EQ (clips.size(), 1);
    expectNotes (notesOf (*clips[0]), { { 60, 2.25, 2.5, 0 }, { 62, 3.0, 3.25, 0 } });
}

TEST_F (MidiRecordingTest, RecordedMessagesTakeTheInputsChannelAndFullVelocity)
{
    struct Case { int channel; bool fullVelocity; int velocityIn; int expectedChannel, expectedVelocity; };

    const Case cases[] =
    {
        { 0,  false, 20, 3,  20 },    // channels as received
        { 10, false, 20, 10, 20 },
        { 0,  true,  20, 3,  127 },
    };

    for (auto& c : cases)
    {
        // Makes a different number for each case: 0, 100 and 1.
        SCOPED_TRACE (c.channel * 10 + (int) c.fullVelocity);
        input().channel = c.channel;
        input().useFullVelocity = c.fullVelocity;
        startCapture (0.0);

        // Through the port, as the system's MIDI thread delivers it.
        ASSERT_TRUE (ports.deliver (0, juce::MidiMessage::noteOn (3, 60, (juce::uint8) c.velocityIn)));
        // A note-on with velocity 0 means a note-off in MIDI. If full velocity raised it to 127,
        // the note would sound again instead of ending.
        ASSERT_TRUE (ports.deliver (0, juce::MidiMessage::noteOn (3, 61, (juce::uint8) 0)));

        const auto seq = instance().getRecordedCopy();
        ASSERT_EQ (seq.getNumEvents(), 2);
        const auto& on = seq.getEventPointer (0)->message;
        EXPECT_EQ (on.getVelocity(), c.expectedVelocity);
        EXPECT_EQ (seq.getEventPointer (1)->message.getVelocity(), 0);   // a note-on of velocity 0 stays so

        // Works on a copy, because applying the channel rewrites the messages of the sequence it
        // is given.
        juce::MidiMessageSequence applied (seq);
        // Returns the channel that the messages end up on. With an input channel of 0, that is
        // channel 3 as received.
        EXPECT_EQ (MidiInputDevice::applyRecordingChannel (applied, c.channel), c.expectedChannel);
        EXPECT_EQ (applied.getEventPointer (0)->message.getChannel(), c.expectedChannel);

        // Closed without being applied, so the case leaves no clip on the track.
        instance().closeRecordingFile();
        transport().playbackContext.reset();
    }
}

TEST_F (MidiRecordingTest, ChannelFilterAndActiveSensingStopAtThePortButReachVirtualInputs)
{
    ASSERT_TRUE (manager->createVirtualMidiDevice ("Both").wasOk());
    auto* virtualInput = dynamic_cast<VirtualMidiInputDevice*> (manager->midiInputs.getLast());
    ASSERT_NE (virtualInput, nullptr);
    virtualInput->inputDevices = { "Keys", "Pads" };
    virtualInput->setEnabled (true);
    // The virtual input was added last, so its index is the last one in the list.
    const int virtualIndex = manager->midiInputs.size() - 1;

    // The bits count channels from zero.
    input().disallowedChannels.setBit (0);   // channel 1

    // Both inputs record at once in one context, each onto its own track. The second call starts
    // the play head again from the same position, so the two agree on time.
    startCapture (0.0, 0, 0);
    startCapture (0.0, virtualIndex, 1);

    ASSERT_TRUE (ports.deliver (0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));   // filtered by Keys
    ASSERT_TRUE (ports.deliver (0, juce::MidiMessage::noteOn (2, 61, (juce::uint8) 100)));
    ASSERT_TRUE (ports.deliver (0, juce::MidiMessage (0xfe)));                                // active sensing
    ASSERT_TRUE (ports.deliver (1, juce::MidiMessage::noteOn (4, 62, (juce::uint8) 100)));   // the other port

    // Anything that is not a note-on becomes -1, so an active sensing message that got through
    // would show up in the list.
    auto notesIn = [] (const juce::MidiMessageSequence& s)
    {
        juce::Array<int> n;

        for (int i = 0; i < s.getNumEvents(); ++i)
            n.add (s.getEventPointer (i)->message.isNoteOn() ? s.getEventPointer (i)->message.getNoteNumber() : -1);

        return n;
    };

    EXPECT_EQ (notesIn (instance (0).getRecordedCopy()), juce::Array<int> ({ 61 }));
    // Note 60 arrives here although Keys filtered it out for itself, so the filter belongs to the
    // port's own recording. There is no -1 in either list, so active sensing reached neither
    // input.
    EXPECT_EQ (notesIn (instance (virtualIndex).getRecordedCopy()), juce::Array<int> ({ 60, 61, 62 }));
}

// Bank select comes first, as controllers 00 (high part) and 20 (low part), because a synth
// applies the bank with the program change that follows. Channel 3 gives status b2 and c2, and
// program 1 is sent as 00, since the setting counts from one.
TEST_F (MidiRecordingTest, BankAndProgramAreSentOnTheInputsChannel)
{
    input().channel = 3;
    input().program = 1;
    input().bank = 0;
    startCapture (0.0);
    input().sendBankAndProgramChange();

    const auto seq = instance().getRecordedCopy();
    ASSERT_EQ (seq.getNumEvents(), 3);
    const std::vector<std::vector<juce::uint8>> expected { { 0xb2, 0x00, 0x00 }, { 0xb2, 0x20, 0x00 }, { 0xc2, 0x00 } };

    for (int i = 0; i < 3; ++i)
    {
        const auto& m = seq.getEventPointer (i)->message;
        EXPECT_EQ (std::vector<juce::uint8> (m.getRawData(), m.getRawData() + m.getRawDataSize()), expected[(size_t) i]);
    }

    // Without a program nothing is sent.
    input().program = 0;
    // Preparing again begins an empty capture. Otherwise the three events from above would still
    // be counted.
    instance().prepareToRecord (512, false, 0.0, 0.0, 44100.0);
    input().sendBankAndProgramChange();
    EXPECT_EQ (instance().getRecordedCopy().getNumEvents(), 0);
}

namespace
{
    /** MIDI recording with a synth output whose program-name set gives bank 2 its own
        bank select (MSB 2, LSB 5).
    */
    struct MidiBankSelectTest  : public MidiRecordingTest
    {
        void SetUp() override
        {
            // Has to come before the base class's SetUp(), which starts the devices and finds the
            // outputs.
            ports.outputs = { "Synth" };
            MidiRecordingTest::SetUp();
            ASSERT_EQ (manager->midiOutputs.size(), 1);

            auto* programs = MidiProgramManager::getInstance();
            programs->addNewSet ("Rack");
            // The new set is the last one, and sets are addressed so that the last has the number
            // of sets as its index.
            setIndex = programs->getNumSets();
            // A bank id holds the high part times 256 plus the low part, so this one is 517.
            programs->getSet (setIndex)->banks[2].id = 2 * 256 + 5;
            manager->midiOutputs[0]->setProgramNames ("Rack");
        }

        void TearDown() override
        {
            // The set is deleted while the base class's setup still stands, so it does not remain
            // for other tests. The manager is checked in case it no longer exists.
            if (auto* programs = MidiProgramManager::getInstance())
                programs->deleteSet (setIndex);

            MidiRecordingTest::TearDown();
        }

        /** The bytes the input injects for bank 2, program 6 on channel 1. */
        std::vector<std::vector<juce::uint8>> bankAndProgramSent()
        {
            input().channel = 1;
            input().program = 6;
            input().bank = 2;
            startCapture (0.0);
            input().sendBankAndProgramChange();

            std::vector<std::vector<juce::uint8>> sent;
            const auto seq = instance().getRecordedCopy();

            for (int i = 0; i < seq.getNumEvents(); ++i)
            {
                const auto& m = seq.getEventPointer (i)->message;
                sent.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
            }

            return sent;
        }

        int setIndex = 0;
    };
}

TEST_F (MidiBankSelectTest, TheBankSelectComesFromTheProgramSetOfTheTracksDestination)
{
    track().getOutput().setOutputFromName ("Synth");
    // The input finds its destination through the active edit: the track it feeds, and from there
    // the output "Synth" with the "Rack" set. That set turns bank 2 into high part 2 and low part
    // 5.
    TestCallouts::get().activeEdit = edit.get();

    const std::vector<std::vector<juce::uint8>> expected { { 0xb0, 0x00, 0x02 }, { 0xb0, 0x20, 0x05 }, { 0xc0, 0x05 } };
    EXPECT_EQ (bankAndProgramSent(), expected);
}

TEST_F (MidiBankSelectTest, WithoutADestinationTrackTheStoredBankIsSent)
{
    track().getOutput().setOutputFromName ("Synth");
    TestCallouts::get().activeEdit = nullptr;   // no edit plays the input: no destination

    // Without the set's id, the stored bank number 2 is itself split into its two parts, giving 0
    // and 2.
    const std::vector<std::vector<juce::uint8>> expected { { 0xb0, 0x00, 0x00 }, { 0xb0, 0x20, 0x02 }, { 0xc0, 0x05 } };
    EXPECT_EQ (bankAndProgramSent(), expected);
}

TEST_F (MidiRecordingTest, SettingsAreStoredUnderThePortsKeyAndResetWhenAbsent)
{
    // A cast to a reference throws if the input is not a physical one, so the test cannot go on
    // with the wrong type.
    auto& in = dynamic_cast<PhysicalMidiInputDevice&> (input());
    in.channel = 5;
    in.program = 7;
    in.bank = 2;
    in.mergeRecordings = false;
    in.replaceExisting = true;
    in.useFullVelocity = true;
    in.manualAdjustMs = -12.5;
    in.controllerMessages = false;
    in.disallowedChannels.setBit (3);
    in.quantisation.setType ("1/8 beat");
    in.saveProps();

    auto stored = GlobalFunctions::getXmlProperty ("midiin_Keys");
    ASSERT_NE (stored, nullptr);
    // The channel bits are stored as a binary number with the lowest bit last, so bit 3 (channel
    // 4) reads "1000".
    EXPECT_EQ (stored->getStringAttribute ("disallowedChannels"), "1000");
    EXPECT_EQ (stored->getStringAttribute ("quantisation"), "1/8 beat");
    EXPECT_EQ (stored->getStringAttribute ("channel"), "5");

    // Puts other values in memory first, so that the ones checked for these settings must have
    // come from the stored element.
    in.channel = 0; in.program = 0; in.bank = 0; in.mergeRecordings = true; in.controllerMessages = true;
    in.disallowedChannels.clear();
    in.loadProps();
    EXPECT_EQ (in.channel, 5);
    EXPECT_EQ (in.program, 7);
    EXPECT_EQ (in.bank, 2);
    EXPECT_FALSE (in.mergeRecordings);
    EXPECT_TRUE (in.replaceExisting);
    EXPECT_TRUE (in.useFullVelocity);
    EXPECT_DOUBLE_EQ (in.manualAdjustMs, -12.5);
    EXPECT_FALSE (in.controllerMessages);
    EXPECT_TRUE (in.disallowedChannels[3]);
    EXPECT_EQ (in.quantisation.getType(), "1/8 beat");

    // An element without "quantisation" gives the empty name; no element resets the rest.
    juce::XmlElement bare ("SETTINGS");
    // The element is there but has no attributes, so the channel goes back to 0 and the
    // quantisation type is replaced as well.
    GlobalFunctions::setXmlProperty ("midiin_Keys", &bare);
    in.loadProps();
    EXPECT_EQ (in.quantisation.getType(), "");
    EXPECT_EQ (in.channel, 0);

    in.channel = 4;
    in.quantisation.setType ("1/8 beat");
    // Storing a null pointer removes the element. The channel and merging return to their
    // defaults, but the quantisation keeps its type, unlike with the bare element above.
    GlobalFunctions::setXmlProperty ("midiin_Keys", nullptr);
    in.loadProps();
    EXPECT_EQ (in.channel, 0);
    EXPECT_TRUE (in.mergeRecordings);
    EXPECT_EQ (in.quantisation.getType(), "1/8 beat");
}

// The buffer covers the last 30 s, and the clip starts at the whole second before the first note.
// In the first case 30 - 12 = 18 s remain; 5 s of them lie before the edit's start and become the
// offset, leaving a length of 13 s. In the second case the first note falls in second 0, so all 30
// s are kept from the play head's position.
TEST_F (MidiRecordingTest, RetrospectiveRecordPlacesTheBufferWhereTheTimelineStands)
{
    struct Case { const char* what; double lastEditTime, timeSinceStop, stoppedAt, firstNoteInWindow;
                  double start, offset, length; };

    const Case cases[] =
    {
        // Stopped 3 s after playback ended at 10 s; the first note 12.4 s into a 30 s window:
        // s = 10 - 30 + 3 + 12 = -5, so the clip is at 0 with an offset of 5 and 13 s long.
        { "recent playback", 10.0, 3.0, 0.0, 12.4, 0.0, 5.0, 13.0 },
        // Stopped at 2 s with no recent playback: the clip starts at 2 s.
        { "stopped",         -1.0, 0.0, 2.0, 0.4,  2.0, 0.0, 30.0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        for (auto* clip : juce::Array<Clip*> (track().getClips()))
            track().state.removeChild (clip->state, nullptr);

        transport().ensureContextAllocated (false);
        auto& i = instance();
        i.setTargetTrack (&track(), 0);
        transport().playbackContext->playHead.setPosition (c.stoppedAt);
        // These two values stand for the last playback. They are set directly, so the case need
        // not play and wait; -1 stands for no recent playback.
        i.lastEditTime = c.lastEditTime;
        i.timeSinceStop = c.timeSinceStop;

        auto& buffer = *input().retrospectiveBuffer;
        // The expected numbers are worked out for a window of 30 s.
        ASSERT_DOUBLE_EQ (buffer.length.load(), 30.0);
        input().adjustSecs = 0.0;
        // Buffered messages are stamped with the host's clock, so the test places them relative to
        // now. The clock runs on until the buffer is applied, and the 0.4 s after the whole second
        // leaves room for that.
        const double windowStart = MidiInputDevice::getHostClockSeconds() - 30.0;
        buffer.addMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100).withTimeStamp (windowStart + c.firstNoteInWindow), 0.0);
        buffer.addMessage (juce::MidiMessage::noteOff (1, 60, (juce::uint8) 0).withTimeStamp (windowStart + c.firstNoteInWindow + 0.5), 0.0);
        // A note-off whose note-on is not in the buffer must not produce a note, which is why a
        // single note is expected below.
        buffer.addMessage (juce::MidiMessage::noteOff (1, 70, (juce::uint8) 0).withTimeStamp (windowStart + c.firstNoteInWindow + 0.6), 0.0);   // no note-on

        ASSERT_TRUE (i.applyRetrospectiveRecord (nullptr));
        auto clips = midiClips();
        ASSERT_EQ (clips.size(), 1);
        EXPECT_NEAR (clips[0]->getStartTime(), c.start, 1.0e-6);
        EXPECT_NEAR (clips[0]->getOffset(), c.offset, 1.0e-6);
        EXPECT_NEAR (clips[0]->getLength(), c.length, 1.0e-6);
        EXPECT_EQ (clips[0]->getSequence().getNumNotes(), 1);
        // The buffer is used up, so a second retrospective record would not place the same notes
        // again.
        EXPECT_TRUE (buffer.getMessages().isEmpty());
        transport().playbackContext.reset();
    }
}

TEST_F (MidiRecordingTest, TheRetrospectiveBufferForgetsWhatIsOlderThanItsLength)
{
    RetrospectiveMidiBuffer buffer;
    buffer.length = 30.0;
    const double now = MidiInputDevice::getHostClockSeconds();
    buffer.addMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1).withTimeStamp (now - 29.0), 0.0);
    // Already 31 s old when it arrives, so it is not taken in.
    buffer.addMessage (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 1).withTimeStamp (now - 31.0), 0.0);   // too old to keep
    ASSERT_EQ (buffer.getMessages().size(), 1);

    // Seen from one second later the first one is past 30 s and goes with the next arrival.
    buffer.addMessage (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 1).withTimeStamp (now), 1.5);
    const auto kept = buffer.getMessages();
    ASSERT_EQ (kept.size(), 1);
    EXPECT_EQ (kept[0].getNoteNumber(), 62);
}

//==============================================================================
namespace
{
    /** Renders one block of the node into a MIDI list. */
    MidiMessageArray renderNode (AudioNode& node, PlayHead& ph, double streamStart, int continuity)
    {
        // The list starts empty, so it holds just what this block produced. `continuity` tells the
        // node whether the block follows on from the one before, and the block covers 512 samples
        // from `streamStart`.
        MidiMessageArray midi;
        juce::AudioBuffer<float> audio (2, 512);
        AudioRenderContext rc { ph, { streamStart, streamStart + 512 / 44100.0 }, &audio, 0, 512, &midi, 0.0, continuity };
        node.renderOver (rc);
        return midi;
    }
}

// The gap is measured by the node's own clock and not by stream time, which stays at 0 for each
// block here. A gap of 123 ms is just past the limit of 122, so what arrived in it is thrown away
// instead of sounding late.
TEST_F (MidiRecordingTest, TheLiveNodePlaysWhatArrivedUnlessItWasNotRenderedForTooLong)
{
    struct Case { const char* what; juce::uint32 gapMs; int channel, program; std::vector<int> statuses; };

    // maxGapMs for 512 samples at 44100 Hz is (int) 11.6 × 2 + 100 = 122.
    const Case cases[] =
    {
        { "heard",                 10,  0, 0,  { 0x90 } },
        { "too late",              123, 0, 0,  {} },
        { "channel and program",   10,  5, 10, { 0xc4, 0x94 } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        input().channel = c.channel;
        input().program = c.program;
        transport().ensureContextAllocated (false);
        auto& i = instance();
        i.setTargetTrack (&track(), 0);
        ASSERT_TRUE (i.isLivePlayEnabled());

        std::unique_ptr<AudioNode> node (i.createLiveInputNode());
        auto& live = dynamic_cast<MidiInputDeviceInstanceBase::InputAudioNode&> (*node);
        juce::uint32 clock = 1000;
        // Replaces the node's clock with a variable, so the gap is exact and no time has to pass.
        // The variable is captured by reference, so the node must not be used once it has gone out
        // of scope.
        live.now = [&clock] { return clock; };

        AudioNodePrepareInfo info;
        info.blockSizeSamples = 512;
        info.sampleRate = 44100.0;
        live.prepareAudioNodeToPlay (info);

        auto& ph = transport().playbackContext->playHead;
        // Also sets the moment from which the gap is measured. Its output is kept, because the
        // program change comes out here and not with the note.
        auto first = renderNode (live, ph, 0.0, AudioRenderContext::contiguous);   // the queued program change

        clock += c.gapMs;
        // Delivered through the port, so the note takes on the input's channel: a note-on for
        // channel 1 comes out as 0x94 when the input is set to channel 5.
        ASSERT_TRUE (ports.deliver (0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));
        const auto midi = renderNode (live, ph, 0.0, AudioRenderContext::contiguous);

        std::vector<int> statuses;

        for (auto& m : first)
            statuses.push_back (m.getRawData()[0]);

        for (auto& m : midi)
            statuses.push_back (m.getRawData()[0]);

        EXPECT_EQ (statuses, c.statuses);

        // A block after a jump starts with the program again.
        const auto afterJump = renderNode (live, ph, 0.0, 0);

        if (c.program > 0)
        {
            ASSERT_EQ (afterJump.size(), 1);
            EXPECT_EQ (afterJump[0].getRawData()[0], 0xc4);
            // Program 10 is sent as 9.
            EXPECT_EQ (afterJump[0].getRawData()[1], 9);
        }
        else
        {
            EXPECT_TRUE (afterJump.isEmpty());
        }

        // The node goes before the context that its input instance belongs to, and while the clock
        // variable it refers to still exists.
        node.reset();
        transport().playbackContext.reset();
    }
}

TEST_F (MidiRecordingTest, LoopPassesReplayWhatEarlierPassesRecordedInOverdubOnly)
{
    for (bool replace : { false, true })
    {
        SCOPED_TRACE (replace ? "replace" : "overdub");
        input().replaceExisting = replace;
        // Has to be set before the capture is prepared, since that is when the instance takes on
        // loop recording, as checked below.
        edit->getViewState().loopPlayback = true;
        startCapture (0.0);
        ASSERT_TRUE (instance().loopRecording.load());

        auto& ph = transport().playbackContext->playHead;
        // Replaces the plain playback begun by startCapture() with a loop from 0 to 4 s.
        ph.play (0.0, 4.0, true);
        std::unique_ptr<AudioNode> node (instance().createLiveInputNode());
        AudioNodePrepareInfo info;
        info.blockSizeSamples = 512;
        info.sampleRate = 44100.0;
        node->prepareAudioNodeToPlay (info);

        const double blockLength = 512 / 44100.0;
        const double noteStream = ph.streamSyncTime + 1.0;   // edit time 1.0 in the first pass

        // First pass: the block holding 1.0 s, then the note is played there.
        renderNode (*node, ph, noteStream - 0.002, AudioRenderContext::contiguous);
        input().sendMessageToInstances (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100).withTimeStamp (noteStream));
        renderNode (*node, ph, noteStream + blockLength, AudioRenderContext::contiguous);

        // Second pass: a block at the loop start (the play head jumped back), then at 1.0 s.
        renderNode (*node, ph, ph.streamSyncTime + 4.0, AudioRenderContext::firstBlockOfLoop);
        // One loop length after the first block, so it begins at edit time 0.998 s. The recorded
        // note is then due 0.002 s into the block, which is the time stamp expected below.
        const auto second = renderNode (*node, ph, ph.streamSyncTime + 5.0 - 0.002, AudioRenderContext::contiguous);

        int heard = 0;

        for (auto& m : second)
        {
            // Just the note-ons are counted, so note-offs that the node may add at the loop point
            // do not disturb the result.
            if (m.isNoteOn())
            {
                ++heard;
                EXPECT_NEAR (m.getTimeStamp(), 0.002, 1.0e-6);
            }
        }

        // When replacing, the new pass takes the place of the old one, so the old note stays
        // silent.
        EXPECT_EQ (heard, replace ? 0 : 1);
        node.reset();
        instance().closeRecordingFile();
        transport().playbackContext.reset();
    }
}

TEST_F (MidiRecordingTest, OnlyARecordingThatDoesNotMergeMutesTheTrack)
{
    // Merging is on by default, so the track's own clips stay audible while recording. The answer
    // follows the setting at once, even during a capture, and goes back to false when the capture
    // is closed.
    startCapture (0.0);
    EXPECT_FALSE (instance().shouldTrackContentsBeMuted());
    input().mergeRecordings = false;
    EXPECT_TRUE (instance().shouldTrackContentsBeMuted());
    instance().closeRecordingFile();
    EXPECT_FALSE (instance().shouldTrackContentsBeMuted());
}

TEST_F (MidiRecordingTest, AChordReachesTheKeyChangeListenersOnceWithItsTrackInNoteOrder)
{
    struct Heard
    {
        AudioTrack* track;
        juce::Array<int> notes, velocities;
    };

    // Keeps a record of each call, so the test can count the calls as well as check what they
    // carried.
    struct Listener  : public MidiInputDevice::MidiKeyChangeDispatcher::Listener
    {
        void midiKeyStateChanged (AudioTrack* t, const juce::Array<int>& n, const juce::Array<int>& v) override
        {
            heard.push_back ({ t, n, v });
        }

        std::vector<Heard> heard;
    };

    auto* dispatcher = MidiInputDevice::MidiKeyChangeDispatcher::getInstance();
    ASSERT_NE (dispatcher, nullptr);
    Listener listener;
    dispatcher->addListener (&listener);
    TestCallouts::get().activeEdit = edit.get();
    transport().ensureContextAllocated (false);

    // The notes arrive out of pitch order, and note 60 is released straight away. It must still be
    // reported, so a short note is not lost before the listeners are told.
    auto playChord = [this]
    {
        for (auto [note, velocity] : { std::pair { 67, 90 }, std::pair { 60, 100 }, std::pair { 64, 80 } })
            ASSERT_TRUE (ports.deliver (0, juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity)));

        ASSERT_TRUE (ports.deliver (0, juce::MidiMessage::noteOff (1, 60)));
    };

    // Without a track to feed nothing is reported, and the notes wait.
    playChord();
    // Gives the message loop time to run the dispatcher, which does not call the listeners from
    // within the delivery.
    pumpMessageLoop (150);
    EXPECT_TRUE (listener.heard.empty());
    EXPECT_TRUE (input().hasNoteActivity (60));

    // The second track is used, so a report that just named the edit's first track would fail.
    instance().setTargetTrack (&track (1), 0);
    playChord();
    pumpMessageLoop (150);

    // The first chord was still waiting when the second one arrived, yet there is one report with
    // each note in it once.
    ASSERT_EQ (listener.heard.size(), (size_t) 1);
    EXPECT_EQ (listener.heard[0].track, &track (1));
    EXPECT_EQ (listener.heard[0].notes, juce::Array<int> ({ 60, 64, 67 }));
    // The velocities follow their notes into pitch order: 60 had 100, 64 had 80 and 67 had 90.
    EXPECT_EQ (listener.heard[0].velocities, juce::Array<int> ({ 100, 80, 90 }));
    // Reporting a note clears its activity, whereas it was still set after the chord that nobody
    // was told about.
    EXPECT_FALSE (input().hasNoteActivity (60));

    // The dispatcher holds a pointer to a local object, so the listener must be removed before the
    // test returns.
    dispatcher->removeListener (&listener);
    TestCallouts::get().activeEdit = nullptr;
}

//==============================================================================
namespace
{
    /** The automation events of each note of the list, as (type, value, beat from the
        note's start), by note number.
    */
    std::map<int, std::vector<std::tuple<int, int, double>>> noteAutomationOf (const MidiList& list)
    {
        // Each note gets an entry even if it has no automation, so a test can use at() and find an
        // empty list. Notes of the same pitch share one entry.
        std::map<int, std::vector<std::tuple<int, int, double>>> result;

        for (auto* n : list.getNotes())
        {
            auto& events = result[n->getNoteNumber()];

            if (auto* automation = n->getNoteAutomationIfPresent())
                for (auto* e : automation->getControllerEvents())
                    events.emplace_back (e->getType(), e->getControllerValue(), e->getBeatPosition());
        }

        return result;
    }
}

// The same performance is recorded with the setting on and off. When it is on, the channel decides
// which of the two sounding notes a bend belongs to, although both notes cover the same time.
TEST_F (MidiRecordingTest, RecordingToNoteAutomationTiesEachControllerToTheNoteOfItsChannel)
{
    // MPE input: a note on channel 2 and one on channel 3, each bent on its own channel,
    // and a controller on channel 4, where nothing sounds. The recording starts at 2 s.
    for (bool toNoteAutomation : { true, false })
    {
        SCOPED_TRACE (toNoteAutomation);

        for (auto* clip : juce::Array<Clip*> (track().getClips()))
            track().state.removeChild (clip->state, nullptr);

        input().recordToNoteAutomation = toNoteAutomation;
        startCapture (2.0);
        playNote (60, 2.5, 4.0, 100, 2);
        playNote (64, 2.5, 4.0, 100, 3);
        play (juce::MidiMessage::pitchWheel (2, 10000), 3.0);
        play (juce::MidiMessage::pitchWheel (3, 3000), 3.25);
        play (juce::MidiMessage::controllerEvent (4, 1, 50), 3.0);
        finish (2.0, 5.0);

        auto clips = midiClips();
        ASSERT_EQ (clips.size(), 1);
        auto& clip = *clips[0];
        auto& list = clip.getSequence();
        EXPECT_EQ (clip.isShowingNoteAutomation(), toNoteAutomation);
        ASSERT_EQ (list.getNumNotes(), 2);
        const auto automation = noteAutomationOf (list);

        if (toNoteAutomation)
        {
            // Each bend is on its note, half a second (one beat) and 0.75 s in; the lone
            // controller has no note to go to.
            EXPECT_EQ (list.getNumControllerEvents(), 0);
            EXPECT_EQ (automation.at (60), (std::vector<std::tuple<int, int, double>> { { 4101, 10000, 1.0 } }));
            EXPECT_EQ (automation.at (64), (std::vector<std::tuple<int, int, double>> { { 4101, 3000, 1.5 } }));
        }
        else
        {
            // Everything on the clip's one channel, controllers in the clip.
            EXPECT_EQ (list.getNumControllerEvents(), 3);
            EXPECT_TRUE (automation.at (60).empty());
            EXPECT_TRUE (automation.at (64).empty());
        }

        transport().playbackContext.reset();
    }
}

// Relies on merging being the input's default. For "both", the start is 2.5 - 0.1 = 2.4 s and the
// end 5.5 + 0.1 = 5.6 s. An edge that already lies outside the recorded events stays: for
// "earlier", 3.5 + 0.1 = 3.6 s is before the old end at 5 s. The clip does not grow to the
// recorded range of 2 s to 6 s.
TEST_F (MidiRecordingTest, AMergeGrowsTheClipToTheRecordedEventsAndATenthOfASecond)
{
    // An old clip from 3 s to 5 s with a note at 3.2 s; the recording runs from 2 s to 6 s.
    struct Case { const char* what; double noteOn, noteOff, clipStart, clipEnd; };

    const Case cases[] =
    {
        { "earlier", 2.5, 3.5, 2.4, 5.0 },
        { "later",   4.5, 5.5, 3.0, 5.6 },
        { "both",    2.5, 5.5, 2.4, 5.6 },
        { "inside",  3.5, 4.5, 3.0, 5.0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        for (auto* clip : juce::Array<Clip*> (track().getClips()))
            track().state.removeChild (clip->state, nullptr);

        addExistingClip (3.0, 2.0, 61, 3.2, 0.2);
        startCapture (2.0);
        playNote (72, c.noteOn, c.noteOff);
        finish (2.0, 6.0);

        auto clips = midiClips();
        ASSERT_EQ (clips.size(), 1);
        EXPECT_NEAR (clips[0]->getStartTime(), c.clipStart, 1.0e-9);
        EXPECT_NEAR (clips[0]->getEndTime(), c.clipEnd, 1.0e-9);

        // What the clip held stays where it was in time.
        expectNotes (notesOf (*clips[0]), c.noteOn < 3.2 ? std::vector<PlayedNote> { { 72, c.noteOn, c.noteOff, 0 }, { 61, 3.2, 3.4, 0 } }
                                                         : std::vector<PlayedNote> { { 61, 3.2, 3.4, 0 }, { 72, c.noteOn, c.noteOff, 0 } });
        transport().playbackContext.reset();
    }
}

TEST_F (MidiRecordingTest, ALoopTakeRecordedToNoteAutomationPutsTheBendOnItsNote)
{
    // Takes of a 2 s loop from 0, recorded from 0 to 4: the second pass bends its note.
    input().mergeRecordings = false;
    // With merging and replacing both off, each loop pass becomes a take.
    input().replaceExisting = false;
    input().recordToNoteAutomation = true;
    startCapture (0.0);
    playNote (60, 0.5, 0.7, 100, 2);
    playNote (62, 2.5, 3.0, 100, 2);
    play (juce::MidiMessage::pitchWheel (2, 12000), 2.75);
    finish (0.0, 4.0, true, 0.0, 2.0);

    auto clips = midiClips();
    ASSERT_EQ (clips.size(), 1);
    auto& clip = *clips[0];
    ASSERT_EQ (clip.getNumTakes (false), 2);

    // The second take is the current one; its bend is on its note, half a beat in.
    expectNotes (notesOf (clip), { { 62, 0.5, 1.0, 100 } });
    EXPECT_EQ (clip.getSequence().getNumControllerEvents(), 0);
    EXPECT_EQ (noteAutomationOf (clip.getSequence()).at (62), (std::vector<std::tuple<int, int, double>> { { 4101, 12000, 0.5 } }));

    // The first take still has its own note, so tying the bend to the second pass did not touch
    // it.
    clip.setCurrentTake (0);
    expectNotes (notesOf (clip), { { 60, 0.5, 0.7, 100 } });
}

TEST_F (MidiRecordingTest, ANewRecordingAndARetrospectiveOneAreSelectedAndKeptOnScreen)
{
    // Registers the handler that notes which clips are asked to be kept on screen, for as long as
    // this local object lives.
    SelectableClass::ClassInstance<ClipsKeptOnScreen, Clip> registration;
    auto& onScreen = registration.classObject.keptOnScreen;
    SelectionManager sm;
    // Ties the selection to this edit's view, so the recording finds it when it selects the new
    // clip.
    sm.editViewState = &edit->getViewState();

    // Recording stops the way the transport stops it.
    startCapture (2.0);
    playNote (60, 2.5, 3.0);
    transport().playbackContext->stopRecording (instance(), false, 2.0, 4.0);

    auto clips = midiClips();
    ASSERT_EQ (clips.size(), 1);
    EXPECT_EQ (sm.getNumObjectsSelected(), 1);
    EXPECT_TRUE (sm.isSelected (clips[0]));
    ASSERT_EQ (onScreen.size(), 1);
    EXPECT_EQ (onScreen[0], static_cast<Selectable*> (clips[0]));

    // The transport's retrospective record, with the play head standing at 20 s.
    transport().playbackContext->playHead.stop();
    // The play head is stopped before it is moved, so the clip is placed by where it stands.
    transport().playbackContext->playHead.setPosition (20.0);
    instance().lastEditTime = -1.0;
    auto& buffer = *input().retrospectiveBuffer;
    // Leaves the two messages added below as the buffer's whole content.
    buffer.clear();
    input().adjustSecs = 0.0;
    const double windowStart = MidiInputDevice::getHostClockSeconds() - buffer.length.load();
    buffer.addMessage (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100).withTimeStamp (windowStart + 25.0), 0.0);
    buffer.addMessage (juce::MidiMessage::noteOff (1, 64, (juce::uint8) 0).withTimeStamp (windowStart + 25.5), 0.0);
    // Forgets the first clip, so the count below is for the retrospective one alone.
    onScreen.clear();
    EXPECT_EQ (TransportControl::retrospectiveRecord (transport()), "");

    clips = midiClips();
    ASSERT_EQ (clips.size(), 2);
    // The first recording starts at 2 s and ends at 4 s, so the clip that begins later than that
    // is the retrospective one, whatever the order in the track.
    auto* retrospective = clips[0]->getStartTime() > 4.0 ? clips[0] : clips[1];
    // The new clip replaces the earlier selection and is not added to it.
    EXPECT_EQ (sm.getNumObjectsSelected(), 1);
    EXPECT_TRUE (sm.isSelected (retrospective));
    ASSERT_EQ (onScreen.size(), 1);
    EXPECT_EQ (onScreen[0], static_cast<Selectable*> (retrospective));
}
