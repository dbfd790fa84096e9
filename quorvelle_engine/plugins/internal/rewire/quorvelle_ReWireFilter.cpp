// The ReWire plug-in.
#include <quorvelle_engine/plugins/internal/rewire/quorvelle_ReWireFilter.h>
#include <quorvelle_engine/plugins/rewire/quorvelle_ReWireSystem.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/playback/quorvelle_PlayHead.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <algorithm>

namespace quorvelle_engine
{

// Connects a track to one ReWire device: it opens the device, keeps its bus, channel and note
// names current, and exchanges audio, MIDI and transport with it block by block. State changes
// arrive through valueTreeChanged, whose asynchronous update ends in openDevice. In playback,
// initialiseFilter turns channel names into indices, prepareForNextBlock writes tempo and position
// and zeroes the drive counter, and applyToBuffer drives the device if that counter is still zero,
// then copies two channels. Other plug-ins may share the device object, so the audio methods hold
// its lock while they use its drive records, event lists and audio buffer.
QV_REGISTER_BUILT_IN_FILTER_TYPE (ReWireFilter, "ReWire")

const char* ReWireFilter::xmlTypeName = "ReWire";

using namespace ReWireRecords;

namespace
{
    /** An edit made where ReWire runs may hold ReWire plug-ins; here they stay silent.
        The log says so once per process rather than once per plug-in.
    */
    void noteDisabledDeviceOnce (const juce::String& name)
    {
        static std::atomic<bool> noted { false };

        // The name is tested first, so a plug-in that names no device does not use up the single
        // log entry.
        if (name.isNotEmpty() && ! noted.exchange (true))
            writeLogLine ("ReWire is disabled: ReWire devices such as \"" + name + "\" are not played");
    }

