/*
 * Ties an input device to the tracks of one edit and drives arming and punch-in for it.
 * InputDevice holds the identity, the alias and the enabled flag; InputDeviceInstance refers to
 * that device, a playback context and an edit, none of which it owns. The target track is looked
 * up in the edit on each query instead of being cached, so slot changes made elsewhere show up at
 * once. Arming ends in prepareAndPunchRecord(), which hands over to the prepare and start calls of
 * the subclass.
 */
#include "quorvelle_InputDevice.h"
#include "quorvelle_DeviceManager.h"
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle_engine
{

InputDevice::InputDevice (const juce::String& t, const juce::String& n)
    : defaultAlias (n), type (t), name (n)
{
    // The key is built from type and name, so both must be set by now. With no stored value the
    // alias stays empty and getDisplayName() falls back to defaultAlias.
    alias = GlobalFunctions::getProperty (getAliasPropertyName(), juce::String()).toString();
}

InputDevice::~InputDevice()
{
    notifyListenersOfDeletion();
}

juce::String InputDevice::getSelectableDescription()
{
    // A track's own inputs go by the track's name.
    if (isTrackDevice())
        return getDisplayName() + " (" + type + ")";

    return name + " (" + type + ")";
}

juce::String InputDevice::getAliasPropertyName() const
{
    // Type "MIDI" and name "Keys" give "MIDIin_Keys_alias". Changing this format would orphan the
    // aliases already stored.
    return type + "in_" + name + "_alias";
}

void InputDevice::setAlias (const juce::String& newAlias)
{
    if (newAlias == alias)
        return;

    alias = newAlias.substring (0, 20).trim();

    // Compared after cutting and trimming: with a default of "Mic", " Mic " becomes "Mic" and is
    // then cleared, so an empty alias means the default is in use.
    if (alias == defaultAlias)
        alias = {};
}

juce::String InputDevice::getDisplayName() const
{
    return alias.trim().isNotEmpty() ? alias : defaultAlias;
}

//==============================================================================
InputDeviceInstance::InputDeviceInstance (InputDevice& o, EditPlaybackContext& c, Edit& e)
    : owner (o), context (c), edit (e)
{
}

InputDeviceInstance::~InputDeviceInstance() = default;

AudioTrack* InputDeviceInstance::getTargetTrack() const
{
    if (! owner.isEnabled())
        return nullptr;

    for (auto* t : edit.getTracksOfType<AudioTrack>())
        if (t->indexOfInputDevice (owner) >= 0)
            return t;

    return nullptr;
}

int InputDeviceInstance::getTargetIndex() const
{
    if (auto* t = getTargetTrack())
        return t->indexOfInputDevice (owner);

    return -1;
}

bool InputDeviceInstance::isAttachedToTrack() const
{
    return getTargetTrack() != nullptr;
}

bool InputDeviceInstance::isLivePlayEnabled()
{
    auto* t = getTargetTrack();
    return t != nullptr && t->isAudioTrack();
}

bool InputDeviceInstance::isRecordingActive()
{
    // The base's own answer: a subclass's live-play rule (monitoring) does not decide
    // whether an input records.
    return recordingEnabled && InputDeviceInstance::isLivePlayEnabled();
}

void InputDeviceInstance::setTargetTrack (AudioTrack* track, int slot)
{
    if (isRecording())
    {
        showBubbleMessageError (TRANS("Can't change tracks whilst recording is active"));
        return;
    }

    if (track == nullptr)
    {
        removeFromTracks();
        return;
    }

    track->assignInputDevice (&owner, slot);

    if (owner.isTrackDevice())
        owner.setEnabled (true);
}

void InputDeviceInstance::removeFromTracks()
{
    // Scans on after a match, because the owner may sit in several slots or tracks.
    for (auto* t : edit.getTracksOfType<AudioTrack>())
        for (int i = 0; i < AudioTrack::numInputSlots; ++i)
            if (t->getInputDevice (i) == &owner)
                t->assignInputDevice (nullptr, i);

    if (owner.isTrackDevice())
        owner.setEnabled (false);
}

void InputDeviceInstance::setRecordingEnabled (bool armed, bool storeInEdit)
{
    if (recordingEnabled == armed)
        return;

    const bool wasRecording = stopRecording();
    // Sampled before the flag changes, since a subclass may let the armed state decide live play;
    // playback restarts below only if the answer differs.
    const bool wasLive = isLivePlayEnabled();
    recordingEnabled = armed;

    if (! wasRecording && storeInEdit)
    {
        edit.storeInputDeviceAssignments();

        if (isLivePlayEnabled() != wasLive)
            edit.restartPlayback();
    }

    // A call that has just stopped a take does not start another one.
    if (! wasRecording && recordingEnabled)
        prepareAndPunchRecord();
}

void InputDeviceInstance::prepareAndPunchRecord()
{
    const ScopedCrashTrace trace (__FILE__, "prepareAndPunchRecord", __LINE__);
    auto* transport = edit.getTransport();

    if (! recordingEnabled || transport == nullptr || ! transport->recording)
        return;

    // One position serves as both play start and record start, so the take begins at the play
    // head.
    const double position = context.playHead.getPosition();
    auto* dm = DeviceManager::getInstanceIfExists();
    auto* device = dm != nullptr ? dm->deviceManager.getCurrentAudioDevice() : nullptr;
    // Without an open audio device the recording is still prepared, with 44100 Hz and blocks of 16
    // samples.
    const double sampleRate = device != nullptr ? device->getCurrentSampleRate() : 44100.0;
    const int blockSize = device != nullptr ? device->getCurrentBufferSizeSamples() : 16;

    const auto error = prepareToRecord (blockSize, true, position, position, sampleRate);

    if (error.isNotEmpty())
        showBubbleMessageError (error);
    else
        startRecording();
}

} // namespace quorvelle_engine
