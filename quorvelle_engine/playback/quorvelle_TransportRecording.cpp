// The recording side of the transport and the playback context: starting, finishing and
// retrospective recording.
#include "quorvelle_TransportControl.h"
#include "quorvelle_EditPlaybackContext.h"
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_InputDevice.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/edit/quorvelle_EditInputDevices.h>
#include <quorvelle_engine/model/edit/quorvelle_EditMidiSync.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle_engine
{

namespace
{
    // Counts blockers over all transports, so a second recording keeps the screen saver off after
    // the first ends: 1 to 2 and back to 1 changes nothing, and only the drop to 0 turns it on
    // again.
    std::atomic<int> numScreenSaverBlockers { 0 };

    void updateScreenSaver()
    {
        // Without a display (a server or a test run) there is no screen saver to switch.
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
             && juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
            juce::Desktop::setScreenSaverEnabled (numScreenSaverBlockers.load() == 0);
    }

    // Holds the audio device's block size and sample rate. The defaults are non-zero, so the
    // division in record() also works with no open device: 16 / 44100 is about 0.36 ms.
    struct DeviceBlock
    {
        int blockSize = 16;
        double sampleRate = 44100.0;
    };

    // Falls back to the defaults when there is no device manager or when it has no current device.
    DeviceBlock getDeviceBlock()
    {
        DeviceBlock b;

        if (auto* dm = DeviceManager::getInstanceIfExists())
        {
            if (auto* device = dm->deviceManager.getCurrentAudioDevice())
            {
                b.blockSize = device->getCurrentBufferSizeSamples();
                b.sampleRate = device->getCurrentSampleRate();
            }
        }

        return b;
    }
}

// The count changes before updateScreenSaver() reads it; the other order would apply the previous
// state.
TransportControl::ScreenSaverBlocker::ScreenSaverBlocker()     { ++numScreenSaverBlockers; updateScreenSaver(); }
TransportControl::ScreenSaverBlocker::~ScreenSaverBlocker()    { --numScreenSaverBlockers; updateScreenSaver(); }

int TransportControl::getNumScreenSaverBlockers() noexcept     { return numScreenSaverBlockers.load(); }

//==============================================================================
void TransportControl::record (bool justSendMMCIfEnabled)
{
    CRASH_TRACER;

    // Tests one role bit, so an edit that carries it leaves here with its transport state
    // untouched, whatever other roles it has.
    if ((edit.getRole() & Edit::roleNotLiveEdit) != 0)
        return;

    // Comes before the loop switch is read below, because the choice between loop, punch and plain
    // recording depends on it.
    restoreLoopAfterSection();
    // A take still running is ended and kept, since discardRecordings is false.
    stop (false, false, true, false);
    EditMidiSync::applyMidiSyncSettingsToDevices (edit);

    // Shared ending for the successful start and several early exits. With justSendMMCIfEnabled
    // true it sends no strobe, because that path sends its own further down when an output has
    // machine control on.
    auto finishStart = [this, justSendMMCIfEnabled]
    {
        startedOrStopped();

        if (! justSendMMCIfEnabled)
            sendMMC (createMMC (MMCCommand::recordStrobe));

        if (safeRecording)
            GlobalFunctions::SafeRecordDialog::show (*this);
    };

    if (userDragging)
        return finishStart();

    // A machine that follows this transport is told to record; when the edit follows
    // MIDI timecode, the recording starts once that timecode arrives.
    if (justSendMMCIfEnabled && isAnyOutputSendingMMC())
    {
        sendMMC (createMMC (MMCCommand::recordStrobe));

        if (edit.midiTimecodeEnabled.get())
            return;
    }

    bool anyActive = false;

    // Asks the context that exists now; it is destroyed further down, so no instance pointer from
    // this loop may be kept.
    if (playbackContext != nullptr)
        for (auto* list : { &playbackContext->waveInputs, &playbackContext->midiInputs })
            for (auto* i : *list)
                anyActive = anyActive || i->isRecordingActive();

    if (! anyActive)
    {
        showBubbleMessageError (TRANS("Recording is only possible when at least one active input device is assigned to a track"));
        return finishStart();
    }

    const double cursor = viewState.cursorPosition.get();
    const auto marks = viewState.getMarkedRegion();
    double recordStart = cursor;
    playRangeEnd = maxEditTime;

    if (viewState.loopPlayback.get())
    {
        // A loop of exactly 2.0 seconds passes; 1.99 is refused.
        if (marks.getLength() < 2.0)
        {
            showBubbleMessageError (TRANS("To record in loop mode, the length of loop must be greater than 2 seconds."));
            return;
        }

        if (edit.recordPunchInOut.get())
        {
            showBubbleMessageError (TRANS("Recording can be done in either loop mode or punch in/out mode, but not both at the same time!"));
            return;
        }

        recordStart = marks.getStart();
    }
    else if (edit.recordPunchInOut.get())
    {
        // A cursor at least 0.1 s past the marked end starts one second before the marked start:
        // with marks 10 to 14 and the cursor at 14.5, recording starts at 9. Any earlier cursor
        // position is used as it is.
        if (cursor >= marks.getEnd() + 0.1)
            recordStart = marks.getStart() - 1.0;
    }
    else if (std::abs (cursor) < 0.005)
    {
        // A cursor within 5 ms of zero, on either side, counts as exactly zero.
        recordStart = 0.0;
    }

    // finishRecording() reads this back as the start of the take, so it must hold the record start
    // and not the earlier pre-roll start.
    playRangeStart = recordStart;

    const int countIn = edit.getNumCountInBeats();
    // Without a count-in the pre-roll is 0.2 s.
    double preRollStart = recordStart - 0.2;

    if (countIn > 0)
    {
        auto& tempo = edit.getTempoSequence();
        // The count-in is measured in beats and converted through the tempo sequence, with half a
        // beat added. At a steady 120 bpm, a record start of 8 s is beat 16; four count-in beats
        // give beat 11.5, which is 5.75 s.
        preRollStart = tempo.beatsToTime (tempo.timeToBeats (recordStart) - countIn - 0.5);
    }

    auto block = getDeviceBlock();
    const double blockLength = block.blockSize / block.sampleRate;
    // Remembers where the cursor stood before the pre-roll moves it to playStart.
    startPosition = cursor;

    // The old context is destroyed before the new one is built; assigning the new one directly
    // would leave both alive during construction.
    playbackContext.reset();
    safeRecording = false;
    playing = recording = false;
    playingToken = std::make_unique<PlayingToken>();
    safeRecording = UserSettings::getInstance().getBool ("safeRecord", false);

    playbackContext = std::make_unique<EditPlaybackContext> (viewState);

    // The play head is anchored at the start of the next block the device delivers.
    if (auto* dm = DeviceManager::getInstanceIfExists())
        playbackContext->playHead.setCurrentStreamTime (dm->streamTime.load());

    if (countIn > 0)
        playbackContext->playHead.setLoopTimes (true, recordStart, recordStart + maxEditTime);

    updateInputDevicesFromEdit (edit);

    // Rounds the pre-roll down to whole blocks, so that recordStart falls on a block boundary.
    // With 512 samples at 44100 Hz a block lasts 11.61 ms; 0.2 s holds 17 of them, so playback
    // starts about 0.197 s early. For a record start of 0 that makes playStart negative.
    const int numBlocks = (int) (juce::jmax (0.0, recordStart - preRollStart) / blockLength);
    const double playStart = recordStart - blockLength * numBlocks;

    playing = recording = true;

    if (viewState.loopPlayback.get())
        playbackContext->playHead.setRollInToLoop (playStart);

    if (! playbackContext->nodesAllocated)
    {
        playbackContext->createAudioNodes (EditPlaybackContext::shouldAddAntiDenormalNoise(), playStart);
        playbackContext->prepareOutputDevices (playStart);
    }

    edit.restartUndoTransactionTimer();

    block = getDeviceBlock();
    juce::String error;

    // Prepares the active inputs one by one and stops at the first error text, so some may still
    // be unprepared when an error is reported.
    for (auto* list : { &playbackContext->waveInputs, &playbackContext->midiInputs })
        for (int i = list->size(); --i >= 0 && error.isEmpty();)
            if (auto* instance = list->getUnchecked (i); instance->isRecordingActive())
                error = instance->prepareToRecord (block.blockSize, false, playStart, recordStart, block.sampleRate);

    if (error.isNotEmpty())
    {
        // Discards on every active input, including those the loop above had already prepared.
        for (auto* list : { &playbackContext->waveInputs, &playbackContext->midiInputs })
            for (auto* instance : *list)
                if (instance->isRecordingActive())
                    instance->discardRecordings();

        showWarningMessageBox (TRANS("Record Error"), error);

        // Nothing records: the transport does not stay in the recording state.
        playing = recording = safeRecording = false;
        playingToken.reset();
        return finishStart();
    }

    playbackContext->prepareOutputDevices (playStart);

    // Starts inputs only after all of them were prepared without error, and before the play head
    // is set moving.
    for (auto* list : { &playbackContext->waveInputs, &playbackContext->midiInputs })
        for (auto* instance : *list)
            if (instance->isRecordingActive())
                instance->startRecording();

    {
        auto& ph = playbackContext->playHead;
        // Holding the lock over both calls makes starting and positioning one step for anything
        // else that takes it.
        const juce::ScopedLock sl (ph.lock);
        ph.play (playStart, playRangeEnd, false);
        ph.setPosition (playStart);
    }

    viewState.setCursorPosition (playStart, false);

    if (listener != nullptr)
        listener->setMetersActive (true);

    // Created after the last failing exit, so a refused or failed start never holds the screen
    // saver off.
    screenSaverBlocker = std::make_unique<ScreenSaverBlocker>();
    finishStart();
}

// Needs an existing playback context, which it uses unchecked. It ends the take, hands the range
// to the inputs and moves the cursor.
void TransportControl::finishRecording (bool discardRecordings)
{
    CRASH_TRACER;
    auto& ph = playbackContext->playHead;
    // Both positions are read before the wait below, during which the head has not yet been
    // stopped; reading them later would lengthen the take.
    const double unlooped = ph.getUnloopedPosition();
    const double pos = ph.getPosition();

    // The last blocks reach the inputs meanwhile.
    juce::Thread::sleep (200);

    playing = recording = safeRecording = false;
    playingToken.reset();
    screenSaverBlocker.reset();
    ph.stop();

    const double recordStart = playRangeStart;
    playbackContext->recordingFinished (discardRecordings, recordStart, unlooped);
    edit.storeInputDeviceAssignments();

    // A discarded take returns the cursor to the record start. Otherwise it lands on the position
    // inside the loop when looping, or on the unlooped one; the inputs get the unlooped end in
    // either case.
    const double cursor = discardRecordings ? recordStart : (viewState.loopPlayback.get() ? pos : unlooped);
    viewState.setCursorPosition (cursor, false);

    if (listener != nullptr)
        listener->recordingStopped (cursor);
}

juce::String TransportControl::retrospectiveRecord (TransportControl& transport)
{
    CRASH_TRACER;

    // A setting of 0 switches the feature off; 30 applies when nothing is stored.
    if (UserSettings::getInstance().getInt ("retrospectiveRecord", 30) == 0)
        return TRANS("Retrospective record is currently disabled");

    auto* context = transport.playbackContext.get();

    if (context == nullptr)
        return TRANS("Unable to perform retrospective record, no inputs are assigned to a track");

    bool anyAttached = false;

    // One enabled input attached to a track is enough; it need not be armed for recording.
    for (auto* list : { &context->waveInputs, &context->midiInputs })
        for (auto* i : *list)
            anyAttached = anyAttached || (i->owner.isEnabled() && i->isAttachedToTrack());

    if (! anyAttached)
        return TRANS("Unable to perform retrospective record, no inputs are assigned to a track");

    return context->applyRetrospectiveRecord()
             ? juce::String()
             : TRANS("Unable to perform retrospective record, all input buffers are empty");
}

//==============================================================================
SelectionManager* EditPlaybackContext::findSelectionManager() const
{
    // Matches by address of the view state. The result is null when no selection manager shows
    // this edit, and callers pass that null on to the inputs.
    for (auto* sm : SelectionManager::getAllSelectionManagers())
        if (sm->editViewState == &viewState)
            return sm;

    return nullptr;
}

void EditPlaybackContext::recordingFinished (bool discardRecordings, double recordStart, double recordEnd)
{
    CRASH_TRACER;

    // Goes through all inputs, without asking whether each was recording.
    for (auto* list : { &waveInputs, &midiInputs })
        for (auto* i : *list)
            stopRecording (*i, discardRecordings, recordStart, recordEnd);
}

void EditPlaybackContext::stopRecording (InputDeviceInstance& instance, bool discardRecordings,
                                         double recordStart, double recordEnd)
{
    CRASH_TRACER;
    const auto marks = viewState.getMarkedRegion();
    // The file is closed before the recording is applied to the edit, so that what was written is
    // complete when it is used.
    instance.closeRecordingFile();
    instance.applyLastRecordingToEdit (viewState.loopPlayback.get(), discardRecordings, findSelectionManager(),
                                       recordStart, recordEnd, marks.getStart(), marks.getEnd());
}

bool EditPlaybackContext::applyRetrospectiveRecord()
{
    CRASH_TRACER;
    juce::Array<InputDeviceInstance*> all;

    for (auto* list : { &waveInputs, &midiInputs })
        for (auto* i : *list)
            all.add (i);

    auto* dm = getDeviceManager();

    // Switches the flag on all input devices under the audio callback lock, so a callback never
    // sees only some of them changed. The lock is released on return, so audio keeps running while
    // the clips are made.
    auto setLocks = [&] (bool locked)
    {
        // Declared outside the if so that the lock, when there is a device manager, lasts until
        // the flags are written.
        std::unique_ptr<juce::ScopedLock> callbackLock;

        if (dm != nullptr)
            callbackLock = std::make_unique<juce::ScopedLock> (dm->deviceManager.getAudioCallbackLock());

        for (auto* i : all)
            i->owner.retrospectiveRecordLock = locked;
    };

    setLocks (true);
    bool any = false;
    auto* sm = findSelectionManager();

    for (auto* i : all)
        any = i->applyRetrospectiveRecord (sm) || any;

    setLocks (false);
    return any;
}

} // namespace quorvelle_engine
