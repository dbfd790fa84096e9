#pragma once

// A JACK client of the test's own with one MIDI output port: what the test queues goes
// out in the next process cycle, as a hardware device's MIDI would.

#include <quorvelle_engine/playback/devices/quorvelle_JackLibrary.h>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <vector>

namespace quorvelle_test
{

/** A JACK client with one MIDI output; the test queues messages and the next cycle
    sends them.
*/
struct PlayingClient
{
    explicit PlayingClient (quorvelle_engine::JackLibrary& l, const char* clientName = "qvmidifeed") : lib (l)
    {
        client = lib.clientOpen (clientName, JackNoStartServer, nullptr);

        if (client == nullptr)
            return;

        port = lib.portRegister (client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        lib.setProcessCallback (client, &PlayingClient::process, this);
        active = port != nullptr && lib.activate (client) == 0;
    }

    ~PlayingClient()
    {
        if (client != nullptr)
        {
            if (active)
                lib.deactivate (client);

            lib.clientClose (client);
        }
    }

    /** Queues one message for the next cycle and waits until it went out. */
    bool send (std::vector<juce::uint8> bytes)
    {
        {
            const juce::SpinLock::ScopedLockType sl (lock);
            queued.push_back (std::move (bytes));
        }

        for (int i = 0; i < 500; ++i)
        {
            {
                const juce::SpinLock::ScopedLockType sl (lock);

                if (queued.empty())
                    return true;
            }

            juce::Thread::sleep (1);
        }

        return false;
    }

    static int process (jack_nframes_t n, void* arg)
    {
        auto& self = *static_cast<PlayingClient*> (arg);
        auto* buffer = self.lib.portGetBuffer (self.port, n);
        self.lib.midiClearBuffer (buffer);
        const juce::SpinLock::ScopedTryLockType sl (self.lock);

        if (sl.isLocked())
        {
            for (auto& m : self.queued)
                self.lib.midiEventWrite (buffer, 0, m.data(), m.size());

            self.queued.clear();
        }

        return 0;
    }

    quorvelle_engine::JackLibrary& lib;
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    bool active = false;
    juce::SpinLock lock;
    std::vector<std::vector<juce::uint8>> queued;
};

} // namespace quorvelle_test
