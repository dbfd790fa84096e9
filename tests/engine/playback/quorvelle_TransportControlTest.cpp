// The transport: starting, stopping, locating, scrubbing, looping, the repeat buttons,
// machine control, following another edit and letting go of files in the background.

#include "quorvelle_PlaybackContextTestHelpers.h"
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>

#include <cmath>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    struct TransportTest  : public PlaybackTest
    {
        // The output names are set before startDevices, so that midiOutputs has entries to enable.
        // The two settings are pinned because the tests compare exact cursor positions: snapping
        // could move a value such as 3.95, and a reset on stop would send the cursor back.
        void SetUp() override
        {
            PlaybackTest::SetUp();
            ports.outputs = { "MMC A", "MMC B" };
            startDevices (false, 512);

            for (auto* d : manager->midiOutputs)
                d->setEnabled (true);

            UserSettings::getInstance().setValue ("resetCursorOnStop", false);
            edit->getViewState().snapToTimecode = false;
        }

        EditViewState& view()   { return edit->getViewState(); }

        // Needs a playback context, so call it after play() or ensureContextAllocated(). The
        // context survives stop(), and the play head can still be read then.
        PlayHead& playHead()    { return transport().playbackContext->playHead; }

        // Gives each SysEx message as lower-case hex with spaces between the bytes, oldest first,
        // and drops other MIDI. It does not check that a SysEx message is machine control.
        juce::StringArray mmcSentTo (int port)
        {
            juce::StringArray s;

            for (auto& m : ports.sentTo (port))
                if (m.isSysEx())
                    s.add (juce::String::toHexString (m.getRawData(), m.getRawDataSize()));

            return s;
        }

        void clearSent()
        {
            std::lock_guard<std::mutex> l (ports.lock);
            ports.sent.clear();
        }
    };

    /** Records the listener calls in order. */
    struct RecordingListener  : public TransportControl::Listener
    {
        void deferAutoSave() override                      { calls.add ("moving"); }
        void setMetersActive (bool b) override               { calls.add (b ? "meters on" : "meters off"); }
        // The time is rounded to two decimals, so a move to 1.0 while playing is logged as "moved
        // playing 1.00".
        void playPositionMoved (bool playing, double t) override
        {
            calls.add ("moved " + juce::String (playing ? "playing " : "") + juce::String (t, 2));
        }
        void playbackStarted() override                      { calls.add ("started"); }
        void playbackStopped() override                      { calls.add ("stopped"); }

        juce::StringArray calls;
    };
}

TEST_F (TransportTest, WithoutAnAudioDeviceNothingStarts)
{
    // The fixture has already opened a device, so the edit and then the manager are torn down and
    // started again with every device name set to fail. The new edit is made only after that.
    edit.reset();
    manager.reset();
    fake->devicesThatFailToOpen = fake->deviceNames;
    startDevices (false);
    ASSERT_EQ (manager->deviceManager.getCurrentAudioDevice(), nullptr);
    edit = Edit::createNewEdit();

    transport().play (false);
    EXPECT_FALSE (transport().playing);
    // The refusal comes before a context is allocated, so playHead() can't be used here.
    EXPECT_EQ (transport().playbackContext, nullptr);
    EXPECT_EQ (TestCallouts::get().bubbleErrors,
               juce::StringArray ("No audio device is selected!\n\nPlease enable a device on the settings page"));
}

