/*
 * Runs an audio track of an edit: its input slots, recorded MIDI, mute and solo state, freezing,
 * display names and guide notes. The constructor binds cached values to the state tree and makes
 * the track's own wave and MIDI input devices and its output; initialise() then restores the input
 * slots from their stored names. Slots fed by other tracks are resolved by reconnectTrackInputs(),
 * which needs those tracks to exist, so initialise() leaves it out while the edit is loading.
 * Later property changes come back through valueTreePropertyChanged(), which refreshes the cached
 * values and does the work that follows from them. MIDI played live, such as guide notes, leaves
 * through injectLiveMidiMessage().
 */
#include "quorvelle_AudioTrack.h"
#include "quorvelle_FolderTrack.h"
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiOutputDevice.h>
#include <quorvelle_engine/midi/quorvelle_MidiProgramManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_LiveMidiInjectingAudioNode.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VcaFilter.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>

namespace quorvelle_engine
{

// Silences the track once, later on the message thread, after a MIDI clip is muted. While one is
// pending trackMuter is not null, so further mutes make no second one.
struct AudioTrack::TrackMuter  : public juce::AsyncUpdater
{
    explicit TrackMuter (AudioTrack& t) : track (t)     { triggerAsyncUpdate(); }
    ~TrackMuter() override                              { cancelPendingUpdate(); }

    void handleAsyncUpdate() override
    {
        // Status bytes 0xb0 to 0xbf are control changes on channels 1 to 16, and controller 123 is
        // MIDI's "all notes off". Every channel gets one, since the muted clip's channel is not
        // looked up.
        for (int channel = 1; channel <= 16; ++channel)
            track.injectLiveMidiMessage (juce::MidiMessage (0xb0 + channel - 1, 123, 0));

        track.trackMuter.reset();   // deletes this: nothing may follow
    }

