// Tracks recording other tracks: a track's own wave input records what that track plays,
// sample for sample, and its own MIDI input records the notes its clips play, through
// blocks driven by hand; and which tracks the internal buffer may render ahead.

#include "quorvelle_PlaybackContextTestHelpers.h"
#include "quorvelle_RecordingTestHelpers.h"
#include "quorvelle_MidiClipTestHelpers.h"
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDeviceInstance.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputRecording.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDeviceInstance.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_AuxSendFilter.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_AudioNodeBuildParams.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_BufferingAudioNode.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // Fixture for tests in which one track records or feeds another. SetUp guarantees track (0),
    // track (1) and a live playback context. The tests then put a device into a track's slot with
    // armInto, and those that record go on to call record, push blocks by hand with feedBlocks,
    // and stop the transport before they look at the clip.
    struct TrackInputTest  : public ProjectRecordingTest
    {
        void SetUp() override
        {
            ProjectRecordingTest::SetUp();

            // The loop tops up: an edit that starts with one audio track gets one more, and an
            // edit with two or more gets none.
            while (edit->getTracksOfType<AudioTrack>().size() < 2)
                edit->insertNewAudioTrack ({}, nullptr);

            // context() dereferences this pointer unchecked, so it must exist before a test body
            // runs. A fatal failure in SetUp makes GoogleTest skip the body.
            transport().ensureContextAllocated (false);
            ASSERT_NE (transport().playbackContext, nullptr);
        }

        // Reads the transport's pointer afresh at each call, so it follows whichever context the
        // transport holds at that moment.
        EditPlaybackContext& context()  { return *transport().playbackContext; }

        /** Sets the device as the first input of the track and arms it. */
        InputDeviceInstance& armInto (InputDevice& device, AudioTrack& target)
        {
            auto* i = context().getInputFor (device);

            // A device without an instance in this context gets one of the matching kind, and the
            // second lookup fetches it. An instance that is already there is reused.
            if (i == nullptr)
            {
                if (device.isMidi())
                    context().addMidiInputDeviceInstance (device);
                else
                    context().addWaveInputDeviceInstance (device);

                i = context().getInputFor (device);
            }

            // The ASSERT macros return void on failure and so cannot be used in a function that
            // returns a reference.
            EXPECT_NE (i, nullptr);
            // Slot 0 is the one the tests read back with getInputDevice (0).
            i->setTargetTrack (&target, 0);
            i->setRecordingEnabled (true, true);
            return *i;
        }
    };
}

// The signal goes from the fed input through the second track to the outputs, which the fixture
// collects in played, and also into the first track's recording. Comparing the recorded file with
// played therefore checks both content and timing.
TEST_F (TrackInputTest, ATrackRecordingAnotherTracksAudioHoldsWhatThatTrackPlayedAtTheSameTime)
{
    // The second track monitors the first physical input; the first track records the
    // second track's own output and is muted, so that the outputs carry the second
    // track alone.
    auto& physical = *manager->waveInputs[0];
    physical.setEndToEnd (true);
    armInto (physical, track (1));

    auto& own = track (1).getWaveInputDevice();
    auto& recorder = armInto (own, track (0));
    EXPECT_TRUE (own.isEnabled());
    EXPECT_EQ (recorder.getTargetTrack(), &track (0));
    track (0).setMute (true);

    edit->getViewState().cursorPosition = 0.0;
    // Taken before the transport starts, because blocks fed earlier would otherwise shift the
    // index into played.
    const juce::int64 firstFed = fed;
    transport().record (false);
    ASSERT_TRUE (transport().recording) << TestCallouts::get().bubbleErrors.joinIntoString ("|");

    auto* recording = dynamic_cast<WaveInputDeviceInstance*> (context().getInputFor (own));
    ASSERT_NE (recording, nullptr);
    // The path is fetched while the recording runs, so that the file can be opened by it after the
    // stop.
    const auto file = recording->getRecordingFile();
    EXPECT_TRUE (file.isAChildOf (recordedFolder()));

    feedBlocks (preRollBlocks() + 40);
    transport().stop (false, false, false, false);

    const auto samples = readFile (file);
    // Forty blocks follow the pre-roll and more than thirty must reach the file, which leaves some
    // slack at the end and keeps the comparison loop from passing on an empty file.
    ASSERT_GT (samples.size(), (size_t) (30 * blockSize));

    // Edit time 0 is the first sample after the whole blocks of pre-roll.
    const auto atRecordStart = (size_t) (firstFed + preRollBlocks() * blockSize);
    // Keeps every index of the loop below inside played. With blocks of 512 samples, four blocks
    // of pre-roll and firstFed at 0, the comparison would begin at played[2048].
    ASSERT_LE (atRecordStart + samples.size(), played.size());

    int mismatches = 0, firstMismatch = -1, audible = 0;

    for (size_t i = 0; i < samples.size(); ++i)
    {
        const float expected = played[atRecordStart + i];
        const bool same = std::abs (samples[i] - expected) <= 1.0e-6f;

        if (! same && firstMismatch < 0)
            firstMismatch = (int) i;

        mismatches += same ? 0 : 1;
        // Two silent signals would match perfectly, so the samples above 0.001 are counted too.
        // More than half must be audible: of 20000 samples, at least 10001.
        audible += std::abs (expected) > 1.0e-3f ? 1 : 0;
    }

    EXPECT_GT (audible, (int) samples.size() / 2) << "the second track played nothing";
    EXPECT_EQ (mismatches, 0) << "first at " << firstMismatch;

    // The clip is the first track's, at the record start.
    ASSERT_EQ (track (0).getClips().size(), 1);
    auto* clip = dynamic_cast<WaveAudioClip*> (track (0).getClips()[0]);
    ASSERT_NE (clip, nullptr);
    EXPECT_DOUBLE_EQ (clip->getStartTime(), 0.0);
}

