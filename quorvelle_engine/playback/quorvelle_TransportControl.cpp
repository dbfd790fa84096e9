/*
 * Starts, stops and moves the playback of one edit, keeping its cursor, play head, audio nodes and
 * MMC output in step. play() works out a range, has the nodes built and starts the play head; a 40
 * ms timer then copies the head's position to the cursor, and copies the cursor to the head while
 * stopped. The same timer carries out graph rebuilds that had to wait. The edit reaches its
 * transport through hooks set in the constructor, and the device manager reaches every transport
 * through a locked process-wide list.
 */
#include "quorvelle_TransportControl.h"
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include "quorvelle_EditPlaybackContext.h"
#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiOutputDevice.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditInputDevices.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationRecordManager.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/clips/quorvelle_CollectionClip.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

#include <cmath>

namespace quorvelle_engine
{

namespace
{
    // A function-local static is built on first use, so the lock and the list exist however early
    // the first transport is made. The list is touched only while this lock is held.
    juce::CriticalSection& transportListLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    juce::Array<TransportControl*>& transportList()
    {
        static juce::Array<TransportControl*> list;
        return list;
    }

    // Shared by the repeaters of all transports, so that letting go of one button does not end
    // dragging while another is still down.
    int numButtonsHeld = 0;

    // Falls back to 24 unless the format is "frames" and the rate is 25 or 30; with 30 stored but
    // another format chosen, the result is still 24.
    int getTransportTimecodeFramesPerSecond (const Edit& edit)
    {
        const auto format = edit.state.getProperty (ModelIds::timecodeFormat).toString();
        const int fps = (int) edit.state.getProperty (ModelIds::fps);
        return format == "frames" && (fps == 25 || fps == 30) ? fps : 24;
    }

    bool isAnyMouseButtonDown()
    {
        return juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
    }