TEST_F (TransportTest, PlayStartsThePlayHeadWhereTheCursorAndLoopSay)
{
    struct Case { double cursor; bool loop; double markIn, markOut; double cursorAfter, playHeadAt, rangeStart, rangeEnd; };
    // Only a cursor very near 0 gets the early start: 0.1 gives a play head at -0.1, while 0.3
    // starts exactly there. The range start stays at the cursor, not at the early play head. With
    // looping on, the range is the loop whatever the cursor, and marks given as 4 and 2 are put in
    // order. A cursor at 3.95, 0.05 s before the loop end, moves to 2.0, but one at 3.0 stays.
    const Case cases[] = {
        { 0.1, false, 0.0, 0.0,  0.1, -0.1,  0.1, 172800.0 },   // from the very start: 0.2 s early
        { 0.3, false, 0.0, 0.0,  0.3,  0.3,  0.3, 172800.0 },
        { 3.95, true, 4.0, 2.0,  2.0,  2.0,  2.0, 4.0 },        // too near the loop end: back to its start
        { 3.0, true,  2.0, 4.0,  3.0,  3.0,  2.0, 4.0 },
        { 1.0, true,  2.0, 4.0,  2.0,  2.0,  2.0, 4.0 },        // before the loop
    };

    for (auto& c : cases)
    {
        view().setLoopPlayback (c.loop);
        view().markIn = c.markIn;
        view().markOut = c.markOut;
        view().setCursorPosition (c.cursor, false);

        transport().play (false);
        ASSERT_TRUE (transport().playing);
        EXPECT_DOUBLE_EQ (view().cursorPosition.get(), c.cursorAfter) << "cursor " << c.cursor;
        EXPECT_NEAR (playHead().getPosition(), c.playHeadAt, 1.0e-9) << "cursor " << c.cursor;
        EXPECT_EQ (transport().playRangeStart, c.rangeStart);
        EXPECT_EQ (transport().playRangeEnd, c.rangeEnd);
        EXPECT_EQ (playHead().looping, c.loop);
        // The count is static and covers every transport, so a stop that failed to lower it would
        // show up in the next case.
        EXPECT_EQ (TransportControl::getNumPlayingTransports(), 1);

        transport().stop (false, false, false, false);
        EXPECT_FALSE (transport().playing);
        EXPECT_EQ (TransportControl::getNumPlayingTransports(), 0);
        EXPECT_EQ (playHead().speed, 0.0);
    }

    // The errors are not cleared between the cases, so this one check covers them all.
    EXPECT_TRUE (TestCallouts::get().bubbleErrors.isEmpty());
}

TEST_F (TransportTest, LoopMarkersTooCloseRefuseToPlay)
{
    view().setLoopPlayback (true);
    view().markIn = 2.0;
    // 5 ms apart is too close, while the 2 s loops above play.
    view().markOut = 2.005;

    transport().play (false);
    EXPECT_FALSE (transport().playing);
    EXPECT_EQ (TestCallouts::get().bubbleErrors,
               juce::StringArray ("Can't play in loop mode unless the in/out markers are further apart"));
}

TEST_F (TransportTest, ListenerHearsStartsAndStopsOnce)
{
    RecordingListener listener;
    transport().listener = &listener;
    view().setCursorPosition (1.0, false);

    transport().play (false);
    transport().play (false);   // already playing
    transport().stop (false, false, false, false);
    transport().stop (false, false, false, false);

    // The meters are switched off and then on, and the position is reported before the start. The
    // second play() and the second stop() add nothing. Setting the cursor through the view leaves
    // no entry either, although the listener was already attached.
    EXPECT_EQ (listener.calls, juce::StringArray ({ "meters off", "meters on", "moved playing 1.00", "started", "stopped" }));
    // The listener lives on this test's stack and the transport outlives it, so the pointer has to
    // be cleared.
    transport().listener = nullptr;
}

TEST_F (TransportTest, StartingAndStoppingClearsTheAutomationWritingMarks)
{
    auto gatherParameters = [this]
    {
        juce::Array<AutomatableParameter*> all;

        for (auto* f : edit->getAllFilters (true))
            for (auto* p : f->getAutomatableParameters())
                all.add (p);

        return all;
    };

    const auto parameters = gatherParameters();
    ASSERT_FALSE (parameters.isEmpty());   // the master volume's at least

    // The order matters: the second pass stops the playback that the first one started. The marks
    // are set again before it, because starting has cleared them.
    for (bool start : { true, false })
    {
        SCOPED_TRACE (start ? "start" : "stop");

        for (auto* p : parameters)
            p->isRecording = true;

        if (start)
            transport().play (false);
        else
            transport().stop (false, false, false, false);

        ASSERT_EQ (transport().playing, start);

        for (auto* p : parameters)
            EXPECT_FALSE (p->isRecording.load()) << p->getFullName();
    }
}

