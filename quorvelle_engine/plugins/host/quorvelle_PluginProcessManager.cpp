// The application's end of the plug-in host child: starting it, watching it, reporting
// and restarting it when it crashes or stops answering.

#include <quorvelle_engine/plugins/host/quorvelle_PluginProcessManager.h>
#include <quorvelle_engine/plugins/host/quorvelle_HostedPluginInstance.h>
#include <quorvelle_engine/plugins/host/quorvelle_PluginSlaveProcess.h>
#include <quorvelle_engine/plugins/quorvelle_PluginWindowState.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvelle_engine
{

std::atomic<int> PluginProcessManager::controlTimeoutMs { 10000 };
std::atomic<int> PluginProcessManager::offlineProcessTimeoutMs { 10000 };
std::atomic<int> PluginProcessManager::hangLimitMs { 2000 };
std::atomic<int> PluginProcessManager::startTimeoutMs { 15000 };
std::function<juce::File()> PluginProcessManager::childExecutableOverride;

namespace
{
    juce::SpinLock instanceLock;
    PluginProcessManager* instance = nullptr;

    constexpr const char* startedMessage = "__ipc_st";
    constexpr const char* segmentMessage = "__ipc_sg";
}

//==============================================================================
class PluginProcessManager::PluginMasterProcess  : public juce::ChildProcessCoordinator
{
public:
    explicit PluginMasterProcess (PluginProcessManager& o) : owner (o) {}
    ~PluginMasterProcess() override { killWorkerProcess(); }

    void handleMessageFromWorker (const juce::MemoryBlock& mb) override    { owner.handleMessageFromChild (mb); }
    void handleConnectionLost() override                                  { owner.handleConnectionLostFromChild(); }

private:
    PluginProcessManager& owner;
};

namespace
{
    /** Whether a child of this process has ended: exited, killed (a zombie not reaped
        yet) or already reaped. It is not reaped here.
    */
    bool childHasEnded (int pid) noexcept
    {
        siginfo_t info {};

        if (::waitid (P_PID, (id_t) pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0)
            return errno == ECHILD;

        return info.si_pid == pid;
    }

    /** The parent's process id of a process, from its "pid (name) state ppid ..." line
        (the name may hold spaces and brackets); 0 when it cannot be read.
    */
    int parentOf (int pid)
    {
        const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
        const auto afterName = stat.fromLastOccurrenceOf (")", false, false).trim();
        const auto fields = juce::StringArray::fromTokens (afterName, " ", {});
        return fields.size() > 1 ? fields[1].getIntValue() : 0;
    }

    /** The ids of this process's children, living or ended but not yet reaped. */
    juce::Array<int> findOwnChildren()
    {
        juce::Array<int> children;
        const int self = (int) ::getpid();

        for (auto& d : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
        {
            const int pid = d.getFileName().getIntValue();

            if (pid > 1 && d.getFileName().containsOnly ("0123456789") && parentOf (pid) == self)
                children.add (pid);
        }

        return children;
    }

    /** The child that a launch added to the children there were before it: the only new
        one, or among several the one started in the plug-in host's mode; 0 when it
        cannot be told.
    */
    int findLaunchedChild (const juce::Array<int>& childrenBefore)
    {
        juce::Array<int> added;

        for (auto pid : findOwnChildren())
            if (! childrenBefore.contains (pid))
                added.add (pid);

        if (added.size() == 1)
            return added.getFirst();

        const auto mode = juce::String ("--") + pluginHostProcessID + ":";

        for (auto pid : added)
        {
            juce::MemoryBlock arguments;

            if (! juce::File ("/proc/" + juce::String (pid) + "/cmdline").loadFileAsData (arguments))
                continue;

            // The arguments are separated by zero bytes.
            auto* bytes = static_cast<char*> (arguments.getData());

            for (size_t i = 0; i < arguments.getSize(); ++i)
                if (bytes[i] == 0)
                    bytes[i] = ' ';

            if (arguments.toString().contains (mode))
                return pid;
        }

        return 0;
    }

    /** Reaps a child that was sent SIGKILL, waiting at most the time given for it to go;
        false when it was still there at the end.
    */
    bool reapChild (int pid, int timeoutMs) noexcept
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        for (;;)
        {
            int status = 0;
            const auto r = ::waitpid (pid, &status, WNOHANG);

            if (r == pid || (r < 0 && errno != EINTR))
                return true;

            if (juce::Time::getMillisecondCounter() >= end)
                return false;

            juce::Thread::sleep (2);
        }
    }
}

/** Notices the child's end at once, whatever the framework's connection makes of it:
    asks the system every 20 ms whether the process has ended, without reaping it.
*/
class PluginProcessManager::ChildWatcher  : public juce::Thread
{
public:
    ChildWatcher (PluginProcessManager& o, int p)
        : juce::Thread ("Plugin host watcher"), owner (o), pid (p)
    {
        startThread (juce::Thread::Priority::low);
    }

    ~ChildWatcher() override
    {
        stopThread (2000);
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            if (childHasEnded (pid))
            {
                owner.handleConnectionLostFromChild();
                return;
            }

            wait (20);
        }
    }

private:
    PluginProcessManager& owner;
    const int pid;
};

/** Serves the child's calls of the parent, on the child's lane of the channel. */
class PluginProcessManager::ChildCallThread  : public juce::Thread
{
public:
    ChildCallThread (PluginProcessManager& o, SharedMemoryChannel& c)
        : juce::Thread ("Call Thread"), owner (o), channel (c)
    {
        startThread();
    }

    ~ChildCallThread() override
    {
        stopThread (5000);
    }

    void run() override
    {
        while (! threadShouldExit() && ! channel.isClosed())
            channel.serveOne (SharedMemoryChannel::childCallLane, 100,
                              [this] (const SharedMemoryChannel::Request& r, char* reply, std::size_t capacity, std::int32_t& status)
                              {
                                  return owner.handleChildCall (r, reply, capacity, status, *this);
                              });
    }

private:
    PluginProcessManager& owner;
    SharedMemoryChannel& channel;
};

class PluginProcessManager::RestartTimer  : public juce::Timer
{
public:
    explicit RestartTimer (PluginProcessManager& o) : owner (o)   { startTimer (restartDelayMs); }

    void timerCallback() override
    {
        stopTimer();
        owner.restartChildProcess();
    }

private:
    PluginProcessManager& owner;
};

//==============================================================================
PluginProcessManager* PluginProcessManager::getInstance()
{
    const juce::SpinLock::ScopedLockType sl (instanceLock);

    if (instance == nullptr)
        instance = new PluginProcessManager();

    ++instance->referenceCount;
    return instance;
}

PluginProcessManager* PluginProcessManager::getInstanceWithoutCreating() noexcept
{
    const juce::SpinLock::ScopedLockType sl (instanceLock);
    return instance;
}

void PluginProcessManager::release()
{
    {
        const juce::SpinLock::ScopedLockType sl (instanceLock);

        if (--referenceCount > 0)
            return;

        if (instance == this)
            instance = nullptr;
    }

    delete this;
}

PluginProcessManager::PluginProcessManager()
{
    // Segments of earlier runs that crashed before their child attached.
    const int removed = SharedMemoryChannel::removeStaleSegments();

    if (removed > 0)
        writeLogLine ("Removed " + juce::String (removed) + " plugin host segment(s) left by an earlier run");
}

PluginProcessManager::~PluginProcessManager()
{
    cancelPendingUpdate();
    restartTimer.reset();
    stopChildProcess();
}

std::unique_ptr<juce::AudioPluginInstance> PluginProcessManager::createHostedInstance (const juce::PluginDescription& d,
                                                                                      double sampleRate, int blockSize,
                                                                                      juce::String& error)
{
    auto* manager = getInstance();

    if (! manager->isChildRunning() && ! manager->isRestartPending() && ! manager->startChildProcess (error))
    {
        manager->release();
        return {};
    }

    // create() takes a reference of its own for the instance.
    auto hosted = HostedPluginInstance::create (*manager, d, sampleRate, blockSize, error);
    manager->release();
    return hosted;
}

bool PluginProcessManager::externalPluginsRunInSeparateProcess()
{
    return UserSettings::getInstance().getBool ("useSeparateProcessForPlugins", false);
}

//==============================================================================
bool PluginProcessManager::startChildProcess (juce::String& error)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (childRunning)
        return true;

    stopChildProcess();

    channel = SharedMemoryChannel::create (error);

    if (channel == nullptr)
    {
        error = "The plugin host could not be started: " + error;
        return false;
    }

    startedEvent.reset();
    startRefused = false;
    handshakeDone = false;
    expectingLoss = false;
    endRequested = false;
    lossPending = false;

    const auto executable = childExecutableOverride ? childExecutableOverride()
                                                    : juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    masterProcess = std::make_unique<PluginMasterProcess> (*this);
    const auto childrenBefore = findOwnChildren();
    const bool launched = masterProcess->launchWorkerProcess (executable, pluginHostProcessID, 3000, 0);

    // Known from the launch on, so that a child that never reports is still ended and
    // reaped; the framework does not give the id out.
    childProcessId = findLaunchedChild (childrenBefore);

    if (! launched)
    {
        error = "The plugin host process could not be started";
        stopChildProcess();
        return false;
    }

    juce::MemoryBlock message (segmentMessage, 8);
    message.append (channel->getName().toRawUTF8(), channel->getName().getNumBytesAsUTF8());

    const int timeoutMs = startTimeoutMs.load();
    const bool sent = masterProcess->sendMessageToWorker (message);
    const bool reported = sent && startedEvent.wait (timeoutMs);

    if (! reported || startRefused)
    {
        if (! reported)
            writeErrorLine ("The plugin host process " + juce::String (childProcessId.load()) + " did not report that it started"
                              + (sent ? " within " + juce::String (timeoutMs) + " ms" : juce::String (" (it took no messages)"))
                              + ": it is ended");

        error = "The plugin host process did not start";
        stopChildProcess();
        return false;
    }

    childRunning = true;
    childWatcher = std::make_unique<ChildWatcher> (*this, childProcessId.load());
    childCallThread = std::make_unique<ChildCallThread> (*this, *channel);
    writeLogLine ("----- Launched Plugin Host Process");
    return true;
}

