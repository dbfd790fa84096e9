// The edit's stored input-device assignments: writing them and giving them back to the inputs.
#include "quorvelle_EditInputDevices.h"
#include "quorvelle_Edit.h"
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/playback/devices/quorvelle_InputDevice.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

bool Edit::collectInputDeviceAssignments (juce::ValueTree& devices)
{
    auto* transport = getTransport();
    auto* context = transport != nullptr ? transport->playbackContext.get() : nullptr;

    if (context == nullptr)
        return false;

    for (auto* list : { &context->waveInputs, &context->midiInputs })
    {
        for (auto* i : *list)
        {
            if (i->owner.isTrackDevice() && ! i->isAttachedToTrack())
                continue;

            juce::ValueTree v (ModelIds::INPUTDEVICE);
            v.setProperty (ModelIds::name, i->owner.getName(), nullptr);

            if (auto* t = i->getTargetTrack())
                v.setProperty (ModelIds::targetTrack, t->itemID.toString(), nullptr);

            v.setProperty (ModelIds::targetIndex, i->getTargetIndex(), nullptr);
            v.setProperty (ModelIds::armed, i->recordingEnabled, nullptr);
            devices.appendChild (v, nullptr);
        }
    }

    return true;
}

void Edit::storeInputDeviceAssignments()
{
    CRASH_TRACER;

    if (! inputDevicesState.isValid())
        return;

    // A playback context without input instances has had its device lists released (its
    // audio device stopped, perhaps to start again at once): what was stored when it
    // released them stays, so that its new instances find their tracks and arming again.
    // Without a playback context nothing is assigned, and the stored assignments go.
    if (auto* transport = getTransport(); transport != nullptr && transport->playbackContext != nullptr)
        if (transport->playbackContext->waveInputs.isEmpty() && transport->playbackContext->midiInputs.isEmpty())
            return;

    juce::ValueTree devices (inputDevicesState.getType());
    collectInputDeviceAssignments (devices);

    if (! inputDevicesState.isEquivalentTo (devices))
        copyValueTree (inputDevicesState, devices, nullptr);
}

juce::ValueTree getInputDevicesState (const Edit& edit)
{
    return edit.state.getChildWithName (ModelIds::DEVICESEX);
}

bool isPunchInOutRecording (const Edit& edit)
{
    return (bool) edit.state.getChildWithName (ModelIds::VIEWSTATE).getProperty (ModelIds::recordPunchInOut, false);
}

void updateInputDevicesFromEdit (Edit& edit)
{
    CRASH_TRACER;
    auto* transport = edit.getTransport();

    if (transport != nullptr && transport->recording)
        return;

    for (auto* t : edit.getTracksOfType<AudioTrack>())
        t->clearInputDeviceAssignments();

    auto* context = transport != nullptr ? transport->playbackContext.get() : nullptr;

    if (context == nullptr)
        return;

    const auto stored = getInputDevicesState (edit);
    juce::Array<InputDeviceInstance*> instances;

    for (auto* i : context->waveInputs)  instances.add (i);
    for (auto* i : context->midiInputs)  instances.add (i);

    for (auto* i : instances)
    {
        if (stored.isValid() && stored.getNumChildren() > 0)
        {
            i->removeFromTracks();

            if (i->recordingEnabled)
            {
                i->stopRecording();
                i->recordingEnabled = false;
            }

            const auto entry = stored.getChildWithProperty (ModelIds::name, i->owner.getName());

            if (! entry.isValid() || ! entry.hasType (ModelIds::INPUTDEVICE))
                continue;

            auto* track = dynamic_cast<AudioTrack*> (edit.findTrackForID (ProjectItemID::fromString (entry.getProperty (ModelIds::targetTrack).toString())));
            const int index = (int) entry.getProperty (ModelIds::targetIndex, -1);
            const bool armed = (bool) entry.getProperty (ModelIds::armed, false);

            // A slot beyond the four a track has names none.
            if (track != nullptr && juce::isPositiveAndBelow (index, (int) AudioTrack::numInputSlots))
                i->setTargetTrack (track, index);
            else
                i->removeFromTracks();

            if (armed != i->recordingEnabled)
            {
                const bool wasRecording = i->stopRecording();
                i->recordingEnabled = armed;

                if (armed && ! wasRecording)
                    i->prepareAndPunchRecord();
            }
        }
        else
        {
            for (auto* t : edit.getTracksOfType<AudioTrack>())
            {
                if (t->getInputDevice (0) == nullptr)
                {
                    t->assignInputDevice (&i->owner, 0);
                    break;
                }
            }
        }
    }
}

} // namespace quorvelle_engine
