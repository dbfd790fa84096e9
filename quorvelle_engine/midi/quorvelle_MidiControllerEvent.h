#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

class MidiClip;

/** One controller-type event of a MIDI list (controller change, program change,
    aftertouch, pitch wheel, channel pressure), over its CONTROL element.

    The value is kept as a 14-bit number: 7-bit MIDI values are stored multiplied by
    128. The fields are a cache of the element, refreshed by the owning list.
*/
class MidiControllerEvent
{
public:
    explicit MidiControllerEvent (const juce::ValueTree& element);

    void refreshFromState();

    /** Type codes above the 128 controller numbers. */
    enum
    {
        programChangeType   = 4097,
        unnamedType         = 4098,
        noteVelocities      = 4099,
        aftertouchType      = 4100,
        pitchWheelType      = 4101,
        sysExEvents         = 4102,
        channelPressureType = 4103
    };

    /** A new CONTROL element with b, type and val, in that order. */
    static juce::ValueTree createTree (int type, int value, double beat);

    /** A deep copy of the event's element placed at another beat. */
    static juce::ValueTree createCopyAt (const MidiControllerEvent&, double beat);

    void setControllerValue (int newValue, juce::UndoManager*);

    /** The name shown for a type code (translated). */
    static juce::String getControllerTypeName (int type);

    /** The text describing the event's value, for an event that belongs to no clip
        (the bank and program names then come from General MIDI).
    */
    juce::String getLevelDescription() const;

    /** The same, with the bank and program names of the clip's audio track when it has
        one (a null clip reads as no clip).
    */
    juce::String getLevelDescription (const MidiClip*) const;

    double getBeatPosition() const noexcept     { return beatNumber; }
    int getType() const noexcept                { return type; }
    int getControllerValue() const noexcept     { return controllerValue; }
    int getMetadata() const noexcept            { return metadata; }

    //==============================================================================
    juce::ValueTree state;
    double beatNumber = 0.0;
    int type = 0;
    int controllerValue = 0;
    int metadata = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (MidiControllerEvent)
};

} // namespace quorvelle_engine