    AudioTrack& track;
};

AudioTrack::AudioTrack (Edit& e, const juce::ValueTree& v, int projectIDForNewItemIDs)
    : ClipTrack (e, v, audioTrack, projectIDForNewItemIDs, 50.0, 2000.0)
{
    // None of the audio track's own properties is undoable.
    mute.referTo (state, ModelIds::mute, nullptr, false);
    solo.referTo (state, ModelIds::solo, nullptr, false);
    soloIsolate.referTo (state, ModelIds::soloIsolate, nullptr, false);
    frozen.referTo (state, ModelIds::frozen, nullptr, false);
    frozenIndividually.referTo (state, ModelIds::frozenIndividually, nullptr, false);
    maxInputs.referTo (state, ModelIds::maxInputs, nullptr, 1);
    compGroup.referTo (state, ModelIds::compGroup, nullptr, -1);
    midiVProp.referTo (state, ModelIds::midiVProp, nullptr, 0.0);
    midiVOffset.referTo (state, ModelIds::midiVOffset, nullptr, 0.0);
    ghostTracks.referTo (state, ModelIds::ghostTracks, nullptr);

    // Slot names are bound to the tree, so assigning to inputDeviceNames[i] also rewrites the
    // stored property. initialise() has to allow for that.
    for (int i = 0; i < numInputSlots; ++i)
        inputDeviceNames[i].referTo (state, getInputDeviceIdentifier (i), nullptr);

    waveInputDevice = std::make_unique<WaveInputDevice> (getWaveInputDeviceName(), TRANS("Track Wave Input"),
                                                          0, 1, InputDevice::trackWaveDevice);
    midiInputDevice = std::make_unique<VirtualMidiInputDevice> (getMidiInputDeviceName(), InputDevice::trackMidiDevice);
    output = std::make_unique<TrackOutput> (*this);

    // The default proportion of 0.0 lies below the 0.1 limit, so a track without stored view
    // values gets the user's octave setting here.
    if (midiVOffset.get() < 0.0 || midiVOffset.get() > 0.99
         || midiVProp.get() < 0.1 || midiVProp.get() > 1.0)
        setMidiEditorOctaves();
}

AudioTrack::~AudioTrack()
{
    // Other tracks can hold raw pointers to this track's devices, so their slots are cleared while
    // the devices still exist. The playback context is released before that, because
    // removeInputDevice() refuses to act while the context has the device recording.
    if (waveInputDevice->isEnabled() || midiInputDevice->isEnabled())
    {
        // Another track may record from this one: its instances go first.
        if (auto* t = edit.getTransport())
            t->releasePlaybackContext();

        for (auto* other : edit.getTracksOfType<AudioTrack>())
        {
            if (other == this)
                continue;

            if (waveInputDevice->isEnabled())
                other->removeInputDevice (*waveInputDevice);

            if (midiInputDevice->isEnabled())
                other->removeInputDevice (*midiInputDevice);
        }
    }

    notifyListenersOfDeletion();
    midiInputDevice.reset();
    waveInputDevice.reset();
    output.reset();
}

// A slot is filled in one of two ways: with a direct device pointer, which wins, or with a source
// track whose wave or MIDI device is fetched at each call. A slot that reconnectTrackInputs()
// filled has only the source track.
InputDevice* AudioTrack::getInputDevice (int slot) const
{
    if (! juce::isPositiveAndBelow (slot, numInputSlots))
        return nullptr;

    if (inputDevices[slot] != nullptr)
        return inputDevices[slot];

    if (auto* t = getInputSourceTrack (slot))
    {
        if (inputSources[slot].midi)
            return &t->getMidiInputDevice();

        return &t->getWaveInputDevice();
    }

    return nullptr;
}

// Only the first maxInputs slots are searched. The stored count is clamped because setMaxInputs()
// accepts any number.
int AudioTrack::indexOfInputDevice (const InputDevice& d) const
{
    const int used = juce::jlimit (0, (int) numInputSlots, maxInputs.get());

    for (int i = 0; i < used; ++i)
        if (getInputDevice (i) == &d)
            return i;

    return -1;
}

// Moves a device into a slot, or empties the slot when the device is null. Pointer, source track
// and stored name are changed together, since getInputDevice() reads the first two and a reload
// starts from the name.
void AudioTrack::assignInputDevice (InputDevice* device, int slot)
{
    jassert (juce::isPositiveAndBelow (slot, numInputSlots));

    if (! juce::isPositiveAndBelow (slot, numInputSlots))
        return;

    // The device is first taken out of every used slot of every track, this one included, so that
    // it does not feed two of them at once.
    if (device != nullptr)
    {
        for (auto* t : edit.getTracksOfType<AudioTrack>())
        {
            const int used = juce::jlimit (0, (int) numInputSlots, t->maxInputs.get());

            for (int i = 0; i < used; ++i)
            {
                if (t->getInputDevice (i) == device)
                {
                    t->inputDevices[i] = nullptr;
                    t->inputSources[i] = {};

                    if (t->inputDeviceNames[i].get().isNotEmpty())
                        t->inputDeviceNames[i] = juce::String();
                }
            }
        }
    }

    inputDevices[slot] = device;
    inputSources[slot] = {};

    // A track's own device also records which track it belongs to and whether it is the MIDI one,
    // so getInputSourceTrack() and isInputSourceMidi() can answer for the slot.
    if (device != nullptr && device->isTrackDevice())
    {
        for (auto* t : edit.getTracksOfType<AudioTrack>())
        {
            if (&t->getWaveInputDevice() == device)
                inputSources[slot].track = t;

            if (&t->getMidiInputDevice() == device)
            {
                inputSources[slot].track = t;
                inputSources[slot].midi = true;
            }
        }
    }

    const auto newName = device != nullptr ? device->getName() : juce::String();

    if (inputDeviceNames[slot].get() != newName)
        inputDeviceNames[slot] = newName;
}

// Going through assignInputDevice() clears the stored names as well; otherwise the next
// initialise() would bring the devices back.
void AudioTrack::clearInputDeviceAssignments()
{
    for (int i = 0; i < numInputSlots; ++i)
        assignInputDevice (nullptr, i);
}

void AudioTrack::removeInputDevice (const InputDevice& d)
{
    // A device that records keeps its slots: taking it away would cut the take short.
    if (auto* transport = edit.getTransport())
        if (auto* context = transport->playbackContext.get())
            if (auto* instance = context->getInputFor (const_cast<InputDevice&> (d)); instance != nullptr && instance->isRecording())
            {
                showBubbleMessageError (TRANS("Can't change tracks whilst recording is active"));
                return;
            }

    // All slots are searched, also those beyond maxInputs, so no pointer to the device stays
    // behind in an unused one.
    for (int i = numInputSlots; --i >= 0;)
        if (getInputDevice (i) == &d)
            assignInputDevice (nullptr, i);
}

// Puts a recorded take into a MIDI clip, growing the clip at either end until the take fits.
// Without a clip given, the first MIDI clip that overlaps the take is used, and false is returned
// when there is none. Clip edits and imported notes use the edit's undo manager where one is
// passed.
bool AudioTrack::mergeRecordedMidi (const juce::MidiMessageSequence& recorded, MidiClip* clip, bool mpe, double timeOffset)
{
    CRASH_TRACER;
    constexpr double maxEditTime = 172800.0, margin = 0.1;

    // A copy is shifted and later given new channels, so the caller's recording stays as it was.
    auto sequence = recorded;
    sequence.addTimeToMessages (timeOffset);
    const int numEvents = sequence.getNumEvents();
    const double takeStart = numEvents > 0 ? sequence.getEventTime (0) : 0.0;
    const double takeEnd = numEvents > 0 ? sequence.getEventTime (numEvents - 1) : 0.0;

    if (clip == nullptr)
    {
        for (auto* c : getClips())
        {
            if (c->getStartTime() < takeEnd && c->getEndTime() > takeStart)
            {
                if (auto* midiClip = dynamic_cast<MidiClip*> (c))
                {
                    clip = midiClip;
                    break;
                }
            }
        }

        if (clip == nullptr)
            return false;
    }

    auto* um = &edit.getUndoManager();
    auto& tempo = edit.getTempoSequence();

    if (clip->getStartTime() > takeStart)
    {
        const double oldStart = clip->getStartTime(), end = clip->getEndTime();
        // The clip starts a little before the first event, but not before 0. A take from 4.0 s
        // with a clip from 5.0 to 8.0 s gives a start of 3.9 and a length of 4.1, so the end stays
        // at 8.0.
        const double newStart = juce::jlimit (0.0, maxEditTime, takeStart - margin);
        clip->setPosition (newStart, juce::jmax (0.0, end - newStart), clip->getOffset());

        // What the clip held keeps its edit times.
        const double beatsEarlier = tempo.timeToBeats (oldStart) - tempo.timeToBeats (clip->getStartTime());

        if (beatsEarlier > 0.0)
            clip->getSequence().moveAllBeatPositions (beatsEarlier, um);
    }

    if (clip->getEndTime() < takeEnd)
    {
        const double start = clip->getStartTime();
        // The length is measured from the start as it is now, after any move above. With a start
        // of 3.9 and a take ending at 10.0 it becomes 6.2, which includes the margin.
        clip->setPosition (start, juce::jlimit (0.0, maxEditTime - start, takeEnd + margin - start), clip->getOffset());
    }

    auto& list = clip->getSequence();
    // This is the edit time of the content's beginning, not of the clip's visible start. It is
    // worked out after both resizes because they can move the clip.
    const double contentStart = clip->getStartTime() - clip->getOffset();

    if (mpe)
    {
        list.importMPEMidiSequence (sequence, &edit, contentStart, um);
    }
    else
    {
        // The events take the clip's own channel. Only status bytes 0x80 to 0xef carry a channel;
        // system messages from 0xf0 up are left alone. The MPE branch keeps the channels because
        // MPE uses them to tell notes apart.
        const int channel = list.getMidiChannel();

        for (int i = 0; i < numEvents; ++i)
        {
            auto& m = sequence.getEventPointer (i)->message;

            if (m.getRawDataSize() > 0 && m.getRawData()[0] >= 0x80 && m.getRawData()[0] < 0xf0)
                m.setChannel (channel);
        }

        list.importMidiSequence (sequence, &edit, contentStart, um);
    }

    clip->changed();
    return true;
}

// A changed number empties every input slot, through the maxInputs branch of
// valueTreePropertyChanged(). That is why nothing is changed while any of this track's inputs is
// recording.
void AudioTrack::setMaxInputs (int n)
{
    if (auto* transport = edit.getTransport())
    {
        if (auto* context = transport->playbackContext.get())
        {
            for (int i = numInputSlots; --i >= 0;)
            {
                if (auto* d = getInputDevice (i))
                {
                    if (auto* instance = context->getInputFor (*d))
                    {
                        if (instance->isRecording())
                        {
                            showBubbleMessageError (TRANS("Can't change tracks whilst recording is active"));
                            return;
                        }
                    }
                }
            }
        }
    }

    if (n != maxInputs.get())
        maxInputs = n;
}

// Inputs are known only to a playback context, so without one the answer is false even when slots
// are assigned.
bool AudioTrack::hasAnyLiveInputs() const
{
    auto* transport = edit.getTransport();
    auto* context = transport != nullptr ? transport->playbackContext.get() : nullptr;

    if (context == nullptr)
        return false;

    for (auto* list : { &context->waveInputs, &context->midiInputs })
        for (auto* i : *list)
            if (i->getTargetTrack() == this)
                return true;

    return false;
}

juce::Identifier AudioTrack::getInputDeviceIdentifier (int slot)
{
    switch (slot)
    {
        case 0:  return ModelIds::inputDevice;
        case 1:  return ModelIds::inputDevice1;
        case 2:  return ModelIds::inputDevice2;
        case 3:  return ModelIds::inputDevice3;
        default: return juce::Identifier ("inputDevice" + juce::String (slot));
    }
}

juce::String AudioTrack::getSelectableDescription()
{
    return TRANS("Track") + " - \"" + getName() + "\"";
}

juce::String AudioTrack::getName()
{
    auto n = name.get();

    if (n.isNotEmpty())
        return n;

    return TRANS("Track") + " " + juce::String (getAudioTrackNumber());
}

// Gives the track's position among the audio tracks, counting from 1, or 0 when the edit's walk
// does not meet it. The result is kept until the edit's track structure version changes.
int AudioTrack::getAudioTrackNumber() const
{
    // Packed as (version << 32) | number, so that a reader never pairs one version with
    // another's number.
    const auto version = edit.getTrackStructureVersion();
    const auto cached = cachedAudioTrackNumber.load (std::memory_order_acquire);

    // The upper half has to match the present version. Version 5 with number 3 is held as
    // 0x0000000500000003, and once the version is 6 the entry no longer counts.
    if (cached != noCachedNumber && (std::uint32_t) (cached >> 32) == version)
        return (int) (std::int32_t) (std::uint32_t) cached;

    // One walk numbers every audio track of this version: each track working out its own
    // number would walk the tracks before it, a walk of every track for each.
    int index = 0, number = 0;

    edit.visitAllTracks ([this, &index, &number, version] (Track& t)
                         {
                             if (auto* audioTrack = dynamic_cast<AudioTrack*> (&t))
                             {
                                 ++index;

                                 if (audioTrack == this)
                                     number = index;

                                 // The version read before the walk is stored, not a newer one, so
                                 // a change of structure during the walk makes these entries stale
                                 // instead of wrongly current.
                                 audioTrack->cachedAudioTrackNumber.store (((std::uint64_t) version << 32) | (std::uint32_t) index,
                                                                           std::memory_order_release);
                             }

                             return true;
                         }, true);

    // A track the edit does not hold (number 0) keeps that too.
    if (number == 0)
        cachedAudioTrackNumber.store (((std::uint64_t) version << 32), std::memory_order_release);

    return number;
}

bool AudioTrack::isDefaultTrackName (const juce::String& n)
{
    if (! (n.startsWithIgnoreCase ("Track ") || n.startsWithIgnoreCase (TRANS("Track") + " ")))
        return false;

    return n.substring (6).trim().containsOnly ("0123456789");
}

// A name such as "Track 3" is cleared rather than kept, so getName() works out the number afresh
// and it follows the track when tracks are moved.
void AudioTrack::checkDefaultName()
{
    if (isDefaultTrackName (name.get()))
    {
        clearName();
        changed();
    }

    updateOwnDeviceAliases();
}

void AudioTrack::updateOwnDeviceAliases()
{
    // The devices go by the track's name: what shows them (a properties panel's title)
    // hears of a new one.
    const auto n = getName();

    for (InputDevice* d : { (InputDevice*) waveInputDevice.get(), (InputDevice*) midiInputDevice.get() })
    {
        // The display name is compared before and after, so listeners are told only when the alias
        // changed what is shown.
        const auto before = d->getDisplayName();
        d->setAlias (n);

        if (d->getDisplayName() != before)
            d->changed();
    }
}

// Sets how much of the 128 notes the MIDI editor shows and centres that part. Three octaves give
// 36 / 128 = 0.28125 for the proportion and (1 - 0.28125) / 2 = 0.359375 for the offset.
void AudioTrack::setMidiEditorOctaves()
{
    const int n = UserSettings::getInstance().getInt ("midiEditorOctaves", 3);
    const double shown = n > 0 ? juce::jmin (12 * n, 128) / 128.0 : 1.0 / 128.0;

    if (shown != midiVProp.get())
        midiVProp = shown;

    if ((1.0 - shown) / 2.0 != midiVOffset.get())
        midiVOffset = (1.0 - shown) / 2.0;
}

// The offset is limited first, to the room the proportion leaves: a proportion of 0.5 with an
// offset of 0.7 stores 0.5 for both.
void AudioTrack::setMidiVerticalPos (double proportion, double offset)
{
    proportion = juce::jlimit (0.0, 1.0, proportion);
    offset = juce::jlimit (0.0, juce::jmax (0.0, 1.0 - proportion), offset);

    if (offset != midiVOffset.get())
        midiVOffset = offset;

    // At least a tenth of the range stays visible, which is also the lower limit the constructor
    // checks.
    proportion = juce::jmax (0.1, juce::jmin (proportion, 1.0 - midiVOffset.get()));

    if (proportion != midiVProp.get())
        midiVProp = proportion;
}

void AudioTrack::initialise()
{
    CRASH_TRACER;
    ClipTrack::initialise();

    output->updateOutput();

    // Without its freeze file an individual freeze cannot stand.
    if (frozenIndividually.get() && ! getFreezeFile().existsAsFile())
        setFrozen (false, individualFreeze);

    getFreezeUpdater();
    updateGhostTracks();

    // An output with neither a named destination nor a destination track gets the default device,
    // so a new track is connected to something.
    if (output->getOutputDestinationName().isEmpty() && output->getDestinationTrack() == nullptr)
        output->setOutputToDefaultDevice (false);

    for (int i = 0; i < numInputSlots; ++i)
    {
        // The stored name is read before the cached name is cleared. Both are the same property,
        // so clearing first would lose the assignment.
        const auto stored = state.getProperty (getInputDeviceIdentifier (i)).toString();

        if (inputDeviceNames[i].get().isNotEmpty())
            inputDeviceNames[i] = juce::String();

        inputSources[i] = {};
        inputDevices[i] = nullptr;

        if (stored.isEmpty())
            continue;

        // A device of the device manager by that name takes the slot (the last match);
        // a track device name is kept, as its track may not have been built yet.
        if (auto* dm = DeviceManager::getInstanceIfExists())
        {
            for (auto* d : dm->waveInputs)
                if (d->getName() == stored)
                {
                    inputDevices[i] = d;
                    inputDeviceNames[i] = stored;
                }

            for (auto* d : dm->midiInputs)
                if (d->getName() == stored)
                {
                    inputDevices[i] = d;
                    inputDeviceNames[i] = stored;
                }
        }

        if (stored.endsWith (" A") || stored.endsWith (" M"))
            inputDeviceNames[i] = stored;
    }

    // While an edit loads, tracks after this one may not exist yet, so matching against them has
    // to wait until they do.
    if (! edit.isLoadInProgress)
        reconnectTrackInputs();
}

// Matches stored slot names against the IDs of the edit's tracks: "1034 A" means the wave device
// of the track with ID 1034, "1034 M" its MIDI device. It also switches on the device it finds.
void AudioTrack::reconnectTrackInputs()
{
    CRASH_TRACER;

    // The edit's tracks are listed only for a slot that names one: most tracks have none,
    // and listing them for each track of a loading edit grows with the square of its tracks.
    juce::Array<AudioTrack*> audioTracks;
    bool tracksListed = false;

    for (int i = 0; i < numInputSlots; ++i)
    {
        const auto stored = state.getProperty (getInputDeviceIdentifier (i)).toString();

        if (stored.isEmpty())
            continue;

        // Ordinary device names can contain these marks too. "USB Audio" yields "USB", which
        // matches no track ID, so the slot is left as it was.
        const auto audioName = stored.contains (" A") ? stored.upToFirstOccurrenceOf (" A", false, false) : juce::String();
        const auto midiName  = stored.contains (" M") ? stored.upToFirstOccurrenceOf (" M", false, false) : juce::String();

        if (audioName.isEmpty() && midiName.isEmpty())
            continue;

        if (! tracksListed)
        {
            audioTracks = edit.getTracksOfType<AudioTrack>();
            tracksListed = true;
        }

        for (auto* t : audioTracks)
        {
            const auto id = t->itemID.toString();
            bool isMidi;

            if (id == audioName)        isMidi = false;
            else if (id == midiName)    isMidi = true;
            else                        continue;

            inputSources[i].track = t;
            inputSources[i].midi = isMidi;

            if (isMidi)
                t->getMidiInputDevice().setEnabled (true);
            else
                t->getWaveInputDevice().setEnabled (true);

            if (inputDeviceNames[i].get() != stored)
                inputDeviceNames[i] = stored;
        }
    }
}

bool AudioTrack::acceptsFilter (AudioFilter& f)
{
    return f.getPluginType() != VcaFilter::xmlTypeName;
}

// Adds or removes one track ID in the stored list. Both ";" and "|" are read as separators but "|"
// is written, so adding 20 to "12;15" gives "12|15|20".
void AudioTrack::setGhostedTrack (Track* other, bool show)
{
    if (other == nullptr)
        return;

    const auto id = other->itemID.toString();
    const auto current = ghostTracks.get();
    auto tokens = juce::StringArray::fromTokens (current, ";|", {});
    bool changedList = false;

    if (show)
    {
        if (! tokens.contains (id))
        {
            tokens.add (id);
            changedList = true;
        }
    }
    else if (tokens.contains (id))
    {
        tokens.removeString (id);
        changedList = true;
    }

    // Writing only a real change matters because each new value runs updateGhostTracks() through
    // the property listener.
    if (changedList)
    {
        const auto joined = tokens.joinIntoString ("|");

        if (joined != current)
            ghostTracks = joined;
    }
}

AudioTrack* AudioTrack::getInputSourceTrack (int slot) const
{
    if (! juce::isPositiveAndBelow (slot, numInputSlots))
        return nullptr;

    return dynamic_cast<AudioTrack*> (inputSources[slot].track.get());
}

bool AudioTrack::isInputSourceMidi (int slot) const
{
    return juce::isPositiveAndBelow (slot, numInputSlots) && inputSources[slot].midi;
}

// Finds the tracks that feed this one by asking each other track's output, since no list of
// sources is kept here. The cost grows with the number of tracks at every call.
juce::Array<AudioTrack*> AudioTrack::getInputTracks() const
{
    juce::Array<AudioTrack*> result;

    for (auto* t : edit.getTracksOfType<AudioTrack>())
        if (t != this && t->getOutput().outputsToDestTrack (const_cast<AudioTrack&> (*this)))
            result.add (t);

    return result;
}

//==============================================================================
bool AudioTrack::isFrozen (int freezeType) const
{
    // The two kinds of freeze are stored apart. A value that is neither of them asks whether the
    // track is frozen in any way.
    switch (freezeType)
    {
        case groupFreeze:       return frozen.get();
        case individualFreeze:  return frozenIndividually.get();
        default:                return frozen.get() || frozenIndividually.get();
    }
}


// A folder's mute passes down to the tracks in it, except for a track in a submix, for which only
// its own mute counts here.
bool AudioTrack::isMuted (bool includeParents) const
{
    if (mute.get())
        return true;

    if (! includeParents || isPartOfSubmix())
        return false;

    if (auto* parent = getParentFolderTrack())
        return parent->isMuted (true);

    return false;
}

// The track's own solo counts first. Outside a submix a parent folder then gives the final answer,
// so the output's destination track is asked only when there is no such folder or the track is in
// a submix.
bool AudioTrack::isSolo (bool includeParents) const
{
    if (solo.get())
        return true;

    if (! includeParents)
        return false;

    if (! isPartOfSubmix())
        if (auto* parent = getParentFolderTrack())
            return parent->isSolo (true);

    if (auto* dest = output->getDestinationTrack())
        return dest->isSolo (true);

    return false;
}

// The search follows the same path as isSolo(), so a change to the order there belongs here too.
bool AudioTrack::isSoloIsolate (bool includeParents) const
{
    if (soloIsolate.get())
        return true;

    if (! includeParents)
        return false;

    if (! isPartOfSubmix())
        if (auto* parent = getParentFolderTrack())
            return parent->isSoloIsolate (true);

    if (auto* dest = output->getDestinationTrack())
        return dest->isSoloIsolate (true);

    return false;
}

void AudioTrack::setMute (bool b)           { if (b != mute.get()) mute = b; }
void AudioTrack::setSolo (bool b)           { if (b != solo.get()) solo = b; }
void AudioTrack::setSoloIsolate (bool b)    { if (b != soloIsolate.get()) soloIsolate = b; }

// Decides whether the track sounds; the caller says whether any track is soloed. With no solo only
// mutes matter, the parents' included.
bool AudioTrack::shouldBeAudible (bool anyTrackSoloed) const
{
    if (anyTrackSoloed)
    {
        // A soloed track may be routed into this one, and silencing this track would then silence
        // the soloed one as well.
        for (auto* input : getInputTracks())
            if (input->isSolo (true))
                return true;

        if (! isSolo (true) && ! isSoloIsolate (true))
            return false;
    }

    return ! isMuted (true);
}

// Reacts to changes of this track's tree and to mutes of clips directly in it. The base class is
// called last for every change, whichever branch ran.
void AudioTrack::valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier& id)
{
    if (id == ModelIds::mute && v.hasType (ModelIds::CLIP) && v.getParent() == state)
    {
        // Notes the clip started would hang on; one muter serves a whole burst of mutes.
        if ((bool) v.getProperty (ModelIds::mute) && trackMuter == nullptr
             && v.getProperty (ModelIds::type).toString() == "midi")
            trackMuter = std::make_unique<TrackMuter> (*this);
    }
    else if (v == state)
    {
        if (id == ModelIds::maxInputs)
        {
            // The slots are emptied completely, names included, so inputs have to be assigned
            // again after the number changes.
            maxInputs.forceUpdateOfCachedValue();

            for (int i = 0; i < numInputSlots; ++i)
            {
                inputSources[i] = {};
                inputDevices[i] = nullptr;

                if (inputDeviceNames[i].get().isNotEmpty())
                    inputDeviceNames[i] = juce::String();
            }
        }
        else if (id == ModelIds::compGroup)
        {
            changed();
        }
        else if (id == ModelIds::ghostTracks)
        {
            updateGhostTracks();
        }
        else if (id == ModelIds::name)
        {
            // An undo changes the tree, not the cached name, which may hear of it after
            // this listener does.
            name.forceUpdateOfCachedValue();
            updateOwnDeviceAliases();
        }
        else if (id == ModelIds::frozenIndividually)
        {
            // The cached value may not have heard of the change yet when this listener is called.
            // Without the refresh the test below could read the old value and start the opposite
            // action.
            frozenIndividually.forceUpdateOfCachedValue();

            if (frozenIndividually.get())
                freezeIndividually();
            else
                unfreezeIndividually();
        }
        else if (id == ModelIds::frozen)
        {
            frozen.forceUpdateOfCachedValue();
            changed();
        }
    }

    ClipTrack::valueTreePropertyChanged (v, id);
}