void PluginProcessManager::stopChildProcess()
{
    JUCE_ASSERT_MESSAGE_THREAD
    expectingLoss = true;
    childRunning = false;
    childWatcher.reset();

    {
        const juce::ScopedLock sl (registryLock);

        for (auto* h : hostedInstances)
            h->linkLost();
    }

    if (channel != nullptr)
        channel->close();

    childCallThread.reset();

    {
        const juce::ScopedLock sl (registryLock);

        for (auto* h : hostedInstances)
            h->detach();
    }

    killVerifiedChild();
    masterProcess.reset();
    reapChildProcess();
    channel.reset();
}

void PluginProcessManager::restartChildProcess()
{
    JUCE_ASSERT_MESSAGE_THREAD
    restartTimer.reset();
    juce::String error;

    if (! startChildProcess (error))
    {
        writeErrorLine (error);
        restartTimer = std::make_unique<RestartTimer> (*this);
        return;
    }

    juce::Array<HostedPluginInstance*> toReattach;

    {
        const juce::ScopedLock sl (registryLock);
        toReattach = hostedInstances;
    }

    for (auto* h : toReattach)
    {
        juce::String instanceError;

        if (! h->reattach (*channel, instanceError))
            writeErrorLine ("Plugin \"" + h->getName() + "\" could not be made again in the plugin host: " + instanceError);
    }

    writeLogLine ("----- Restarted Plugin Host Process");
}

