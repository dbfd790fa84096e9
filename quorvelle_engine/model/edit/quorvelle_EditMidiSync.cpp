// An edit's display format, MIDI sync settings pushed into the devices, aux bus names.
#include "quorvelle_EditMidiSync.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDeviceInstance.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiTimecodeReader.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiOutputDevice.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_engine
{

namespace
{
    // Keeps an edit's time display, MIDI sync settings and aux bus names as properties of its
    // value tree, and copies the sync settings into the MIDI devices. Values are read from the
    // tree each time they are needed, so there is no second copy here to keep in step. A sync
    // setter stores its value first and then goes through restart, which pushes the settings to
    // the devices and restarts playback. Devices are remembered by name and looked up again when
    // wanted.
    juce::ValueTree viewTree (const Edit& edit)     { return edit.state.getChildWithName (ModelIds::VIEWSTATE); }

    juce::String viewString (const Edit& edit, const juce::Identifier& id)
    {
        // A missing view state or property gives an empty string here, because an invalid tree
        // returns a void value.
        return viewTree (edit).getProperty (id).toString();
    }

    bool viewBool (const Edit& edit, const juce::Identifier& id)
    {
        return (bool) viewTree (edit).getProperty (id, false);
    }

    /** Writes a view-state property only when it changes. */
    void setViewProperty (Edit& edit, const juce::Identifier& id, const juce::var& value, juce::UndoManager* um)
    {
        auto tree = viewTree (edit);

        // An equal value causes no write, and so no undo step or listener call. The second test
        // stores the property when it is absent, even if the new value compares equal to an absent
        // one.
        if (! (tree.getProperty (id) == value) || ! tree.hasProperty (id))
            tree.setProperty (id, value, um);
    }

    juce::ValueTree auxBusNames (const Edit& edit)  { return edit.state.getChildWithName (ModelIdsExtra::AUXBUSNAMES); }
}

int EditMidiSync::getTimecodeFormat (const Edit& edit)
{
    const auto format = edit.state.getProperty (ModelIds::timecodeFormat).toString();

    if (format == "millisecs")
        return 0;

    if (format == "frames")
    {
        switch ((int) edit.state.getProperty (ModelIds::fps, 0))
        {
            case 24: return 2;
            case 25: return 3;
            case 30: return 4;
            default: break;
        }
    }

    return 1;
}

void EditMidiSync::setTimecodeFormat (Edit& edit, int code)
{
    if (code == getTimecodeFormat (edit) || code < 0 || code > 4)
        return;

    auto* um = &edit.getUndoManager();

    // Going from 24 to 30 fps leaves "frames" as it is, and this test keeps such a change from
    // adding an empty step to the undo history.
    auto setFormat = [&] (const juce::String& f)
    {
        if (edit.state.getProperty (ModelIds::timecodeFormat).toString() != f)
            edit.state.setProperty (ModelIds::timecodeFormat, f, um);
    };

    if (code == 0)
    {
        setFormat ("millisecs");
    }
    else if (code == 1)
    {
        setFormat ("beats");
    }
    else
    {
        const int fps = code == 2 ? 24 : (code == 3 ? 25 : 30);

        // The rate goes in before the format, so that a listener told that the format is now
        // "frames" already finds the new rate in the tree.
        if ((int) edit.state.getProperty (ModelIds::fps, 0) != fps)
            edit.state.setProperty (ModelIds::fps, fps, um);

        setFormat ("frames");
    }
}

int EditMidiSync::getTimecodeFrameRate (int code) noexcept
{
    return code == 3 ? 25 : (code == 4 ? 30 : 24);
}

namespace
{
    // Searches from the end, so of several devices sharing a name the last one wins. Returns null
    // when no name matches.
    template <typename DeviceType>
    DeviceType* findByName (const juce::OwnedArray<DeviceType>& devices, const juce::String& name)
    {
        for (int i = devices.size(); --i >= 0;)
            if (devices.getUnchecked (i)->getName() == name)
                return devices.getUnchecked (i);

        return nullptr;
    }

    void restart (Edit& edit)
    {
        // The devices get their settings before playback restarts, so the restarted playback does
        // not begin with the old ones.
        EditMidiSync::applyMidiSyncSettingsToDevices (edit);
        edit.restartPlayback();
    }
}

MidiInputDevice* EditMidiSync::findMidiTimecodeSourceDevice (const Edit& edit)
{
    auto* dm = DeviceManager::getInstanceIfExists();

    if (dm == nullptr)
        return nullptr;

    if (auto* d = findByName (dm->midiInputs, viewString (edit, ModelIds::midiTimecodeSourceDevice)))
        return d;

    // Unlike the two machine-control lookups below, this one falls back on the first input, so a
    // stored name whose device is gone can still yield a source.
    return dm->midiInputs.getFirst();
}

MidiInputDevice* EditMidiSync::findMidiMachineControlSourceDevice (const Edit& edit)
{
    if (auto* dm = DeviceManager::getInstanceIfExists())
        return findByName (dm->midiInputs, viewString (edit, ModelIds::midiMachineControlSourceDevice));

    return nullptr;
}

MidiOutputDevice* EditMidiSync::findMidiMachineControlDestDevice (const Edit& edit)
{
    if (auto* dm = DeviceManager::getInstanceIfExists())
        return findByName (dm->midiOutputs, viewString (edit, ModelIds::midiMachineControlDestDevice));

    return nullptr;
}

void EditMidiSync::setMidiTimecodeSourceDevice (Edit& edit, MidiInputDevice* d)
{
    const auto name = d != nullptr ? d->getName() : juce::String();

    // The name is stored, not the pointer, so the choice outlives the device object; null is
    // stored as an empty name. Passing no undo manager keeps the change out of the undo history.
    setViewProperty (edit, ModelIds::midiTimecodeSourceDevice, name, nullptr);

    restart (edit);
}

void EditMidiSync::setMidiMachineControlSourceDevice (Edit& edit, MidiInputDevice* d)
{
    const auto name = d != nullptr ? d->getName() : juce::String();

    setViewProperty (edit, ModelIds::midiMachineControlSourceDevice, name, nullptr);

    restart (edit);
}

void EditMidiSync::setMidiMachineControlDestDevice (Edit& edit, MidiOutputDevice* d)
{
    const auto name = d != nullptr ? d->getName() : juce::String();

    setViewProperty (edit, ModelIds::midiMachineControlDestDevice, name, nullptr);

    restart (edit);
}

void EditMidiSync::setMidiTimecodeEnabled (Edit& edit, bool enable)
{
    if (enable == viewBool (edit, ModelIds::midiTimecodeEnabled))
        return;

    setViewProperty (edit, ModelIds::midiTimecodeEnabled, enable, nullptr);

    if (enable)
    {
        if (auto* source = findMidiTimecodeSourceDevice (edit))
        {
            // Stores the name of the device that was found, which may be the fallback input.
            // applyMidiSyncSettingsToDevices compares names with the stored one, so a fallback
            // that was not written down would not be followed. The setter also restarts playback,
            // hence the return.
            setMidiTimecodeSourceDevice (edit, source);
            return;
        }

        showBubbleMessageError (TRANS("No MIDI input was selected to be the timecode source"));
    }

    // Reached when switching off, and when switching on without an input to follow.
    restart (edit);
}

void EditMidiSync::setMidiTimecodeOffset (Edit& edit, double seconds)
{
    if (seconds == getMidiTimecodeOffset (edit))
        return;

    // This setting goes through the undo manager, unlike the device choices and the switches,
    // which are written without one.
    setViewProperty (edit, ModelIds::midiTimecodeOffset, seconds, &edit.getUndoManager());
    restart (edit);
}

void EditMidiSync::setMidiTimecodeIgnoringHours (Edit& edit, bool ignore)
{
    // There is no test for an unchanged value here, so a call restarts playback even when it
    // changes nothing.
    setViewProperty (edit, ModelIds::midiTimecodeIgnoringHours, ignore, nullptr);

    restart (edit);
}

// Most of what is set here belongs to the device and not to one edit, so the edit applied last
// decides it. The timecode offset of an input is the exception: it goes to the device's instances
// in this edit, and those of other edits keep theirs.
void EditMidiSync::applyMidiSyncSettingsToDevices (Edit& edit)
{
    auto* dm = DeviceManager::getInstanceIfExists();

    if (dm == nullptr)
        return;

    const double offset = getMidiTimecodeOffset (edit);

    for (int i = dm->midiInputs.size(); --i >= 0;)
    {
        if (auto* p = dynamic_cast<PhysicalMidiInputDevice*> (dm->midiInputs.getUnchecked (i)))
        {
            {
                // The port's thread reads the offset from the readers, not from the edit.
                const juce::ScopedLock sl (p->instanceLock);

                for (auto* instance : p->instances)
                    if (&instance->edit == &edit)
                        if (auto* pi = dynamic_cast<PhysicalMidiInputDeviceInstance*> (instance))
                            pi->timecodeReader->timecodeOffset = offset;
            }

            // Following timecode needs both the switch and the matching name, while machine
            // control below depends on the name alone.
            p->acceptsTimecode = viewBool (edit, ModelIds::midiTimecodeEnabled) && p->getName() == viewString (edit, ModelIds::midiTimecodeSourceDevice);
            p->acceptsMMC = p->getName() == viewString (edit, ModelIds::midiMachineControlSourceDevice);
            p->ignoreTimecodeHours = viewBool (edit, ModelIds::midiTimecodeIgnoringHours);
        }
    }

    // The rate sent follows the display format, and a display in milliseconds or beats counts as
    // 24 fps.
    const int fps = getTimecodeFrameRate (getTimecodeFormat (edit));

    for (int i = dm->midiOutputs.size(); --i >= 0;)
    {
        auto* out = dm->midiOutputs.getUnchecked (i);
        out->setSendingMMC (out->getName() == viewString (edit, ModelIds::midiMachineControlDestDevice));

        if (out->sendTimecode)
        {
            auto& g = out->timecodeGenerator;
            g.framesPerSecond = fps;
            g.rateCode = fps == 24 ? 0 : (fps == 25 ? 1 : 2);
            g.dropFrame = false;
            g.offset = offset;
            // MIDI timecode sends four quarter-frame messages per frame, so 25 fps gives 1 / (4 *
            // 25) = 0.01 seconds between them.
            g.quarterFrameInterval = 1.0 / (4.0 * fps);
        }
    }
}

double EditMidiSync::getMidiTimecodeOffset (const Edit& edit)
{
    return (double) viewTree (edit).getProperty (ModelIds::midiTimecodeOffset, 0.0);
}

juce::String EditMidiSync::getAuxBusName (const Edit& edit, int bus)
{
    for (const auto& child : auxBusNames (edit))
        if ((int) child.getProperty (ModelIds::bus) == bus)
            return child.getProperty (ModelIds::name).toString();

    return {};
}

void EditMidiSync::setAuxBusName (Edit& edit, int bus, const juce::String& newName)
{
    // Shortened before the comparison, so a long name whose first 20 characters match the current
    // name counts as unchanged.
    const auto name = newName.substring (0, 20);

    if (name == getAuxBusName (edit, bus))
        return;

    auto names = auxBusNames (edit);

    // Without an AUXBUSNAMES child the name is not stored; the child is not created here.
    if (! names.isValid())
        return;

    juce::ValueTree child;

    // The first entry of the bus, the one getAuxBusName reads: a later duplicate (an
    // edit written by hand, or two merged) is left as it is.
    for (const auto& c : names)
    {
        if ((int) c.getProperty (ModelIds::bus) == bus)
        {
            child = c;
            break;
        }
    }

    if (name.isNotEmpty())
    {
        if (! child.isValid())
        {
            child = juce::ValueTree (ModelIds::NAME);
            // The number goes on before the entry joins the tree, so listeners do not see an entry
            // that belongs to no bus.
            child.setProperty (ModelIds::bus, bus, nullptr);
            names.appendChild (child, nullptr);
        }

        child.setProperty (ModelIds::name, name, nullptr);
    }
    else if (child.isValid())
    {
        names.removeChild (child, nullptr);
    }
}

} // namespace quorvelle_engine