    bool isChannelMessage (const juce::MidiMessage& m) noexcept
    {
        // An empty message gives status 0 and is rejected. Status bytes 0x80 to 0xef carry a
        // channel; those from 0xf0 up are system messages, which have none to redirect.
        const auto status = m.getRawDataSize() > 0 ? m.getRawData()[0] : 0;
        return status >= 0x80 && status < 0xf0;
    }
}

//==============================================================================
ReWireFilter::ReWireFilter (const AudioFilterCreationInfo& info)
    : AudioFilter (info)
{
    // Binding the values to the state with the edit's undo manager makes later assignments to them
    // undoable.
    auto* um = &edit.getUndoManager();
    deviceName.referTo (state, ModelIds::device, um, {});
    leftChannelName.referTo (state, ModelIds::channelL, um, {});
    rightChannelName.referTo (state, ModelIds::channelR, um, {});
    midiBus.referTo (state, ModelIds::bus, um, 0);
    midiChannel.referTo (state, ModelIds::channel, um, 0);

    // The system has to be created here, because openDevice asks for an existing instance and
    // reports ReWire as disabled when there is none.
    if (ReWireSystem::isReWireEnabled (true))
        ReWireSystem::getInstance();
}

ReWireFilter::~ReWireFilter()
{
    // The timer and the pending update go first, as either callback would use the device that is
    // released next.
    stopTimer();
    cancelPendingUpdate();
    releaseDevice();
    notifyListenersOfDeletion();
    tempoPosition.reset();
}

juce::ValueTree ReWireFilter::create()
{
    juce::ValueTree v (ModelIds::FILTER);
    v.setProperty (ModelIds::type, xmlTypeName, nullptr);
    return v;
}

juce::String ReWireFilter::getName()
{
    return device != nullptr ? deviceName.get() : TRANS("ReWire Device");
}

void ReWireFilter::initialiseFully()
{
    openDevice (deviceName.get());
}

void ReWireFilter::valueTreeChanged()
{
    AudioFilter::valueTreeChanged();
    // The reopening is deferred to the message loop, so several state changes in a row collapse
    // into one openDevice call.
    triggerAsyncUpdate();
}

void ReWireFilter::releaseDevice()
{
    // The system is looked up without creating it, so a plug-in destroyed after the system has
    // gone does not bring it back.
    if (auto* d = device.get())
        if (auto* system = ReWireSystem::getInstanceWithoutCreating())
            system->releaseDevice (d);

    device = nullptr;
}

//==============================================================================
juce::String ReWireFilter::openDevice (const juce::String& name)
{
    juce::String error = TRANS("ReWire is disabled");
    auto* system = ReWireSystem::getInstanceWithoutCreating();

    if (! ReWireSystem::isReWireEnabled (true) || system == nullptr)
    {
        noteDisabledDeviceOnce (name);
        return error;
    }

    error = system->lastError;

    // A change of channel or bus can also lead here through the asynchronous update. Returning
    // early keeps such a change from stopping the transport and reopening the same device.
    if (device != nullptr && device->name == name)
        return error;

    if (auto* tc = edit.getTransport())
        tc->stop (false, false, true, false);

    // The new device is opened before the old one is released, so a refused open leaves the old
    // device, the stored name and the channel choices as they were.
    if (auto* d = system->openDevice (name, error))
    {
        releaseDevice();
        device = d;

        // Writing the state can trigger another asynchronous openDevice. Skipping an equal name
        // avoids a needless round and a needless undo step.
        if (deviceName.get() != name)
            deviceName = name;

        const auto& names = d->channelNames;

        // A stored channel name survives if the device still has it; otherwise the left output
        // takes the first channel.
        if (! names.contains (leftChannelName.get()))
            leftChannelName = names.isEmpty() ? juce::String() : names[0];

        // The right output falls back to the second channel, or to the first when the device has
        // just one: with size 1 the index is min (1, 0) = 0.
        if (! names.contains (rightChannelName.get()))
            rightChannelName = names.isEmpty() ? juce::String() : names[std::min (1, names.size() - 1)];

        startTimer (2000);
    }

    if (name.isNotEmpty() && error.isNotEmpty())
        showBubbleMessageError (TRANS("ReWire error - Couldn't open device") + ": " + error);

    updateMidiDestinations();
    changed();
    SelectionManager::refreshSelectionsContaining (this);
    return error;
}

void ReWireFilter::launchPanelApp()
{
    if (auto* d = device.get())
    {
        const auto r = ReWireSystem::getEntryPoints().launchPanelApp (d->handle);

        if (r != 1)
        {
            ReWireSystem::logReWireError (r);
            showBubbleMessageError (TRANS("ReWire error opening interface") + ": " + ReWireSystem::getReWireErrorText (r));
        }

        updateMidiDestinations();
    }
}

// Calls the base class's valueTreeChanged directly, which skips this class's asynchronous
// reopening. The transport restart is what makes initialiseFilter look up the channel indices
// again.
void ReWireFilter::setChannel (juce::CachedValue<juce::String>& channel, const juce::String& name)
{
    if (channel.get() != name)
        channel = name;

    // The device is prepared again, with the new channel, when the transports restart.
    AudioFilter::valueTreeChanged();
    updateMidiDestinations();

    if (auto* dm = DeviceManager::getInstanceIfExists())
        dm->restartAllTransports (true);
}

void ReWireFilter::setLeftChannel (const juce::String& name)     { setChannel (leftChannelName, name); }
void ReWireFilter::setRightChannel (const juce::String& name)    { setChannel (rightChannelName, name); }

void ReWireFilter::setMidiBus (int newBus)
{
    newBus = std::max (0, newBus);

    if (newBus != midiBus.get())
    {
        midiBus = newBus;

        if (updateMidiDestinations())
            SelectionManager::refreshAllPropertyPanels();
    }
}

// Builds fresh lists and compares them with the stored ones, so callers can refresh the interface
// on a real change instead of on each timer tick. If the event query fails, the bus list comes out
// empty, but the channels of the current bus are still asked for.
bool ReWireFilter::updateMidiDestinations()
{
    auto* d = device.get();
    auto& ep = ReWireSystem::getEntryPoints();

    if (d == nullptr || ! ep.isLoaded())
    {
        panelLaunched = false;
        return false;
    }

    juce::StringArray buses, channels;

    std::array<juce::uint8, eventInfoSize> eventInfo {};
    // The info records passed to the device carry their own size in their first field, which is
    // filled in before the call.
    setInt32 (eventInfo.data(), 0, eventInfoSize);
    const auto r = ep.getEventInfo (d->handle, eventInfo.data());

    if (r != 1)
    {
        ReWireSystem::logReWireError (r);
    }
    else
    {
        for (int bus = 0; bus < maxBuses; ++bus)
        {
            if (! getBit (eventInfo.data(), eventInfoBusField, bus))
                continue;

            std::array<juce::uint8, busInfoSize> busInfo {};
            setInt32 (busInfo.data(), 0, busInfoSize);
            ep.getEventBusInfo (d->handle, bus, busInfo.data());
            auto busName = getString (busInfo.data(), busInfoName, busInfoNameBytes).trim();

            if (busName.isEmpty())
                busName = "(" + TRANS("Unnamed") + ")";

            // Labels count from 1 while the device counts from 0, and unused buses are skipped.
            // With buses 0 and 2 in use, the list holds entries numbered 1 and 3, so a list
            // position is not a bus number.
            buses.add (juce::String (bus + 1) + ". " + busName);
        }
    }

    std::array<juce::uint8, busInfoSize> busInfo {};
    setInt32 (busInfo.data(), 0, busInfoSize);

    if (ep.getEventBusInfo (d->handle, midiBus.get(), busInfo.data()) == 1)
    {
        // One bit for each of the 16 channels: a value of 0x0005 lists channels 1 and 3.
        const auto used = (juce::uint16) getInt16 (busInfo.data(), busInfoChannelsUsed);

        for (int ch = 0; ch < 16; ++ch)
        {
            if ((used & (1u << ch)) == 0)
                continue;

            const juce::int16 busAndChannel[2] = { (juce::int16) midiBus.get(), (juce::int16) ch };
            std::array<juce::uint8, channelInfoSize> channelInfo {};
            setInt32 (channelInfo.data(), 0, channelInfoSize);
            ep.getEventChannelInfo (d->handle, busAndChannel, channelInfo.data());
            channels.add (juce::String (ch + 1) + ". " + getString (channelInfo.data(), channelInfoName, channelInfoNameBytes));
        }
    }

    juce::uint8 launched = 0;
    const bool running = ep.isPanelAppLaunched (d->handle, &launched) == 1 && launched != 0;

    // The comparison has to come before the members are overwritten, or it would find no
    // difference.
    const bool differs = buses != midiBusNames || channels != midiChannelNames || running != panelLaunched;
    midiBusNames = buses;
    midiChannelNames = channels;
    panelLaunched = running;
    return differs;
}

void ReWireFilter::refreshFromDevice()
{
    if (updateMidiDestinations())
        SelectionManager::refreshSelectionsContaining (this);
}

void ReWireFilter::getChannelNames (juce::StringArray* inputNames, juce::StringArray* outputNames)
{
    if (inputNames != nullptr)
    {
        inputNames->add (TRANS("Left"));
        inputNames->add (TRANS("Right"));
    }

    if (outputNames != nullptr)
    {
        outputNames->add (leftChannelName.get());
        outputNames->add (rightChannelName.get());
    }
}

bool ReWireFilter::getMidiNoteName (int note, int, juce::String& name)
{
    auto* d = device.get();
    auto& ep = ReWireSystem::getEntryPoints();

    if (d == nullptr || ! ep.isLoaded())
        return false;

    // The pair is bus first, then channel, both counted from 0. The channel is the plug-in's own;
    // the one passed by the caller is ignored.
    const juce::int16 busAndChannel[2] = { (juce::int16) midiBus.get(), (juce::int16) midiChannel.get() };
    std::array<juce::uint8, noteInfoSize> noteInfo {};
    setInt32 (noteInfo.data(), 0, noteInfoSize);

    if (ep.getNoteInfo (d->handle, busAndChannel, note, noteInfo.data()) != 1 || noteInfo[(size_t) noteInfoHasName] == 0)
        return false;

    // The length comes from the device, so it is limited to the bytes left in the record after the
    // name's offset.
    const int length = std::min ((int) noteInfo[(size_t) noteInfoNameLength], noteInfoSize - noteInfoName);
    name = juce::String::fromUTF8 (reinterpret_cast<const char*> (noteInfo.data() + noteInfoName), length);
    return true;
}

//==============================================================================
void ReWireFilter::initialiseFilter (const AudioNodePrepareInfo& info)
{
    auto* d = device.get();

    if (d == nullptr)
        return;

    // indexOf gives -1 for a name the device lacks. Raising that to 0 falls back to the first
    // channel and keeps the index valid for the array lookups in applyToBuffer.
    leftIndex = std::max (0, d->channelNames.indexOf (leftChannelName.get()));
    rightIndex = std::max (0, d->channelNames.indexOf (rightChannelName.get()));

    {
        const juce::ScopedLock sl (d->lock);
        d->prepareToPlay (info.sampleRate, info.blockSizeSamples, edit, leftIndex, rightIndex);
    }

    // Created here so that prepareForNextBlock only has to move it; until it exists, that method
    // returns without touching the device.
    tempoPosition = std::make_unique<TempoPosition> (edit.getTempoSequence());
    tempoPosition->setTime (0.0);
}

void ReWireFilter::deinitialiseFilter()
{
    if (auto* d = device.get())
    {
        const juce::ScopedLock sl (d->lock);
        d->clearChannelsAndPendingEvents();
    }
}

void ReWireFilter::prepareForNextBlock (const AudioRenderContext& rc)
{
    auto* d = device.get();

    if (d == nullptr || tempoPosition == nullptr)
        return;

    const double t = rc.playHead.streamTimeToSourceTime (rc.streamTime.getStart(), rc.streamTime.getEnd())
                       .editRange1.getStart();
    tempoPosition->setTime (t);
    const auto& section = tempoPosition->getCurrentSection();

    const juce::ScopedLock sl (d->lock);
    auto* in = d->driveInput.data();
    // Tempo is passed in thousandths of a beat per minute: 120.5 becomes 120500. A tempo below 10
    // is replaced by 120000, and an unusable numerator or denominator by 4.
    setInt32 (in, driveInputTempo, section.bpm < 10.0 ? 120000 : (juce::int32) (section.bpm * 1000.0));
    setInt32 (in, driveInputNumerator, section.numerator > 0 ? section.numerator : 4);
    setInt32 (in, driveInputDenominator, section.denominator != 0 ? section.denominator : 4);
    setInt32 (in, driveInputSongPosition,
              (juce::int32) std::llround (tempoPosition->table->timeToQuarterNotes (t) * ticksPerQuarterNote));
    // A zero count makes the next applyToBuffer on this device drive it. When plug-ins share the
    // device, their prepare calls must come before the block's first applyToBuffer, or the device
    // would be driven twice in one block.
    d->drivesThisBlock = 0;
}

// Turns the track's MIDI into device events on the chosen bus and channel, either for the coming
// drive or, as pending, for the next block's. The caller must hold the device's lock, since both
// event lists belong to the shared device.
void ReWireFilter::queueChannelMessages (const AudioRenderContext& rc, ReWireDevice& d, bool asPending)
{
    auto& midi = *rc.midiBuffer;

    // Pending events are not sorted here, because applyToBuffer sorts them together with those of
    // the other plug-ins. The stable sort keeps messages with equal times in their original order.
    if (! asPending)
        std::stable_sort (midi.begin(), midi.end(),
                          [] (const juce::MidiMessage& a, const juce::MidiMessage& b) { return a.getTimeStamp() < b.getTimeStamp(); });

    // An empty block gives 0 rather than -1, so the range passed to jlimit stays valid.
    const int lastFrame = std::max (0, rc.numSamples - 1);

    for (auto& m : midi)
    {
        if (! isChannelMessage (m))
            continue;

        // Time stamps are in seconds: 0.01 at 44100 Hz is frame 441. Rounding can land one past
        // the end, so the frame is held inside the block.
        const int frame = juce::jlimit (0, lastFrame, (int) std::lround (m.getTimeStamp() * d.sampleRate));
        const auto e = ReWireDevice::makeMidiEvent (m, frame, midiBus.get(), midiChannel.get());

        if (asPending)
            d.pendingEvents.add (e);
        else if (! d.addInputEvent (e))
            break;
    }

    // Emptying the buffer keeps the track's MIDI from passing on down the chain, and leaves room
    // for the MIDI the device sends back.
    midi.clearQuick();
}

void ReWireFilter::applyToBuffer (const AudioRenderContext& rc)
{
    auto* d = device.get();

    if (rc.audioBuffer == nullptr || d == nullptr)
        return;

    auto& dest = *rc.audioBuffer;

    // Existing audio is kept and the added channel is cleared, so a channel the device does not
    // fill holds no stale samples.
    if (dest.getNumChannels() < 2)
        dest.setSize (2, dest.getNumSamples(), true, true, true);

    const juce::ScopedLock sl (d->lock);

    // A plug-in alone on its device sends its MIDI in the same block, so it has to be queued
    // before the drive below.
    if (rc.midiBuffer != nullptr && d->useCount <= 1)
        queueChannelMessages (rc, *d, false);

    const bool drives = d->drivesThisBlock == 0;

    if (drives)
    {
        auto* in = d->driveInput.data();
        const double t = rc.playHead.streamTimeToSourceTime (rc.streamTime.getStart(), rc.streamTime.getEnd())
                           .editRange1.getStart();

        int playState = stopped;

        if ((t >= 0.0 && rc.playHead.speed != 0.0) || rc.renderingOffline)
        {
            // Time that moves on by no more than maxGap counts as continuous. If maxGap were 0.1
            // and the previous time 2.0, then 2.05 is playing, while 1.0 or 3.0 is playing after a
            // jump. The previous time is left alone while stopped.
            playState = (d->previousTime <= t && t <= d->previousTime + d->maxGap) ? playing : playingAfterJump;
            d->previousTime = t;
        }

        setInt32 (in, driveInputPlayState, playState);
        setInt32 (in, driveInputLoopStart, d->loopStart);
        setInt32 (in, driveInputLoopEnd, d->loopEnd);
        // An offline render runs straight through, so the device is told not to loop even if the
        // edit's loop is on.
        in[driveInputLoopOn] = (d->loopOn && rc.playHead.looping && ! rc.renderingOffline) ? 1 : 0;

        // MIDI the other plug-ins on this device queued in the block before, in frame
        // order; a note-off that shares a frame with a note-on of its note goes first.
        auto& pending = d->pendingEvents;
        std::stable_sort (pending.begin(), pending.end(), [] (const ReWireDevice::Event& a, const ReWireDevice::Event& b)
                          { return getInt32 (a.data(), eventValue) < getInt32 (b.data(), eventValue); });

        for (int i = 0; i + 1 < pending.size(); ++i)
        {
            auto& a = pending.getReference (i);
            auto& b = pending.getReference (i + 1);

            if (getInt32 (a.data(), eventValue) == getInt32 (b.data(), eventValue)
                 && getInt16 (a.data(), eventStatus) == 0x90 && getInt16 (b.data(), eventStatus) == 0x80
                 && getInt16 (a.data(), eventData1) == getInt16 (b.data(), eventData1)
                 && getInt16 (a.data(), eventChannel) == getInt16 (b.data(), eventChannel)
                 && getInt16 (a.data(), eventBus) == getInt16 (b.data(), eventBus))
            {
                // Only status and second data byte are exchanged, as frame, note, channel and bus
                // have just been found equal. A note-on at velocity 100 followed by its note-off
                // becomes the note-off, then the note-on at 100.
                const auto s = getInt16 (a.data(), eventStatus), v = getInt16 (a.data(), eventData2);
                setInt16 (a.data(), eventStatus, getInt16 (b.data(), eventStatus));
                setInt16 (a.data(), eventData2, getInt16 (b.data(), eventData2));
                setInt16 (b.data(), eventStatus, s);
                setInt16 (b.data(), eventData2, v);
            }
        }

        // Once the device's input list refuses an event the rest are dropped, since the pending
        // list is cleared either way.
        for (auto& e : pending)
            if (! d->addInputEvent (e))
                break;

        pending.clearQuick();

        // On the first stopped block after playing, the events queued so far are discarded. Later
        // stopped blocks keep theirs, so MIDI still reaches the device while the transport stands
        // still.
        if (playState == stopped && d->playedLastBlock)
            d->clearInputEvents();

        d->playedLastBlock = playState != stopped;
        d->audioBufferCleared = false;
        d->drive (rc.numSamples);
    }

    // On a shared device even the driving plug-in's MIDI is held back. Queuing it after the drive
    // keeps it out of the block just played; the next drive picks it up.
    if (rc.midiBuffer != nullptr && d->useCount > 1)
        queueChannelMessages (rc, *d, true);

    ++d->drivesThisBlock;

    // The device's MIDI goes to the plug-in that drove it, so sharing plug-ins do not each receive
    // a copy.
    if (drives)
        d->decodeOutputEvents (rc.midiBuffer);

    const int numSamples = std::min (rc.numSamples, d->audioBuffer.getNumSamples());
    auto* out = d->driveOutput.data();

    const std::pair<int, int> outputs[] = { { leftIndex, 0 }, { rightIndex, 1 } };

    // A channel that is not in use, or that the device did not serve this time, leaves the
    // destination's audio as it was. channelMap gives the row of the device buffer that holds the
    // channel. If both indices are equal, both outputs get the same audio.
    for (auto [deviceChannel, destChannel] : outputs)
        if (d->channelsInUse[deviceChannel] && getBit (out, driveOutputServedChannels, deviceChannel))
            dest.copyFrom (destChannel, rc.startSample, d->audioBuffer, d->channelMap[(size_t) deviceChannel], 0, numSamples);
}

} // namespace quorvelle_engine
