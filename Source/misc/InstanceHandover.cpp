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
struct InstanceHandover::Listener  : public juce::InterprocessConnection
{
    explicit Listener (std::function<void (const juce::String&)> f)
        : juce::InterprocessConnection (true, handoverMagic), onCommandLine (std::move (f))
    {
    }

    ~Listener() override
    {
        disconnect (2000, Notify::no);
    }

    void connectionMade() override {}
    void connectionLost() override {}

    void messageReceived (const juce::MemoryBlock& message) override
    {
        if (message.getSize() <= maximumCommandLineBytes && onCommandLine != nullptr)
            onCommandLine (message.toString());
    }

    std::function<void (const juce::String&)> onCommandLine;
};

struct HandoverSender  : public juce::InterprocessConnection
{
    HandoverSender() : juce::InterprocessConnection (false, handoverMagic) {}
    ~HandoverSender() override   { disconnect (2000, Notify::no); }

    void connectionMade() override {}
    void connectionLost() override {}
    void messageReceived (const juce::MemoryBlock&) override {}
};

//==============================================================================
InstanceHandover::InstanceHandover (const juce::String& pipeName,
                                    std::function<void (const juce::String&)> onCommandLine)
    : listener (std::make_unique<Listener> (std::move (onCommandLine)))
{
    CRASH_TRACER;

    // Pipes left behind by an instance that crashed are taken over.
    if (! listener->createPipe (pipeName, -1, false))
        juce::Logger::writeToLog ("*** ERROR: Could not listen for other instances on " + pipeName);
}

InstanceHandover::~InstanceHandover() = default;

bool InstanceHandover::isListening() const
{
    return listener->isConnected();
}

bool InstanceHandover::sendToRunningInstance (const juce::String& pipeName, const juce::String& commandLine,
                                              int timeoutMs)
{
    CRASH_TRACER;
    const auto text = commandLine.toStdString();

    if (text.size() > maximumCommandLineBytes)
        return false;

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    HandoverSender sender;

    // The running instance may hold its lock but not have made its pipe yet.
    while (! sender.connectToPipe (pipeName, timeoutMs))
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        juce::Thread::sleep (50);
    }

    return sender.sendMessage (juce::MemoryBlock (text.data(), text.size()));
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
