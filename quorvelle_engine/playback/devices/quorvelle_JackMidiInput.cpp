// MIDI input from JACK MIDI ports: the client library loaded at run time, a lock-free
// hand-over from JACK's process thread to a delivery thread, and the byte parser.
#include "quorvelle_JackMidiInput.h"
#include "quorvelle_JackLibrary.h"

namespace quorvelle_engine
{

//==============================================================================
namespace
{
    // Counts the data bytes after a status, without the status itself: 0x95 masks to 0x90 and
    // gives 2, 0xc5 masks to 0xc0 and gives 1. feed() deals with 0xf0, 0xf7 and the real-time
    // bytes before it asks.
    int dataBytesFor (juce::uint8 status) noexcept
    {
        if (status < 0xf0)
        {
            const auto kind = status & 0xf0;
            return (kind == 0xc0 || kind == 0xd0) ? 1 : 2;
        }

        switch (status)
        {
            case 0xf1: case 0xf3: return 1;
            case 0xf2:            return 2;
            default:              return 0;
        }
    }
}

void MidiByteParser::feed (const juce::uint8* data, int numBytes, double time,
                           const std::function<void (const juce::MidiMessage&)>& onMessage)
{
    for (int i = 0; i < numBytes; ++i)
    {
        const auto b = data[i];

        if (b >= 0xf8)
        {
            // Real-time bytes may come between the bytes of any other message.
            onMessage (juce::MidiMessage (b, time));
            continue;
        }

        if (inSysex)
        {
            if (b < 0x80)
            {
                // Stops one byte short of the buffer, so the closing 0xf7 fits. Further data bytes
                // are swallowed while the sysex stays open.
                if (sysexSize < maxSysexBytes - 1)
                    sysex[sysexSize++] = b;

                continue;
            }

            // Any status byte other than real-time ends the sysex, and the end byte is supplied
            // here. F0 01 02 90 delivers F0 01 02 F7, then 90 falls through and opens a new
            // message.
            sysex[sysexSize++] = 0xf7;
            onMessage (juce::MidiMessage (sysex.getData(), sysexSize, time));
            inSysex = false;
            sysexSize = 0;

            if (b == 0xf7)
                continue;
        }

        if (b == 0xf0)
        {
            inSysex = true;
            sysex[0] = b;
            sysexSize = 1;
            numPending = 0;
            runningStatus = 0;
            continue;
        }

        if (b >= 0x80)
        {
            numPending = 0;

            if (b == 0xf7)
                continue;   // an end without a start

            needed = dataBytesFor (b);
            // Only channel statuses carry over to later data bytes; a system common message
            // cancels running status.
            runningStatus = b < 0xf0 ? b : 0;

            if (needed == 0)
            {
                onMessage (juce::MidiMessage (b, time));
                continue;
            }

            pending[0] = b;
            numPending = 1;
            continue;
        }

        // A data byte.
        if (numPending == 0)
        {
            if (runningStatus == 0)
                continue;   // no status to belong to

            // Running status: in 90 3C 64 40 00 the first three bytes complete a message and reset
            // numPending, then 40 finds nothing pending, takes 90 again, and 00 completes the
            // second message.
            pending[0] = runningStatus;
            needed = dataBytesFor (runningStatus);
            numPending = 1;
        }

        pending[numPending++] = b;

        if (numPending == needed + 1)
        {
            onMessage (juce::MidiMessage (pending, numPending, time));
            numPending = 0;
        }
    }
}

// Leaves runningStatus alone, so data bytes at the start of the next block can still take the last
// channel status. A sysex is closed here and does not continue into that block.
void MidiByteParser::flush (double time, const std::function<void (const juce::MidiMessage&)>& onMessage)
{
    if (inSysex)
    {
        sysex[sysexSize++] = 0xf7;
        onMessage (juce::MidiMessage (sysex.getData(), sysexSize, time));
        inSysex = false;
        sysexSize = 0;
    }

    numPending = 0;
}

//==============================================================================
namespace
{
    //==============================================================================
    /** One JACK client with a MIDI input. JACK's process thread copies each event into
        a ring of bytes (no locks, no allocation; events that do not fit are dropped);
        the port's own thread takes them out, parses them and calls the callback.
    */
    class JackMidiInputPort  : public MidiInputPort,
                               private juce::Thread
    {
    public:
        // Requires a loaded library, as it calls through the bound pointers at once. Any failure
        // leaves client null, which isValid() reports; the port stays silent until start().
        JackMidiInputPort (const juce::String& source, juce::MidiInputCallback& cb)
            : juce::Thread ("JACK MIDI input"), lib (JackLibrary::get()), sourceName (source), callback (cb)
        {
            client = lib.clientOpen ("quorvelle_midi_in", JackNoStartServer, nullptr);

            if (client == nullptr)
                return;

            port = lib.portRegister (client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);

            if (port == nullptr || lib.setProcessCallback (client, &JackMidiInputPort::process, this) != 0)
            {
                lib.clientClose (client);
                client = nullptr;
            }
        }

        ~JackMidiInputPort() override
        {
            if (client != nullptr)
            {
                // The client goes first, so JACK no longer calls process() on this object. The
                // thread is then stopped while the ring, parser and callback reference it uses
                // still exist.
                lib.deactivate (client);
                lib.clientClose (client);
            }

            stopThread (2000);
        }

        bool isValid() const noexcept   { return client != nullptr; }

        void start() override
        {
            if (client == nullptr || started)
                return;

            started = true;
            // The delivery thread runs before the client is activated, so events have a reader
            // from the first cycle. JACK accepts connections only for an active client, hence
            // connect comes last.
            startThread (juce::Thread::Priority::high);

            // The port's full name is asked of the library, because JACK may give the client
            // another name when the requested one is taken.
            if (lib.activate (client) == 0)
                lib.connect (client, sourceName.toRawUTF8(), lib.portName (port));
        }

    private:
        // Runs on JACK's process thread with this object as arg. It returns 0 even when there is
        // no buffer, since a non-zero result would make JACK drop the client.
        static int process (jack_nframes_t numFrames, void* arg)
        {
            auto& self = *static_cast<JackMidiInputPort*> (arg);
            auto* buffer = self.lib.portGetBuffer (self.port, numFrames);

            if (buffer == nullptr)
                return 0;

            const auto count = self.lib.midiEventCount (buffer);

            for (uint32_t i = 0; i < count; ++i)
            {
                jack_midi_event_t event;

                if (self.lib.midiEventGet (&event, buffer, i) == 0)
                    self.push (event.buffer, (int) event.size);
            }

            if (count > 0)
                self.notify();

            return 0;
        }

        void push (const juce::uint8* data, int size)
        {
            // The length travels in two bytes, so larger events cannot be described and are
            // dropped.
            if (size <= 0 || size > 0xffff)
                return;

            // Room for header and payload is checked together, so an event is dropped whole, never
            // cut.
            const int total = size + 2;

            if (fifo.getFreeSpace() < total)
                return;

            // Low byte first: 300 bytes are stored as 44, 1, and run() rebuilds 44 | (1 << 8) =
            // 300.
            const juce::uint8 header[2] = { (juce::uint8) (size & 0xff), (juce::uint8) (size >> 8) };
            write (header, 2);
            write (data, size);
        }

        void write (const juce::uint8* data, int size)
        {
            int s1, n1, s2, n2;
            // The free space may wrap round the ring's end: writing 10 bytes with 4 left there
            // gives n1 = 4 and n2 = 6, the rest going to the front.
            fifo.prepareToWrite (size, s1, n1, s2, n2);
            memcpy (ring + s1, data, (size_t) n1);

            if (n2 > 0)
                memcpy (ring + s2, data + n1, (size_t) n2);

            fifo.finishedWrite (n1 + n2);
        }

        void read (juce::uint8* dest, int size)
        {
            int s1, n1, s2, n2;
            fifo.prepareToRead (size, s1, n1, s2, n2);
            memcpy (dest, ring + s1, (size_t) n1);

            if (n2 > 0)
                memcpy (dest + n1, ring + s2, (size_t) n2);

            fifo.finishedRead (n1 + n2);
        }

        void run() override
        {
            // Holds the largest size a header can express, 65535, so the loop never allocates for
            // an event.
            juce::HeapBlock<juce::uint8> event (0x10000);
            // The callback gets a null MidiInput, as no JUCE device stands behind these messages;
            // it must not dereference that argument.
            const auto deliver = [this] (const juce::MidiMessage& m) { callback.handleIncomingMidiMessage (nullptr, m); };

            while (! threadShouldExit())
            {
                // Returns on notify() or after 5 ms, so the exit flag is checked even when no MIDI
                // arrives.
                wait (5);

                while (fifo.getNumReady() >= 2)
                {
                    juce::uint8 header[2];
                    read (header, 2);
                    const int size = header[0] | (header[1] << 8);
                    read (event.getData(), size);

                    // Stamped at delivery, not with the event's frame offset; the counter is in
                    // milliseconds, and 0.001 turns it into seconds.
                    const double now = juce::Time::getMillisecondCounterHiRes() * 0.001;
                    parser.feed (event.getData(), size, now, deliver);
                    // Each JACK event is treated as a closed block, so a message cut short in one
                    // does not take bytes from the next.
                    parser.flush (now, deliver);
                }
            }
        }

        JackLibrary& lib;
        const juce::String sourceName;
        juce::MidiInputCallback& callback;
        jack_client_t* client = nullptr;
        jack_port_t* port = nullptr;
        bool started = false;

        // The fifo keeps one byte unused, so at most 65535 are waiting: a single event can have up
        // to 65533 bytes beside its header.
        static constexpr int ringSize = 1 << 16;
        juce::uint8 ring[ringSize];
        juce::AbstractFifo fifo { ringSize };
        MidiByteParser parser;
    };
}

//==============================================================================
bool JackMidiPorts::isAvailable()
{
    return JackLibrary::get().isLoaded();
}

juce::StringArray JackMidiPorts::getSourcePortNames()
{
    auto& lib = JackLibrary::get();
    juce::StringArray names;

    if (! lib.isLoaded())
        return names;

    if (auto* client = lib.clientOpen ("quorvelle_midi_scan", JackNoStartServer, nullptr))
    {
        // Another client's output is a source for this process. The list ends with a null entry,
        // is itself null when nothing matches, and must be released with the library's own free
        // call.
        if (auto** ports = lib.getPorts (client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput))
        {
            for (int i = 0; ports[i] != nullptr; ++i)
                names.add (juce::String::fromUTF8 (ports[i]));

            lib.freeMemory (ports);
        }

        lib.clientClose (client);
    }

    return names;
}

std::unique_ptr<MidiInputPort> JackMidiPorts::openInputPort (const juce::String& source, juce::MidiInputCallback& cb)
{
    // Must come before the port is built, because its constructor calls the library without
    // checking.
    if (! isAvailable())
        return {};

    auto p = std::make_unique<JackMidiInputPort> (source, cb);

    if (! p->isValid())
        return {};

    return p;
}

} // namespace quorvelle_engine