TEST_F (TransportTest, StoppingReturnsToTheStartWhenTheSettingAndTheModifierDisagree)
{
    struct Case { bool resetOnStop, invert, returns; };
    // The cursor returns when exactly one of the two flags is set, so the modifier reverses
    // whatever the setting says.
    const Case cases[] = { { false, false, false }, { false, true, true }, { true, false, true }, { true, true, false } };

    for (auto& c : cases)
    {
        UserSettings::getInstance().setValue ("resetCursorOnStop", c.resetOnStop);
        // The position at the moment of play() is the one a returning stop goes back to. The later
        // jump to 5.0 must not replace it.
        transport().setCurrentPosition (1.0, false, false);
        transport().play (false);
        view().setCursorPosition (5.0, false);   // where playback has got to

        transport().stop (false, false, false, c.invert);
        EXPECT_DOUBLE_EQ (view().cursorPosition.get(), c.returns ? 1.0 : 5.0)
            << "reset " << c.resetOnStop << ", invert " << c.invert;
    }
}

TEST_F (TransportTest, AbortingWhileNotRecordingIsReportedAndStillStops)
{
    transport().play (false);
    // The abort flag is reported as an error, but the stop itself must still go through.
    transport().stop (true, false, false, false);
    EXPECT_FALSE (transport().playing);
    EXPECT_EQ (TestCallouts::get().bubbleErrors,
               juce::StringArray ("Can only abort a recording when something's actually recording."));
}

TEST_F (TransportTest, MachineControlGoesOnlyToTheLastOutputThatSendsIt)
{
    manager->midiOutputs[0]->setSendingMMC (true);
    transport().setCurrentPosition (1.0, false, false);
    // With one output sending, the move to 1.0 produces a single locate message there.
    EXPECT_EQ (mmcSentTo (0).size(), 1);

    manager->midiOutputs[1]->setSendingMMC (true);
    // Removes that locate, so the empty list for the first port shows that switching on the second
    // output has silenced it.
    clearSent();
    TransportControl::sendMMC (TransportControl::createMMC (TransportControl::MMCCommand::play));
    EXPECT_TRUE (mmcSentTo (0).isEmpty());
    EXPECT_EQ (mmcSentTo (1), juce::StringArray ("f0 7f 00 06 02 f7"));

    // A move to where the cursor already is sends nothing.
    clearSent();
    transport().setCurrentPosition (1.0, false, false);
    EXPECT_TRUE (mmcSentTo (1).isEmpty());
}

TEST_F (TransportTest, LocateCarriesTheTimeInTheEditsFrameRate)
{
    manager->midiOutputs[0]->setSendingMMC (true);

    struct Case { juce::String format; int fps; double offset; const char* bytes; };
    // 3725.5 s is 1 h 2 min 5.5 s, seen as 01 02 05 in the bytes. The half second is 12.5 frames
    // at 25 fps, cut to 12 (0c), and 15 frames (0f) at 30. The "millisecs" format ignores the fps
    // property. An offset of 60 s raises the minutes from 02 to 03.
    const Case cases[] = {
        { "frames",    25, 0.0,  "f0 7f 00 06 44 06 01 01 02 05 0c 00 f7" },
        { "frames",    30, 0.0,  "f0 7f 00 06 44 06 01 01 02 05 0f 00 f7" },
        { "millisecs", 25, 0.0,  "f0 7f 00 06 44 06 01 01 02 05 0c 00 f7" },   // 24 fps: frame 12 too
        { "frames",    25, 60.0, "f0 7f 00 06 44 06 01 01 03 05 0c 00 f7" },   // the offset is added
    };

    for (auto& c : cases)
    {
        edit->state.setProperty (ModelIds::timecodeFormat, c.format, nullptr);
        edit->state.setProperty (ModelIds::fps, c.fps, nullptr);
        view().state.setProperty (ModelIds::midiTimecodeOffset, c.offset, nullptr);
        // From the second case on, the cursor already stands at 3725.5, and a move to the same
        // place sends nothing. Going to 0 first makes the next move a real one; the message this
        // move may send is then cleared.
        transport().setCurrentPosition (0.0, false, false);
        clearSent();

        transport().setCurrentPosition (3725.5, false, false);
        EXPECT_EQ (mmcSentTo (0), juce::StringArray (c.bytes)) << c.format << " " << c.fps;
    }
}