// The same notes are recorded twice, once for each timing mode, and only the permitted error
// differs between the passes. Notes are compared in edit seconds, since the recorded clip need not
// start where the source clip does.
TEST_F (TrackInputTest, ATrackRecordingAnotherTracksMidiGetsTheNotesItsClipsPlay)
{
    // Notes of the second track's clip, in edit seconds (120 bpm: a beat is 0.5 s).
    struct Note { int pitch; double start, end; int velocity; };
    const std::vector<Note> notes { { 60, 0.25, 0.75, 100 }, { 64, 0.5, 1.0, 80 }, { 67, 1.3, 1.7, 64 } };
    const double blockLength = blockSize / sampleRate;

    // With the alternate timing the input keeps the moment each note sounds; without it
    // a note is stamped when it arrives, during the block before the one it sounds in
    // (the track is rendered a block ahead).
    struct Case { bool alternateTiming; double earliest, latest; };
    getAlternateTiming();
    // The flag is overwritten on each pass of the loop, so its value is kept for the last line to
    // put back.
    const bool timingBefore = MidiTimingFlag;

    // The limits are recorded time minus source time, in seconds. With blocks of 512 samples at
    // 44100 Hz, a block lasts about 11.6 ms, so the second case accepts a note up to about 25.2 ms
    // early but still no more than 2 ms late.
    for (auto c : { Case { true, -0.002, 0.002 }, Case { false, -2.0 * blockLength - 0.002, 0.002 } })
    {
        SCOPED_TRACE (c.alternateTiming);
        MidiTimingFlag = c.alternateTiming;

        // The first pass leaves its source clip and its recorded clip behind, and either would
        // break the counts of one expected below. Taking the last clip until none is left avoids
        // iterating over a list that is shrinking.
        for (auto* t : edit->getTracksOfType<AudioTrack>())
            while (! t->getClips().isEmpty())
                t->getClips().getLast()->removeFromParent();

        track (1).state.appendChild (MidiClipTest::midiClipTree (0.0, 4.0), nullptr);
        ASSERT_EQ (track (1).getClips().size(), 1);
        auto* source = dynamic_cast<MidiClip*> (track (1).getClips()[0]);
        ASSERT_NE (source, nullptr);

        // Seconds are doubled into beats: the note from 1.3 to 1.7 s is added at beat 2.6 with a
        // length of 0.8 beats.
        for (auto& n : notes)
            source->getSequence().addNote (n.pitch, n.start * 2.0, (n.end - n.start) * 2.0, n.velocity, 0, nullptr);

        auto& own = track (1).getMidiInputDevice();
        armInto (own, track (0));
        EXPECT_TRUE (own.isEnabled());
        EXPECT_EQ (track (0).getInputDevice (0), &own);

        edit->getViewState().cursorPosition = 0.0;
        transport().record (false);
        ASSERT_TRUE (transport().recording) << TestCallouts::get().bubbleErrors.joinIntoString ("|");
        // About two seconds after the pre-roll, enough to pass the last note's end at 1.7 s. The
        // cast drops a partial block: 172.27 blocks become 172.
        feedBlocks (preRollBlocks() + (int) (2.0 / blockLength));
        transport().stop (false, false, false, false);

        juce::Array<MidiClip*> recorded;

        for (auto* clip : track (0).getClips())
            if (auto* mc = dynamic_cast<MidiClip*> (clip))
                recorded.add (mc);

        ASSERT_EQ (recorded.size(), 1);
        auto& clip = *recorded[0];
        auto& tempo = edit->getTempoSequence();
        // Note beats count from the start of the clip's content, which lies before the clip's own
        // start by its offset. For a clip at 0.5 s with an offset of 0.5 s, zeroBeat is 0, and a
        // note at beat 0.5 sounds at 0.25 s.
        const double zeroBeat = tempo.timeToBeats (clip.getStartTime() - clip.getOffset());
        auto list = clip.getSequence().getNotes();
        // Notes are matched to the source by index, so they must be in order of start. The list is
        // a copy, and sorting it leaves the sequence as it was.
        std::sort (list.begin(), list.end(), [] (auto* a, auto* b) { return a->getStartBeat() < b->getStartBeat(); });
        ASSERT_EQ (list.size(), (int) notes.size());

        for (size_t i = 0; i < notes.size(); ++i)
        {
            SCOPED_TRACE (i);
            auto* n = list[(int) i];
            EXPECT_EQ (n->getNoteNumber(), notes[i].pitch);
            EXPECT_EQ (n->getVelocity(), notes[i].velocity);
            const double start = tempo.beatsToTime (zeroBeat + n->getStartBeat());
            const double end = tempo.beatsToTime (zeroBeat + n->getEndBeat());
            // A negative difference means the note was stamped early. A start of 0.240 s for the
            // note at 0.25 s gives -0.010, which fails with the alternate timing on.
            EXPECT_GE (start - notes[i].start, c.earliest);
            EXPECT_LE (start - notes[i].start, c.latest);
            EXPECT_GE (end - notes[i].end, c.earliest);
            EXPECT_LE (end - notes[i].end, c.latest);
        }
    }

    MidiTimingFlag = timingBefore;
}

