// MIDI input instances: capturing a recording, live play into the graph, loop passes.
#include "quorvelle_MidiInputDeviceInstance.h"
#include "quorvelle_MidiTimecodeReader.h"
#include "quorvelle_DeviceManager.h"
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

// Connects a MIDI input to an edit's playback: incoming messages are captured with edit-time
// stamps and passed straight on to the nodes that play them into tracks. handleMessage feeds both,
// and a node queues what it gets until its next render, which can also replay earlier loop passes.
// A recording goes through prepareToRecord, which empties the capture, then startRecording, then a
// stop that leaves the capture to be turned into clips. Locks nest in one order: the input's
// instance lock, this instance's lock, then a node's own locks.
MidiInputDeviceInstanceBase::MidiInputDeviceInstanceBase (MidiInputDevice& d, EditPlaybackContext& c)
    : InputDeviceInstance (d, c, c.edit)
{
    d.addInstance (this);
}

MidiInputDeviceInstanceBase::~MidiInputDeviceInstanceBase()
{
    getMidiInput().removeInstance (this);
}

bool MidiInputDeviceInstanceBase::isLivePlayEnabled()
{
    return owner.endToEnd && InputDeviceInstance::isLivePlayEnabled();
}

bool MidiInputDeviceInstanceBase::isRecordingActive()
{
    return getMidiInput().recEnabled && InputDeviceInstance::isRecordingActive();
}

bool MidiInputDeviceInstanceBase::shouldTrackContentsBeMuted()
{
    return recording.load() && ! getMidiInput().mergeRecordings;
}

juce::String MidiInputDeviceInstanceBase::prepareToRecord (int, bool, double playStart, double, double)
{
    const juce::ScopedLock sl (getMidiInput().instanceLock);
    startTime = playStart;
    // Cleared here and not when recording stops, so the last capture stays readable until the next
    // recording is prepared.
    recorded.clear();
    loopRecording = context.viewState.loopPlayback.get();
    return {};
}

void MidiInputDeviceInstanceBase::refreshStreamTime()
{
    // The stream time of the block now playing, so that messages arriving before the
    // next block are already stamped right.
    if (auto* dm = DeviceManager::getInstanceIfExists())
        getMidiInput().updateStreamTime (dm->streamTime.load() + dm->outputLatencySeconds.load());
}

bool MidiInputDeviceInstanceBase::startRecording()
{
    if (! recording.load())
    {
        // Stamping is brought up to date before the flag goes up, so the first captured message
        // already has a current stream time.
        refreshStreamTime();
        recording = true;
    }

    return recording.load();
}

void MidiInputDeviceInstanceBase::closeRecordingFile()
{
    recording = false;
    // addLiveMessage tests this flag and not `recording`, so loop passes stop collecting here. The
    // captured events are left alone.
    loopRecording = false;
}

bool MidiInputDeviceInstanceBase::stopRecording()
{
    if (! recording.load())
        return false;

    double end;

    {
        auto& ph = context.playHead;
        const juce::ScopedLock sl (ph.lock);
        // Stream time becomes edit time by measuring from the sync point: with stream sync 100,
        // source sync 8 and speed 1, stream time 102.5 gives 10.5. The play head's lock is
        // released before the context is called below.
        end = (ph.currentStreamTime - ph.streamSyncTime) * ph.speed + ph.sourceSyncTime;
    }

    context.stopRecording (*this, false, startTime, end);
    return true;
}

AudioNode* MidiInputDeviceInstanceBase::createLiveInputNode()
{
    // The node keeps a reference to this instance and uses its lock even in its destructor, so it
    // must be destroyed before the instance.
    return new InputAudioNode (*this);
}

bool MidiInputDeviceInstanceBase::isListening()
{
    if (recording.load())
        return true;

    const juce::ScopedLock sl (lock);
    return ! liveNodes.isEmpty();
}

