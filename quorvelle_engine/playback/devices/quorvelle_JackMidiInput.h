// MIDI input from the MIDI ports of a running JACK server, and the byte parser it uses.
#pragma once

#include "quorvelle_MidiPortProvider.h"

#include <functional>

namespace quorvelle_engine
{

//==============================================================================
/** Splits raw MIDI bytes into messages the way a port driver does: running status,
    real-time bytes inside other messages, data bytes without a status (skipped),
    messages cut short (dropped) and a sysex without its end (what arrived is kept,
    up to maxSysexBytes).
*/
class MidiByteParser
{
public:
    /** Feeds bytes; every complete message goes to the function, stamped `time`. */
    void feed (const juce::uint8* data, int numBytes, double time,
               const std::function<void (const juce::MidiMessage&)>& onMessage);

    /** Ends a block of bytes: a sysex still open is delivered as it is, a channel
        message still missing data bytes is dropped.
    */
    void flush (double time, const std::function<void (const juce::MidiMessage&)>& onMessage);

    /** The longest sysex kept; longer ones are cut there. */
    static constexpr int maxSysexBytes = 4096;

private:
    juce::uint8 runningStatus = 0;
    juce::uint8 pending[3] {};
    int numPending = 0, needed = 0;
    juce::HeapBlock<juce::uint8> sysex { (size_t) maxSysexBytes };
    int sysexSize = 0;
    bool inSysex = false;
};

//==============================================================================
/** The MIDI ports of the JACK server this process would connect to (the server named
    by JACK_DEFAULT_SERVER, else the default one). Nothing here starts a server.
*/
struct JackMidiPorts
{
    /** True when the JACK client library could be loaded. */
    static bool isAvailable();

    /** The full names of the MIDI output ports of the running server's clients, the
        sources this process can listen to; empty without a server.
    */
    static juce::StringArray getSourcePortNames();

    /** Opens a client of this process with one MIDI input connected to the source port.
        Messages reach the callback on a thread of the port's own, stamped with the host
        clock (seconds). Null when there is no server or the source is gone.
    */
    static std::unique_ptr<MidiInputPort> openInputPort (const juce::String& sourcePortName,
                                                         juce::MidiInputCallback&);
};

} // namespace quorvelle_engine