TEST_F (TransportTest, PositionsAreClampedAndScrubbingMovesByAFiftiethOfTheView)
{
    transport().setCurrentPosition (-5.0, false, false);
    EXPECT_EQ (view().cursorPosition.get(), 0.0);

    transport().setCurrentPosition (200000.0, false, false);
    EXPECT_EQ (view().cursorPosition.get(), 172800.0);

    // With 10 s in view one scrub unit is 0.2 s, so 1.0 goes from 3.0 to 3.2 and -2.5 goes back
    // half a second to 2.7.
    view().setVisibleTimeRange (false, 0.0, 10.0);
    transport().setCurrentPosition (3.0, false, false);
    transport().scrub (false, 1.0);
    EXPECT_NEAR (view().cursorPosition.get(), 3.2, 1.0e-9);
    transport().scrub (false, -2.5);
    EXPECT_NEAR (view().cursorPosition.get(), 2.7, 1.0e-9);
}

TEST_F (TransportTest, WhilePlayingLoopedAMoveStaysInsideTheLoop)
{
    view().setLoopPlayback (true);
    view().markIn = 2.0;
    view().markOut = 4.0;
    view().setCursorPosition (2.5, false);
    transport().play (false);

    transport().setCurrentPosition (7.0, false, false);
    // The cursor is held at the loop end while the play head is already at the start, so the two
    // differ here by a whole loop.
    EXPECT_DOUBLE_EQ (view().cursorPosition.get(), 4.0);
    EXPECT_NEAR (playHead().getPosition(), 2.0, 1.0e-9);   // the loop end wraps to its start
}

TEST_F (TransportTest, TheTimerStopsAtTheLongestEditTimeAndWhenThePlayHeadStops)
{
    RecordingListener listener;
    transport().play (false);
    // Attached after play(), so the calls made by the start are not recorded.
    transport().listener = &listener;

    // Puts the play head at the limit directly. The transport learns of it on its next timer
    // callback, called by hand here.
    playHead().setPosition (172800.0);
    transport().timerCallback();
    EXPECT_FALSE (transport().playing);
    EXPECT_EQ (view().cursorPosition.get(), 172800.0);

    // Moves away from the end, so that the second play() starts from an ordinary position.
    transport().setCurrentPosition (1.0, false, false);
    transport().play (false);
    playHead().stop();   // stopped by itself
    // The first stop has already logged "stopped"; without clearing, the check below would pass on
    // that old entry.
    listener.calls.clear();
    transport().timerCallback();
    EXPECT_FALSE (transport().playing);
    EXPECT_EQ (TransportControl::getNumPlayingTransports(), 0);
    EXPECT_TRUE (listener.calls.contains ("stopped"));
    transport().listener = nullptr;
}

TEST_F (TransportTest, AShortSectionPlaysOnceAndGivesTheLoopBack)
{
    view().setLoopPlayback (true);
    view().markIn = 0.0;
    view().markOut = 8.0;
    view().setCursorPosition (6.0, false);

    // The section runs from 1.0 for 0.5 s, so to 1.5. Looping is switched off meanwhile, since the
    // loop from 0 to 8 would otherwise stay in force. The range start remains the old cursor
    // position, 6.0.
    transport().playSectionAndReset (1.0, 0.5);
    EXPECT_TRUE (transport().playing);
    EXPECT_FALSE (view().loopPlayback.get());
    EXPECT_EQ (transport().playRangeStart, 6.0);

    // The play head has not reached 1.5 yet, so this callback must let the section go on.
    transport().timerCallback();
    EXPECT_TRUE (transport().playing);

    // 1.6 is past the section's end, so the callback stops playback and switches looping back on.
    playHead().setPosition (1.6);   // the timer moves the cursor after the play head
    transport().timerCallback();
    EXPECT_FALSE (transport().playing);
    EXPECT_TRUE (view().loopPlayback.get());
}

