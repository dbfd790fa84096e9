// Recording from a wave input through blocks driven by hand: the file's samples, its name
// and clip, the refusals, the trigger level, a failing disk and live monitoring.

#include "quorvelle_PlaybackContextTestHelpers.h"
#include "quorvelle_RecordingTestHelpers.h"
#include "../support/quorvelle_ScopedFileSizeLimit.h"
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDeviceInstance.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputRecording.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/model/edit/quorvelle_EditInputDevices.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // Value of the input sample with running number g. A sample read back from a file therefore
    // identifies where in the fed stream it came from, and a shift of one sample shows up as a
    // mismatch.
    float fedValue (juce::int64 g)      { return rampValue (g); }

    struct RecordingTest  : public ProjectRecordingTest
    {
        WaveInputDevice& input (int i)      { return *manager->waveInputs[i]; }

        // Looks the instance up in the current context on each call instead of keeping a pointer,
        // because a stopped audio device releases the instances and a restarted one makes new
        // ones. The context must be allocated and must hold a wave instance for this input, since
        // the result is dereferenced at once.
        WaveInputDeviceInstance& instance (int i)
        {
            return *dynamic_cast<WaveInputDeviceInstance*> (transport().playbackContext->getInputFor (input (i)));
        }

        /** A context whose first input feeds the first track, armed. */
        void armFirstInput()
        {
            transport().ensureContextAllocated (false);
            // A fatal assertion leaves just this helper, so the calling test goes on to its next
            // statement. The context has to exist here because instance() reads through it.
            ASSERT_NE (transport().playbackContext, nullptr);
            // The target comes before the arming, so that the input already has a track when it is
            // armed. This matters when the transport is recording, as arming an input then can
            // start it at once.
            instance (0).setTargetTrack (&track (0), 0);
            instance (0).setRecordingEnabled (true, true);
        }

        /** Loops playback from 1 s to 3 s with the cursor at the loop's start, arms the first
            input and starts recording.
        */
        void startRecordingTheLoopFromOneToThreeSeconds()
        {
            // Marks, loop flag and cursor are in place before record() is called, so that the
            // recording starts as a loop recording. With the marks at 1 s and 3 s a pass lasts 2
            // s, or 88200 samples at 44.1 kHz.
            auto& view = edit->getViewState();
            view.markIn = 1.0;
            view.markOut = 3.0;
            view.loopPlayback = true;
            view.cursorPosition = 1.0;

            armFirstInput();
            transport().record (false);
        }

        // Takes ownership of the new edit and lets go of the old one. References to tracks, view
        // state or input instances of the old edit must not be used after this.
        void replaceEdit (std::unique_ptr<Edit> e)     { edit = std::move (e); }
    };
}

TEST_F (RecordingTest, TheRecordedFileHoldsTheInputFromTheRecordStartLessTheAdjustment)
{
    // Manual adjustment in ms → samples skipped at the start (negative: the file begins
    // with input from before the record start).
    struct Case { double adjustMs; int skipped; };

    // At 44.1 kHz, 10 ms are 441 samples. The three cases run on the same edit and leave their
    // clips and files behind, and the checks on take numbers and clip names after the loop count
    // on that.
    for (auto c : { Case { 0.0, 0 }, Case { 10.0, 441 }, Case { -10.0, -441 } })
    {
        SCOPED_TRACE (c.adjustMs);
        input (0).manualAdjustMs = c.adjustMs;
        armFirstInput();
        edit->getViewState().cursorPosition = 0.0;
        // The feed counter runs on from case to case, so the expected values must be reckoned from
        // where this case begins and not from 0.
        const juce::int64 firstFed = fed;

        transport().record (false);
        ASSERT_TRUE (transport().recording) << TestCallouts::get().bubbleErrors.joinIntoString ("|");
        // Fetched while the recording runs, because the file is read back after the stop.
        const auto file = instance (0).getRecordingFile();
        EXPECT_TRUE (file.isAChildOf (recordedFolder()));

        feedBlocks (preRollBlocks() + 40);
        transport().stop (false, false, false, false);
        EXPECT_FALSE (transport().recording);

        const auto samples = readFile (file);
        // An empty or very short file would pass the comparison below with no mismatch at all, so
        // the length is checked first.
        ASSERT_GT (samples.size(), (size_t) (38 * blockSize));

        // The block at edit time 0 is the one after the whole blocks of pre-roll.
        const juce::int64 atRecordStart = firstFed + preRollBlocks() * blockSize;
        // Mismatches are counted and reported once after the loop, with the index of the first,
        // instead of one failure per sample. firstMismatch stays -1 until a sample differs.
        int mismatches = 0, firstMismatch = -1;

        for (size_t i = 0; i < samples.size(); ++i)
        {
            // Example: with +10 ms, sample 0 of the file must be the input sample 441 places after
            // the record start. With -10 ms it must be the one 441 places before it, which was fed
            // during the pre-roll.
            const juce::int64 g = atRecordStart + (juce::int64) i + c.skipped;
            // Compared for exact equality: the recording is expected to write the fed values back
            // unchanged, with no gain or rounding on the way.
            const float expected = fedValue (g);
            if (samples[i] != expected && firstMismatch < 0)
                firstMismatch = (int) i;

            mismatches += samples[i] != expected ? 1 : 0;
        }

        EXPECT_EQ (mismatches, 0) << "first at " << firstMismatch << ": " << samples[(size_t) juce::jmax (0, firstMismatch)];

        // The clip starts at the record start and plays the new item.
        ASSERT_FALSE (track (0).getClips().isEmpty());
        // The earlier cases left their clips on this track, so the clip of this case is looked for
        // at the end of the list.
        auto* clip = dynamic_cast<WaveAudioClip*> (track (0).getClips().getLast());
        ASSERT_NE (clip, nullptr);
        EXPECT_DOUBLE_EQ (clip->getStartTime(), 0.0);
        // It ends where the play head stood when stopped: at the start of the last block.
        EXPECT_NEAR (clip->getLength(), 39 * blockSize / sampleRate, 1.0e-9);
        // The clip's source property holds a project item ID as text and not a path, so the file
        // is reached through the project.
        auto item = project->getProjectItemForID (ProjectItemID::fromString (clip->state.getProperty (ModelIds::source).toString()));
        ASSERT_NE (item, nullptr);
        EXPECT_EQ (item->getSourceFile(), file);
    }

    // One take per recording, numbered from 1, named after the edit and the track.
    for (int take = 1; take <= 3; ++take)
        EXPECT_TRUE (recordedFolder().getChildFile (editName + "_Track 1_Take_" + juce::String (take) + ".wav").existsAsFile()) << take;

    auto names = juce::StringArray();

    for (auto* c : track (0).getClips())
        names.add (c->getName());

    // The order counts as well as the names: a later recording is listed after the earlier ones.
    // Clip names are built from the track name, while the file names above also carry the edit
    // name.
    EXPECT_EQ (names, juce::StringArray ({ "Track 1 Recording 1", "Track 1 Recording 2", "Track 1 Recording 3" }));
}

