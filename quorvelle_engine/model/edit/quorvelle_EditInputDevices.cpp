// The edit's stored input-device assignments: writing them, giving them back to the inputs,
// and giving deleted tracks their inputs back when the deletion is undone.
#include "quorvelle_EditInputDevices.h"
#include "quorvelle_Edit.h"
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/playback/devices/quorvelle_InputDevice.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

namespace
{
    EditPlaybackContext* getPlaybackContextOf (const Edit& edit)
    {
        auto* transport = edit.getTransport();
        return transport != nullptr ? transport->playbackContext.get() : nullptr;
    }

    /** An input's assignment in its stored form: its name, the track it feeds (when it
        feeds one), its slot there and whether it is armed.
    */
    juce::ValueTree createInputDeviceEntry (InputDeviceInstance& i)
    {
        juce::ValueTree v (ModelIds::INPUTDEVICE);
        v.setProperty (ModelIds::name, i.owner.getName(), nullptr);

        if (auto* t = i.getTargetTrack())
            v.setProperty (ModelIds::targetTrack, t->itemID.toString(), nullptr);

        v.setProperty (ModelIds::targetIndex, i.getTargetIndex(), nullptr);
        v.setProperty (ModelIds::armed, i.recordingEnabled, nullptr);
        return v;
    }

    InputDeviceInstance* findInputNamed (EditPlaybackContext& context, const juce::String& name)
    {
        for (auto* list : { &context.waveInputs, &context.midiInputs })
            for (auto* i : *list)
                if (i->owner.getName() == name)
                    return i;

        return nullptr;
    }

    /** Gives an input the track, slot and armed state that a stored entry names; an entry
        whose track is gone, or whose slot names none, leaves the input on no track.
    */
    void applyInputDeviceEntry (Edit& edit, InputDeviceInstance& i, const juce::ValueTree& entry)
    {
        auto* track = dynamic_cast<AudioTrack*> (edit.findTrackForID (ProjectItemID::fromString (entry.getProperty (ModelIds::targetTrack).toString())));
        const int index = (int) entry.getProperty (ModelIds::targetIndex, -1);
        const bool armed = (bool) entry.getProperty (ModelIds::armed, false);

        // A slot beyond the four a track has names none.
        if (track != nullptr && juce::isPositiveAndBelow (index, (int) AudioTrack::numInputSlots))
            i.setTargetTrack (track, index);
        else
            i.removeFromTracks();

        if (armed != i.recordingEnabled)
        {
            const bool wasRecording = i.stopRecording();
            i.recordingEnabled = armed;

            if (armed && ! wasRecording)
                i.prepareAndPunchRecord();
        }
    }

    /** Empties the input slots of tracks about to be deleted, as a step of the edit's undo
        history. The slots' own properties are written without the undo manager, and the
        armed states live in the playback context's instances, so the tree's undo alone
        would bring the tracks back with empty slots: undoing this step gives each input
        that fed them the track, slot and armed state it had, as a new assignment of the
        input (stored in the edit, the playback restarted); redoing it empties the slots
        again. It is performed before the tracks' trees are removed, so it is undone after
        they are back.
    */
    class TrackInputsClearing  : public juce::UndoableAction
    {
    public:
        TrackInputsClearing (Edit& e, juce::Array<ProjectItemID> tracks, juce::Array<juce::ValueTree> inputs)
            : edit (e), trackIDs (std::move (tracks)), assignments (std::move (inputs)) {}

        bool perform() override
        {
            for (auto& id : trackIDs)
                if (auto* t = dynamic_cast<AudioTrack*> (edit.findTrackForID (id)))
                    t->clearInputDeviceAssignments();

            return true;
        }

        bool undo() override
        {
            // Without a playback context there is no input to give back; the stored
            // assignments then stay as they are and are applied when one is made.
            auto* context = getPlaybackContextOf (edit);

            if (context == nullptr || assignments.isEmpty())
                return true;

            // The inputs are found by name, as the stored assignments find them: the
            // context may have made its instances again since the deletion.
            for (auto& entry : assignments)
                if (auto* i = findInputNamed (*context, entry.getProperty (ModelIds::name).toString()))
                    applyInputDeviceEntry (edit, *i, entry);

            edit.storeInputDeviceAssignments();
            edit.restartPlayback();
            return true;
        }

        int getSizeInUnits() override   { return 10 + 10 * assignments.size(); }

    private:
        Edit& edit;
        const juce::Array<ProjectItemID> trackIDs;
        const juce::Array<juce::ValueTree> assignments;
    };
}

bool Edit::collectInputDeviceAssignments (juce::ValueTree& devices)
{
    auto* context = getPlaybackContextOf (*this);

    if (context == nullptr)
        return false;

    for (auto* list : { &context->waveInputs, &context->midiInputs })
        for (auto* i : *list)
            if (! i->owner.isTrackDevice() || i->isAttachedToTrack())
                devices.appendChild (createInputDeviceEntry (*i), nullptr);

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

            if (entry.isValid() && entry.hasType (ModelIds::INPUTDEVICE))
                applyInputDeviceEntry (edit, *i, entry);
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

void clearInputDeviceAssignmentsUndoably (Edit& edit, const juce::Array<AudioTrack*>& tracks,
                                          const juce::Array<juce::ValueTree>& inputsFeedingThem)
{
    juce::Array<ProjectItemID> ids;

    for (auto* t : tracks)
        ids.add (t->itemID);

    auto& undoManager = edit.getUndoManager();

    // Inside an undo or redo the manager takes no new step: the slots are emptied all the same.
    if (undoManager.isPerformingUndoRedo())
    {
        for (auto* t : tracks)
            t->clearInputDeviceAssignments();

        return;
    }

    undoManager.perform (new TrackInputsClearing (edit, std::move (ids), inputsFeedingThem));
}

juce::Array<juce::ValueTree> getInputAssignmentsFeeding (const Edit& edit, const juce::Array<AudioTrack*>& tracks)
{
    juce::Array<juce::ValueTree> entries;

    if (auto* context = getPlaybackContextOf (edit))
        for (auto* list : { &context->waveInputs, &context->midiInputs })
            for (auto* i : *list)
                if (auto* t = i->getTargetTrack(); t != nullptr && tracks.contains (t))
                    entries.add (createInputDeviceEntry (*i));

    return entries;
}

} // namespace quorvelle_engine
