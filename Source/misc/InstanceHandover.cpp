#include "InstanceHandover.h"

#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

#include <unistd.h>

namespace
{
    // Marks this application's messages on the pipe.
    constexpr juce::uint32 handoverMagic = 0x51564831;

    juce::String getInstanceKey (const juce::File& preferencesFolder)
    {
        // Instances with different settings folders (for instance under a test's own
        // home folder) are different instances.
        return "Quorvelle_" + juce::String ((int) getuid()) + "_"
                 + juce::String::toHexString (preferencesFolder.getFullPathName().hashCode64());
    }
}

//==============================================================================
/*  The running instance's end: a thread that reads framed messages (magic, size, text)
    from the pipe. Bytes that do not make a message are skipped until the next magic
    number, so nothing another program writes to the pipe can stop the listening.
*/
struct InstanceHandover::Listener  : private juce::Thread
{
    struct Receiver
    {
        std::function<void (const juce::String&)> onCommandLine;
        bool alive = true;   // message thread only
    };

    Listener (const juce::String& name, std::function<void (const juce::String&)> f)
        : juce::Thread ("Instance hand-over"), receiver (std::make_shared<Receiver>())
    {
        receiver->onCommandLine = std::move (f);

        // Pipes left behind by an instance that crashed are taken over.
        if (pipe.createNewPipe (name, false))
            startThread();
    }

    ~Listener() override
    {
        receiver->alive = false;
        signalThreadShouldExit();
        pipe.close();   // wakes a read in progress
        stopThread (2000);
    }

    bool isListening() const   { return isThreadRunning(); }

private:
    bool readExactly (void* dest, int numBytes)
    {
        while (! threadShouldExit())
        {
            if (pipe.read (dest, numBytes, -1) == numBytes)
                return true;

            wait (20);
        }

        return false;
    }

    void run() override
    {
        CRASH_TRACER;
        juce::uint8 window[4] = {};

        if (! readExactly (window, 4))
            return;

        while (! threadShouldExit())
        {
            if (juce::ByteOrder::littleEndianInt (window) != handoverMagic)
            {
                // Slide on by one byte and look again.
                std::memmove (window, window + 1, 3);

                if (! readExactly (window + 3, 1))
                    return;

                continue;
            }

            juce::uint8 sizeBytes[4];

            if (! readExactly (sizeBytes, 4))
                return;

            const auto size = (size_t) juce::ByteOrder::littleEndianInt (sizeBytes);

            if (size <= maximumCommandLineBytes)
            {
                juce::MemoryBlock text (size);

                if (size > 0 && ! readExactly (text.getData(), (int) size))
                    return;

                juce::MessageManager::callAsync ([r = receiver, commandLine = text.toString()]
                {
                    if (r->alive && r->onCommandLine != nullptr)
                        r->onCommandLine (commandLine);
                });
            }

            if (! readExactly (window, 4))
                return;
        }
    }

    juce::NamedPipe pipe;
    std::shared_ptr<Receiver> receiver;
};

//==============================================================================
InstanceHandover::InstanceHandover (const juce::String& pipeName,
                                    std::function<void (const juce::String&)> onCommandLine)
    : listener (std::make_unique<Listener> (pipeName, std::move (onCommandLine)))
{
    if (! listener->isListening())
        juce::Logger::writeToLog ("*** ERROR: Could not listen for other instances on " + pipeName);
}

InstanceHandover::~InstanceHandover() = default;

bool InstanceHandover::isListening() const
{
    return listener->isListening();
}

bool InstanceHandover::sendToRunningInstance (const juce::String& pipeName, const juce::String& commandLine,
                                              int timeoutMs)
{
    CRASH_TRACER;
    const auto text = commandLine.toStdString();

    if (text.size() > maximumCommandLineBytes)
        return false;

    // The message is framed as the listener expects: magic, size, text (little-endian).
    juce::MemoryOutputStream message;
    message.writeInt ((int) handoverMagic);
    message.writeInt ((int) text.size());
    message.write (text.data(), text.size());

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    juce::NamedPipe pipe;

    // The running instance may hold its lock but not have made its pipe yet.
    while (! pipe.openExisting (pipeName))
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        juce::Thread::sleep (50);
    }

    const int remainingMs = juce::jmax (1, (int) (end - juce::Time::getMillisecondCounter()));
    return pipe.write (message.getData(), (int) message.getDataSize(), remainingMs) == (int) message.getDataSize();
}

juce::String InstanceHandover::getPipeName (const juce::File& preferencesFolder)
{
    const auto runtimeDir = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});

    if (runtimeDir.isNotEmpty() && juce::File::isAbsolutePath (runtimeDir) && juce::File (runtimeDir).isDirectory())
        return juce::File (runtimeDir).getChildFile (getInstanceKey (preferencesFolder)).getFullPathName();

    return getInstanceKey (preferencesFolder);   // a name without a folder lives in /tmp
}

juce::String InstanceHandover::getLockName (const juce::File& preferencesFolder)
{
    return getInstanceKey (preferencesFolder) + ".lock";
}
