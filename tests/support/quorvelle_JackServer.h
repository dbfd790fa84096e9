#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_test
{

/** A private JACK server with the dummy backend, for tests that need a real audio
    callback at a real block rate without any hardware.

    The server gets a name of its own and JACK_DEFAULT_SERVER is set to it for this
    process while the server runs, so that test processes running side by side never
    share a server.
    No real-time privileges are needed. The destructor stops the server.

    JACK's shared registry holds eight servers and frees an entry left by a server that
    died (a test killed, a server that had to be killed) only for a server of the same
    name. So the names come from eight slots, each held by a lock file for the life of
    this object (and of its server): a new server takes a free slot's name, and with it
    any entry that a dead server of that slot left behind.
*/
class JackServer
{
public:
    JackServer();
    ~JackServer();

    /** True when the jackd program and the JACK client library are installed. */
    static bool isInstalled();

    /** Starts the server and waits until a client can connect; false on failure. The
        dummy backend gets that many capture and playback ports.
    */
    bool start (int sampleRate = 44100, int periodSize = 512, int numPorts = 2);

    void stop();

    const juce::String& getServerName() const noexcept   { return serverName; }

    /** The full name of the engine's own port whose name ends with ":" + suffix ("out_1",
        "in_2"), or empty. Ports of the server itself and of test feeders ("qvfeed") are
        skipped. The engine's client may still be registering its ports, so the server
        is asked for a few seconds.
    */
    static juce::String findEnginePort (const juce::String& suffix);

    /** Wires an output port into an input port (a few tries); true when it took. */
    static bool connectPorts (const juce::String& source, const juce::String& destination);

    /** Runs the message loop until the device takes in its input or output channel (it
        reads and writes only the ports that were connected when it started, and restarts
        on the message thread once it hears of a new connection); false after the time.
        A test that connects an engine port waits so before it acts, since the restart
        stops the device beneath it (and with it a recording).
    */
    static bool waitForActiveChannel (juce::AudioIODevice&, bool isInput, int channel, int timeoutMs = 10000);

private:
    bool canConnect() const;
    bool takeSlot();
    void releaseSlot();

    juce::String serverName;
    int pid = -1;
    int slotFd = -1;
};

} // namespace quorvelle_test