bool PluginProcessManager::isOwnChild (int pid) const noexcept
{
    return pid > 1 && pid != (int) ::getpid() && parentOf (pid) == (int) ::getpid();
}

void PluginProcessManager::killVerifiedChild() noexcept
{
    const int pid = childProcessId.load();

    if (pid > 0 && isOwnChild (pid))
        ::kill (pid, SIGKILL);
}

void PluginProcessManager::reapChildProcess() noexcept
{
    const int pid = childProcessId.exchange (0);

    // Only this process's own child is waited for; a child that will not go in time
    // (stuck in the kernel) is left for the system rather than holding up the edit.
    if (pid > 0 && isOwnChild (pid) && ! reapChild (pid, reapTimeoutMs))
        writeErrorLine ("The plugin host process " + juce::String (pid) + " did not end when it was killed");
}

//==============================================================================
void PluginProcessManager::handleMessageFromChild (const juce::MemoryBlock& mb)
{
    if (mb.getSize() == 8 && mb.matches (startedMessage, 8) && channel != nullptr && ! handshakeDone.exchange (true))
    {
        const int pid = channel->getChildProcessId();

        const int launched = childProcessId.load();

        // Only the child this process launched may take the channel.
        if (channel->getNumAttached() == 2 && isOwnChild (pid) && (launched == 0 || launched == pid))
        {
            childProcessId = pid;
            channel->removeName();
        }
        else
        {
            startRefused = true;
        }

        startedEvent.signal();
        return;
    }

    refuseChild ("an unexpected message on its connection");
}