TEST_F (TrackInputTest, ATrackMidiInputFollowsItsTrackAndLeavesTheSlotsWhenTheTrackGoes)
{
    auto& own = track (1).getMidiInputDevice();
    EXPECT_EQ (own.getDeviceType(), InputDevice::trackMidiDevice);
    EXPECT_EQ (own.getName(), track (1).getMidiInputDeviceName());

    // The alias follows the track's name.
    track (1).setName ("Arpeggio");
    EXPECT_EQ (own.getSelectableDescription(), "Arpeggio (Track MIDI Input)");

    armInto (own, track (0));
    // The slot is stored in the recording track's state as the device's name, and the checks after
    // this one resolve it back to the source track.
    EXPECT_EQ (track (0).state.getProperty (ModelIds::inputDevice).toString(), track (1).getMidiInputDeviceName());
    EXPECT_TRUE (track (0).isInputSourceMidi (0));
    EXPECT_EQ (track (0).getInputSourceTrack (0), &track (1));

    // The graph taps the second track for its input.
    context().reallocate();
    bool tapped = false;

    // One output whose node tree contains the tap is enough, as the track need not feed them all.
    for (auto* w : context().waveOutputs)
        tapped = tapped || ! findNodes<MidiInputDevice::MidiInputDeviceAudioNode> (w->rootNode.get()).isEmpty();

    EXPECT_TRUE (tapped);

    // Removing the track empties the slot that named its input.
    auto* second = &track (1);
    // The device reference came from this track, so nothing after the deletion touches it.
    edit->deleteTrack (second);
    EXPECT_EQ (track (0).getInputDevice (0), nullptr);
}

