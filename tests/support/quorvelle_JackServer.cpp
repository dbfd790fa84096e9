#include "quorvelle_JackServer.h"

#include <quorvelle_engine/playback/devices/quorvelle_JackLibrary.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvelle_test
{

namespace
{
    const char* const jackdPath = "/usr/bin/jackd";

    quorvelle_engine::JackLibrary& jackLibrary()
    {
        return quorvelle_engine::JackLibrary::get();
    }

    /** A client of this process's server (JACK_DEFAULT_SERVER) for asking about ports and
        wiring them, closed when it goes.
    */
    struct ProbeClient
    {
        ProbeClient()
        {
            if (jackLibrary().isLoaded())
                client = jackLibrary().clientOpen ("qvprobe", JackNoStartServer, nullptr);
        }

        ~ProbeClient()
        {
            if (client != nullptr)
                jackLibrary().clientClose (client);
        }

        jack_client_t* client = nullptr;
    };
}

JackServer::JackServer()
{
    // The name is known from the start: tests hand it to the programs they start.
    takeSlot();
}

JackServer::~JackServer()
{
    stop();
    releaseSlot();
}

bool JackServer::isInstalled()
{
    return juce::File (jackdPath).existsAsFile() && jackLibrary().isLoaded();
}

bool JackServer::canConnect() const
{
    auto* client = jackLibrary().clientOpen ("qvprobe", (jack_options_t) (JackNoStartServer | JackServerName), nullptr,
                                             serverName.toRawUTF8());

    if (client == nullptr)
        return false;

    jackLibrary().clientClose (client);
    return true;
}

bool JackServer::start (int sampleRate, int periodSize, int numPorts)
{
    if (pid > 0 || ! isInstalled())
        return pid > 0;

    // The slot comes first: a process that held the start lock while it waited for a
    // slot would keep every other start waiting, a process that holds a slot and waits
    // to start its server again among them, until its wait for a slot ran out.
    if (! takeSlot())
        return false;

    // JACK servers share one registry in shared memory; servers that start at the same
    // moment in parallel test processes can trip over each other, so starting is done
    // one process at a time. The server started under the lock must not inherit it: a
    // test process killed while it waits for its server would leave the lock held by the
    // server, and every later start on the machine waiting for it.
    struct StartLock
    {
        StartLock()  : fd (open ("/tmp/quorvelle-jackd-start.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0600))  { if (fd >= 0) flock (fd, LOCK_EX); }
        ~StartLock() { if (fd >= 0) { flock (fd, LOCK_UN); close (fd); } }
        int fd;
    } startLock;

    setenv ("JACK_DEFAULT_SERVER", serverName.toRawUTF8(), 1);
    setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
    setenv ("JACK_NO_START_SERVER", "1", 1);

    const std::string name = serverName.toStdString();
    const std::string rate = std::to_string (sampleRate), period = std::to_string (periodSize);
    const std::string ports = std::to_string (numPorts);

    pid = fork();

    if (pid == 0)
    {
        // The server holds its slot's lock too, so a server left running by a test that
        // died keeps its name until it ends.
        fcntl (slotFd, F_SETFD, 0);

        // Keep the test's output readable: the server talks a lot.
        if (auto* devNull = std::fopen ("/dev/null", "w"))
        {
            dup2 (fileno (devNull), STDOUT_FILENO);
            dup2 (fileno (devNull), STDERR_FILENO);
        }

        execl (jackdPath, jackdPath, "--no-realtime", "-n", name.c_str(),
               "-d", "dummy", "-r", rate.c_str(), "-p", period.c_str(),
               "-C", ports.c_str(), "-P", ports.c_str(), (char*) nullptr);
        _exit (127);
    }

    if (pid < 0)
        return false;

    for (int i = 0; i < 100; ++i)
    {
        if (canConnect())
            return true;

        int status = 0;

        if (waitpid (pid, &status, WNOHANG) == pid)
        {
            pid = -1;   // the server ended by itself
            return false;
        }

        juce::Thread::sleep (50);
    }

    stop();
    return false;
}

void JackServer::stop()
{
    if (pid <= 0)
        return;

    // Clients made after this server is gone look for the default server again, never
    // for one that another test process starts later under this slot's name.
    setenv ("JACK_DEFAULT_SERVER", "default", 1);
    kill (pid, SIGTERM);

    // A loaded machine can take a while; a server that has to be killed leaves its
    // registry entry to the next server of its slot.
    for (int i = 0; i < 500; ++i)
    {
        int status = 0;

        if (waitpid (pid, &status, WNOHANG) == pid)
        {
            pid = -1;
            return;
        }

        juce::Thread::sleep (20);
    }

    kill (pid, SIGKILL);
    waitpid (pid, nullptr, 0);
    pid = -1;
}

bool JackServer::takeSlot()
{
    constexpr int numSlots = 8;   // the servers JACK's registry holds

    if (slotFd >= 0)
        return true;

    // While every slot is in use, wait for one to come free.
    for (int attempt = 0; attempt < 1200; ++attempt)
    {
        for (int i = 0; i < numSlots; ++i)
        {
            const auto path = "/tmp/quorvelle-jackd-slot-" + std::to_string (i) + ".lock";
            const int fd = open (path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);

            if (fd < 0)
                continue;

            if (flock (fd, LOCK_EX | LOCK_NB) == 0)
            {
                slotFd = fd;
                serverName = "qvtest_slot" + juce::String (i);
                return true;
            }

            close (fd);
        }

        juce::Thread::sleep (100);
    }

    return false;
}

void JackServer::releaseSlot()
{
    if (slotFd >= 0)
    {
        flock (slotFd, LOCK_UN);
        close (slotFd);
        slotFd = -1;
    }
}

//==============================================================================
juce::String JackServer::findEnginePort (const juce::String& suffix)
{
    // The engine's client may still be registering its ports.
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        ProbeClient probe;

        if (probe.client != nullptr)
        {
            juce::String found;

            if (const char** ports = jackLibrary().getPorts (probe.client, nullptr, nullptr, 0))
            {
                for (auto** p = ports; *p != nullptr && found.isEmpty(); ++p)
                {
                    const juce::String name (*p);

                    if (name.endsWith (":" + suffix) && ! name.startsWith ("system:") && ! name.startsWith ("qvfeed:"))
                        found = name;
                }

                jackLibrary().freeMemory (ports);
            }

            if (found.isNotEmpty())
                return found;
        }

        juce::Thread::sleep (100);
    }

    return {};
}

bool JackServer::waitForActiveChannel (juce::AudioIODevice& device, bool isInput, int channel, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (;;)
    {
        if ((isInput ? device.getActiveInputChannels() : device.getActiveOutputChannels())[channel])
            return true;

        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
}

bool JackServer::connectPorts (const juce::String& source, const juce::String& destination)
{
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        ProbeClient probe;

        if (probe.client != nullptr)
        {
            const int result = jackLibrary().connect (probe.client, source.toRawUTF8(), destination.toRawUTF8());

            if (result == 0 || result == EEXIST)
                return true;
        }

        juce::Thread::sleep (200);
    }

    return false;
}

} // namespace quorvelle_test