//==============================================================================
int AudioTrack::getProgramSetIndex() const
{
    // The device at the end of the tracks this one feeds; looking it up never starts the devices.
    auto* programs = MidiProgramManager::getInstance();
    auto* device = dynamic_cast<MidiOutputDevice*> (getOutput().getOutputDevice (true));

    // Set 0 is used when the output leads to no MIDI device or there is no program manager.
    return device != nullptr && programs != nullptr ? programs->getSetIndex (device->getProgramNames()) : 0;
}

juce::String AudioTrack::getNameForBank (int bankNumber) const
{
    if (auto* programs = MidiProgramManager::getInstance())
        return programs->getBankName (getProgramSetIndex(), bankNumber);

    // Bank numbers count from 0 and are shown from 1, so bank 0 reads "Bank 1".
    return TRANS("Bank") + " " + juce::String (bankNumber + 1);
}

// The name comes from the first source that has one: a plugin on the track, then the program set
// of the output device, then the General MIDI instrument names.
juce::String AudioTrack::getNameForProgramNumber (int programNumber, int bankNumber) const
{
    juce::String name;

    if (askPluginsForMidiName ([&] (AudioFilter& f) { return f.getMidiProgramName (programNumber, bankNumber, name); }))
        return name;

    if (auto* programs = MidiProgramManager::getInstance())
        return programs->getProgramName (getProgramSetIndex(), bankNumber, programNumber);

    return TRANS (juce::MidiMessage::getGMInstrumentName (programNumber));
}

