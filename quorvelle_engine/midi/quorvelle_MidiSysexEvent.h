#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

class MidiClip;

/** One system-exclusive message of a MIDI list, over its SYSEX element.

    The element stores the position in beats ("time") and every byte of the message,
    F0 to F7, as lower-case hexadecimal text ("data"). The cached message carries the
    position in beats as its timestamp.
*/
class MidiSysexEvent
{
public:
    explicit MidiSysexEvent (const juce::ValueTree& element);

    /** Reads "time" and "data"; data without hexadecimal digits keeps the old bytes. */
    void refreshFromState();

    /** A new SYSEX element holding the message at a beat. */
    static juce::ValueTree createTree (const juce::MidiMessage&, double beat);

    /** A deep copy of the event's element placed at another beat. */
    static juce::ValueTree createCopyAt (const MidiSysexEvent&, double beat);

    /** Writes "time" (never below 0) through the undo manager; always written. */
    void setBeatPosition (double beat, juce::UndoManager*);

    double getBeatPosition() const noexcept                 { return message.getTimeStamp(); }

    /** The position, quantised by the clip, as edit seconds. */
    double getEditTime (const MidiClip&) const;
    const juce::MidiMessage& getMessage() const noexcept    { return message; }

    //==============================================================================
    juce::ValueTree state;
    /** In a looped playback copy, the element the copy was made from; else invalid. */
    juce::ValueTree sourceState;
    juce::MidiMessage message;

private:
    JUCE_DECLARE_NON_COPYABLE (MidiSysexEvent)
};

} // namespace quorvelle_engine
