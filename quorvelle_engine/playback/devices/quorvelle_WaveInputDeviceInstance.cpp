// Wave input instances: live input, the recording of blocks and turning recordings into clips.
#include "quorvelle_WaveInputDeviceInstance.h"
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>
#include "quorvelle_DeviceManager.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_LevelMeasurer.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileUtils.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/edit/quorvelle_EditInputDevices.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrackRegions.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_AudioScratchBuffer.h>
#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <cmath>
#include <iostream>

namespace quorvelle_engine
{

namespace
{
    juce::AudioIODevice* getCurrentAudioDevice()
    {
        // The result is null without a device manager and also while no audio device is open, so
        // callers need their own fallback rate.
        if (auto* dm = DeviceManager::getInstanceIfExists())
            return dm->deviceManager.getCurrentAudioDevice();

        return nullptr;
    }

    Project::Ptr getProjectFor (Edit& edit)
    {
        if (auto* pm = ProjectManager::getInstance())
            return pm->findProjectWithId (edit.getProjectID());

        return {};
    }

    // In seconds, this is 48 hours. It limits where a clip may start and how long a recording
    // without a punch-out point runs.
    constexpr double maxRecordedEditTime = 172800.0;

    /** A new wave clip on the track playing the item, under a new id, optionally
        clearing the range first; null when the track refuses it.
    */
    WaveAudioClip* insertWaveClip (AudioTrack& track, const juce::String& name, ProjectItemID source,
                                   double start, double length, double offset, bool deleteExisting)
    {
        // A full track is checked first so that the user learns the actual reason; callers just
        // see null.
        if (track.getClips().size() >= ClipTrack::maxNumClips)
        {
            showBubbleMessageError (TRANS("Can't add any more clips to a single track!"));
            return nullptr;
        }

        return dynamic_cast<WaveAudioClip*> (insertNewClipWithNewID (track, name, TrackItem::Type::wave, source, deleteExisting,
                                                                     false, juce::jlimit (0.0, maxRecordedEditTime, start),
                                                                     juce::jmax (0.0, length), juce::jmax (0.0, offset), {}));
    }
}

//==============================================================================
WaveInputDeviceInstance::WaveInputDeviceInstance (WaveInputDevice& d, EditPlaybackContext& c)
    : InputDeviceInstance (d, c, c.edit), viewState (c.viewState),
      inputBuffer (2, 8192)
{
    // acceptBlock walks the instances and updates the positions under this lock, so both are
    // changed under it here. If another context of the same edit already made the entry, emplace
    // leaves it untouched.
    const juce::ScopedLock sl (d.instanceLock);

    if (d.retrospective != nullptr)
        d.retrospective->positions.emplace (edit.getProjectItemID(), RetrospectiveRecordBuffer::Position());

    d.instances.addIfNotAlreadyThere (this);
}

WaveInputDeviceInstance::~WaveInputDeviceInstance()
{
    auto& d = getWaveInput();

    {
        // Leaving the list comes first: once this lock is released, no further block can reach the
        // instance, and the rest can be taken apart.
        const juce::ScopedLock sl (d.instanceLock);

        if (d.retrospective != nullptr)
        {
            bool otherInstanceOfEdit = false;

            // Several playback contexts may belong to one edit and share its entry, so the entry
            // goes with the last of them.
            for (auto* i : d.instances)
                otherInstanceOfEdit = otherInstanceOfEdit || (i != this && i->edit.getProjectItemID() == edit.getProjectItemID());

            if (! otherInstanceOfEdit)
                d.retrospective->positions.erase (edit.getProjectItemID());
        }

        d.instances.removeAllInstancesOf (this);
    }

    std::unique_ptr<RecordingContext> context;

    {
        // The context is moved out under the lock and destroyed after it, because closing a file
        // may take long and the audio thread waits for the same lock.
        const juce::ScopedLock sl (recordingLock);
        context = std::move (recordingContext);
    }

    // The file stays on disk.
    destroyContext (std::move (context));

    const juce::ScopedLock sl (liveNodeLock);
    liveNodes.clear();
}

//==============================================================================
bool WaveInputDeviceInstance::isLivePlayEnabled()
{
    // Live input needs all four: the device on, end-to-end monitoring chosen, recording enabled
    // for this instance, and a track to play through.
    return owner.isEnabled() && owner.endToEnd && recordingEnabled && getTargetTrack() != nullptr;
}

bool WaveInputDeviceInstance::isRecordingActive()
{
    // The mode that makes no recordings overrides whatever the base class would answer.
    if (getWaveInput().recordMode == WaveInputDevice::dontRecordMode)
        return false;

    return InputDeviceInstance::isRecordingActive();
}

bool WaveInputDeviceInstance::shouldTrackContentsBeMuted()
{
    // Old clips fall silent just where they will be replaced: in a punch recording in replace
    // mode, while the last block handled by recordBlock touched the punch range.
    const juce::ScopedLock sl (recordingLock);
    return recordingContext != nullptr && recordingContext->punchMode && insidePunchRange.load()
            && getWaveInput().recordMode == WaveInputDevice::replaceMode;
}

bool WaveInputDeviceInstance::isRecording()
{
    const juce::ScopedLock sl (recordingLock);
    return recordingContext != nullptr;
}

juce::File WaveInputDeviceInstance::getRecordingFile()
{
    const juce::ScopedLock sl (recordingLock);
    return recordingContext != nullptr ? recordingContext->file : juce::File();
}

double WaveInputDeviceInstance::getPunchInTime()
{
    {
        // A level trigger may move the record start, so a current recording is asked first.
        // Otherwise the start of the transport's play range counts, or 0 without a transport.
        const juce::ScopedLock sl (recordingLock);

        if (recordingContext != nullptr)
            return recordingContext->recordStart;
    }

    if (auto* t = edit.getTransport())
        return t->playRangeStart;

    return 0.0;
}

AudioTrack* WaveInputDeviceInstance::findTargetTrack()
{
    // A disabled device counts as having no track, so its recordings aren't placed.
    return owner.isEnabled() ? getTargetTrack() : nullptr;
}

double WaveInputDeviceInstance::getLatencyAdjustmentSeconds() const
{
    double latencyMs = 0.0;

    // A track input doesn't pass through the audio hardware, so just the manual adjustment applies
    // to it.
    if (! owner.isTrackDevice())
        if (auto* device = getCurrentAudioDevice())
            if (device->getCurrentSampleRate() > 0.0)
                latencyMs = (device->getOutputLatencyInSamples() + device->getInputLatencyInSamples()) * 1000.0
                              / device->getCurrentSampleRate();

    // With 512 output and 256 input samples at 48000 Hz the latency is 16 ms; a manual adjustment
    // of 4 ms makes 0.020 seconds. A positive result makes recordBlock drop samples at the front,
    // a negative one makes it add silence.
    return juce::jlimit (-3.0, 3.0, (latencyMs + getWaveInput().manualAdjustMs) * 0.001);
}

void WaveInputDeviceInstance::deleteTrackRegion (AudioTrack& track, double start, double end)
{
    // An empty or reversed range deletes nothing.
    if (end > start)
        deleteRegion (track, start, end, nullptr);
}

juce::String WaveInputDeviceInstance::getNewClipName (AudioTrack& track)
{
    // The first free number wins, so gaps are filled: with "Vocals Recording 1" and "Vocals
    // Recording 3" present, the result is "Vocals Recording 2". Letter case is ignored.
    for (int k = 1;; ++k)
    {
        const auto name = track.getName() + " " + TRANS("Recording") + " " + juce::String (k);
        bool used = false;

        for (auto* c : track.getClips())
            used = used || c->getName().equalsIgnoreCase (name);

        if (! used)
            return name;
    }
}

//==============================================================================
void WaveInputDeviceInstance::destroyContext (std::unique_ptr<RecordingContext> context)
{
    if (context == nullptr)
        return;

    // The recording thread was given this context by reference in prepareToRecord, so its file is
    // closed through the thread before the memory goes.
    if (auto* thread = WaveInputRecordingThread::getInstance())
        if (context->writer != nullptr)
            thread->closeFileWriter (*context);

    context.reset();
}

juce::String WaveInputDeviceInstance::prepareToRecord (int blockSize, bool punchIn, double playStart,
                                                       double recordStart, double sampleRate)
{
    CRASH_TRACER;
    auto& input = getWaveInput();
    // The buffer grows to the block size here, before recording starts, and doesn't shrink.
    // acceptInputBuffer can then resize it for each block without allocating.
    inputBuffer.setSize (2, juce::jmax (blockSize, inputBuffer.getNumSamples()), false, false, true);

    {
        // A recording still in place is closed first; its file is left on the disk.
        std::unique_ptr<RecordingContext> previous;

        {
            const juce::ScopedLock sl (recordingLock);
            previous = std::move (recordingContext);
        }

        destroyContext (std::move (previous));
    }

    // This is checked before any file is made, so a read-only project leaves nothing behind.
    auto project = getProjectFor (edit);

    if (project == nullptr || project->isReadOnly())
        return TRANS("The current project is read-only, so new clips can't be recorded into it!");

    auto* format = input.getFormatToUse();

    if (format == nullptr)
        return TRANS("Couldn't record!");

    juce::File file;
    const auto result = getRecordingFileForPattern (*this, file, *format);

    if (result.failed())
        return result.getErrorMessage();

    // Too little room on the disk: nothing is started.
    if (DiskSpaceCheckTask::isSpaceTooLow (DiskSpaceCheckTask::freeSpaceReader() (file)))
        return TRANS("Recording error - disk space is getting dangerously low!");

    auto context = std::make_unique<RecordingContext> (file, edit.getTransport());
    context->sampleRate = sampleRate > 0.0 ? sampleRate : 44100.0;

    const int numChannels = input.getNumChannels();
    // The time stamp counts samples from the start of the edit: a start at 10 seconds and 48000 Hz
    // gives 480000. applyLastRecordingToEdit replaces it once the clip's final place is known.
    auto metadata = juce::WavAudioFormat::createBWAVMetadata ({}, {}, {}, juce::Time::getCurrentTime(),
                                                              (juce::int64) (playStart * context->sampleRate), {});
    context->writer = std::make_unique<AudioFileWriter> (AudioFile (file), format, numChannels,
                                                          context->sampleRate, input.bitDepth, metadata, 0);

    if (! context->writer->isOpen())
    {
        writeErrorLine ("Record fail: couldn't write to file: " + file.getFullPathName());
        // The writer has to let go of the file before the file can be deleted.
        context->writer.reset();
        context.reset();
        file.deleteFile();
        return TRANS("Couldn't record!") + "\n\n" + TRANS("Couldn't create the file: XZZX").replace ("XZZX", file.getFullPathName());
    }

    // The queue to the recording thread is made here, before any block arrives.
    context->allocateFifo (numChannels, 10.0);
    context->firstBlockPending = true;
    insidePunchRange = false;

    context->adjustSeconds = getLatencyAdjustmentSeconds();
    // An adjustment of 0.020 seconds at 48000 Hz gives 960 samples to drop. recordBlock corrects
    // this number once, when the first block shows where it really lies.
    context->startAdjustment = juce::roundToInt (context->adjustSeconds * context->sampleRate);

    // Without marks or a loop the range runs from the given start with practically no end. With
    // punchIn set it stays like this.
    double start = recordStart, end = recordStart + maxRecordedEditTime;
    auto& ph = InputDeviceInstance::context.playHead;

    if (! punchIn)
    {
        context->punchMode = isPunchInOutRecording (edit);

        if (context->punchMode)
        {
            const auto marks = viewState.getMarkedRegion();
            const double lo = marks.getStart(), hi = marks.getEnd();
            // Recording begins up to half a second ahead of the in-marker, but not before
            // recordStart. A marker at 10 gives 9.5 when starting from 8, and 9.8 when starting
            // from 9.8. applyLastRecordingToEdit trims the lead-in off the clip.
            const double s = juce::jmax (lo - 0.5, recordStart);
            double loopStart;

            {
                const juce::ScopedLock pl (ph.lock);
                loopStart = ph.loopStart;
            }

            // With a count-in and a loop that begins after the in-marker, the recording starts
            // with the loop instead.
            start = (edit.getNumCountInBeats() > 0 && loopStart > lo) ? loopStart : s;
            context->punchStart = juce::jmax (lo, s);

            // The out-marker counts if playback starts more than half a second before it. Input
            // arrives late by the adjustment, so recording goes on beyond the marker: a marker at
            // 20 and an adjustment of 0.02 give an end of 20.82.
            if (hi - 0.5 > playStart)
            {
                end = context->adjustSeconds + 0.8 + hi;
                context->punchEnd = juce::jmax (hi, context->punchStart);
            }
            else
            {
                // Starting near or after the out-marker leaves the recording open-ended, and the
                // punch range with it.
                context->punchEnd = juce::jmax (end, context->punchStart);
            }
        }
        else
        {
            const juce::ScopedLock pl (ph.lock);

            // The file then begins at the loop start, which makeLoopTakes relies on when it cuts
            // the file at multiples of the loop length.
            if (ph.looping)
                start = ph.loopStart;
        }
    }

    context->recordStart = start;
    context->recordEnd = juce::jmax (end, start);
    // A threshold of -50 dB or lower switches the trigger off, and recording starts with the first
    // block in range.
    context->triggered = input.recordTriggerDb <= -50.0f;

    if (UserSettings::getInstance().getViewOption (UserSettings::waveformsVisible))
        if (auto* thumbnails = RecordingThumbnailManager::getInstance())
        {
            context->thumbnail = thumbnails->getThumbnailFor (file);
            context->thumbnail->thumb->reset (numChannels, context->sampleRate, 0);
            context->thumbnail->recordStartTime = context->recordStart;
        }

    // The thread has to know the context before the audio callback can fill its queue.
    if (auto* thread = WaveInputRecordingThread::getInstance())
        thread->addContext (*context);

    {
        // Installing the context is the last step, since from here on acceptInputBuffer records
        // into it. Any earlier return therefore leaves the instance without a recording.
        const juce::ScopedLock sl (recordingLock);
        recordingContext = std::move (context);
    }

    return {};
}

void WaveInputDeviceInstance::closeRecordingFile()
{
    RecordingContext* c;

    {
        const juce::ScopedLock ll (liveNodeLock);
    }

    {
        const juce::ScopedLock sl (recordingLock);
        c = recordingContext.get();
    }

    // The context stays installed after its file is closed, so applyLastRecordingToEdit can still
    // collect the recording from it.
    if (c != nullptr && c->writer != nullptr)
        if (auto* thread = WaveInputRecordingThread::getInstance())
            thread->closeFileWriter (*c);
}

void WaveInputDeviceInstance::discardRecordings()
{
    std::unique_ptr<RecordingContext> c;

    {
        const juce::ScopedLock sl (recordingLock);
        c = std::move (recordingContext);
    }

    if (c == nullptr)
        return;

    // The path is copied because the context is gone when the file is deleted, and the file must
    // be closed before that.
    const auto file = c->file;
    destroyContext (std::move (c));
    AudioFile (file).deleteFile();
}

bool WaveInputDeviceInstance::stopRecording()
{
    double recordStart;

    {
        // The start is copied so that this lock is free again before the playback context is
        // called below.
        const juce::ScopedLock sl (recordingLock);

        if (recordingContext == nullptr)
            return false;

        recordStart = recordingContext->recordStart;
    }

    double position;

    {
        auto& ph = context.playHead;
        const juce::ScopedLock pl (ph.lock);
        // This maps the current stream time to edit time. With sync points of 100 in the stream
        // and 4 in the edit, speed 1 and a stream time of 107, the position is 11. The formula
        // doesn't wrap at a loop end, so it goes on growing over the passes.
        position = (ph.currentStreamTime - ph.streamSyncTime) * ph.speed + ph.sourceSyncTime;
    }

    context.stopRecording (*this, false, recordStart, position);
    return true;
}

//==============================================================================
void WaveInputDeviceInstance::acceptInputBuffer (const float* const* deviceChannels, int numDeviceChannels, int numSamples,
                                                 LevelMeasurer* measurer, RetrospectiveRecordBuffer* retro,
                                                 double streamTime, bool firstInstance)
{
    if (numSamples <= 0)
        return;

    auto& input = getWaveInput();
    const int numChannels = input.getNumChannels();

    if (numDeviceChannels != 0)
    {
        // Memory is kept when the buffer is already large enough, which avoids allocations on the
        // audio thread.
        inputBuffer.setSize (numChannels, numSamples, false, false, true);

        auto copyChannel = [&] (int destChannel, int deviceChannel)
        {
            // A channel the device doesn't deliver becomes silence, or samples of the previous
            // block would be heard and recorded again.
            if (juce::isPositiveAndBelow (deviceChannel, numDeviceChannels) && deviceChannels[deviceChannel] != nullptr)
                inputBuffer.copyFrom (destChannel, 0, deviceChannels[deviceChannel], numSamples);
            else
                inputBuffer.clear (destChannel, 0, numSamples);
        };

        // A mono input may have its index on either side, the other one being negative.
        const int left = input.getLeftChannel() >= 0 ? input.getLeftChannel() : input.getRightChannel();
        copyChannel (0, left);

        if (numChannels > 1)
            copyChannel (1, input.getRightChannel());
    }

    const float gainDb = input.inputGainDb;

    // A gain within 0.01 dB of zero leaves the samples untouched. For comparison, 6 dB gives a
    // factor of about 1.995.
    if (gainDb > 0.01f || gainDb < -0.01f)
    {
        const float g = std::pow (10.0f, gainDb * 0.05f);

        if (g == 0.0f)
            inputBuffer.clear();
        else if (g != 1.0f)
            inputBuffer.applyGain (g);
    }

    // The level is measured after the gain, so the meter shows what is recorded.
    if (measurer != nullptr)
        measurer->processBuffer (inputBuffer, 0, numSamples);

    auto& ph = context.playHead;
    double speed, editTime;

    {
        // Speed and position are read under one lock, so that they belong to the same state of the
        // play head.
        const juce::ScopedLock pl (ph.lock);
        speed = ph.speed;
        editTime = ph.getPositionForStreamTime (streamTime);
    }

    if (retro != nullptr)
    {
        // The instances all hear the same device block, so it is stored once. The position is
        // updated by each, because each edit has its own play head.
        if (firstInstance)
        {
            auto* device = getCurrentAudioDevice();
            retro->writeBlock (inputBuffer, numSamples, streamTime,
                               device != nullptr ? device->getCurrentSampleRate() : 44100.0);
        }

        retro->updatePosition (edit.getProjectItemID(), speed != 0.0, editTime, numSamples);
    }

    {
        const juce::ScopedLock ll (liveNodeLock);
        // Knowing that the block is silent lets the live nodes skip copying it.
        const bool clear = inputBuffer.hasBeenCleared();

        for (auto* n : liveNodes)
            n->addInput (inputBuffer, clear, numSamples);
    }

    // The lock is held until the block is queued, so the context can't be moved away and destroyed
    // in the middle of it.
    const juce::ScopedLock sl (recordingLock);

    if (recordingContext != nullptr)
        recordBlock (*recordingContext, numSamples, streamTime);
}

void WaveInputDeviceInstance::recordBlock (RecordingContext& c, int n, double streamTime)
{
    auto& ph = context.playHead;
    double t;

    {
        const juce::ScopedLock pl (ph.lock);
        // This is the edit time of the block's first sample, by the same formula as in
        // stopRecording. It too runs on past a loop end, so that all passes go into one file in
        // sequence.
        t = (streamTime - ph.streamSyncTime) * ph.speed + ph.sourceSyncTime;
    }

    const double e = juce::jmax (t + n / c.sampleRate, t);
    // A block that overlaps the punch range in part already counts as inside. This is set before
    // the checks below, so it also turns false again after the range.
    insidePunchRange = t < c.punchEnd && e > c.punchStart;

    // With a negative adjustment the input arrives early: what belongs at the record start
    // came before it, and is taken from there rather than padded with silence.
    if (t >= c.recordEnd || e <= c.recordStart + juce::jmin (0.0, c.adjustSeconds))
        return;

    if (! c.triggered)
    {
        // The peak is taken over all channels. A peak of 0.1 is -20 dB and passes a threshold of
        // -30; silence counts as -100 dB, because the logarithm of 0 has no finite value.
        const float peak = inputBuffer.getMagnitude (0, n);
        const float level = peak > 0.0f ? 20.0f * std::log10 (peak) : -100.0f;

        if (! (level > getWaveInput().recordTriggerDb))
            return;

        c.triggered = true;
        // The block that passes the threshold is recorded from its beginning, and the start moves
        // there so that the clip lies where the sound was heard.
        c.recordStart = t;
        c.recordEnd = juce::jmax (c.recordEnd, t);

        if (c.thumbnail != nullptr)
            c.thumbnail->recordStartTime = t;
    }

    if (c.firstBlockPending)
    {
        c.firstBlockPending = false;
        // The distance between the first block and the record start is settled here. A block at
        // 9.995 for a start at 10 means 240 more samples to drop at 48000 Hz, so 960 becomes 1200;
        // a block at 10.005 leaves 720.
        c.startAdjustment -= juce::roundToInt ((t - c.recordStart) * c.sampleRate);
    }

    auto& a = c.startAdjustment;

    // A negative count is padded with silence at once. A positive one is used up over the blocks:
    // 1200 with blocks of 512 leaves 688, then 176, and the third block is recorded from its
    // sample 176 on, which makes 336 samples.
    if (a < 0)
    {
        c.addSilenceToRecord ((int) -a);
        a = 0;
        c.addBlockToRecord (inputBuffer, 0, n);
    }
    else if (a == 0)
    {
        c.addBlockToRecord (inputBuffer, 0, n);
    }
    else if (a < n)
    {
        c.addBlockToRecord (inputBuffer, (int) a, n - (int) a);
        a = 0;
    }
    else
    {
        a -= n;
    }
}

//==============================================================================
void WaveInputDeviceInstance::applyLastRecordingToEdit (bool isLooping, bool discard, SelectionManager* selectionManager,
                                                        double recordStart, double stopPosition,
                                                        double, double)
{
    CRASH_TRACER;
    std::unique_ptr<RecordingContext> c;

    {
        // Taking the context out ends the recording, since later blocks find none. It lives on
        // here until finish or one of the deleting paths destroys it.
        const juce::ScopedLock sl (recordingLock);
        c = std::move (recordingContext);
    }

    if (c == nullptr)
        return;

    // The file has to be complete before its length is read and a project item is made of it.
    if (auto* thread = WaveInputRecordingThread::getInstance())
        if (c->writer != nullptr)
            thread->closeFileWriter (*c);

    const auto file = c->file;
    const AudioFile audioFile (file);

    // The file begins at the context's record start (a punch range or the trigger moves
    // it from the transport's), so the clip is placed from there.
    recordStart = c->recordStart;

    if (auto* afm = AudioFileManager::getInstance())
        afm->forceFileUpdate (audioFile);

    // Ends the work while keeping the file. The paths that throw the audio away destroy the
    // context themselves and delete the file afterwards.
    auto finish = [&] { destroyContext (std::move (c)); };

    if (file.getFullPathName().isEmpty() || ! file.existsAsFile() || file.getSize() == 0)
        return finish();

    const auto info = audioFile.getInfo();
    const double recordedLength = info.sampleRate > 0.0 ? info.lengthInSamples / info.sampleRate : 0.0;

    auto& input = getWaveInput();
    auto* track = findTargetTrack();

    if (discard)
    {
        destroyContext (std::move (c));
        audioFile.deleteFile();
        return;
    }

    auto tellWhereTheFileIs = [&file] (const juce::String& message)
    {
        showBubbleMessageError (message + "\n" + TRANS("The recording was kept in this file:") + "\n" + file.getFullPathName());
    };

    // The track went while recording: the audio is not thrown away.
    if (track == nullptr)
    {
        tellWhereTheFileIs (TRANS("Couldn't add the new recording to the project!"));
        return finish();
    }

    const auto marks = viewState.getMarkedRegion();
    const double lo = marks.getStart(), hi = marks.getEnd();
    const bool punchMode = isPunchInOutRecording (edit);
    // The clip can't be longer than the file: from 10 to a stop at 15 with 4.9 seconds recorded,
    // the duration is 4.9.
    const double duration = juce::jmin (stopPosition - recordStart, recordedLength);

    // Up to 10 ms counts as nothing recorded. The message names the likeliest cause in turn: the
    // trigger level was not reached, playback stopped before the punch-in, or the file is simply
    // empty.
    if (duration <= 0.01)
    {
        juce::String message;

        if (! c->triggered)
            message = TRANS("The device \"XZZX\" \nnever reached the trigger threshold set for recording (THRX).")
                        .replace ("THRX", getGainDbText (input.recordTriggerDb, 2, -96.0f));
        else if (punchMode && stopPosition <= recordStart)
            message = TRANS("The device \"XZZX\" \nnever got as far as the punch-in marker, so didn't start recording!");
        else
            message = TRANS("The device \"XZZX\" \nrecorded a zero-length file which won't be added to the edit");

        showBubbleMessageError (message.replace ("XZZX", input.getName()));
        destroyContext (std::move (c));
        audioFile.deleteFile();
        return;
    }

    auto project = getProjectFor (edit);
    ProjectItem::Ptr item;

    if (project != nullptr)
        item = project->createNewItem (file, "wave", file.getFileNameWithoutExtension(), {}, ProjectItem::recorded, true);

    if (item == nullptr)
    {
        tellWhereTheFileIs ((project != nullptr && project->isReadOnly())
                              ? TRANS("Couldn't add the new recording to the project, because the project is read-only")
                              : TRANS("Couldn't add the new recording to the project!"));
        return finish();
    }

    edit.restartUndoTransactionTimer();
    // The end follows the duration here and is limited to the markers further down.
    double clipEnd = recordStart + duration;
    juce::Array<ProjectItem::Ptr> takes;
    juce::Array<juce::File> recordedFiles { file };

    if (isLooping)
    {
        // The item of the whole file goes in first, because makeLoopTakes shortens that file to
        // the first pass and appends the later ones.
        takes.add (item);
        makeLoopTakes (*project, *item, std::abs (hi - lo), recordedLength, takes, recordedFiles);
    }

    // The clip ends at the out-marker at the latest, though it lasts at least half a second at
    // this stage. From 10 with 11 seconds recorded and the marker at 14 it ends at 14; with 0.3
    // seconds recorded it ends at 10.5.
    if (punchMode || viewState.loopPlayback.get())
        clipEnd = clipEnd < recordStart + 0.5 ? recordStart + 0.5 : juce::jmin (hi, clipEnd);

    const auto name = getNewClipName (*track);
    const bool replace = input.recordMode == WaveInputDevice::replaceMode;
    WaveAudioClip* clip = nullptr;

    if (replace && punchMode)
    {
        // Inserting from the in-marker clears old clips from there on and spares those under the
        // lead-in. With a marker at 10, a record start at 9.5 and an end at 15, the clip is
        // inserted from 10 to 15 and then stretched back to 9.5, where the file really begins.
        clip = insertWaveClip (*track, name, item->getID(), lo, clipEnd - lo, 0.0, true);

        if (clip != nullptr)
        {
            const double newStart = juce::jlimit (0.0, maxRecordedEditTime, recordStart);
            // The end is read before the start changes, since it is worked out from start and
            // length.
            const double end = clip->getEndTime();
            clip->state.setProperty (ModelIds::start, newStart, &edit.getUndoManager());
            clip->state.setProperty (ModelIds::length, juce::jmax (0.0, end - newStart), &edit.getUndoManager());
        }
    }
    else
    {
        clip = insertWaveClip (*track, name, item->getID(), recordStart, clipEnd - recordStart, 0.0, replace);
    }

    edit.restartUndoTransactionTimer();

    if (clip == nullptr)
    {
        writeErrorLine ("Couldn't insert new clip after recording: " + juce::String (recordStart) + " " + juce::String (recordStart)
                   + " " + juce::String (clipEnd) + " " + juce::String (c->adjustSeconds) + " " + juce::String (recordedLength));
        // The audio is kept, and the user is told where to find it.
        tellWhereTheFileIs (TRANS("Couldn't add the new recording to the project!"));
        return finish();
    }

    if (punchMode)
    {
        auto& um = edit.getUndoManager();

        // The lead-in is hidden rather than cut from the file. A clip from 9.5 to 15 with the
        // marker at 10 gets start 10, offset 0.5 and length 5, so the sound stays in its place.
        if (clip->getStartTime() < lo)
        {
            const double end = clip->getEndTime();
            const double moved = lo - clip->getStartTime();
            clip->state.setProperty (ModelIds::start, juce::jlimit (0.0, maxRecordedEditTime, lo), &um);
            clip->state.setProperty (ModelIds::offset, juce::jmax (0.0, (double) clip->state.getProperty (ModelIds::offset) + moved), &um);
            clip->state.setProperty (ModelIds::length, juce::jmax (0.0, end - lo), &um);
        }

        // The tail beyond the out-marker goes in the same way, unless the clip starts within 0.1
        // seconds of the marker or after it, where next to nothing would be left.
        if (clip->getEndTime() > hi && clip->getStartTime() < hi - 0.1)
            clip->state.setProperty (ModelIds::length,
                                     juce::jlimit (0.0, maxRecordedEditTime - clip->getStartTime(), hi - clip->getStartTime()), &um);
    }

    // This is where the file's first sample lies in the edit: start 10 and offset 0.5 at 48000 Hz
    // give 456000. All takes get the same value, because each pass lies at the same place in the
    // edit.
    const auto timeReference = (juce::int64) ((clip->getStartTime() - clip->getOffset()) * c->sampleRate);

    for (auto& f : recordedFiles)
    {
        AudioFileUtils::setBWAVTimeReference (f, timeReference);

        if (auto* afm = AudioFileManager::getInstance())
            afm->forceFileUpdate (AudioFile (f));
    }

    if (selectionManager != nullptr)
    {
        selectionManager->select (clip, false);
        selectionManager->scrollToShowSelection();
    }

    // Every pass of a loop recording is a take of the one clip, the first pass first; a
    // single pass is the clip's one take.
    if (! takes.isEmpty())
        for (auto& t : takes)
            clip->addTake (t->getID());

    finish();
}

void WaveInputDeviceInstance::makeLoopTakes (Project& project, ProjectItem& item, double loopLength,
                                             double recordedLength, juce::Array<ProjectItem::Ptr>& takes,
                                             juce::Array<juce::File>& recordedFiles)
{
    CRASH_TRACER;
    const auto file = item.getSourceFile();
    const double P = loopLength;
    auto* afm = AudioFileManager::getInstance();

    auto failed = []
    {
        showWarningMessageBox (TRANS("Recording"), TRANS("Couldn't create audio files for multiple takes"));
    };

    // Without a loop length there is nothing to cut, and the recording remains a single take.
    if (! (P > 0.0))
        return;

    // The later passes are copied out before the original is shortened, because they are read from
    // it. A loop of 4 seconds and a recording of 11 give 4 to 8 as take 2 and 8 to 11 as take 3,
    // as long as that rest reaches minimumTakeLength; for n = 4 the length is 0 and the loop ends.
    for (int n = 2;; ++n)
    {
        const double from = (n - 1) * P;
        const double to = std::max (std::min (n * P, recordedLength), from);

        if (to - from < minimumTakeLength)
            break;

        auto takeFile = file.getSiblingFile (file.getFileNameWithoutExtension() + "_take_" + juce::String (n))
                            .withFileExtension (file.getFileExtension());

        // An existing file isn't overwritten; the take gets another free name.
        if (takeFile.exists())
            takeFile = takeFile.getNonexistentSibling();

        if (afm != nullptr)
            afm->releaseFile (AudioFile (file));

        // A negative result means that the copy failed, and whatever was written of the take is
        // removed.
        if (AudioFileUtils::copySectionToNewFile (file, takeFile, { from, to }) < 0)
        {
            takeFile.deleteFile();
            failed();
            break;
        }

        if (auto takeItem = project.createNewItem (takeFile, "wave",
                                                   file.getFileNameWithoutExtension() + " #" + juce::String (n),
                                                   {}, ProjectItem::recorded, true))
        {
            takes.add (takeItem);
            recordedFiles.add (takeFile);
        }
    }

    // The recorded file keeps the first pass only.
    const auto firstPass = file.getNonexistentSibling();

    // The first pass is written beside the original and then moved over it, since a file can't be
    // read and replaced at once. Here an empty copy also counts as failed, because it would
    // replace the recording.
    if (AudioFileUtils::copySectionToNewFile (file, firstPass, { 0.0, std::max (0.0, P) }) <= 0)
    {
        firstPass.deleteFile();
        failed();
        return;
    }

    // On Windows a file that is still open can't be replaced, so it is released before the move.
    if (afm != nullptr)
        afm->releaseFile (AudioFile (file));

    if (! firstPass.moveFileTo (file))
    {
        firstPass.deleteFile();
        failed();
        return;
    }

    if (afm != nullptr)
        afm->forceFileUpdate (AudioFile (file));

    item.getLength();
}

//==============================================================================
bool WaveInputDeviceInstance::applyRetrospectiveRecord (SelectionManager* selectionManager)
{
    CRASH_TRACER;
    auto& input = getWaveInput();
    auto* track = findTargetTrack();
    auto* retro = input.retrospective.get();

    // Placing the audio takes a track, a buffer and at least one sample in it; otherwise nothing
    // is touched.
    if (track == nullptr || retro == nullptr || retro->fifo == nullptr || retro->fifo->getNumReady() <= 0)
        return false;

    auto* format = input.getFormatToUse();

    if (format == nullptr)
        return false;

    juce::File file;

    if (getRecordingFileForPattern (*this, file, *format).failed())
        return false;

    {
        // The file gets a time-reference field now, so that its place in the edit can be
        // written into it once the clip is made.
        juce::StringPairArray metadata;
        AudioFileUtils::createBWAVMetadata (metadata, 0);
        // Channel count and rate come from the buffer, not from the current device, because the
        // samples were captured in that format.
        AudioFileWriter writer (AudioFile (file), format, retro->numChannels, retro->sampleRate, input.bitDepth, metadata, 0);
        bool written = writer.isOpen();
        juce::AudioBuffer<float> scratch (retro->numChannels, 1000);

        // Reading empties the FIFO, so the same audio doesn't become a second clip. 2500 samples
        // are written as 1000, 1000 and 500, and the first failure ends the loop.
        while (written && retro->fifo->getNumReady() > 0)
        {
            const int n = juce::jmin (1000, retro->fifo->getNumReady());
            written = retro->fifo->read (scratch, 0, n) && writer.appendBuffer (scratch, n);
        }

        // A file that lacks any of its writes, its header included, becomes no clip.
        const auto closed = writer.close();

        if (! written || closed.failed())
        {
            writeErrorLine ("Retrospective record: couldn't write " + file.getFullPathName()
                            + (closed.failed() ? ": " + closed.getErrorMessage() : juce::String()));
            file.deleteFile();
            return false;
        }
    }

    if (auto* afm = AudioFileManager::getInstance())
    {
        afm->releaseFile (AudioFile (file));
        afm->forceFileUpdate (AudioFile (file));
    }

    auto project = getProjectFor (edit);
    auto item = project != nullptr ? project->createNewItem (file, "wave", file.getFileNameWithoutExtension(), {},
                                                             ProjectItem::recorded, true)
                                   : ProjectItem::Ptr();

    if (item == nullptr)
        return false;

    edit.restartUndoTransactionTimer();
    const auto name = getNewClipName (*track);
    const auto info = AudioFile (file).getInfo();
    const double length = info.sampleRate > 0.0 ? info.lengthInSamples / info.sampleRate : 0.0;

    auto* device = getCurrentAudioDevice();
    // The stored times mark the beginning of the newest block, so one block length is added below
    // to reach its end.
    const double block = device != nullptr && device->getCurrentSampleRate() > 0.0
                           ? device->getCurrentBufferSizeSamples() / device->getCurrentSampleRate()
                           : 16.0 / 44100.0;
    const double adjust = getLatencyAdjustmentSeconds();

    auto& ph = context.playHead;
    double speed, endTime, position;

    {
        // All three values are taken under one lock, so that they describe the same moment.
        const juce::ScopedLock pl (ph.lock);
        speed = ph.speed;
        endTime = ph.getPositionForStreamTime (retro->lastStreamTime);
        position = ph.getPosition();
    }

    double u;
    auto found = retro->positions.find (edit.getProjectItemID());

    if (speed != 0.0)
    {
        // While playing, the clip ends where the newest audio was heard, less the latency. With
        // endTime at 40, 30 seconds of audio, a block of 0.01 and an adjustment of 0.02, it starts
        // at 9.99.
        u = endTime - length + block - adjust;
    }
    else if (found != retro->positions.end() && found->second.editTime >= 0.0 && found->second.secondsSinceStopped < 20.0)
    {
        // If playback stopped less than 20 seconds ago, the audio is laid out as if it had gone
        // on. Setting editTime to -1 uses the entry up, so a second call doesn't reuse the old
        // stop position until playback has moved again.
        const double e = found->second.editTime + found->second.secondsSinceStopped;
        found->second.editTime = -1.0;
        u = e - length + block - adjust;
    }
    else
    {
        // With no recent playback to go by, the clip ends at the play head, or begins there if the
        // play head is less than 5 seconds into the edit.
        u = position >= 5.0 ? position - length : juce::jmax (position, 0.0);
    }

    // A start before 0 is turned into an offset: for u = -10 and 30 seconds of audio, the clip
    // starts at 0, lasts 20 seconds and skips the first 10 of the file.
    auto* clip = insertWaveClip (*track, name, item->getID(), juce::jmax (u, 0.0), length + juce::jmin (u, 0.0),
                                 juce::jmax (-u, 0.0), false);

    if (clip == nullptr)
        return false;

    // As with ordinary recordings, the file is stamped with the edit time of its first sample,
    // here counted at the buffer's rate.
    AudioFileUtils::setBWAVTimeReference (file, (juce::int64) ((clip->getStartTime() - clip->getOffset()) * retro->sampleRate));

    if (auto* afm = AudioFileManager::getInstance())
        afm->forceFileUpdate (AudioFile (file));

    if (selectionManager != nullptr)
    {
        selectionManager->select (clip, false);
        selectionManager->scrollToShowSelection();
    }

    return true;
}

//==============================================================================
AudioNode* WaveInputDeviceInstance::createLiveInputNode()
{
    // The node receives no input until prepareAudioNodeToPlay enters it in liveNodes.
    return new InputAudioNode (*this);
}

WaveInputDeviceInstance::InputAudioNode::InputAudioNode (WaveInputDeviceInstance& i)
    : instance (i), buffer (i.getWaveInput().getNumChannels(), 512)
{
    auto* device = getCurrentAudioDevice();
    // This rate and the small buffer are provisional; prepareAudioNodeToPlay replaces both.
    sampleRate = device != nullptr ? device->getCurrentSampleRate() : 44100.0;
    buffer.clear();
}

WaveInputDeviceInstance::InputAudioNode::~InputAudioNode()
{
    // The node must leave the list before its memory goes, or acceptInputBuffer would call a
    // deleted node.
    unregister();
}

void WaveInputDeviceInstance::InputAudioNode::unregister()
{
    // acceptInputBuffer holds this lock while it feeds the nodes, so a pass in progress ends
    // first, and afterwards this node gets no more input.
    const juce::ScopedLock sl (instance.liveNodeLock);
    instance.liveNodes.removeAllInstancesOf (this);
}

void WaveInputDeviceInstance::InputAudioNode::getAudioNodeProperties (AudioNodeProperties& p)
{
    p.hasAudio = true;
    p.hasMidi = false;
    // A larger channel count already asked for is kept.
    p.numberOfChannels = juce::jmax (p.numberOfChannels, instance.getWaveInput().getNumChannels());
}

void WaveInputDeviceInstance::InputAudioNode::prepareAudioNodeToPlay (const AudioNodePrepareInfo& info)
{
    {
        // nodeLock is released before liveNodeLock is taken. acceptInputBuffer takes them the
        // other way round, through addInput, so holding both here could deadlock the two threads.
        const juce::ScopedLock nl (nodeLock);
        sampleRate = info.sampleRate;
        samplesAvailable = 0;
        lastRenderTime = now();
        // There is room for eight blocks, 4096 samples for blocks of 512, which evens out input
        // and rendering that don't alternate strictly.
        buffer.setSize (instance.getWaveInput().getNumChannels(), 8 * juce::jmax (1, info.blockSizeSamples));
        buffer.clear();
        bufferIsClear = true;
    }

    const juce::ScopedLock sl (instance.liveNodeLock);
    instance.liveNodes.addIfNotAlreadyThere (this);
}

void WaveInputDeviceInstance::InputAudioNode::releaseAudioNodeResources()
{
    unregister();
}

void WaveInputDeviceInstance::InputAudioNode::addInput (const juce::AudioBuffer<float>& in, bool inputIsClear, int n)
{
    const juce::ScopedLock nl (nodeLock);

    // When the new block doesn't fit, all waiting samples are dropped and the newest are kept, so
    // that live sound doesn't lag behind. With room for 4096 and 3800 waiting, a block of 512 does
    // this.
    if (samplesAvailable > buffer.getNumSamples() - n)
        samplesAvailable = 0;

    // A block larger than the whole buffer is ignored.
    if (n > buffer.getNumSamples())
        return;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        if (inputIsClear)
        {
            // Silence has to be written over old samples, or they would sound again. While the
            // buffer has held nothing but silence, even this can be skipped.
            if (! bufferIsClear)
                buffer.clear (c, samplesAvailable, n);
        }
        else
        {
            // Input with fewer channels than the buffer repeats its last channel.
            buffer.copyFrom (c, samplesAvailable, in, juce::jmin (c, in.getNumChannels() - 1), 0, n);
        }
    }