juce::MidiMessageSequence MidiInputDeviceInstanceBase::getRecordedCopy() const
{
    const juce::ScopedLock sl (getMidiInput().instanceLock);
    return recorded;
}

void MidiInputDeviceInstanceBase::handleMessage (const juce::MidiMessage& m)
{
    if (recording.load() && recorded.getNumEvents() < maxRecordedEvents)
    {
        double t;

        {
            auto& ph = context.playHead;
            const juce::ScopedLock sl (ph.lock);
            // This stamp does not wrap at the loop end but keeps growing from pass to pass.
            // buildPassSequence relies on that to tell the passes apart.
            t = (m.getTimeStamp() - ph.streamSyncTime) * ph.speed + ph.sourceSyncTime;
        }

        recorded.addEvent (juce::MidiMessage (m, t));
    }

    const juce::ScopedLock sl (lock);

    for (auto* n : liveNodes)
        n->addLiveMessage (m);
}

void MidiInputDeviceInstanceBase::updateStreamTime (double streamTime, double blockDuration)
{
    auto& ph = context.playHead;
    // The audio thread must not wait for the play head, so a block that finds the lock taken skips
    // its bookkeeping.
    const juce::ScopedTryLock sl (ph.lock);

    if (! sl.isLocked())
        return;

    if (ph.speed != 0.0)
    {
        timeSinceStop = 0.0;
        lastEditTime = ph.getPositionForStreamTime (streamTime);
    }
    else
    {
        // Counts the seconds since playback stopped, which applyRetrospectiveRecord uses to decide
        // whether lastEditTime is still recent enough.
        timeSinceStop = timeSinceStop.load() + blockDuration;
    }
}

//==============================================================================
MidiInputDeviceInstanceBase::InputAudioNode::InputAudioNode (MidiInputDeviceInstanceBase& i)
    : instance (i)
{
    // The messages are allocated up front and overwritten when something is queued; their first
    // content is a placeholder that is not played, because numPending starts at 0.
    for (int n = 0; n < poolSize; ++n)
        messagePool.add (new juce::MidiMessage (0xf8));
}

MidiInputDeviceInstanceBase::InputAudioNode::~InputAudioNode()
{
    unregister();
}

void MidiInputDeviceInstanceBase::InputAudioNode::unregister()
{
    const juce::ScopedLock sl (instance.lock);
    instance.liveNodes.removeAllInstancesOf (this);
}

void MidiInputDeviceInstanceBase::InputAudioNode::getAudioNodeProperties (AudioNodeProperties& p)
{
    p.hasAudio = false;
    p.hasMidi = true;
    p.numberOfChannels = 0;
}

juce::MidiMessage MidiInputDeviceInstanceBase::InputAudioNode::createProgramChange() const
{
    auto& input = instance.getMidiInput();
    // Channel and program count from 1 while the MIDI bytes count from 0: channel 10 with program
    // 5 gives 0xc9 and 4. Callers check first that both are above 0.
    return juce::MidiMessage (0xc0 | juce::jmin (input.channel - 1, 15), (input.program - 1) & 0x7f, 0.0);
}

void MidiInputDeviceInstanceBase::InputAudioNode::prepareAudioNodeToPlay (const AudioNodePrepareInfo& info)
{
    lastBlockStart = 0.0;
    // Two blocks plus 100 ms: 512 samples at 44100 Hz last 11 whole ms, which gives 122.
    maxGapMs = (int) (info.blockSizeSamples * 1000.0 / info.sampleRate) * 2 + 100;

    // What is queued now (the program change) is meant for the first block.
    lastRenderMs = now();

    {
        const juce::ScopedLock sl (lock);
        numPending = 0;
        auto& input = instance.getMidiInput();

        // The lock is already held and is taken again inside the call, which works because a JUCE
        // CriticalSection is re-entrant. Should the call also add the program change to
        // loopRecorded, the clearing below removes it, so this order matters.
        if (input.channel > 0 && input.program > 0)
            addLiveMessage (createProgramChange());

        const juce::ScopedLock ll (loopLock);
        loopRecorded.clearQuick();
        numPlayable = 0;
    }

    // The node's lock is released by now. handleMessage takes the instance lock first and the
    // node's lock second, so nesting them the other way round here could deadlock.
    const juce::ScopedLock sl (instance.lock);
    instance.liveNodes.addIfNotAlreadyThere (this);
}