    /** The calls the device manager makes on every transport of the process. */
    void runTransportCall (DeviceManager::PlaybackSeams::TransportCall call)
    {
        using Call = DeviceManager::PlaybackSeams::TransportCall;

        // Works on a copy of the list, so the list lock is not held while the transports stop and
        // rebuild.
        for (auto* t : TransportControl::getAllActiveTransports())
        {
            switch (call)
            {
                case Call::stopAll:
                    t->stop (false, true, true, false);
                    break;

                case Call::stopRecordingAndRestart:
                    if (t->recording)
                        t->stop (false, false, true, false);

                    t->edit.restartPlayback();
                    break;

                case Call::stopPlayingAndRestart:
                    if (t->playing)
                        t->stop (false, false, true, false);

                    t->edit.restartPlayback();
                    break;

                case Call::restartKeepingPlaying:
                {
                    // Read before stop() clears both flags. A transport that was recording is not
                    // started again, and no MMC stop is sent, as the interruption is meant to be
                    // brief.
                    const bool wasPlaying = t->playing && ! t->recording;
                    t->stop (false, true, false, false);
                    t->ensureContextAllocated (true);

                    if (wasPlaying)
                        t->play (false);

                    break;
                }
            }
        }
    }
}

//==============================================================================
TransportControl::PlayingToken::PlayingToken()    { ++playingTransportCount; }
// The token's lifetime is the count: whatever ends playing must reset playingToken, or the
// process-wide number of playing transports stays too high.
TransportControl::PlayingToken::~PlayingToken()   { --playingTransportCount; }

int TransportControl::getNumPlayingTransports() noexcept   { return playingTransportCount.load(); }
int TransportControl::getNumButtonsHeld() noexcept         { return numButtonsHeld; }

//==============================================================================
TransportControl::TransportControl (EditViewState& vs)
    : edit (vs.edit), viewState (vs)
{
    CRASH_TRACER;
    rewindRepeater = std::make_unique<ButtonRepeater> (*this, true);
    fastForwardRepeater = std::make_unique<ButtonRepeater> (*this, false);

    fileFlushTimer = std::make_unique<FileFlushTimer> (*this);
    fileFlushTimer->startTimer (500);
    startTimer (40);

    {
        const juce::ScopedLock sl (transportListLock());
        transportList().add (this);
    }

    // The hooks capture this, so the destructor has to clear them before the edit can call into a
    // dead transport.
    auto& hooks = edit.transportHooks;
    hooks.isPlaying = [this] { return playing; };
    hooks.isRecording = [this] { return recording; };
    hooks.freePlaybackContext = [this] { releasePlaybackContext(); };
    hooks.stopKeepingRecording = [this] { stop (false, false, true, false); };
    hooks.play = [this] (bool justSendMMC) { play (justSendMMC); };

    hooks.ensureContextAllocated = [this] (bool alwaysReallocate) { ensureContextAllocated (alwaysReallocate); };

    // A rebuild asked for by the edit waits while recording or while a reallocation
    // lock is held (the transport's timer carries it out later); without a playback
    // context nothing is built until playback starts.
    hooks.rebuildGraph = [this]
    {
        if (reallocationLocks > 0 || recording)
        {
            reallocationPending = true;
        }
        else if (playbackContext != nullptr)
        {
            ensureContextAllocated (true);
            refreshControlSurfaces();
        }
    };

    // The first transport to find the seam empty fills it. The function captures no transport, so
    // it stays valid after that one is deleted.
    if (auto* dm = DeviceManager::getInstanceIfExists())
        if (! dm->seams.transports)
            dm->seams.transports = runTransportCall;
}

TransportControl::~TransportControl()
{
    CRASH_TRACER;

    {
        // Leaves the list first, so that a call to all transports can't pick up one that is being
        // taken apart.
        const juce::ScopedLock sl (transportListLock());
        transportList().removeAllInstancesOf (this);
    }

    stopTimer();
    fileFlushTimer.reset();
    // Runs while the context, the repeaters and the hooks still exist; the hooks are cleared and
    // the members released after it.
    stop (false, true, true, false);

    edit.transportHooks = {};

    rewindRepeater.reset();
    fastForwardRepeater.reset();
    playingToken.reset();
    playbackContext.reset();
}

juce::Array<TransportControl*> TransportControl::getAllActiveTransports()
{
    const juce::ScopedLock sl (transportListLock());
    return transportList();
}

//==============================================================================
void TransportControl::ensureContextAllocated (bool alwaysReallocate)
{
    CRASH_TRACER;

    // Such an edit gets no context here, which is why callers check playbackContext for null
    // afterwards.
    if ((edit.getRole() & Edit::roleNotLiveEdit) != 0)
        return;

    const double t = viewState.cursorPosition.get();
    // Nodes are kept only while something needs them: playing, recording or the edit's end-to-end
    // setting. Callers must therefore set their flags before they call.
    const bool allocateNow = playing || recording || edit.endToEnd.get();

    if (playbackContext == nullptr)
    {
        playbackContext = std::make_unique<EditPlaybackContext> (viewState);
        updateInputDevicesFromEdit (edit);
        playbackContext->createAudioNodes (EditPlaybackContext::shouldAddAntiDenormalNoise(), t);
        playbackContext->prepareOutputDevices (t);

        // The nodes have just been built, so returning here keeps alwaysReallocate from building
        // them twice. When none are needed, the code goes on to clear them and keeps the bare
        // context.
        if (allocateNow)
            return;
    }

    if (allocateNow)
    {
        if (alwaysReallocate || ! playbackContext->nodesAllocated)
        {
            playbackContext->createAudioNodes (EditPlaybackContext::shouldAddAntiDenormalNoise(), t);
            playbackContext->prepareOutputDevices (t);
        }
    }
    else
    {
        playbackContext->clearNodes();
    }
}

void TransportControl::releasePlaybackContext()
{
    CRASH_TRACER;
    screenSaverBlocker.reset();
    playbackContext.reset();
    playing = recording = safeRecording = false;
    playingToken.reset();
}

// Ends a section started by playSectionAndReset and turns looping back on if it was on before. A
// length of 0 switches off the timer's section check, and a second call changes nothing.
void TransportControl::restoreLoopAfterSection()
{
    sectionStart = sectionLength = 0.0;

    if (loopWasOnBeforeSection)
    {
        loopWasOnBeforeSection = false;
        viewState.setLoopPlayback (true);
    }
}

//==============================================================================
void TransportControl::play (bool justSendMMCIfEnabled)
{
    CRASH_TRACER;
    // Comes before the test for playing, so pressing play during a section cancels its end and
    // playback carries on past it.
    restoreLoopAfterSection();

    if (playing)
        return;

    // Only a device manager that has been set up has a device: asking must not make one.
    auto* dm = DeviceManager::getInstanceIfExists();

    if (dm == nullptr || dm->deviceManager.getCurrentAudioDevice() == nullptr)
    {
        showBubbleMessageError (TRANS("No audio device is selected!") + "\n\n" + TRANS("Please enable a device on the settings page"));
        return;
    }

    // Offers the start to the connected equipment first. If no output sends MMC, or the edit does
    // not follow timecode, playback starts here as usual.
    if (justSendMMCIfEnabled)
    {
        if (isAnyOutputSendingMMC())
        {
            sendMMC (createMMC (MMCCommand::play));

            // The transport starts when the timecode arrives.
            if (edit.midiTimecodeEnabled.get())
                return;
        }
    }

    const bool looped = viewState.loopPlayback.get();

    if (! looped)
    {
        playRangeStart = viewState.cursorPosition.get();
        playRangeEnd = maxEditTime;
    }
    else
    {
        const auto loop = viewState.getMarkedRegion();
        const double s = loop.getStart(), e = loop.getEnd();
        const double cursor = viewState.cursorPosition.get();

        // A cursor outside the loop or in its last 0.1 s starts from the top: with a loop from 4
        // to 8, 7.95 goes to 4 while 7.8 stays.
        if (cursor < s || cursor > e - 0.1)
            viewState.setCursorPosition (s, false);

        playRangeStart = s;
        playRangeEnd = e;

        // Returns before any playing state is set. The 10 ms limit also lies above the 1 ms below
        // which PlayHead::play would drop looping.
        if (e < s + 0.01)
        {
            showBubbleMessageError (TRANS("Can't play in loop mode unless the in/out markers are further apart"));
            return;
        }
    }

    // Set before ensureContextAllocated, which would otherwise clear the nodes instead of building
    // them.
    playing = true;
    recording = false;
    safeRecording = false;
    playingToken = std::make_unique<PlayingToken>();

    // A value below -100 counts as no start position, so the cursor is taken; stop() can later
    // return to it.
    if (startPosition < -100.0)
        startPosition = viewState.cursorPosition.get();

    ensureContextAllocated (false);

    if (playbackContext == nullptr)
        return;

    auto& ph = playbackContext->playHead;
    // Puts a looped head at the start of the range, so the cursor's place inside the loop has to
    // be set again below.
    ph.play (playRangeStart, playRangeEnd, looped);

    if (looped)
        ph.setPosition (viewState.cursorPosition.get());
    else if (playRangeStart < 0.2)
        ph.setPosition (playRangeStart - 0.2);   // playback from the very start begins a little early

    if (listener != nullptr)
    {
        listener->setMetersActive (false);
        listener->setMetersActive (true);
    }

    startedOrStopped();
}

void TransportControl::stop (bool discardRecordings, bool clearDevices, bool canSendMMCStop, bool invertReturnToStartPosition)
{
    CRASH_TRACER;
    // Kept because the flags are cleared further down, while the return to the start position
    // applies only to a transport that was playing.
    const bool wasPlaying = playing;
    restoreLoopAfterSection();
    GlobalFunctions::SafeRecordDialog::close (*this);

    // Without a context there is nothing to halt, so resetting the flags is enough; no listener is
    // called and no MMC goes out.
    if (playbackContext == nullptr)
    {
        playing = recording = safeRecording = false;
        playingToken.reset();
        return;
    }

    // A held mouse button may mean a drag is still going on, so its state is left alone.
    if (! isAnyMouseButtonDown())
        setUserDragging (false);

    if (discardRecordings && ! recording)
        showBubbleMessageError (TRANS("Can only abort a recording when something's actually recording."));

    // Has to come before the flags are cleared and the nodes released, while the recording is
    // still running.
    if (recording)
        finishRecording (discardRecordings);

    playing = recording = safeRecording = false;
    screenSaverBlocker.reset();
    playingToken.reset();
    playbackContext->playHead.stop();

    // Nodes survive a stop only for an end-to-end edit whose graph is up to date;
    // ensureContextAllocated then keeps the existing ones.
    if (clearDevices || ! edit.endToEnd.get() || graphOutOfDate)
        playbackContext->clearNodes();
    else
        ensureContextAllocated (false);

    graphOutOfDate = false;

    startedOrStopped();

    if (wasPlaying)
    {
        const bool resetCursor = UserSettings::getInstance().getBool ("resetCursorOnStop", false);

        // Inverting swaps the user's setting: with the setting off and invert true the cursor
        // returns, with both true it stays. As recording is already false, setCurrentPosition does
        // not call back into stop().
        if (resetCursor != invertReturnToStartPosition && startPosition >= 0.0)
            setCurrentPosition (startPosition, false, false);
    }

    if (canSendMMCStop)
        sendMMC (createMMC (MMCCommand::stop));
}

void TransportControl::startedOrStopped()
{
    // Compares with the state last announced, so callers may call this after any change and
    // listeners hear of each new combination once.
    const std::pair<bool, bool> now { playing, recording };

    if (now == lastStartedOrStopped)
        return;

    sendChangeMessage();
    lastStartedOrStopped = now;
    edit.sendStartStopMessageToFilters();

    if (listener != nullptr)
    {
        if (playing)
        {
            listener->playPositionMoved (true, viewState.cursorPosition.get());
            listener->playbackStarted();
        }
        else
        {
            listener->playbackStopped();
        }
    }
}

void TransportControl::playSectionAndReset (double start, double length)
{
    CRASH_TRACER;

    if (playing)
        return;

    const bool loopWasOn = viewState.loopPlayback.get();
    const double cursor = viewState.cursorPosition.get();

    viewState.setCursorPosition (start, true);

    // Looping has to be off, since play() would otherwise use the marked region rather than start
    // at the section.
    if (loopWasOn)
        viewState.setLoopPlayback (false);

    play (false);

    playRangeStart = cursor;
    // Set after play(), because play() begins with restoreLoopAfterSection, which would wipe these
    // fields and turn looping on again. With start 10 and length 2, the timer stops playback once
    // the cursor has passed 12.
    sectionStart = start;
    sectionLength = length;
    loopWasOnBeforeSection = loopWasOn;
}

//==============================================================================
double TransportControl::snapTime (double time, double threshold) const
{
    // Callers pick the direction through the threshold: 0 for backward moves, just under 1 for
    // forward moves and just under a half for a plain change of position. A missing time signature
    // counts as no triplets.
    auto& tempo = edit.getTempoSequence();
    auto* timeSig = tempo.getTimeSigAt (time);
    const bool triplets = timeSig != nullptr && timeSig->triplets.get();
    return viewState.getBestSnapType().roundTime (tempo, triplets, time, threshold);
}

void TransportControl::setCurrentPosition (double time, bool snap, bool scrollView)
{
    CRASH_TRACER;
    restoreLoopAfterSection();

    const double cursor = viewState.cursorPosition.get();

    // An unchanged position has no effects at all: no recording stops, no listener is called and
    // no locate message is sent.
    if (time == cursor)
        return;

    // Moving the position ends automation recording: what was written so far is merged.
    if (auto* recorder = getAutomationRecordManagerIfExists (edit))
        recorder->punchOut (false);

    if (recording)
        stop (false, false, true, false);

    bool clampedToLoop = false;

    if (playbackContext != nullptr)
    {
        auto& ph = playbackContext->playHead;
        const juce::ScopedLock sl (ph.lock);

        if (ph.speed != 0.0 && ph.looping)
        {
            // While the head runs in a loop, the new time must stay inside it. The min and max put
            // the ends in order, as jlimit needs its lower limit first, even for reversed markers.
            time = juce::jlimit (std::min (ph.loopStart, ph.loopEnd), std::max (ph.loopStart, ph.loopEnd), time);
            clampedToLoop = true;
        }
    }

    if (! clampedToLoop)
        time = juce::jlimit (0.0, maxEditTime, time);

    if (snap && viewState.snapToTimecode.get())
        time = snapTime (time, 0.4999999999);

    // During playback the head itself moves; when stopped, the new time becomes the place a later
    // stop can return to.
    if (playbackContext != nullptr && playing)
        playbackContext->playHead.setPosition (time);
    else if (! playing)
        startPosition = time;

    viewState.setCursorPosition (time, false);

    // The view shifts by as much as the cursor really moved: from 10 to 12, a view of 0 to 20
    // becomes 2 to 22.
    const double d = viewState.cursorPosition.get() - cursor;

    if (scrollView && d != 0.0)
        viewState.setVisibleTimeRange (false, viewState.viewLeft.get() + d, viewState.viewRight.get() + d);

    // Holds off the timer for 200 ms, so that it does not copy the cursor or the head over the
    // position just set.
    if (! userDragging)
        dragStartTimeMs = (juce::int64) juce::Time::getApproximateMillisecondCounter();

    if (listener != nullptr)
        listener->playPositionMoved (true, time);

    sendMMCLocate (time);
}

void TransportControl::sendMMCLocate (double time)
{
    // Times before zero are sent as zero. The tiny addition keeps a time that rounding left just
    // under a frame boundary from being cut down to the frame before.
    const double u = std::max (0.0, time + edit.midiTimecodeOffset.get()) + 5.208333333333334e-7;
    const int fps = getTransportTimecodeFramesPerSecond (edit);
    const int hh = (int) (u * 0.0002777777777777778);
    const int total = (int) u;
    // For u = 3725.5 at 25 frames per second, hh is 1, total is 3725, and the message carries 1
    // hour, 2 minutes, 5 seconds and frame 12.
    sendMMC (createMMCLocate (hh, (total / 60) % 60, total % 60, ((int) (fps * u)) % fps));
}

void TransportControl::setUserDragging (bool dragging)
{
    if (playbackContext != nullptr)
    {
        auto& ph = playbackContext->playHead;
        const juce::ScopedLock sl (ph.lock);
        // The play head is updated on every call, even when the transport's own flag already has
        // this value.
        ph.lastUserInteractionTime = juce::Time::currentTimeMillis();
        ph.userDragging = dragging;
    }

    if (dragging != userDragging)
    {
        if (! dragging && playing)
        {
            if (auto* recorder = getAutomationRecordManagerIfExists (edit))
                recorder->punchOut (false);

            // During the drag the timer left the cursor alone and the head cycled through its
            // short window, so the head has to be put where the cursor ended up.
            if (playbackContext != nullptr)
                playbackContext->playHead.setPosition (viewState.cursorPosition.get());
        }

        userDragging = dragging;

        if (dragging)
            dragStartTimeMs = (juce::int64) juce::Time::getApproximateMillisecondCounter();
    }
}

void TransportControl::scrub (bool scrollView, double amount)
{
    // An amount of 1 is 2 % of the visible range: 1 s in a view 50 s wide. Scrubbing therefore
    // gets finer as the view zooms in.
    const double delta = amount * 0.02 * (viewState.viewRight.get() - viewState.viewLeft.get());
    double t = viewState.cursorPosition.get() + delta;

    // Snapping follows the direction of travel, so a small step can't be rounded back to where it
    // began.
    if (viewState.snapToTimecode.get())
        t = snapTime (t, delta > 0.0 ? 0.9999999999 : 0.0);

    const bool snapAgain = userDragging && UserSettings::getInstance().getBool ("snapCursor", false);
    setCurrentPosition (t, snapAgain, scrollView);
}

void TransportControl::setRewindButtonDown (bool down)
{
    restoreLoopAfterSection();
    rewindRepeater->setButtonDown (down);

    // Letting go of the button tells the equipment to resume what the transport is doing, play or
    // stop, so that it does not go on winding.
    if (down)          sendMMC (createMMC (MMCCommand::rewind));
    else if (playing)  sendMMC (createMMC (MMCCommand::play));
    else               sendMMC (createMMC (MMCCommand::stop));
}

void TransportControl::setFastForwardButtonDown (bool down)
{
    restoreLoopAfterSection();
    fastForwardRepeater->setButtonDown (down);

    if (down)          sendMMC (createMMC (MMCCommand::fastForward));
    else if (playing)  sendMMC (createMMC (MMCCommand::play));
    else               sendMMC (createMMC (MMCCommand::stop));
}

//==============================================================================
void TransportControl::syncToEdit (Edit* other, bool useLoopLength)
{
    CRASH_TRACER;

    if (other == nullptr || playbackContext == nullptr)
        return;

    auto* otherTransport = other->getTransport();

    if (otherTransport == nullptr || otherTransport->playbackContext == nullptr)
        return;

    auto& otherContext = *otherTransport->playbackContext;
    auto& otherView = other->getViewState();
    auto& tempo = other->getTempoSequence();

    double t = otherView.cursorPosition.get();

    {
        // The loop limits are read under the other head's lock, as its audio callback and
        // transport may be using them.
        const juce::ScopedLock sl (otherContext.playHead.lock);

        if (otherContext.playHead.looping)
            t = otherContext.playHead.loopStart;
    }

    auto* tempoSetting = tempo.getTempoAt (otherView.cursorPosition.get());
    auto* timeSig = tempo.getTimeSigAt (otherView.cursorPosition.get());

    if (tempoSetting == nullptr || timeSig == nullptr)
        return;

    int bars = 0;
    double beats = 0.0;
    tempo.timeToBarsBeats (t, bars, beats);
    // Dropping the beats leaves the start of the bar that holds t. At 120 bpm in 4/4 with bars
    // starting from 0, t = 5.3 gives an offset of 4.
    const double offset = tempo.barsBeatsToTime (bars, 0.0);

    double period;

    if (useLoopLength)
    {
        const juce::ScopedLock sl (otherContext.playHead.lock);
        period = otherContext.playHead.loopEnd - otherContext.playHead.loopStart;
    }
    else
    {
        // One bar in seconds: 4 beats at 120 bpm give 4 * 60 / 120 = 2.
        period = timeSig->numerator.get() * 60.0 / tempoSetting->getBpm();
    }

    auto& c = *playbackContext;
    c.syncSource = &otherContext;
    c.syncOffset = offset;
    c.syncPeriod = period;
    c.hasSynced = false;
    c.isFollowingSource = true;
}

//==============================================================================
juce::MidiMessage TransportControl::createMMC (MMCCommand command)
{
    // The enum value goes out unchanged as the command byte, so MMCCommand must hold the
    // protocol's own numbers.
    const juce::uint8 data[] = { 0xf0, 0x7f, 0x00, 0x06, (juce::uint8) command, 0xf7 };
    return juce::MidiMessage (data, (int) sizeof (data));
}

juce::MidiMessage TransportControl::createMMCLocate (int hours, int minutes, int seconds, int frames)
{
    // Data bytes must stay below 128. The hours are masked for that; the other fields rely on the
    // caller having reduced them to their ranges.
    const juce::uint8 data[] = { 0xf0, 0x7f, 0x00, 0x06, 0x44, 0x06, 0x01,
                                 (juce::uint8) (hours & 0x7f), (juce::uint8) minutes, (juce::uint8) seconds,
                                 (juce::uint8) frames, 0x00, 0xf7 };
    return juce::MidiMessage (data, (int) sizeof (data));
}

bool TransportControl::isAnyOutputSendingMMC()
{
    if (auto* dm = DeviceManager::getInstanceIfExists())
        for (auto* d : dm->midiOutputs)
            if (d->isEnabled() && d->isSendingMMC())
                return true;

    return false;
}

void TransportControl::sendMMC (const juce::MidiMessage& m)
{
    auto* dm = DeviceManager::getInstanceIfExists();

    if (dm == nullptr)
        return;

    // Searches from the end and returns after the first match, so one device gets the message even
    // when several are set to send MMC.
    for (int i = dm->midiOutputs.size(); --i >= 0;)
    {
        auto* d = dm->midiOutputs.getUnchecked (i);

        if (d->isEnabled() && d->isSendingMMC())
        {
            d->sendMessageNow (m);
            return;
        }
    }
}

//==============================================================================
int TransportControl::checkForVanishedClipFiles()
{
    CRASH_TRACER;
    juce::Array<juce::int64> missingNow;
    int numVanished = 0;

    for (auto* track : edit.getTracksOfType<AudioTrack>())
    {
        for (auto* clip : track->getClips())
        {
            auto* audioClip = dynamic_cast<AudioClipBase*> (clip);

            if (audioClip == nullptr)
                continue;

            const auto f = audioClip->getAudioFile();

            // Several clips can share a file; the hash test makes it count once per pass.
            if (f.isNull() || f.file.existsAsFile() || missingNow.contains (f.hash))
                continue;

            missingNow.add (f.hash);

            // Skipped after being added to missingNow, so a file that stays missing is remembered
            // but neither reported nor released again.
            if (reportedMissingFiles.contains (f.hash))
                continue;

            // A deleted file stays readable through its mapping: release it so that the
            // clip's readers fail and it falls silent, as it will once the graph is rebuilt.
            ++numVanished;

            if (auto* manager = AudioFileManager::getInstance())
                manager->releaseFile (f);

            juce::Logger::writeToLog ("*** ERROR: Audio file missing: " + f.file.getFullPathName());
            showBubbleMessageError (TRANS("The audio file of the clip \"XYZ\" has gone missing:")
                                        .replace ("XYZ", audioClip->getName())
                                    + "\n" + f.file.getFullPathName());
        }
    }

    // A file that has come back is told about again if it goes once more.
    reportedMissingFiles = missingNow;

    // One restart covers all the files lost in this pass, and none happens when nothing new has
    // gone.
    if (numVanished > 0)
        edit.restartPlayback();

    return numVanished;
}

void TransportControl::refreshControlSurfaces()
{
    if (auto* surfaces = ExternalControllerManager::getInstanceIfExists())
        surfaces->updateAllDevices();
}

void TransportControl::timerCallback()
{
    if (playbackContext == nullptr)
        return;

    // A postponed rebuild is tried again on each tick until recording has ended and the last
    // reallocation lock is gone.
    if (reallocationPending)
    {
        if (reallocationLocks <= 0 && ! recording)
        {
            reallocationPending = false;
            ensureContextAllocated (true);
            refreshControlSurfaces();
        }
    }

    auto& ph = playbackContext->playHead;

    if (playing && ph.getPosition() >= maxEditTime)
    {
        stop (false, false, true, false);
        // Done after stop(), which may have sent the cursor back to the start position.
        viewState.setCursorPosition (maxEditTime, true);
        return;
    }

    const auto nowMs = (juce::int64) juce::Time::getApproximateMillisecondCounter();

    if (ph.speed != 0.0)
    {
        // The pause of 200 ms after a move or the start of a drag lets the new position take
        // effect before the cursor follows the head again.
        if (! userDragging && nowMs > dragStartTimeMs + 200)
        {
            const double pos = ph.getPosition();

            if (listener != nullptr)
                listener->playPositionMoved (false, pos);

            viewState.setCursorPosition (pos, true);
        }

        if (playing && --vanishedFileCheckCountdown <= 0)
        {
            // 25 ticks of 40 ms: the disk is looked at about once a second, and only during
            // playback.
            vanishedFileCheckCountdown = 25;
            checkForVanishedClipFiles();
        }

        if (--listenerTickCountdown <= 0)
        {
            // Loop changes made during playback reach the play head here, so they take up to 10
            // ticks, about 0.4 s, to be heard.
            listenerTickCountdown = 10;

            if (listener != nullptr)
                listener->deferAutoSave();

            if (viewState.loopPlayback.get())
            {
                const auto loop = viewState.getMarkedRegion();
                // Markers that meet or are reversed still give a loop of 1 ms, because a loop
                // without length would hold the head at its start.
                ph.setLoopTimes (true, loop.getStart(), std::max (loop.getStart() + 0.001, loop.getEnd()));
            }
            else
            {
                ph.setLoopTimes (false, viewState.cursorPosition.get(), maxEditTime);
            }
        }
    }
    else
    {
        if (recording)
        {
            // The head has stopped under a recording, so a full stop() is needed to finish and
            // keep the take.
            stop (false, false, true, false);
            return;
        }

        if (playing)
        {
            // The play head stopped by itself.
            playing = recording = safeRecording = false;
            playingToken.reset();
            startedOrStopped();
        }

        // While stopped the cursor leads, so playback nodes that read the head see where the user
        // has put it.
        if (! userDragging && nowMs > dragStartTimeMs + 200)
            ph.setPosition (viewState.cursorPosition.get());
    }

    if (sectionLength > 0.0 && viewState.cursorPosition.get() > sectionStart + sectionLength)
        stop (false, false, true, false);
}

//==============================================================================
TransportControl::ButtonRepeater::ButtonRepeater (TransportControl& o, bool rewind)
    : owner (o), isRewind (rewind)
{
}

TransportControl::ButtonRepeater::~ButtonRepeater()
{
    // The count outlives this transport, so a repeater deleted while held has to give its share
    // back.
    if (buttonDown)
        --numButtonsHeld;
}

void TransportControl::ButtonRepeater::setButtonDown (bool down)
{
    acceleration = 1.0;
    lastTickTimeMs = now();

    // A repeated press or release must not change the shared count twice; it just restarts the
    // acceleration.
    if (down == buttonDown)
        return;

    buttonDown = down;

    if (down)
    {
        firstStepPending = true;
        pressTimeMs = now();
        ++numButtonsHeld;
        startTimer (20);
        // The first tick runs at once, so even a tap shorter than the 20 ms interval takes its
        // snap step.
        timerCallback();
    }
    else
    {
        --numButtonsHeld;
        stopTimer();
    }

    owner.setUserDragging (numButtonsHeld > 0);
}

void TransportControl::ButtonRepeater::pressOnce()
{
    // With snapping on this moves by one step: the tick inside setButtonDown takes it and clears
    // firstStepPending, and the second tick finds nothing left to do.
    setButtonDown (true);
    timerCallback();
    acceleration = 1.0;
    lastTickTimeMs = now();

    if (buttonDown)
    {
        buttonDown = false;
        --numButtonsHeld;
        stopTimer();
        owner.setUserDragging (numButtonsHeld > 0);
    }
}

void TransportControl::ButtonRepeater::timerCallback()
{
    const auto t = now();
    double elapsed = (double) (t - lastTickTimeMs) * 0.001;
    lastTickTimeMs = t;

    if (isRewind)
    {
        // With both buttons held, fast forward wins. The tick time has already been updated, so
        // rewinding later does not catch up on the time spent waiting.
        if (owner.fastForwardRepeater != nullptr && owner.fastForwardRepeater->buttonDown)
            return;

        elapsed = -elapsed;
    }

    auto& vs = owner.viewState;

    // With snapping on, the first half second of a press gives a single step, so a tap moves by
    // exactly one; holding on then turns into continuous scrubbing.
    if (vs.snapToTimecode.get() && t - pressTimeMs < 500)
    {
        if (firstStepPending)
        {
            firstStepPending = false;
            // The small offset moves off a snap point the cursor may already be on, so that the
            // step reaches the next one instead of staying put.
            const double cursor = vs.cursorPosition.get();
            const double target = isRewind ? owner.snapTime (cursor - 0.00001, 0.0)
                                           : owner.snapTime (cursor + 0.00001, 0.9999999999);
            owner.setCurrentPosition (target, true, false);
        }

        return;
    }

    const double a = acceleration;
    // Grows by 0.1 per tick, from 1 to 6 in 50 ticks or about a second. A 20 ms tick at the start
    // passes 0.02 * 10 * 1 = 0.2 to scrub, which is 0.4 % of the view.
    acceleration = std::min (a + 0.1, 6.0);
    owner.scrub (juce::ModifierKeys::currentModifiers.isShiftDown(), elapsed * 10.0 * a);
}

//==============================================================================
TransportControl::FileFlushTimer::FileFlushTimer (TransportControl& o)  : owner (o)
{
    checkFilesForChanges = []
    {
        if (auto* m = AudioFileManager::getInstance())
            m->checkFilesForChanges();
    };

    releaseAllFiles = []
    {
        if (auto* m = AudioFileManager::getInstance())
            m->releaseAllFiles();
    };
}

void TransportControl::FileFlushTimer::timerCallback()
{
    if (owner.edit.isLoadInProgress)
        return;

    bool active = isApplicationActive();

    if (active && skipRelease)
    {
        // Pretends the application has just lost focus, so that the branch below purges once
        // without releasing files. As wasActive ends up false, the next tick in the foreground
        // checks the files for changes.
        wasActive = true;
        active = false;
    }

    // A change of focus during playback or recording is not stored in wasActive, so it is dealt
    // with on the first tick after the transport has stopped.
    if (active == wasActive || owner.playing || owner.recording)
        return;

    wasActive = active;

    if (active)
    {
        if (checkFilesForChanges)
            checkFilesForChanges();
    }
    else
    {
        if (! skipRelease && releaseAllFiles)
            releaseAllFiles();

        owner.edit.purgeOrphanFreezeAndProxyFiles();
        skipRelease = false;
    }
}

//==============================================================================
juce::Range<double> TransportControl::getTimeRangeOfSelection (Edit& edit)
{
    bool found = false;
    double start = 0.0, end = 0.0;

    // Widens the range to take in another item: 2 to 5 followed by 4 to 9 gives 2 to 9. The flag
    // is needed because the initial zeros would otherwise pull the start to 0.
    auto include = [&] (double s, double e)
    {
        if (! found)
        {
            start = s;
            end = e;
            found = true;
        }
        else
        {
            start = std::min (start, s);
            end = std::max (end, e);
        }
    };

    for (auto* sm : SelectionManager::getAllSelectionManagers())
    {
        for (auto* s : sm->getSelectedObjects())
        {
            if (auto* track = dynamic_cast<ClipTrack*> (s))
            {
                if (&track->edit != &edit || track->getClips().isEmpty())
                    continue;

                // The first clip supplies the start, which relies on the clips being in order of
                // start time; the end needs the loop, as an early long clip can outlast later
                // ones.
                double first = track->getClips().getFirst()->getStartTime(), last = first;

                for (auto* c : track->getClips())
                    last = std::max (last, c->getEndTime());

                include (first, last);
            }
            else if (auto* folder = dynamic_cast<FolderTrack*> (s))
            {
                // A folder's items are the collection clips over what lies beneath it.
                if (&folder->edit != &edit || folder->getNumItems() == 0)
                    continue;

                double first = folder->getItem (0)->getStartTime(), last = first;

                for (int i = 0; i < folder->getNumItems(); ++i)
                    last = std::max (last, folder->getItem (i)->getEndTime());

                include (first, last);
            }
            else if (auto* collection = dynamic_cast<CollectionClip*> (s))
            {
                if (collection->getTrack() == nullptr || &collection->getTrack()->edit != &edit)
                    continue;

                // A collection counts through the clips it holds, so one without clips adds
                // nothing.
                for (int i = 0; i < collection->getNumClips(); ++i)
                    if (auto* c = collection->getTrackItem (i))
                        include (c->getStartTime(), c->getEndTime());
            }
            else if (auto* clip = dynamic_cast<Clip*> (s))
            {
                if (&clip->edit == &edit)
                    include (clip->getStartTime(), clip->getEndTime());
            }
        }
    }

    if (found)
        return { start, std::max (end, start) };

    // Nothing suitable is selected, so the whole edit is used. The first track that has clips can
    // pull the start below zero: a first clip at -2 in an edit of length 60 gives -2 to 60.
    double s = 0.0;

    for (auto* t : edit.getTracksOfType<ClipTrack>())
    {
        if (! t->getClips().isEmpty())
        {
            s = std::min (0.0, t->getClips().getFirst()->getStartTime());
            break;
        }
    }

    return { s, std::max (edit.getLength(), s) };
}

} // namespace quorvelle_engine