    if (! inputIsClear)
        bufferIsClear = false;

    samplesAvailable += n;
}

void WaveInputDeviceInstance::InputAudioNode::renderAdding (const AudioRenderContext& rc)
{
    const auto t = now();

    // After a long gap between two renders the waiting input is out of date and is dropped, so
    // that it isn't heard late. prepareAudioNodeToPlay sets the time as well, so the first render
    // doesn't count as a gap by itself.
    if (t > lastRenderTime + 150)
    {
        const juce::ScopedLock nl (nodeLock);
        samplesAvailable = 0;
    }

    lastRenderTime = t;

    if (rc.audioBuffer == nullptr)
        return;

    const juce::ScopedLock nl (nodeLock);
    // If less input waits than is asked for, the rest of the block gets nothing from this node.
    const int n = juce::jmin (rc.numSamples, samplesAvailable);

    if (! bufferIsClear && n > 0)
    {
        auto& dest = *rc.audioBuffer;

        for (int d = 0; d < juce::jmin (dest.getNumChannels(), 2); ++d)
        {
            // A mono input is sent to both output channels.
            const int src = juce::jmin (d, buffer.getNumChannels() - 1);

            // A cleared destination holds zeros, so copying gives the same result as adding.
            if (dest.hasBeenCleared())
                dest.copyFrom (d, rc.startSample, buffer, src, 0, n);
            else
                dest.addFrom (d, rc.startSample, buffer, src, 0, n);
        }
    }

    const int remaining = juce::jmax (0, samplesAvailable - n);

    // More left over than was just played means that input is piling up, and it is dropped to keep
    // the delay short. With blocks of 512, 1536 waiting samples leave 1024, which go; 1024 waiting
    // leave 512, which move to the front for the next block.
    if (remaining > n)
    {
        samplesAvailable = 0;
    }
    else
    {
        for (int c = 0; c < buffer.getNumChannels() && remaining > 0; ++c)
            std::memmove (buffer.getWritePointer (c), buffer.getReadPointer (c, n), sizeof (float) * (size_t) remaining);

        samplesAvailable = remaining;
    }
}

} // namespace quorvelle_engine
