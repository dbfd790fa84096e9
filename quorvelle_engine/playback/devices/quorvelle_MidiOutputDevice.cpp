/*
 * Looks after one MIDI output port: its stored settings, its opening and closing, and messages
 * sent to it directly. setEnabled() drives openDevice() and closeDevice(), which swap the port in
 * and out under the same lock that the sending methods hold, so a port can't vanish during a send.
 * sendMessageNow() also records held notes, used channels and the sustain value, and
 * sendNoteOffs() works from that record to silence the receiver. Settings are stored under the
 * port's name, and closing the device saves them too.
 */
#include "quorvelle_MidiOutputDevice.h"
#include <quorvelle_engine/midi/quorvelle_MidiProgramManager.h>
#include "quorvelle_DeviceManager.h"
#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

namespace quorvelle_engine
{

MidiOutputDevice::MidiOutputDevice (DeviceManager& m, const juce::String& t, const juce::String& n, int index)
    : OutputDevice (m, t, n), deviceIndex (index)
{
}

MidiOutputDevice::~MidiOutputDevice()
{
    // Listeners are told first, while the port is still open; closeDevice() then saves the
    // settings a last time.
    notifyListenersOfDeletion();
    closeDevice();
}

void MidiOutputDevice::loadProps (const juce::String& defaultProgramNames)
{
    CRASH_TRACER;
    programNames = defaultProgramNames;
    // The frame rate isn't among the stored settings, so each load starts it at 24.
    timecodeGenerator.framesPerSecond = 24;

    if (auto e = GlobalFunctions::getXmlProperty ("midiout_" + name))
    {
        enabled = e->getBoolAttribute ("enabled", false);
        preDelay = e->getIntAttribute ("preDelay", 0);
        sendTimecode = e->getBoolAttribute ("sendTimecode", false);
        sendMidiClock = e->getBoolAttribute ("sendMidiClock", false);
        // The fallback applies when settings exist but lack this attribute; without stored
        // settings, defaultProgramNames stays in place.
        programNames = e->getStringAttribute ("programNames",
                                              name == "Microsoft GS Wavetable SW Synth" ? TRANS("General MIDI")
                                                                                        : defaultProgramNames);
    }
}

void MidiOutputDevice::saveProps()
{
    // Key and attribute names must match those in loadProps(), or a setting falls back to its
    // default on the next load.
    juce::XmlElement e ("SETTINGS");
    e.setAttribute ("enabled", enabled);
    e.setAttribute ("preDelay", preDelay);
    e.setAttribute ("sendTimecode", sendTimecode);
    e.setAttribute ("sendMidiClock", sendMidiClock);
    e.setAttribute ("programNames", programNames);
    GlobalFunctions::setXmlProperty ("midiout_" + name, &e);
}

void MidiOutputDevice::setEnabled (bool on)
{
    CRASH_TRACER;

    // mustApply lets a call through even when the state is unchanged, so the port can be opened or
    // closed to match it.
    if (on == enabled && ! mustApply)
        return;

    const ScopedDeviceWaitCursor waitCursor;

    if (on)
    {
        // Saved as disabled first, so that a crash while opening leaves it disabled.
        enabled = false;
        saveProps();

        // Lives until the end of this branch and so spans the openDevice() call.
        const ScopedDeadMansPedal pedal (TRANS("The last time Quorvelle was started, the MIDI output device \"XZZX\" failed to start properly, and has been disabled.")
                                             .replace ("XZZX", getName())
                                         + "\n\n" + TRANS("Use the settings panel to re-enable it."));

        // Has to be set before openDevice(), which does nothing for a disabled device.
        enabled = true;
        auto error = openDevice();

        if (error.isNotEmpty())
        {
            enabled = false;
            showBubbleMessageError (error);
        }
    }
    else
    {
        // Cleared before closing, because closeDevice() saves the settings.
        enabled = false;
        closeDevice();
    }

    mustApply = false;
    saveProps();
    manager.checkDefaultDevices();
    ExternalControllerManager::midiDevicesChanged();
}

// Returns an empty string on success, and also when the device is disabled or already open; other
// text is an error for the user.
juce::String MidiOutputDevice::openDevice()
{
    CRASH_TRACER;

    if (enabled && output == nullptr)
    {
        juce::Logger::writeToLog ("opening MIDI out device:" + getName());
        // Opened before the lock is taken, so that a slow port doesn't hold up threads that are
        // sending.
        auto port = MidiPortProvider::get().openOutputPort (deviceIndex);

        if (port == nullptr)
        {
            juce::Logger::writeToLog ("*** ERROR: Failed to open MIDI output " + getName());
            return TRANS("Couldn't open device");
        }

        const juce::ScopedLock sl (lock);
        output = std::move (port);
    }

    return {};
}

void MidiOutputDevice::closeDevice()
{
    CRASH_TRACER;
    saveProps();

    if (output != nullptr)
    {
        juce::Logger::writeToLog ("closing MIDI output: " + getName());
        // Outlives the lock below, so the port is destroyed after senders can enter again; they
        // then find output null.
        std::unique_ptr<MidiOutputPort> old;

        {
            const juce::ScopedLock sl (lock);
            std::swap (old, output);
        }
    }
}

void MidiOutputDevice::setPreDelay (int ms)
{
    if (ms == preDelay)
        return;

    // Stored before the transports restart, so that playback resumes with the new delay.
    preDelay = ms;
    manager.callTransports (DeviceManager::PlaybackSeams::TransportCall::stopPlayingAndRestart);
    changed();
    saveProps();
}

juce::StringArray MidiOutputDevice::getProgramNameSets() const
{
    juce::StringArray sets (TRANS("General MIDI"));

    // A callback, if set, replaces the program manager's list and is added whole; the manager's
    // list is added from its second entry on.
    if (manager.seams.programNameSets)
        sets.addArray (manager.seams.programNameSets());
    else if (auto* programs = MidiProgramManager::getInstance())
        sets.addArray (programs->getSetNames(), 1);

    return sets;
}

void MidiOutputDevice::setProgramNames (const juce::String& newNames)
{
    if (newNames == programNames)
        return;

    programNames = newNames;
    changed();
    SelectionManager::refreshAllPropertyPanels();
}

void MidiOutputDevice::sendMessageNow (const juce::MidiMessage& m)
{
    const auto* data = m.getRawData();
    const int size = m.getRawDataSize();

    if (size <= 0)
        return;

    // A lone 0xfd byte is an internal request for note-offs and isn't passed to the port.
    if (size == 1 && data[0] == 0xfd)
    {
        sendNoteOffs();
        return;
    }

    // In a MidiMessage a leading 0xff marks a meta event, which belongs in files; on a MIDI wire
    // the same byte means system reset.
    if (data[0] == 0xff)
        return;

    const juce::ScopedLock sl (lock);

    if (output != nullptr)
        output->sendMessageNow (m);

    const int status = data[0] & 0xf0;

    if (status == 0xb0 && size >= 3 && data[1] == 64)
        sustain = data[2];

    if ((status == 0x80 || status == 0x90) && size >= 3)
    {
        // A note-on with velocity 0 is a note-off by MIDI convention, so it clears the note.
        if (status == 0x90 && data[2] > 0)
            heldNotes.setBit (data[1] & 0x7f);
        else
            heldNotes.clearBit (data[1] & 0x7f);

        // Channel bits count from 1: status 0x93 sets bit 4.
        usedChannels.setBit ((data[0] & 0x0f) + 1);
    }
}

// Held notes are kept as one set for all channels, so every held note is switched off on every
// used channel. The record is cleared even when no port is open.
void MidiOutputDevice::sendNoteOffs()
{
    const juce::ScopedLock sl (lock);

    if (output != nullptr)
    {
        for (int b = usedChannels.getHighestBit(); b >= 1; --b)
        {
            if (! usedChannels[b])
                continue;

            const int channel = juce::jmin (b - 1, 15) + 1;

            for (int n = heldNotes.getHighestBit(); n >= 0; --n)
                if (heldNotes[n])
                    output->sendMessageNow (juce::MidiMessage::noteOff (channel, n, (juce::uint8) 0));

            // Lifting the pedal releases notes it still sustains; the second message puts back the
            // last pedal value.
            if (sustain > 0)
            {
                output->sendMessageNow (juce::MidiMessage::controllerEvent (channel, 64, 0));
                output->sendMessageNow (juce::MidiMessage::controllerEvent (channel, 64, sustain & 0x7f));
            }

            // Controller 123, all notes off, also reaches notes that the record doesn't hold.
            output->sendMessageNow (juce::MidiMessage::controllerEvent (channel, 123, 0));

            if (sendControllerOffMessages)
                output->sendMessageNow (juce::MidiMessage::controllerEvent (channel, 121, 0));
        }
    }

    heldNotes.clear();
    usedChannels.clear();
}

//==============================================================================
MidiOutputDeviceInstance::MidiOutputDeviceInstance (MidiOutputDevice& d, EditPlaybackContext& c, Edit& e)
    : OutputDeviceInstance (d, c, e), timecodeGenerator (d.timecodeGenerator)
{
    // Room reserved up front lets the audio callback add messages without allocating until a block
    // holds more than 1024.
    pendingMessages.ensureStorageAllocated (1024);
}

} // namespace quorvelle_engine