TEST_F (TransportTest, RewindWaitsWhileFastForwardIsHeld)
{
    view().setVisibleTimeRange (false, 0.0, 10.0);
    transport().setCurrentPosition (5.0, false, false);

    juce::int64 now = 1000000;
    // Both repeaters read this fake clock in milliseconds, so the length of a step depends on the
    // additions to now and not on real time.
    transport().rewindRepeater->now = [&now] { return now; };
    transport().fastForwardRepeater->now = [&now] { return now; };

    transport().setFastForwardButtonDown (true);
    transport().fastForwardRepeater->stopTimer();   // steps are driven by hand
    transport().setRewindButtonDown (true);
    transport().rewindRepeater->stopTimer();
    EXPECT_EQ (TransportControl::getNumButtonsHeld(), 2);
    EXPECT_TRUE (transport().userDragging);

    now += 100;
    // Rewind is held but makes no move while fast forward is down.
    transport().rewindRepeater->timerCallback();
    EXPECT_DOUBLE_EQ (view().cursorPosition.get(), 5.0);

    transport().setFastForwardButtonDown (false);
    now += 100;
    transport().rewindRepeater->timerCallback();   // 0.1 s held at acceleration 1: 0.2 of the view back
    // 200 ms have gone by since rewind was pressed, yet the step is 0.2 s, the amount for 100 ms.
    // The waiting callback therefore still moved the time of the last step on, and it did not
    // raise the acceleration. Otherwise the cursor would jump on release.
    EXPECT_NEAR (view().cursorPosition.get(), 4.8, 1.0e-9);

    now += 100;
    transport().rewindRepeater->timerCallback();   // acceleration 1.1 now
    // Another 100 ms at acceleration 1.1 gives 0.22 s.
    EXPECT_NEAR (view().cursorPosition.get(), 4.8 - 0.22, 1.0e-9);

    transport().setRewindButtonDown (false);
    // The count covers both buttons, so it drops to 0 only now that the second one is up as well.
    EXPECT_EQ (TransportControl::getNumButtonsHeld(), 0);
    EXPECT_FALSE (transport().userDragging);
}

TEST_F (TransportTest, InTheBackgroundFilesAreReleasedOnceAndCheckedOnReturn)
{
    auto& flush = *transport().fileFlushTimer;
    // Stops the real timer, so that the counts change through the callbacks made below and not
    // through one of its own.
    flush.stopTimer();

    bool active = true;
    int checks = 0, releases = 0;
    flush.isApplicationActive = [&active] { return active; };
    flush.checkFilesForChanges = [&checks] { ++checks; };
    flush.releaseAllFiles = [&releases] { ++releases; };

    struct Step { bool active; int checks, releases; };
    // Work is done on a change of state, not on each tick. The first active tick counts as a
    // return and checks the files; the second does nothing. Going inactive releases once, and
    // coming back checks again.
    const Step steps[] = { { true, 1, 0 }, { true, 1, 0 }, { false, 1, 1 }, { false, 1, 1 }, { true, 2, 1 } };

    for (auto& s : steps)
    {
        active = s.active;
        flush.timerCallback();
        EXPECT_EQ (checks, s.checks);
        EXPECT_EQ (releases, s.releases);
    }

    // Nothing changes while playing.
    transport().play (false);
    // The application was active at the last step, so this is a fresh change to the background.
    // When stopped it would release a second time.
    active = false;
    flush.timerCallback();
    EXPECT_EQ (releases, 1);
}