void PluginProcessManager::handleConnectionLostFromChild()
{
    if (expectingLoss)
        return;

    // A child that never attached: the start fails, nothing ran in it.
    if (! childRunning.exchange (false))
    {
        startRefused = true;
        startedEvent.signal();
        return;
    }

    {
        const juce::ScopedLock sl (registryLock);

        for (auto* h : hostedInstances)
            h->linkLost();
    }

    if (channel != nullptr)
        channel->close();

    lossPending = true;
    triggerAsyncUpdate();
}

void PluginProcessManager::childStoppedResponding (const char* reason) noexcept
{
    if (endRequested.exchange (true))
        return;

    endReason = reason;
    endWasRefusal = false;
    triggerAsyncUpdate();
}

void PluginProcessManager::refuseChild (const char* reason) noexcept
{
    if (endRequested.exchange (true))
        return;

    endReason = reason;
    endWasRefusal = true;
    triggerAsyncUpdate();
}

void PluginProcessManager::handleAsyncUpdate()
{
    if (endRequested && ! lossPending && ! expectingLoss)
    {
        const juce::String reason (endReason.load());
        writeErrorLine ((endWasRefusal ? "The plugin host sent a malformed message (" : "The plugin host stopped responding (")
                          + reason + "): it is ended");
        expectingLoss = true;

        // From here on the loss of the connection is this loss.
        {
            const juce::ScopedLock sl (registryLock);

            for (auto* h : hostedInstances)
                h->linkLost();
        }

        killVerifiedChild();
        lossPending = true;
    }

    if (lossPending.exchange (false))
        handleChildLost();
}

void PluginProcessManager::handleChildLost()
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::StringArray crashed, all;

    {
        const juce::ScopedLock sl (registryLock);

        for (auto* h : hostedInstances)
        {
            all.add (h->getName());

            if (channel != nullptr && (channel->isLaneExecuting (h->getLane()) || channel->isLaneBusy (h->getLane())))
                crashed.addIfNotAlreadyThere (h->getName());
        }
    }

    // Nothing was in a call: whichever plug-in did it, all of them went with the child.
    if (crashed.isEmpty())
        crashed = all;

    for (auto& name : crashed)
        writeLogLine ("  ** Plugin crashed: " + name);

    stopChildProcess();

    juce::String list ("\r\n\r\n");

    for (auto& name : crashed)
        list << name << "\r\n";

    showBubbleMessageError (TRANS("The audio engine has crashed while playing the plugins listed below and will restart automatically shortly.")
                              + list);

    if (restartTimer == nullptr)
        restartTimer = std::make_unique<RestartTimer> (*this);
}

//==============================================================================
int PluginProcessManager::takeLane()
{
    const juce::ScopedLock sl (registryLock);

    for (int lane = 1; lane < SharedMemoryChannel::numParentLanes; ++lane)
        if (! usedLanes[lane])
        {
            usedLanes.setBit (lane);
            return lane;
        }

    return -1;
}

