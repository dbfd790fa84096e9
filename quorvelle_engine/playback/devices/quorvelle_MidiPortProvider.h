#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

#include <memory>

namespace quorvelle_engine
{

//==============================================================================
/** One open MIDI output port. The system implementation wraps a juce::MidiOutput;
    tests put a capturing port in its place.
*/
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;

    /** Sends the message to the port at once. */
    virtual void sendMessageNow (const juce::MidiMessage&) = 0;
};

/** One open MIDI input port. Deleting it closes the port; the callback given when it
    was opened is not called after that.
*/
class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;

    /** Starts delivering incoming messages to the callback. */
    virtual void start() = 0;
};

//==============================================================================
/** Where the device layer gets the system's MIDI port names and opens its ports.

    The default provider asks JUCE (on Linux the ALSA sequencer) and, for inputs, also
    lists the MIDI sources of a running JACK server after the sequencer's; a test installs its
    own provider, so that the device layer can be exercised without any real port
    (build machines often have no /dev/snd/seq).
*/
class MidiPortProvider
{
public:
    virtual ~MidiPortProvider() = default;

    /** The names of the system's MIDI sources and destinations, in the system's order. */
    virtual juce::StringArray getInputPortNames() = 0;
    virtual juce::StringArray getOutputPortNames() = 0;

    /** Opens the port at that position of the system's list; null when it cannot be
        opened.
    */
    virtual std::unique_ptr<MidiOutputPort> openOutputPort (int index) = 0;
    virtual std::unique_ptr<MidiInputPort> openInputPort (int index, juce::MidiInputCallback& callback) = 0;

    /** The provider in use: the system's unless one was installed. */
    static MidiPortProvider& get();

    /** Installs a provider (not owned; it must outlive its use), or with null goes back
        to the system's. Message thread, while no MIDI device is open.
    */
    static void install (MidiPortProvider*);

    /** True when the system has a MIDI sequencer the system provider can use. */
    static bool isSystemMidiAvailable();
};

} // namespace quorvelle_engine