void MidiInputDeviceInstanceBase::InputAudioNode::releaseAudioNodeResources()
{
    // Leaving the list comes first, so that handleMessage cannot queue anything after the counts
    // are reset.
    unregister();
    const juce::ScopedLock sl (lock);
    numPending = 0;
    numPlayable = 0;
}

void MidiInputDeviceInstanceBase::InputAudioNode::addLiveMessage (const juce::MidiMessage& m)
{
    auto& input = instance.getMidiInput();

    {
        const juce::ScopedLock sl (lock);

        // Once 128 messages wait for a render, further ones are dropped from live play, though
        // they can still join the loop pass below.
        if (numPending < poolSize)
        {
            auto& slot = *messagePool.getUnchecked (numPending);
            slot = m;

            if (input.channel > 0)
                slot.setChannel (juce::jmin (input.channel, 16));

            ++numPending;
        }
    }

    if (! instance.loopRecording.load())
        return;

    auto& ph = instance.context.playHead;
    double t;
    bool looping;
    double loopStart, loopEnd;

    {
        const juce::ScopedLock sl (ph.lock);

        if (ph.speed == 0.0)
            return;

        t = ph.getPositionForStreamTime (m.getTimeStamp());
        looping = ph.looping;
        loopStart = ph.loopStart;
        loopEnd = ph.loopEnd;
    }

    if (input.quantisation.isActive())
    {
        const auto& tempo = instance.edit.getTempoSequence();

        // The rounding constants for note-offs and note-ons match those in
        // addMidiToTrackAsTransaction, so that a replayed pass follows the same timing as the
        // clip.
        if (m.isNoteOff (true))
            t = input.quantisation.roundTime (tempo, t, 0.9999999999);
        else if (m.isNoteOn (false))
            t = input.quantisation.roundTime (tempo, t, 0.4999999999);
    }

    // Quantising can push a note to the loop end, which the next passes do not reach: in a loop
    // from 4 to 8, a time rounded to 8 is moved to 4.
    if (looping && t >= loopEnd)
        t = loopStart;

    juce::MidiMessage copy (m, t);

    if (input.channel > 0)
        copy.setChannel (juce::jmin (input.channel, 16));

    const juce::ScopedLock sl (loopLock);
    loopRecorded.add (copy);
}

void MidiInputDeviceInstanceBase::InputAudioNode::renderAdding (const AudioRenderContext& rc)
{
    renderSplitAtLoop (rc, [this] (const AudioRenderContext& section, juce::Range<double> editRange)
    {
        renderLiveMessages (section, editRange);
    });
}