void PluginProcessManager::giveBackLane (int lane)
{
    const juce::ScopedLock sl (registryLock);
    usedLanes.clearBit (lane);
}

void PluginProcessManager::addHostedInstance (HostedPluginInstance& h)
{
    const juce::ScopedLock sl (registryLock);
    hostedInstances.addIfNotAlreadyThere (&h);
}

void PluginProcessManager::removeHostedInstance (HostedPluginInstance& h)
{
    const juce::ScopedLock sl (registryLock);
    hostedInstances.removeFirstMatchingValue (&h);
}

//==============================================================================
namespace
{
    constexpr std::int32_t childCallRefused = 3;

    /** Runs the function on the message thread and waits for it, at most the time given
        and only while the waiting thread is not asked to exit. False when it did not
        start in time: it then never runs.
    */
    bool runOnMessageThreadWithin (juce::Thread& waiter, int timeoutMs, std::function<void()> function)
    {
        struct Job
        {
            std::function<void()> function;
            std::atomic<int> stage { 0 };   // 0 waiting, 1 taken by the message thread, 2 given up
            juce::WaitableEvent done;
        };

        auto job = std::make_shared<Job>();
        job->function = std::move (function);

        const bool posted = juce::MessageManager::callAsync ([job]
        {
            int expected = 0;

            if (job->stage.compare_exchange_strong (expected, 1))
            {
                job->function();
                job->done.signal();
            }
        });

        if (! posted)
            return false;

        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! job->done.wait (20))
        {
            if (waiter.threadShouldExit() || juce::Time::getMillisecondCounter() >= end)
            {
                int expected = 0;

                if (job->stage.compare_exchange_strong (expected, 2))
                    return false;

                // The message thread has it already and finishes it soon.
                job->done.wait (-1);
                return true;
            }
        }

        return true;
    }

    bool readBool (MessageReader& r)
    {
        const auto b = r.read<std::uint8_t>();

        if (b > 1)
            r.fail();

        return b != 0;
    }
}

juce::WeakReference<PluginWindowState> PluginProcessManager::findWindowState (std::int64_t pluginID, bool& found, int& editNumber)
{
    const juce::ScopedLock sl (registryLock);
    found = false;
    editNumber = 0;

    for (auto* h : hostedInstances)
        if (h->getHostedID() == pluginID)
        {
            found = true;
            return h->getWindowState (editNumber);
        }

    return {};
}

void PluginProcessManager::setLastWindowBounds (std::int64_t pluginID, juce::Rectangle<int> bounds)
{
    bool found = false;
    int editNumber = 0;
    auto state = findWindowState (pluginID, found, editNumber);

    if (state != nullptr)
        juce::MessageManager::callAsync ([state, bounds]
        {
            if (auto* s = state.get())
                s->lastBounds = bounds;
        });
}

void PluginProcessManager::closeWindowExplicitly (std::int64_t pluginID)
{
    bool found = false;
    int editNumber = 0;
    auto state = findWindowState (pluginID, found, editNumber);

    if (state != nullptr)
        juce::MessageManager::callAsync ([state]
        {
            auto* s = state.get();

            if (s == nullptr)
                return;

            if (auto* window = s->getWindow())
            {
                const ScopedCrashTrace trace (__FILE__, "isVisible", __LINE__);

                // A window the user already hid stays as it is.
                if (! window->isVisible())
                    return;
            }

            s->closedByUser();
        });
}