int AudioTrack::getBankId (int bankNumber) const
{
    if (auto* programs = MidiProgramManager::getInstance())
        return programs->getBankID (getProgramSetIndex(), bankNumber);

    return bankNumber;
}

//==============================================================================
void AudioTrack::injectLiveMidiMessage (const juce::MidiMessage& m)
{
    // When no node takes the message, the edit is told that it went nowhere, so the user can be
    // warned.
    if (! LiveMidiInjectingAudioNode::injectMessage (*this, m))
        edit.warnOfWastedMidiMessages (nullptr, this);
}

// Turns a channel from 1 to 16 into the low four bits of a status byte. Values outside are
// clamped, so 0 gives 0 and 20 gives 15, and the message type in the upper bits stays intact.
static int guideNoteStatusChannel (int midiChannel)
{
    return juce::jlimit (1, 16, midiChannel) - 1;
}

void AudioTrack::sendGuideNoteOn (int note, int midiChannel, int velocity)
{
    const auto v = (juce::uint8) velocity;
    injectLiveMidiMessage (juce::MidiMessage (0x90 + guideNoteStatusChannel (midiChannel), note, v > 127 ? 127 : v));
}

// Sounds one note and remembers it in guideNotes until turnOffGuideNotes() ends it. A negative
// note only stops the others, when asked to. forceNote passes over the user's setting for guide
// notes.
void AudioTrack::playGuideNote (int note, int midiChannel, int velocity, bool stopOtherFirst, bool forceNote)
{
    if (stopOtherFirst)
        turnOffGuideNotes (midiChannel);

    if (note < 0 || (! forceNote && ! shouldPlayMidiGuideNotes()))
        return;

    note = juce::jmin (note, 127);

    // A note already sounding is not started again, so each held note has one entry and gets one
    // note-off.
    if (guideNotes.contains (note))
        return;

    guideNotes.add (note);
    sendGuideNoteOn (note, midiChannel, velocity);
}