void MidiInputDeviceInstanceBase::InputAudioNode::renderLiveMessages (const AudioRenderContext& rc,
                                                                       juce::Range<double> editRange)
{
    // Leaves before the queue is touched, so waiting messages stay for a later call that has a
    // MIDI buffer.
    if (rc.midiBuffer == nullptr)
        return;

    const auto nowMs = now();
    auto& input = instance.getMidiInput();
    const double start = editRange.getStart();
    const double maxOffset = juce::jmax (0.0, editRange.getLength());

    const juce::ScopedLock sl (lock);

    if ((rc.continuity & AudioRenderContext::contiguous) == 0 && input.channel > 0 && input.program > 0)
    {
        auto pc = createProgramChange();
        pc.setTimeStamp (rc.midiTimeOffset);
        rc.midiBuffer->add (pc);
    }

    // After a longer pause in rendering the queue is stale and is thrown away below instead of
    // sounding in a burst. The unsigned subtraction stays right when the millisecond counter
    // wraps.
    if (numPending > 0 && (juce::uint32) (nowMs - lastRenderMs) <= (juce::uint32) maxGapMs)
    {
        const double t0 = messagePool.getUnchecked (0)->getTimeStamp();

        for (int i = 0; i < numPending; ++i)
        {
            auto& m = *messagePool.getUnchecked (i);
            // Offsets count from the first queued message, which lands at the start of the
            // section; the others keep their spacing but are held within its length.
            const double offset = juce::jlimit (0.0, maxOffset, m.getTimeStamp() - t0);
            rc.midiBuffer->add (juce::MidiMessage (m, offset + rc.midiTimeOffset));
        }
    }

    lastRenderMs = nowMs;
    numPending = 0;

    // A start earlier than the previous one means that the loop went round or playback jumped
    // back. Everything collected so far becomes playable; what is played during the new pass waits
    // for the next such jump, so it is not heard twice at once.
    if (lastBlockStart > start)
    {
        const juce::ScopedLock ll (loopLock);
        numPlayable = loopRecorded.size();
    }

    lastBlockStart = start;

    // While the input is set to record, earlier passes sound only if recordings are merged and do
    // not replace what is there. Otherwise just the replace setting silences them.
    const bool overdub = input.recEnabled ? (input.mergeRecordings && ! input.replaceExisting)
                                          : ! input.replaceExisting;

    if (overdub && numPlayable > 0 && rc.playHead.speed != 0.0)
    {
        const juce::ScopedLock ll (loopLock);

        for (int i = 0; i < juce::jmin (numPlayable, loopRecorded.size()); ++i)
        {
            const auto& m = loopRecorded.getReference (i);
            const double t = m.getTimeStamp();

            // The end is excluded, so an event exactly on the border between two blocks plays
            // once. An event at 5.01 in a section starting at 5.0 gets offset 0.01.
            if (t >= start && t < editRange.getEnd())
                rc.midiBuffer->add (juce::MidiMessage (m, t - start + rc.midiTimeOffset));
        }
    }
}

//==============================================================================
PhysicalMidiInputDeviceInstance::PhysicalMidiInputDeviceInstance (PhysicalMidiInputDevice& d, EditPlaybackContext& c)
    : MidiInputDeviceInstanceBase (d, c)
{
    timecodeReader = std::make_unique<MidiTimecodeReader> (*this, edit.getTransportControl());
}

PhysicalMidiInputDeviceInstance::~PhysicalMidiInputDeviceInstance()
{
    // Out of the port's list first, so that its thread cannot reach the reader any more.
    getMidiInput().removeInstance (this);
    // The base destructor calls removeInstance once more, so that call has to accept an instance
    // that is no longer listed.
    timecodeReader.reset();
}

juce::String PhysicalMidiInputDeviceInstance::prepareToRecord (int blockSize, bool punchIn, double playStart,
                                                               double recordStart, double sampleRate)
{
    // Refusing before the base method runs keeps the previous capture, which that method would
    // clear.
    if (! getPhysicalInput().isOpen())
        return TRANS("Couldn't open the MIDI port");

    return MidiInputDeviceInstanceBase::prepareToRecord (blockSize, punchIn, playStart, recordStart, sampleRate);
}

bool PhysicalMidiInputDeviceInstance::startRecording()
{
    if (getPhysicalInput().isOpen())
    {
        refreshStreamTime();
        recording = true;
    }

    return recording.load();
}

void PhysicalMidiInputDeviceInstance::handleMMCMessage (const juce::MidiMessage& m)
{
    timecodeReader->decodeMMC (m);
}

bool PhysicalMidiInputDeviceInstance::handleTimecodeMessage (const juce::MidiMessage& m)
{
    return timecodeReader->decodeTimecode (m);
}

} // namespace quorvelle_engine