TEST_F (RecordingTest, AnInputArmedWhileRecordingStartsAtThePlayPosition)
{
    armFirstInput();
    // The second input gets a track but is not armed yet, so that the transport starts without it.
    instance (1).setTargetTrack (&track (1), 0);
    edit->storeInputDeviceAssignments();

    transport().record (false);
    ASSERT_TRUE (transport().recording);
    feedBlocks (preRollBlocks() + 20);
    EXPECT_FALSE (instance (1).isRecording());

    instance (1).setRecordingEnabled (true, false);
    EXPECT_TRUE (instance (1).isRecording());
    const double punchIn = instance (1).getPunchInTime();
    // After 20 blocks past the pre-roll the play head stands at the start of the twentieth, which
    // is 19 block lengths into the edit.
    EXPECT_NEAR (punchIn, 19 * blockSize / sampleRate, 1.0e-6);

    feedBlocks (20);
    transport().stop (false, false, false, false);

    ASSERT_EQ (track (1).getClips().size(), 1);
    // The clip must start at the very time the instance reported while recording, so the time is
    // read before the stop and compared as a double without a wider tolerance.
    EXPECT_DOUBLE_EQ (track (1).getClips()[0]->getStartTime(), punchIn);
    EXPECT_EQ (track (0).getClips().size(), 1);
}