// Plays a chord by the same rules as playGuideNote(), but without a way to force it.
void AudioTrack::playGuideNotes (const juce::Array<int>& notes, int midiChannel,
                                 const juce::Array<int>& velocities, bool stopOthersFirst)
{
    if (stopOthersFirst)
        turnOffGuideNotes (midiChannel);

    // Chords of more than seven notes are not played at all. The notes sounding before have
    // already been stopped by then.
    if (notes.size() > 7 || ! shouldPlayMidiGuideNotes())
        return;

    for (int i = 0; i < notes.size(); ++i)
    {
        // Clamping can make two entries equal, such as 127 and 130. The second is then skipped as
        // already sounding.
        const int note = juce::jlimit (0, 127, notes.getUnchecked (i));

        if (guideNotes.contains (note))
            continue;

        guideNotes.add (note);
        sendGuideNoteOn (note, midiChannel, velocities[i]);
    }
}

// Sends a note-off for each remembered note. Only note numbers are kept, so the channel has to be
// the one the notes were started on.
void AudioTrack::turnOffGuideNotes (int midiChannel)
{
    for (int i = guideNotes.size(); --i >= 0;)
        injectLiveMidiMessage (juce::MidiMessage (0x80 + guideNoteStatusChannel (midiChannel), guideNotes.getUnchecked (i), 0));

    // The list is emptied after the note-offs; entries left in it would keep those notes from
    // being played again.
    guideNotes.clearQuick();
}

} // namespace quorvelle_engine