TEST_F (TransportTest, AFollowingEditLinesUpWithItsSourceAndLetsGoWhenItStops)
{
    transport().ensureContextAllocated (false);
    auto follower = Edit::createNewEdit();
    auto& followerTransport = follower->getTransportControl();

    view().setCursorPosition (0.7, false);
    transport().play (false);
    followerTransport.play (false);

    // One bar at 120 bpm in 4/4: a period of 2 s.
    followerTransport.syncToEdit (edit.get(), false);
    auto& fc = *followerTransport.playbackContext;
    EXPECT_DOUBLE_EQ (fc.syncPeriod, 2.0);
    EXPECT_DOUBLE_EQ (fc.syncOffset, 0.0);

    std::vector<std::vector<float>> channels (2);

    // The sync is not done inside syncToEdit: the follower lines up while blocks are being
    // rendered.
    for (int b = 0; b < 20; ++b)
        renderBlock (channels, 512);

    ASSERT_TRUE (fc.hasSynced);
    const double leader = playHead().getPosition();
    const double following = fc.playHead.getPosition();
    // Being in phase means that the positions differ by whole periods: a leader at 0.9 fits a
    // follower at -1.1. Rounding can leave the remainder just below 2.0 instead of at 0, so the
    // distance to the nearer end is what counts.
    const double phase = std::fmod (leader - following, 2.0);
    EXPECT_NEAR (std::min (phase, 2.0 - phase), 0.0, 1.0e-6);
    EXPECT_LT (following, leader);   // it rolls in from before the bar

    transport().stop (false, false, false, false);
    // The follower notices that its source has stopped when the next block is rendered.
    renderBlock (channels, 512);
    EXPECT_FALSE (fc.isFollowingSource);

    // The follower's transport is stopped before its edit is destroyed. The reference fc goes into
    // that edit's context and must not be used after this.
    followerTransport.stop (false, false, false, false);
    follower.reset();
}

TEST_F (TransportTest, AnEditChangeRebuildsAPlayingGraphButWaitsWhileLocked)
{
    int builds = 0;
    // The factory runs for each track whenever a graph is built, so builds divided by the number
    // of tracks is the number of graphs.
    playTracksThrough ([&builds] (AudioTrack&) { ++builds; return new ConstantNode ({ 0.1f }); });

    transport().play (false);
    const int perBuild = edit->getTracksOfType<AudioTrack>().size();   // one node per track and graph
    ASSERT_GT (perBuild, 0);
    ASSERT_GE (builds, perBuild);

    // The routing set before playing may still bring a rebuild of its own: the count
    // starts once the graph is settled.
    pumpMessageLoop (200);
    const int settled = builds;
    // A remainder would mean that the count was taken in the middle of a build.
    ASSERT_EQ (settled % perBuild, 0);

    edit->restartPlayback();
    // The rebuild is not made inside restartPlayback(); it needs the message loop to run.
    pumpMessageLoop (30);
    EXPECT_EQ (builds, settled + perBuild);

    // While a lock is held the request is kept as pending instead of being carried out or dropped.
    // The timer callback further down, still under the lock, must leave it alone as well.
    transport().reallocationLocks = 1;
    edit->restartPlayback();
    pumpMessageLoop (30);
    EXPECT_EQ (builds, settled + perBuild);
    EXPECT_TRUE (transport().reallocationPending);

    transport().timerCallback();
    EXPECT_EQ (builds, settled + perBuild);

    transport().reallocationLocks = 0;
    // With the lock gone, the next timer callback makes up for the pending rebuild, once, and
    // clears the flag.
    transport().timerCallback();
    EXPECT_EQ (builds, settled + 2 * perBuild);
    EXPECT_FALSE (transport().reallocationPending);

    // Without a playback context a change builds nothing.
    transport().releasePlaybackContext();
    edit->restartPlayback();
    pumpMessageLoop (30);
    EXPECT_EQ (transport().playbackContext, nullptr);
    EXPECT_EQ (builds, settled + 2 * perBuild);
}
