// An edit's time display format, its MIDI timecode and machine-control settings pushed
// into the MIDI devices, and the names of its aux buses.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

class Edit;
class MidiInputDevice;
class MidiOutputDevice;

/** The synchronisation and display settings of an edit. Message thread. */
struct EditMidiSync
{
    /** The display format code: 0 milliseconds, 1 bars and beats, 2, 3, 4 frames at 24,
        25 or 30 fps (any other "frames" rate reads as 1).
    */
    static int getTimecodeFormat (const Edit&);

    /** Writes "timecodeFormat" (and "fps" for frames) through the undo manager when the
        code differs from the current one; codes outside 0..4 change nothing.
    */
    static void setTimecodeFormat (Edit&, int code);

    /** The MTC frame rate of a display format code: 25 and 30 for those frame formats,
        24 otherwise.
    */
    static int getTimecodeFrameRate (int code) noexcept;

    /** The input named as timecode source, searched from the last to the first; the
        first input when none matches; null without inputs.
    */
    static MidiInputDevice* findMidiTimecodeSourceDevice (const Edit&);
    static MidiInputDevice* findMidiMachineControlSourceDevice (const Edit&);
    static MidiOutputDevice* findMidiMachineControlDestDevice (const Edit&);

    static void setMidiTimecodeSourceDevice (Edit&, MidiInputDevice*);
    static void setMidiMachineControlSourceDevice (Edit&, MidiInputDevice*);
    static void setMidiMachineControlDestDevice (Edit&, MidiOutputDevice*);

    /** Turns timecode following on or off; with no input to follow, the bubble "No MIDI
        input was selected to be the timecode source" (the setting stays on).
    */
    static void setMidiTimecodeEnabled (Edit&, bool);
    static void setMidiTimecodeOffset (Edit&, double seconds);
    static void setMidiTimecodeIgnoringHours (Edit&, bool);

    /** Sets the flags of every physical MIDI input and every MIDI output from the edit:
        which input is followed for timecode and machine control, which output gets the
        machine control, and what an output sending timecode produces.
    */
    static void applyMidiSyncSettingsToDevices (Edit&);

    /** "midiTimecodeOffset" of the view state, seconds. */
    static double getMidiTimecodeOffset (const Edit&);

    /** The name of an aux bus, empty when it has none. */
    static juce::String getAuxBusName (const Edit&, int bus);

    /** Names an aux bus (at most 20 characters; empty removes the name), without undo. */
    static void setAuxBusName (Edit&, int bus, const juce::String& name);
};

} // namespace quorvelle_engine