// Builds the first track's node under changing conditions and looks at whether it comes wrapped in
// a buffer. Each condition that ties the track to something outside it must remove the buffer, and
// undoing it must bring the buffer back.
TEST_F (TrackInputTest, OnlyASelfContainedTrackIsRenderedAheadWithALargerInternalBuffer)
{
    track (0).state.appendChild (MidiClipTest::midiClipTree (0.0, 4.0), nullptr);
    ASSERT_EQ (track (0).getClips().size(), 1);

    // The buffered length, 0 when the track's node is not buffered.
    auto bufferedLength = [this] (bool forRender = false)
    {
        // A new node is built on each call, so the answer reflects the routing at that moment.
        // Only the outermost node is examined: a buffer deeper in the tree would still give 0.
        AudioNodeBuildParams params;
        params.forRender = forRender;
        params.includePlugins = true;
        std::unique_ptr<AudioNode> node (track (0).createAudioNode (params));
        auto* buffering = dynamic_cast<BufferingAudioNode*> (node.get());
        return buffering != nullptr ? buffering->getBufferLength() : 0;
    };

    EXPECT_EQ (bufferedLength(), 0) << "with an internal buffer of one block";

    manager->internalBufferMultiplier = 3;
    EXPECT_EQ (bufferedLength(), 3 * blockSize);
    EXPECT_EQ (bufferedLength (true), 0) << "a render is never buffered";

    struct Case { const char* what; std::function<void()> apply, undo; };
    // The cases share one track, so each undo must restore it fully for the next. The live input's
    // undo only takes the input off its tracks and leaves end-to-end on. The aux send's undo
    // removes the last filter, which relies on index -1 having appended it.
    const Case cases[] =
    {
        { "another track plays into it",
          [this] { track (1).getOutput().setOutputToTrack (&track (0)); },
          [this] { track (1).getOutput().setOutputToDefaultDevice (false); } },
        { "a live input plays into it",
          [this] { manager->waveInputs[0]->setEndToEnd (true); armInto (*manager->waveInputs[0], track (0)); },
          [this] { context().getInputFor (*manager->waveInputs[0])->removeFromTracks(); } },
        { "its own wave input is used",
          [this] { armInto (track (0).getWaveInputDevice(), track (1)); },
          [this] { context().getInputFor (track (0).getWaveInputDevice())->removeFromTracks(); } },
        { "its own MIDI input is used",
          [this] { armInto (track (0).getMidiInputDevice(), track (1)); },
          [this] { context().getInputFor (track (0).getMidiInputDevice())->removeFromTracks(); } },
        { "it holds an aux send",
          [this] { track (0).getFilterList()->insertFilter (AuxSendFilter::create (0), -1); },
          [this] { track (0).getFilterList()->getFilters().getLast()->removeFilter(); } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.apply();
        EXPECT_EQ (bufferedLength(), 0);
        c.undo();
        // Shows that the zero came from this case alone and that the next one starts from a
        // buffered track.
        EXPECT_EQ (bufferedLength(), 3 * blockSize) << "once undone";
    }
}

TEST_F (TrackInputTest, ADeletedTrackThatSomethingStillHoldsLeavesTheSlotsOfTheTracksRecordingIt)
{
    auto& own = track (1).getWaveInputDevice();
    armInto (own, track (0));
    ASSERT_TRUE (own.isEnabled());
    // Confirms the slot was filled, so that the null found after the deletion means it was
    // emptied.
    ASSERT_EQ (track (0).getInputDevice (0), &own);

    // A selection, an undo step or a render may keep the object after its tree goes:
    // the slots must not go on naming its device.
    Track::Ptr held (&track (1));
    // The counted reference keeps the track object alive here, so the slot has to be cleared by
    // the deletion itself and not by the object's destruction.
    edit->deleteTrack (held.get());

    EXPECT_EQ (track (0).getInputDevice (0), nullptr);
    EXPECT_EQ (track (0).state.getProperty (ModelIds::inputDevice).toString(), "");
    // Released only after both checks have run with the object still alive.
    held = nullptr;
}