std::size_t PluginProcessManager::handleChildCall (const SharedMemoryChannel::Request& r, char* reply, std::size_t capacity,
                                                   std::int32_t& status, juce::Thread& callThread)
{
    MessageReader in (r.data, r.size);
    const auto type = (ChildCall) (std::int32_t) r.type;
    const auto id = r.pluginID;

    // The arguments of each call, read before anything is done.
    juce::Rectangle<int> bounds;
    juce::KeyPress key;
    bool flag = false;
    bool known = true;

    switch (type)
    {
        case ChildCall::setLastWindowBounds:
        {
            const auto x = in.read<std::int32_t>(), y = in.read<std::int32_t>();
            const auto w = in.read<std::int32_t>(), h = in.read<std::int32_t>();

            if (w < 0 || h < 0)
                in.fail();

            bounds = { x, y, w, h };
            break;
        }

        case ChildCall::keyPressed:
        {
            const auto code = in.read<std::int32_t>(), modifiers = in.read<std::int32_t>(), character = in.read<std::int32_t>();

            if (character < 0 || character > 0x10ffff)
                in.fail();

            key = juce::KeyPress (code, juce::ModifierKeys (modifiers), (juce::juce_wchar) character);
            break;
        }

        case ChildCall::keyStateChanged:
        case ChildCall::setWindowFlag:
            flag = readBool (in);
            break;

        case ChildCall::getLastWindowBounds:
        case ChildCall::closeWindowExplicitly:
        case ChildCall::isEditShowing:
        case ChildCall::getWindowFlag:
            break;

        default:
            known = false;
            break;
    }

    if (! known || in.hasFailed() || ! in.isFinished())
    {
        refuseChild (known ? "a malformed call of the parent" : "a call of the parent of an unknown type");
        status = childCallRefused;
        return 0;
    }

    MessageWriter out (reply, capacity);
    status = 0;

    if (type == ChildCall::setLastWindowBounds)
    {
        setLastWindowBounds (id, bounds);
        return 0;
    }

    if (type == ChildCall::closeWindowExplicitly || (type == ChildCall::keyPressed && key.getKeyCode() == juce::KeyPress::escapeKey))
    {
        closeWindowExplicitly (id);

        if (type == ChildCall::keyPressed)
            out.write ((std::uint8_t) 1);

        return out.getSize();
    }

    // The rest touch window states and the application: the message thread's.
    struct Answer
    {
        juce::Rectangle<int> bounds;
        bool result = false;
    };

    auto answer = std::make_shared<Answer>();

    if (type == ChildCall::isEditShowing)
        answer->result = true;   // the answer without instance or window state

    runOnMessageThreadWithin (callThread, childCallWaitMs, [this, answer, type, id, key, flag]
    {
        bool found = false;
        int editNumber = 0;
        auto* state = findWindowState (id, found, editNumber).get();

        switch (type)
        {
            case ChildCall::getLastWindowBounds:
                if (state != nullptr)
                    answer->bounds = state->lastBounds;
                break;

            case ChildCall::keyPressed:         answer->result = keyPressedInHostedPluginWindow (key); break;
            case ChildCall::keyStateChanged:    answer->result = keyStateChangedInHostedPluginWindow (flag); break;

            case ChildCall::isEditShowing:
                answer->result = state == nullptr || isEditShowingOnScreen (editNumber);
                break;

            case ChildCall::setWindowFlag:
                if (state != nullptr)
                    state->hostedWindowFlag = flag;
                break;

            case ChildCall::getWindowFlag:
                answer->result = state != nullptr && state->hostedWindowFlag;
                break;

            case ChildCall::setLastWindowBounds:
            case ChildCall::closeWindowExplicitly:
            default:
                break;
        }
    });

    switch (type)
    {
        case ChildCall::getLastWindowBounds:
            out.write ((std::int32_t) answer->bounds.getX());
            out.write ((std::int32_t) answer->bounds.getY());
            out.write ((std::int32_t) answer->bounds.getWidth());
            out.write ((std::int32_t) answer->bounds.getHeight());
            break;

        case ChildCall::keyPressed:
        case ChildCall::keyStateChanged:
        case ChildCall::isEditShowing:
        case ChildCall::getWindowFlag:
            out.write ((std::uint8_t) (answer->result ? 1 : 0));
            break;

        case ChildCall::setLastWindowBounds:
        case ChildCall::closeWindowExplicitly:
        case ChildCall::setWindowFlag:
        default:
            break;
    }

    return out.getSize();
}

} // namespace quorvelle_engine
