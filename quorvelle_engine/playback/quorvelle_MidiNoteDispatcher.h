#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

#include <functional>

namespace quorvelle_engine
{

class MidiOutputDeviceInstance;

//==============================================================================
/** Sends a playback context's MIDI to the output ports when it falls due.

    The audio callback renders MIDI one block ahead and appends each block's messages,
    time-stamped in edit seconds, to one queue per output instance. A 1 ms
    high-resolution timer sends every message whose time has come; the clock is the
    play position at the start of the last block plus the real time since then.
*/
class MidiNoteDispatcher  : public juce::HighResolutionTimer
{
public:
    MidiNoteDispatcher();
    ~MidiNoteDispatcher() override;

    /** The send queue of one output instance. */
    struct DeviceState
    {
        explicit DeviceState (MidiOutputDeviceInstance&);

        MidiOutputDeviceInstance* device;
        juce::Array<juce::MidiMessage> messages;   // time order, edit seconds
    };

    /** Replaces the list of output instances (message thread). An empty list stops the
        timer; a list given to an idle dispatcher starts it.
    */
    void setMidiDeviceList (const juce::Array<MidiOutputDeviceInstance*>&);

    void hiResTimerCallback() override;

    /** Stamps the play position at the start of a block (audio thread). */
    void setPosition (double editTime, double hostTimeMs) noexcept;

    /** Appends messages, already time-stamped in edit seconds, to the queue of the
        instance (audio thread). Nothing when the instance has no queue.
    */
    void addMessages (MidiOutputDeviceInstance&, const juce::Array<juce::MidiMessage>&);

    /** The host clock in milliseconds; replaceable by tests. */
    std::function<double()> getHostTimeMs = [] { return juce::Time::getMillisecondCounterHiRes(); };

    juce::OwnedArray<DeviceState> devices;
    juce::CriticalSection positionLock, deviceLock;
    double lastPosition = 0.0, lastPositionTimeMs = 0.0;

private:
    struct Outgoing
    {
        MidiOutputDeviceInstance* device;
        juce::MidiMessage message;
    };

    juce::Array<Outgoing> outgoing;   // timer thread only

    JUCE_DECLARE_NON_COPYABLE (MidiNoteDispatcher)
};

} // namespace quorvelle_engine
