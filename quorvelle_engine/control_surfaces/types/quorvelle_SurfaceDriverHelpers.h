// Small pieces that the hardware surface drivers share: sending through the back channel,
// display text reduced to what the devices can show, and the edit steps several drivers take.
#pragma once

#include <quorvelle_engine/control_surfaces/quorvelle_ControlSurface.h>

#include <initializer_list>

namespace quorvelle_engine
{

class AutomatableParameter;
class SelectionManager;
class VolumeAndPanFilter;

namespace SurfaceDriverHelpers
{
    /** Sends the message through the owner's back-channel device; dropped without one. */
    void send (const ControlSurface&, const juce::MidiMessage&);

    /** Sends raw bytes as one message (SysEx when they begin with F0). */
    void sendBytes (const ControlSurface&, std::initializer_list<int> bytes);

    /** The text with every character outside printable 7-bit ASCII replaced by '?': the
        devices' character sets are not Unicode, and a byte of 80 hex or more would end a
        SysEx message early.
    */
    juce::String toDeviceText (const juce::String&);

    /** Appends the text's bytes (see toDeviceText) to a message under construction. */
    void appendDeviceText (juce::MemoryBlock&, const juce::String&);

    /** The first selection manager registered for the view state, or null. */
    SelectionManager* findSelectionManagerFor (const EditViewState*);

    /** The first volume-and-pan plug-in of an audio track, or null. */
    VolumeAndPanFilter* findTrackVolumeFilter (Track*);

    /** Sets a pan from a control: values within +-0.005 become exactly 0, then the result
        is limited to -1 .. 1. Nothing without a volume plug-in.
    */
    void setTrackPan (Track*, float pan);

    /** The normalised 0 .. 1 value of a parameter over its range. */
    float getNormalisedValue (const AutomatableParameter&);

    /** Sets a parameter from a normalised value, snapped to its states, as a user change. */
    void setNormalisedValue (AutomatableParameter&, float normalised);

    /** Moves a parameter with states to its next state, back to the first after the last;
        false (nothing changed) for a parameter without states.
    */
    bool stepToNextState (AutomatableParameter&);

    /** The display form of a fader position: 20 ln (p) + 6 dB, or -100 for silence. */
    float positionToDecibels (float position);

    /** A gain text with one decimal: "+1.5 dB" from 0 dB up, "-3.0 dB" above -96 dB, else
        "-INF dB".
    */
    juce::String getGainText (float decibels);

    /** Hands a key press to the component with the keyboard focus as its window hands a
        typed key: that component, then its parents with their key listeners (the key
        mappings), until one uses it. Nothing without a focused component.
    */
    void sendKeyToFocusedComponent (const juce::KeyPress&);

    /** Keeps the letters, digits, space and the printable ASCII punctuation the small
        displays show; a name that is only the number firstChannel + 1 becomes "Track N".
    */
    juce::String cleanTrackName (const juce::String& name, int firstChannel);
}

} // namespace quorvelle_engine