TEST_F (RecordingTest, RecordingThatCannotStartIsRefusedAndTheTransportDoesNotRecord)
{
    struct Case
    {
        const char* what;
        // Gets the fixture as an argument, so the table's lambdas need no captures and can replace
        // the edit the test works on.
        std::function<void (RecordingTest&)> arrange;
        juce::String expectedMessage;
    };

    // The disk case stands last because its free-space reader stays in force after its pass. In
    // front of the others it would make them fail for its own reason.
    const Case cases[] = {
        { "no project",
          [] (RecordingTest& t) { t.replaceEdit (Edit::createNewEdit()); },
          "The current project is read-only, so new clips can't be recorded into it!" },
        { "folder cannot be made",
          [] (RecordingTest& t)
          {
              t.recordedFolder().deleteRecursively();
              // A plain file now has the folder's name, so the folder cannot be created in its
              // place.
              t.recordedFolder().replaceWithText ("in the way");
          },
          "doesn't exist" },
        { "disk nearly full",
          [] (RecordingTest&) { DiskSpaceCheckTask::freeSpaceReader() = [] (const juce::File&) { return (juce::int64) 52428799; }; },
          "Recording error - disk space is getting dangerously low!" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestCallouts::get().warningsShown.clear();
        // A fresh edit that belongs to the project. The first case then swaps it for one made
        // without a project item ID, which is what makes the recording there refuse to start.
        edit = Edit::createNewEdit (project->createNewEdit()->getID());
        // Runs before the arming, because it may replace the edit and the context is allocated by
        // the edit's own transport.
        c.arrange (*this);
        armFirstInput();

        transport().record (false);
        EXPECT_FALSE (transport().recording);
        // The context outlives the refusal, so the instance can still be asked.
        EXPECT_FALSE (instance (0).isRecording());

        // One warning box titled "Record Error" with the preparing input's message.
        ASSERT_EQ (TestCallouts::get().warningsShown.size(), 1) << TestCallouts::get().warningsShown.joinIntoString ("|");
        const auto shown = TestCallouts::get().warningsShown[0];
        EXPECT_TRUE (shown.startsWith ("Record Error: ")) << shown;
        EXPECT_TRUE (shown.contains (c.expectedMessage)) << shown;

        // Clears the plain file out of the way, so that a later case fails for its own reason and
        // the folder can be made again.
        if (recordedFolder().existsAsFile())
            recordedFolder().deleteFile();

        // A refused start must not leave a half-made file in the folder.
        EXPECT_EQ (recordedFolder().getNumberOfChildFiles (juce::File::findFiles), 0);
    }

    // Exactly the limit is enough.
    DiskSpaceCheckTask::freeSpaceReader() = [] (const juce::File&) { return (juce::int64) 52428800; };
    // With the reader at 52428800 bytes, which is 50 x 1024 x 1024, recording starts. The refused
    // case above had one byte less, so the limit itself counts as enough space.
    edit = Edit::createNewEdit (project->createNewEdit()->getID());
    armFirstInput();
    transport().record (false);
    EXPECT_TRUE (transport().recording);
    transport().stop (true, false, false, false);
}

TEST_F (RecordingTest, ARecordingThatNeverReachesTheTriggerLevelLeavesNoClipAndNoFile)
{
    input (0).recordTriggerDb = -30.0f;
    armFirstInput();
    transport().record (false);
    // The path is kept now because the file is expected to be gone after the stop, and its absence
    // is what the test checks.
    const auto file = instance (0).getRecordingFile();

    // -40 dB: below the trigger level.
    feedBlocks (preRollBlocks() + 10, [] (juce::int64) { return 0.01f; });
    transport().stop (false, false, false, false);

    EXPECT_TRUE (track (0).getClips().isEmpty());
    EXPECT_FALSE (file.exists());
    const auto shown = TestCallouts::get().bubbleErrors.joinIntoString ("|");
    EXPECT_TRUE (shown.contains ("The device \"" + input (0).getName() + "\" \nnever reached the trigger threshold set for recording (-30.00 dB).")) << shown;
}

TEST_F (RecordingTest, ARecordingStoppedBeforeItHadLengthIsDroppedWithTheReason)
{
    // Stopped during the pre-roll of a punch recording, or right at the record start.
    struct Case { const char* what; bool punch; double cursor; int blocks; const char* message; };
    // In the first case the cursor at 3 s is 2 s ahead of the punch-in at 5 s, and 10 blocks do
    // not get there. In the second, feeding exactly the pre-roll brings the recording to its start
    // with no length yet.
    const Case cases[] = {
        { "before the punch-in", true, 3.0, 10,
          "never got as far as the punch-in marker, so didn't start recording!" },
        { "at the record start", false, 2.0, preRollBlocks(),
          "recorded a zero-length file which won't be added to the edit" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Messages of the previous case would otherwise be found again by the search at the end of
        // this pass.
        TestCallouts::get().bubbleErrors.clear();
        auto& view = edit->getViewState();
        view.markIn = 5.0;
        view.markOut = 8.0;
        // Written in both cases, since the edit is shared: the second case has to switch off the
        // punch mode that the first one switched on.
        edit->state.getChildWithName (ModelIds::VIEWSTATE).setProperty (ModelIds::recordPunchInOut, c.punch, nullptr);
        view.cursorPosition = c.cursor;
        armFirstInput();
        transport().record (false);
        ASSERT_TRUE (transport().recording);
        const auto file = instance (0).getRecordingFile();

        feedBlocks (c.blocks);
        transport().stop (false, false, false, false);

        EXPECT_TRUE (track (0).getClips().isEmpty());
        // Dropping the recording also removes the file that record() had opened.
        EXPECT_FALSE (file.exists());
        const auto shown = TestCallouts::get().bubbleErrors.joinIntoString ("|");
        EXPECT_TRUE (shown.contains ("The device \"" + input (0).getName() + "\" \n" + c.message)) << shown;
        EXPECT_FALSE (instance (0).isRecording());
    }
}

TEST_F (RecordingTest, AReplacingPunchRecordingClearsOnlyFromThePunchInToItsEnd)
{
    // Builds a clip directly as a child of the track's state with a type, a start and a length. It
    // has no source, which is enough here because just the positions are compared.
    auto addClip = [this] (double start, double length)
    {
        juce::ValueTree v (ModelIds::CLIP);
        v.setProperty (ModelIds::type, "wave", nullptr);
        v.setProperty (ModelIds::start, start, nullptr);
        v.setProperty (ModelIds::length, length, nullptr);
        track (0).state.appendChild (v, nullptr);
    };

    addClip (0.0, 4.0);     // before the pre-roll: untouched
    addClip (4.5, 1.5);     // across the punch-in: loses what lies after it
    addClip (7.0, 2.0);     // across the punch-out: loses what lies before it
    addClip (9.0, 1.0);     // after the punch-out: untouched

    auto& view = edit->getViewState();
    view.markIn = 5.0;
    view.markOut = 8.0;
    edit->state.getChildWithName (ModelIds::VIEWSTATE).setProperty (ModelIds::recordPunchInOut, true, nullptr);
    // One second before the punch-in, so the take passes over the end of the second clip before it
    // reaches the range it replaces.
    view.cursorPosition = 4.0;
    // The mode belongs to the device and not to the instance or the edit, which is why it is set
    // back after the stop.
    input (0).recordMode = WaveInputDevice::replaceMode;
    armFirstInput();
    transport().record (false);
    ASSERT_TRUE (transport().recording);

    // On past 9.5 s: the recording itself stops 0.8 s after the punch-out.
    feedBlocks ((int) (5.5 * sampleRate / blockSize) + preRollBlocks());
    transport().stop (false, false, false, false);
    input (0).recordMode = WaveInputDevice::overlayMode;

    juce::StringArray ranges;

    for (auto* c : track (0).getClips())
        ranges.add (juce::String (c->getStartTime(), 3) + "-" + juce::String (c->getEndTime(), 3));

    // The order of clips in the track is left open. Sorting the texts gives time order because the
    // start times all have a single digit before the point.
    ranges.sort (false);
    // The clip from 4.5 s to 6 s is cut to end at 5 s, and the one from 7 s to 9 s now begins at 8
    // s. The new take fills 5 s to 8 s, and the clips at either end keep their times.
    EXPECT_EQ (ranges.joinIntoString (" "), "0.000-4.000 4.500-5.000 5.000-8.000 8.000-9.000 9.000-10.000");
}

TEST_F (RecordingTest, APunchRecordingClipIsAtLeastHalfASecondLong)
{
    // Started between the marks and stopped 0.2 s later: the clip still runs half a second.
    auto& view = edit->getViewState();
    view.markIn = 5.0;
    view.markOut = 8.0;
    edit->state.getChildWithName (ModelIds::VIEWSTATE).setProperty (ModelIds::recordPunchInOut, true, nullptr);
    // Between the marks, so the clip is expected to begin at the cursor and not at the punch-in.
    view.cursorPosition = 6.0;
    armFirstInput();
    transport().record (false);
    ASSERT_TRUE (transport().recording);

    // The cast cuts the 0.2 s down to whole blocks, and the pre-roll comes on top because it adds
    // nothing to the clip.
    feedBlocks ((int) (0.2 * sampleRate / blockSize) + preRollBlocks());
    transport().stop (false, false, false, false);

    ASSERT_EQ (track (0).getClips().size(), 1);
    auto* clip = track (0).getClips()[0];
    EXPECT_NEAR (clip->getStartTime(), 6.0, 1.0e-9);
    // 6.0 s plus the least length of 0.5 s gives 6.5 s, although the transport stopped near 6.2 s.
    EXPECT_NEAR (clip->getEndTime(), 6.5, 1.0e-9);
}

TEST_F (RecordingTest, ChangingTheTrackListFinishesARecordingAndKeepsIt)
{
    struct Case { const char* what; std::function<void()> change; };
    // The lambdas capture the fixture and read its edit when they are called, so they act on the
    // edit made in the current pass.
    const Case cases[] = {
        { "another track deleted", [this] { edit->deleteTrack (&track (1)); } },
        { "tracks added", [this] { edit->ensureNumberOfAudioTracks (edit->getTracksOfType<AudioTrack>().size() + 1); } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new edit per case, as the change alters the track list and the clip count below
        // expects an empty first track.
        edit = Edit::createNewEdit (project->createNewEdit()->getID());
        edit->getMasterVolumeFilter()->setEnabled (false);
        // The second track is there to be deleted while the first one records.
        edit->ensureNumberOfAudioTracks (2);
        armFirstInput();
        edit->getViewState().cursorPosition = 0.0;
        transport().record (false);
        ASSERT_TRUE (transport().recording);
        feedBlocks (preRollBlocks() + 20);

        c.change();
        // The recording does not have to be over when the track list changes, so the test keeps
        // the message loop going until it is.
        EXPECT_TRUE (pumpUntil ([this] { return ! transport().recording; }, 5000)) << "still recording";
        ASSERT_EQ (track (0).getClips().size(), 1);
        // The end depends on when the stop takes effect, hence a tolerance of two blocks around
        // the 20 that were fed.
        EXPECT_NEAR (track (0).getClips()[0]->getLength(), 20 * blockSize / sampleRate, 2 * blockSize / sampleRate);
    }
}

TEST_F (RecordingTest, TheDiskCheckStopsARecordingWhenSpaceRunsLowButNotWhenItCannotTell)
{
    // A reading of 0 bytes is taken as unknown and must not stop anything. 52428800 bytes are just
    // enough, and one byte less stops the recording.
    struct Case { juce::int64 freeBytes; bool stops; };

    for (auto c : { Case { 0, false }, Case { 52428800, false }, Case { 52428799, true } })
    {
        SCOPED_TRACE (c.freeBytes);
        TestCallouts::get().bubbleErrors.clear();
        armFirstInput();
        transport().record (false);
        ASSERT_TRUE (transport().recording);
        feedBlocks (preRollBlocks() + 10);

        // The periodic check, as its timer runs it on the background pool.
        DiskSpaceCheckTask::freeSpaceReader() = [c] (const juce::File&) { return c.freeBytes; };
        // Called by hand to avoid waiting for the timer. The low figure is put in place after the
        // recording has begun, because the start makes its own check and would be refused.
        instance (0).getRecordingContext()->diskSpaceTask->timerCallback();
        // Where no stop is expected the wait runs out in full, so it is kept short there and long
        // where a stop must come.
        const bool stopped = pumpUntil ([this] { return ! transport().recording; }, c.stops ? 5000 : 300);
        // Plenty of space again, so that the next pass can start. The cast binds before the shift,
        // so the shift is done in 64 bits; in a 32-bit int it would overflow.
        DiskSpaceCheckTask::freeSpaceReader() = [] (const juce::File&) { return (juce::int64) 1 << 40; };

        EXPECT_EQ (stopped, c.stops);
        EXPECT_EQ (TestCallouts::get().bubbleErrors.joinIntoString ("|").contains ("Recording error - disk space is getting dangerously low!"),
                   c.stops);

        // What was recorded before is kept.
        if (c.stops)
            EXPECT_FALSE (track (0).getClips().isEmpty());
        else
            transport().stop (true, false, false, false);
    }
}

TEST_F (RecordingTest, AnInputThatCannotPunchInStaysArmedAndTellsWhy)
{
    armFirstInput();
    transport().record (false);
    ASSERT_TRUE (transport().recording);
    feedBlocks (preRollBlocks() + 5);

    // The second input's files would go into a folder that a plain file stands in the way of.
    const auto blocker = temp.folder.getChildFile ("not a folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    // The pattern carries a full path, so the recording's folder would be the blocker itself,
    // which is a plain file.
    input (1).filenamePattern = blocker.getFullPathName() + "/%take%";
    TestCallouts::get().bubbleErrors.clear();

    auto& second = instance (1);
    second.setTargetTrack (&track (1), 0);
    // Since the transport is already recording, arming the input also tries to punch it in, and
    // this is the step that fails.
    second.setRecordingEnabled (true, true);

    // Arming and recording are separate states: the failed punch-in leaves the first set and the
    // second off.
    EXPECT_TRUE (second.recordingEnabled);
    EXPECT_FALSE (second.isRecording());
    EXPECT_TRUE (TestCallouts::get().bubbleErrors.joinIntoString ("|").contains ("doesn't exist"))
        << TestCallouts::get().bubbleErrors.joinIntoString ("|");

    // The first input records on.
    EXPECT_TRUE (instance (0).isRecording());
    transport().stop (false, false, false, false);
    // The failure of the second input costs the first one nothing; its take is kept as usual.
    EXPECT_EQ (track (0).getClips().size(), 1);
    EXPECT_TRUE (track (1).getClips().isEmpty());
}

TEST_F (RecordingTest, AFailingDiskStopsTheRecordingAndKeepsAReadableFile)
{
    armFirstInput();
    CapturingLogger log;
    transport().record (false);
    ASSERT_TRUE (transport().recording);
    const auto file = instance (0).getRecordingFile();

    {
        // The limit holds until the recording has stopped and is lifted at the end of the scope,
        // before the log and the file are examined.
        const ScopedFileSizeLimit limit (200000);
        feedBlocks (preRollBlocks() + 400);
        ASSERT_TRUE (pumpUntil ([&] { return ! transport().recording; }, 10000)) << "the recording went on";
    }

    EXPECT_TRUE (log.contains ("*** ERROR: Audio recording failed to write to disk!"));
    EXPECT_TRUE (TestCallouts::get().bubbleErrors.joinIntoString ("|").contains ("Audio recording failed to write to disk!"));

    // What reached the disk is a readable file of the ramp from the record start.
    const auto samples = readFile (file);
    ASSERT_GT (samples.size(), (size_t) 30000);
    // This test has fed nothing before, so the pre-roll alone lies ahead of the record start and
    // no starting count is added.
    const juce::int64 atRecordStart = preRollBlocks() * blockSize;

    // Checks one sample in 97, about 310 in all. The length check above keeps the index inside the
    // file.
    for (size_t i = 0; i < 30000; i += 97)
        ASSERT_EQ (samples[i], fedValue (atRecordStart + (juce::int64) i)) << i;
}

TEST_F (RecordingTest, AMonitoredInputIsHeardStoppedAndPlayingAndOnlyThen)
{
    // Highest absolute sample over the output channels as the last feed left them; 0 means
    // silence.
    auto level = [this]
    {
        float peak = 0.0f;

        for (auto& c : outputs)
            for (auto v : c)
                peak = std::max (peak, std::abs (v));

        return peak;
    };

    auto constant = [] (juce::int64) { return 0.5f; };

    armFirstInput();
    feedBlocks (4, constant);
    // Arming alone does not send the input to the outputs.
    EXPECT_EQ (level(), 0.0f) << "heard without end-to-end";

    // Set before the context is reallocated, so that the rebuilt playback includes the input.
    input (0).setEndToEnd (true);
    transport().ensureContextAllocated (false);
    transport().playbackContext->reallocate();
    feedBlocks (4, constant);
    // Kept as the reference for the next check. Comparing the two levels, and not either one with
    // 0.5, leaves room for gains on the way to the output.
    const float stopped = level();
    EXPECT_GT (stopped, 0.1f);

    transport().play (false);
    feedBlocks (4, constant);
    // The same level as when stopped: the input must neither vanish nor be mixed in twice once the
    // transport plays.
    EXPECT_NEAR (level(), stopped, 1.0e-4f);
    transport().stop (false, false, false, false);

    // Disarmed, the input is no longer played.
    instance (0).setRecordingEnabled (false, true);
    transport().playbackContext->reallocate();
    feedBlocks (4, constant);
    EXPECT_EQ (level(), 0.0f);
}

TEST_F (RecordingTest, APunchRecordingIsTrimmedToTheMarksAndSkipsToTheFirstOne)
{
    auto& view = edit->getViewState();
    view.markIn = 5.0;
    view.markOut = 8.0;
    view.loopPlayback = false;
    edit->state.getChildWithName (ModelIds::VIEWSTATE).setProperty (ModelIds::recordPunchInOut, true, nullptr);
    // Confirms that the property set on the state is the one the recording code reads. Without
    // punch mode the expectations below would make no sense.
    ASSERT_TRUE (isPunchInOutRecording (*edit));
    view.cursorPosition = 8.5;   // past the punch-out: recording starts a second before the punch-in

    armFirstInput();
    transport().record (false);
    ASSERT_TRUE (transport().recording);
    // The punch-in at 5.0 s less one second gives 4.0 s; the cursor at 8.5 s is not used as the
    // start.
    EXPECT_DOUBLE_EQ (transport().playRangeStart, 4.0);

    // Past the punch-out, and on.
    feedBlocks ((int) (5.5 * sampleRate / blockSize));
    transport().stop (false, false, false, false);

    ASSERT_EQ (track (0).getClips().size(), 1);
    auto* clip = track (0).getClips()[0];
    EXPECT_NEAR (clip->getStartTime(), 5.0, 1.0e-9);
    EXPECT_NEAR (clip->getEndTime(), 8.0, 1.0e-9);

    // The file begins half a second before the punch-in, so the clip plays it from 0.5 s.
    EXPECT_NEAR ((double) clip->state.getProperty (ModelIds::offset), 0.5, 1.0e-9);
}

TEST_F (RecordingTest, RetrospectiveRecordPlacesWhatWasHeardWhileStopped)
{
    armFirstInput();
    UserSettings::getInstance().setValue ("retrospectiveRecord", 0);
    // The call reports its outcome as text: a reason when it did nothing, an empty string when it
    // placed a clip.
    EXPECT_EQ (TransportControl::retrospectiveRecord (transport()), "Retrospective record is currently disabled");
    UserSettings::getInstance().setValue ("retrospectiveRecord", 30);

    // Play head position → clip start and end, for a take of 20 blocks heard while stopped.
    const double length = 20 * blockSize / sampleRate;
    struct Case { double position, start, end; };

    // The take lies on either side of the play head: at 2 s it begins there and runs on, at 10 s
    // it ends there.
    for (auto c : { Case { 2.0, 2.0, 2.0 + length }, Case { 10.0, 10.0 - length, 10.0 } })
    {
        SCOPED_TRACE (c.position);
        transport().setCurrentPosition (c.position, false, false);
        transport().playbackContext->playHead.setPosition (c.position);   // as the transport's timer does when stopped
        const juce::int64 firstFed = fed;
        feedBlocks (20);

        // The clip of the first case is still on the track in the second, so the count is compared
        // with the one before the call.
        const int clipsBefore = track (0).getClips().size();
        EXPECT_EQ (TransportControl::retrospectiveRecord (transport()), juce::String());
        ASSERT_EQ (track (0).getClips().size(), clipsBefore + 1);

        auto* clip = dynamic_cast<WaveAudioClip*> (track (0).getClips().getLast());
        ASSERT_NE (clip, nullptr);
        EXPECT_NEAR (clip->getStartTime(), c.start, 1.0e-6);
        EXPECT_NEAR (clip->getEndTime(), c.end, 1.0e-6);

        // The buffer held exactly those blocks.
        auto item = project->getProjectItemForID (ProjectItemID::fromString (clip->state.getProperty (ModelIds::source).toString()));
        ASSERT_NE (item, nullptr);
        const auto samples = readFile (item->getSourceFile());
        // In the second case this also shows that the first call emptied the buffer, since
        // otherwise 40 blocks would come out.
        ASSERT_EQ (samples.size(), (size_t) (20 * blockSize));

        for (size_t i = 0; i < samples.size(); i += 13)
            ASSERT_EQ (samples[i], fedValue (firstFed + (juce::int64) i)) << i;

        // The file says where in the edit it begins.
        juce::WavAudioFormat wav;
        auto reader = quorvelle_test::createReaderFor (wav, item->getSourceFile());
        ASSERT_NE (reader, nullptr);
        // The time reference counts samples from the start of the edit to the start of the file,
        // hence the clip's start less its offset. For a clip at 2.0 s with no offset that is 88200
        // at 44.1 kHz.
        EXPECT_EQ (reader->metadataValues[juce::WavAudioFormat::bwavTimeReference],
                   juce::String ((juce::int64) ((clip->getStartTime() - clip->getOffset()) * sampleRate)));
        // Rules out that the two texts agree merely because both say 0.
        EXPECT_GT (reader->metadataValues[juce::WavAudioFormat::bwavTimeReference].getLargeIntValue(), 0);
    }

    // Emptied by the last one.
    EXPECT_EQ (TransportControl::retrospectiveRecord (transport()), "Unable to perform retrospective record, all input buffers are empty");
}

TEST_F (RecordingTest, AnArmedInputStaysArmedWhileTheAudioDeviceStopsAndStartsAgain)
{
    // The framework stops and starts the device so (a JACK server that dropped the
    // client, a changed buffer size): each context releases its input instances, and
    // makes them anew when the device starts. What is stored meanwhile (a save) and the
    // new instances keep the routing and the arming.
    armFirstInput();
    auto* device = manager->deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    manager->audioDeviceStopped();
    // From here until the device starts again there is no instance to ask, so the checks in
    // between read the stored state.
    ASSERT_TRUE (transport().playbackContext->waveInputs.isEmpty());

    // Storing with no instances present must not overwrite the routing and arming with blanks.
    edit->storeInputDeviceAssignments();
    const auto stored = getInputDevicesState (*edit).getChildWithProperty (ModelIds::name, input (0).getName());
    EXPECT_TRUE ((bool) stored.getProperty (ModelIds::armed, false)) << "the stored arming was lost";
    EXPECT_EQ (stored.getProperty (ModelIds::targetTrack).toString(), track (0).itemID.toString());

    manager->audioDeviceAboutToStart (device);
    ASSERT_FALSE (transport().playbackContext->waveInputs.isEmpty());
    // This is a new instance, so its arming and its track must have come from what was kept and
    // not from the old object.
    EXPECT_TRUE (instance (0).recordingEnabled);
    EXPECT_EQ (instance (0).getTargetTrack(), &track (0));

    // Goes on to a real take, as the armed flag alone would not prove that the new instance
    // receives input.
    transport().record (false);
    ASSERT_TRUE (transport().recording) << TestCallouts::get().bubbleErrors.joinIntoString ("|");
    feedBlocks (preRollBlocks() + 20);
    transport().stop (false, false, false, false);
    EXPECT_EQ (track (0).getClips().size(), 1);
}

TEST_F (RecordingTest, ARecordingUnderWayWhenTheAudioDeviceStopsEndsAndKeepsItsClip)
{
    armFirstInput();
    transport().record (false);
    ASSERT_TRUE (transport().recording);
    const int recordedBlocks = 40;
    feedBlocks (preRollBlocks() + recordedBlocks);
    // Must be read before the device stops, because the instance that knows the file is released
    // then.
    const auto file = instance (0).getRecordingFile();

    auto* device = manager->deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    manager->audioDeviceStopped();

    // Checked without pumping messages: the recording has to be over by the time
    // audioDeviceStopped() returns.
    EXPECT_FALSE (transport().recording);
    ASSERT_EQ (track (0).getClips().size(), 1) << "the recording was dropped";
    auto* clip = dynamic_cast<WaveAudioClip*> (track (0).getClips()[0]);
    ASSERT_NE (clip, nullptr);
    EXPECT_EQ (clip->getAudioFile().file, file);
    EXPECT_NEAR (clip->getLength(), recordedBlocks * blockSize / sampleRate, 2 * blockSize / sampleRate);
    // Up to two blocks may be missing at the end, the same margin as for the clip's length.
    EXPECT_GT (readFile (file).size(), (size_t) ((recordedBlocks - 2) * blockSize));

    // Started again, the input is armed for the next take.
    manager->audioDeviceAboutToStart (device);
    EXPECT_TRUE (instance (0).recordingEnabled);
}

TEST_F (RecordingTest, ARecordingInputKeepsItsTrackAndDisarmingItAppliesTheRecording)
{
    armFirstInput();
    transport().record (false);
    feedBlocks (preRollBlocks() + 30);

    // Refused with a message, leaving the old track in place, because the running take belongs to
    // that track.
    instance (0).setTargetTrack (&track (1), 0);
    EXPECT_TRUE (TestCallouts::get().bubbleErrors.contains ("Can't change tracks whilst recording is active"));
    EXPECT_EQ (instance (0).getTargetTrack(), &track (0));

    // Disarming ends this input's recording and makes its clip at once, while the transport itself
    // has not been told to stop.
    instance (0).setRecordingEnabled (false, true);
    EXPECT_FALSE (instance (0).isRecording());
    EXPECT_EQ (track (0).getClips().size(), 1);

    // Stopped and applied first, the change is not stored.
    const auto stored = getInputDevicesState (*edit).getChildWithProperty (ModelIds::name, input (0).getName());
    EXPECT_TRUE ((bool) stored.getProperty (ModelIds::armed));

    transport().stop (false, false, false, false);
    // Still one clip: the transport's stop must not apply the finished take a second time.
    EXPECT_EQ (track (0).getClips().size(), 1);
}

TEST_F (RecordingTest, ATrackKeepsAnInputThatRecordsUntilTheRecordingStops)
{
    armFirstInput();
    ASSERT_EQ (track (0).getInputDevice (0), &input (0));
    transport().record (false);
    feedBlocks (preRollBlocks() + 10);
    ASSERT_TRUE (instance (0).isRecording());

    TestCallouts::get().bubbleErrors.clear();
    track (0).removeInputDevice (input (0));
    // The whole list is compared, so the message must appear once and with nothing beside it.
    EXPECT_EQ (TestCallouts::get().bubbleErrors, juce::StringArray ("Can't change tracks whilst recording is active"));
    EXPECT_EQ (track (0).getInputDevice (0), &input (0));
    EXPECT_TRUE (instance (0).isRecording());

    transport().stop (false, false, false, false);
    EXPECT_EQ (track (0).getClips().size(), 1) << "the take was recorded whole";

    TestCallouts::get().bubbleErrors.clear();
    // The same call as before, now accepted because no recording holds the input any more.
    track (0).removeInputDevice (input (0));
    EXPECT_TRUE (TestCallouts::get().bubbleErrors.isEmpty());
    EXPECT_EQ (track (0).getInputDevice (0), nullptr);
}

TEST_F (RecordingTest, ALoopRecordingMakesOneClipWithATakePerPass)
{
    startRecordingTheLoopFromOneToThreeSeconds();
    ASSERT_TRUE (transport().recording);

    // Three passes of the 2 s loop and most of a fourth.
    feedBlocks ((int) ((0.2 + 6.6) * sampleRate / blockSize));
    transport().stop (false, false, false, false);

    ASSERT_EQ (track (0).getClips().size(), 1);
    auto* clip = dynamic_cast<WaveAudioClip*> (track (0).getClips()[0]);
    ASSERT_NE (clip, nullptr);
    ASSERT_EQ (clip->getNumTakes (true), 4);
    // Takes are numbered from 0 here, whereas file and item names count from 1.
    EXPECT_EQ (clip->getCurrentTake(), 0) << "the first pass plays";
    EXPECT_NEAR (clip->getStartTime(), 1.0, 1.0e-9);
    EXPECT_LE (clip->getEndTime(), 3.0 + 1.0e-9);

    const auto takes = clip->getTakes();
    std::vector<std::vector<float>> passes;

    for (auto& id : takes)
    {
        auto item = project->getProjectItemForID (id);
        ASSERT_NE (item, nullptr);
        passes.push_back (readFile (item->getSourceFile()));
    }

    EXPECT_EQ (passes[0].size(), (size_t) (2.0 * sampleRate)) << "the recorded file keeps the first pass";
    EXPECT_EQ (passes[1].size(), (size_t) (2.0 * sampleRate));
    EXPECT_EQ (passes[2].size(), (size_t) (2.0 * sampleRate));
    // The last pass is cut by the stop, and its length depends on the pre-roll and on whole
    // blocks, so 0.05 s of slack is allowed.
    EXPECT_NEAR ((double) passes[3].size() / sampleRate, 0.6, 0.05);
    // Index 1 is the second take, so its file ends in 2; likewise index 3 is named #4 below.
    EXPECT_TRUE (project->getProjectItemForID (takes[1])->getSourceFile().getFileNameWithoutExtension().endsWith ("_take_2"));
    EXPECT_TRUE (project->getProjectItemForID (takes[3])->getName().endsWith (" #4"));

    // Each take goes on from where the one before stopped.
    for (size_t t = 1; t < passes.size(); ++t)
    {
        ASSERT_FALSE (passes[t].empty());
        // The ramp starts over after 65536 steps, so a take ending on step 65535 must be followed
        // by one beginning on step 0.
        const int expected = (rampStep (passes[t - 1].back()) + 1) % 65536;
        // Equality here means that no sample was lost or written twice where the loop jumped back.
        EXPECT_EQ (rampStep (passes[t].front()), expected) << "take " << t + 1;
    }
}

TEST_F (RecordingTest, ALoopRecordingOfOnePassMakesOneTakeOfTheRecordedFile)
{
    startRecordingTheLoopFromOneToThreeSeconds();
    // 1.5 s and the allowance for the pre-roll stay below the 2 s of a pass, so the loop does not
    // come round.
    feedBlocks ((int) ((0.2 + 1.5) * sampleRate / blockSize));
    transport().stop (false, false, false, false);

    ASSERT_EQ (track (0).getClips().size(), 1);
    auto* clip = dynamic_cast<WaveAudioClip*> (track (0).getClips()[0]);
    ASSERT_NE (clip, nullptr);
    ASSERT_EQ (clip->getNumTakes (true), 1);
    EXPECT_EQ (clip->getCurrentTake(), 0);
    EXPECT_EQ (recordedFolder().findChildFiles (juce::File::findFiles, false, "*_take_2*").size(), 0);
    const auto files = recordedFolder().findChildFiles (juce::File::findFiles, false, "*.wav");
    // A single file in the folder shows that nothing was split off or copied for the take.
    ASSERT_EQ (files.size(), 1);
    auto take = project->getProjectItemForID (clip->getTakes()[0]);
    ASSERT_NE (take, nullptr);
    EXPECT_EQ (take->getSourceFile(), files[0]) << "the one take is the recorded file";
}

TEST_F (RecordingTest, ANewRecordingAndARetrospectiveOneAreSelectedAndKeptOnScreen)
{
    // Registered before any recording so that it receives the keep-on-screen calls. It is declared
    // ahead of the selection manager and so outlives it.
    SelectableClass::ClassInstance<ClipsKeptOnScreen, Clip> registration;
    auto& onScreen = registration.classObject.keptOnScreen;
    SelectionManager sm;
    // Ties this selection manager to the edit, whose recordings are expected to select their clips
    // in it.
    sm.editViewState = &edit->getViewState();

    // A recording the transport stops.
    armFirstInput();
    transport().record (false);
    feedBlocks ((int) (0.5 * sampleRate / blockSize));
    transport().stop (false, false, false, false);

    ASSERT_EQ (track (0).getClips().size(), 1);
    auto* recorded = track (0).getClips()[0];
    EXPECT_EQ (sm.getNumObjectsSelected(), 1);
    EXPECT_TRUE (sm.isSelected (recorded));
    ASSERT_EQ (onScreen.size(), 1);
    EXPECT_EQ (onScreen[0], static_cast<Selectable*> (recorded));

    // What was heard afterwards, taken by the transport's retrospective record: each
    // input that feeds a track makes a clip, selected in turn and kept on screen.
    const auto clipsOfEdit = [this]
    {
        // Gathers from the audio tracks of the whole edit, because an input other than the first
        // may feed a track and make a clip too.
        juce::Array<Selectable*> all;

        for (auto* t : edit->getTracksOfType<AudioTrack>())
            for (auto* c : t->getClips())
                all.add (c);

        return all;
    };

    // Taken before the call, so that the new clips can be told from the old by their pointers.
    const auto before = clipsOfEdit();
    // Drops the entry of the first recording, so that the list can be matched against the newly
    // made clips alone.
    onScreen.clear();
    feedBlocks (20);
    EXPECT_EQ (TransportControl::retrospectiveRecord (transport()), juce::String());

    ASSERT_EQ (track (0).getClips().size(), 2);
    juce::Array<Selectable*> made;

    for (auto* c : clipsOfEdit())
        if (! before.contains (c))
            made.add (c);

    // Does not assume whether the new clip comes before or after the recorded one in the track.
    EXPECT_TRUE (made.contains (track (0).getClips()[0]) || made.contains (track (0).getClips()[1]));
    // Equal sizes here, and membership below, tie the calls to the clips made, whatever their
    // number.
    ASSERT_EQ (onScreen.size(), made.size());

    for (auto* c : onScreen)
        EXPECT_TRUE (made.contains (c));

    // Selecting a clip replaces the selection before it, so with several new clips the last one
    // remains selected.
    EXPECT_EQ (sm.getNumObjectsSelected(), 1);
    EXPECT_TRUE (sm.isSelected (onScreen.getLast()));
}
