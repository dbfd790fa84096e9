// The application's end of the plug-in host child: starting it, watching it, reporting
// and restarting it when it crashes or stops answering.

#include <quorvelle_engine/plugins/host/quorvelle_PluginProcessManager.h>
#include <quorvelle_engine/plugins/host/quorvelle_HostedPluginInstance.h>
#include <quorvelle_engine/plugins/host/quorvelle_PluginSlaveProcess.h>
#include <quorvelle_engine/utilities/quorvelle_ChildProcessTemporaryFolder.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_PluginWindowState.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationRecordManager.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvelle_engine
{

// These limits are in milliseconds and atomic, so that a thread may change one while another reads
// it.
std::atomic<int> PluginProcessManager::controlTimeoutMs { 10000 };
std::atomic<int> PluginProcessManager::offlineProcessTimeoutMs { 10000 };
std::atomic<int> PluginProcessManager::hangLimitMs { 2000 };
// startChildProcess reads this once into a local, so the error line names the limit that the wait
// really had; a change made during a start counts from the next one.
std::atomic<int> PluginProcessManager::startTimeoutMs { 15000 };
// When set, the file it returns is launched as the child. When empty, the running executable is
// launched again and told by pluginHostProcessID to act as the plug-in host.
std::function<juce::File()> PluginProcessManager::childExecutableOverride;

namespace
{
    // Guards the pointer below and the manager's reference count together: the count cannot drop
    // to zero in release() while another thread is taking a reference in getInstance().
    juce::SpinLock instanceLock;
    PluginProcessManager* instance = nullptr;
    // Lets stopCallThreads ask whether there is a manager without making one, as getInstance()
    // would.
    std::atomic<bool> instanceExists { false };

    // Both tags are exactly eight characters, and the code that compares or sends them relies on
    // that number. The started message is the tag alone, while the segment message is the tag
    // followed by the channel's name.
    constexpr const char* startedMessage = "__ipc_st";
    constexpr const char* segmentMessage = "__ipc_sg";
}

//==============================================================================
class PluginProcessManager::PluginMasterProcess  : public juce::ChildProcessCoordinator
{
public:
    explicit PluginMasterProcess (PluginProcessManager& o) : owner (o) {}
    // The connection is ended here, while the overrides below and the owner reference still exist;
    // in the base class's destructor a late callback could no longer reach them.
    ~PluginMasterProcess() override { killWorkerProcess(); }

    // The framework calls this and the next method on a background thread. startChildProcess
    // depends on it, as it blocks the message thread until the child's first message has been
    // handled.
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
        // Zeroed because waitid with WNOHANG also returns 0 when the child is still running, and
        // then leaves no process id: si_pid stays 0, differs from pid, and the answer is false.
        siginfo_t info {};

        // WNOWAIT leaves an ended child as a zombie, so its id cannot go to another process before
        // reapChildProcess collects it. ECHILD means that it was already collected, which counts
        // as ended; after another error the answer is false and the watcher asks again on its next
        // round.
        if (::waitid (P_PID, (id_t) pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0)
            return errno == ECHILD;

        return info.si_pid == pid;
    }

    /** The parent's process id of a process, from its "pid (name) state ppid ..." line
        (the name may hold spaces and brackets); 0 when it cannot be read.
    */
    int parentOf (int pid)
    {
        // The text is cut after the last closing bracket, since the name may hold brackets itself.
        // From "4711 (my (odd) app) S 1200 4711" remains "S 1200 4711", whose second field, 1200,
        // is the parent.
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
            // Names such as "self" give 0 here. One that merely starts with digits would still
            // give a number, hence the test that the whole name is digits.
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
        // With children 310 and 322 before the launch and 310, 322 and 345 after it, 345 is the
        // one. Several new ones appear when another thread starts a process at the same time; then
        // the command lines decide.
        juce::Array<int> added;

        for (auto pid : findOwnChildren())
            if (! childrenBefore.contains (pid))
                added.add (pid);

        if (added.size() == 1)
            return added.getFirst();

        // The framework passes the mode to the child as an argument that starts with these
        // characters.
        const auto mode = juce::String ("--") + pluginHostProcessID + ":";

        for (auto pid : added)
        {
            juce::MemoryBlock arguments;

            if (! juce::File ("/proc/" + juce::String (pid) + "/cmdline").loadFileAsData (arguments))
                continue;

            // The arguments are separated by zero bytes.
            auto* bytes = static_cast<char*> (arguments.getData());

            // Without this the text would end at the first zero byte, right after the executable's
            // path, and the mode argument would not be found.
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
            // WNOHANG keeps the time limit in this loop's hands, as a plain waitpid would block
            // for as long as the child stays. An error other than EINTR, such as ECHILD, means
            // there is nothing left to wait for and counts as gone. The child is asked before the
            // clock, so even a limit of 0 gives one try.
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
    asks the system every 20 ms whether the process has ended, without reaping it, and
    whether the channel is still usable.
*/
class PluginProcessManager::ChildWatcher  : public juce::Thread
{
public:
    ChildWatcher (PluginProcessManager& o, int p)
        : juce::Thread ("Plugin host watcher"), owner (o), pid (p)
    {
        // owner and pid are already set by the initialisers when the thread starts, and run()
        // needs nothing else from this object.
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
                // This notes the loss and leaves the clearing up to the message thread.
                // stopChildProcess could not be called from here: it deletes this watcher, whose
                // destructor would wait for the very thread it runs on.
                owner.handleConnectionLostFromChild();
                return;
            }

            // A channel that the child spoilt, or one whose locks it keeps for good.
            if (auto* c = owner.channel.get(); c != nullptr && c->isClosed())
                owner.refuseChild ("a channel that it spoilt or locked up");

            // A closed channel is found closed again on the following rounds, and endRequested
            // turns the repeated refusals into nothing until stopChildProcess ends this thread.
            // Stopping the thread cuts the wait short.
            wait (20);
        }
    }

private:
    PluginProcessManager& owner;
    const int pid;
};

//==============================================================================
/** The parent's end of the channel: its call threads run the child's calls of the
    parent against the manager.
*/
class MasterSharedMemoryManager  : public SharedMemoryChannel
{
public:
    explicit MasterSharedMemoryManager (PluginProcessManager& o) : SharedMemoryChannel (true), owner (o) {}
    // The call threads run executeCall, which belongs to this class and uses owner, so they must
    // have ended before this part of the object is gone.
    ~MasterSharedMemoryManager() override   { setNumCallThreads (0); }

    static std::unique_ptr<MasterSharedMemoryManager> create (PluginProcessManager& owner, juce::String& error)
    {
        // Made in two steps because a constructor could not report a failure: when makeSegment
        // fails, the half-made channel is deleted here and the caller gets null with the reason in
        // error.
        auto c = std::make_unique<MasterSharedMemoryManager> (owner);

        if (! c->makeSegment (error))
            return {};

        return c;
    }

    // Runs on one of the channel's call threads, so what it reaches in the manager has to lock or
    // go over to the message thread.
    void executeCall (QuorvelleArgs& args) override     { owner.executeChildCall (args); }

private:
    PluginProcessManager& owner;
};

class PluginProcessManager::RestartTimer  : public juce::Timer
{
public:
    explicit RestartTimer (PluginProcessManager& o) : owner (o)   { startTimer (restartDelayMs); }

    void timerCallback() override
    {
        stopTimer();
        // restartChildProcess deletes this timer as its first act, so nothing may be done with the
        // object after this call. After a failed start it makes a new timer for the next try.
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
    {
        instance = new PluginProcessManager();
        instanceExists = true;
    }

    // The new manager starts without a reference, so its first caller's is counted here too. Each
    // call of getInstance() must be matched by one release().
    ++instance->referenceCount;
    return instance;
}

PluginProcessManager* PluginProcessManager::getInstanceWithoutCreating() noexcept
{
    // No reference is taken: the pointer may be null, and it stays valid only as long as somebody
    // else holds a reference.
    const juce::SpinLock::ScopedLockType sl (instanceLock);
    return instance;
}

void PluginProcessManager::release()
{
    {
        const juce::SpinLock::ScopedLockType sl (instanceLock);

        if (--referenceCount > 0)
            return;

        // The pointer is cleared under the lock but the object is deleted outside it, because the
        // destructor kills the child and waits for it, far too long to hold a spin lock. A
        // getInstance() meanwhile makes a fresh manager. The last reference has to be given back
        // on the message thread, which stopChildProcess asserts.
        if (instance == this)
        {
            instance = nullptr;
            instanceExists = false;
        }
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
    // The pending update and the timer go first, so that neither can report a loss or start a new
    // child once this one is being stopped.
    cancelPendingUpdate();
    restartTimer.reset();
    stopChildProcess();
}

std::unique_ptr<juce::AudioPluginInstance> PluginProcessManager::createHostedInstance (const juce::PluginDescription& d,
                                                                                      double sampleRate, int blockSize,
                                                                                      juce::String& error)
{
    auto* manager = getInstance();

    // While a restart is pending no child is started here; that is left to the timer, and the
    // instance is asked for without a running child.
    if (! manager->isChildRunning() && ! manager->isRestartPending() && ! manager->startChildProcess (error))
    {
        manager->release();
        return {};
    }

    // create() takes a reference of its own for the instance.
    auto hosted = HostedPluginInstance::create (*manager, d, sampleRate, blockSize, error);
    // Gives back the reference taken at the top, which kept the manager alive until here. If
    // nobody else holds one, for instance when the instance could not be made, the manager goes
    // with it and ends the child.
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

    // Clears what a lost child or a failed start left behind: its channel, connection and process.
    // It also has to come before the flags are reset below, since it sets expectingLoss.
    stopChildProcess();

    // The ids a lost earlier child left must not be taken for this one's.
    for (const bool is64Bit : { false, true })
        PluginSlaveProcess::getPluginLogFile (is64Bit).deleteFile();

    channel = MasterSharedMemoryManager::create (*this, error);

    if (channel == nullptr)
    {
        error = "The plugin host could not be started: " + error;
        return false;
    }

    // All of these are reset before the launch, because the child's message or the loss of its
    // connection may arrive on another thread straight afterwards. A leftover startRefused would
    // fail a good start, and a leftover handshakeDone would refuse the new child's first message.
    startedEvent.reset();
    startRefused = false;
    handshakeDone = false;
    expectingLoss = false;
    endRequested = false;
    lossPending = false;

    const auto executable = childExecutableOverride ? childExecutableOverride()
                                                    : juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    masterProcess = std::make_unique<PluginMasterProcess> (*this);
    // Taken right before the launch, because findLaunchedChild tells the new process by comparing
    // the children before and after it.
    const auto childrenBefore = findOwnChildren();
    childTemporaryFolder = juce::File::getSpecialLocation (juce::File::tempDirectory);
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

    // The name is appended without a terminating zero, so the receiver has to take its length from
    // the message's size: a name of 20 bytes makes a message of 28.
    juce::MemoryBlock message (segmentMessage, 8);
    message.append (channel->getName().toRawUTF8(), channel->getName().getNumBytesAsUTF8());

    const int timeoutMs = startTimeoutMs.load();
    const bool sent = masterProcess->sendMessageToWorker (message);
    // Blocks the message thread until handleMessageFromChild has accepted or refused the child,
    // the connection is lost, or the time is up. The event is signalled for refusals too, so
    // startRefused has to be looked at even when the wait succeeds.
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

    // Set before the watcher starts: handleConnectionLostFromChild takes a loss while this is
    // false for a failed start, so a child that ended at once would go unreported.
    childRunning = true;
    childWatcher = std::make_unique<ChildWatcher> (*this, childProcessId.load());
    // The call threads that found no child while it started are made again.
    channel->setNumCallThreads (SharedMemoryChannel::defaultNumCallThreads);
    writeLogLine ("----- Launched Plugin Host Process");
    return true;
}

// Ends the child and everything tied to it, whatever state it is in; without a child the steps
// find nothing to do, so it also serves as the clean-up of a failed start. Instances stay
// registered, which lets restartChildProcess make them again.
void PluginProcessManager::stopChildProcess()
{
    JUCE_ASSERT_MESSAGE_THREAD
    expectingLoss = true;
    childRunning = false;
    // The watcher reads the channel and the child's id, so it is stopped before either is touched.
    childWatcher.reset();

    {
        const juce::ScopedLock sl (registryLock);

        for (auto* h : hostedInstances)
            h->linkLost();
    }

    if (channel != nullptr)
    {
        // Done without the registry lock: a call thread may be waiting for that lock in
        // handleChildCall, and ending the thread while holding it would leave both waiting for
        // each other.
        channel->close();
        channel->setNumCallThreads (0);
    }

    {
        const juce::ScopedLock sl (registryLock);

        for (auto* h : hostedInstances)
            h->detach();
    }

    // The kill comes before the reaping because reapChildProcess takes the id out of
    // childProcessId, after which there would be nothing left to signal. SIGKILL also ends a child
    // that hangs.
    killVerifiedChild();
    masterProcess.reset();
    reapChildProcess();
    // Deleted last. By now the instances have dropped their pointers in detach(), and the call
    // threads, the watcher and the connection, whose callbacks look at the channel, are gone.
    channel.reset();
}

void PluginProcessManager::restartChildProcess()
{
    JUCE_ASSERT_MESSAGE_THREAD
    restartTimer.reset();
    juce::String error;

    // A failed start is tried again after the timer's delay, with no limit to the number of tries;
    // until one succeeds the instances go on playing silence.
    if (! startChildProcess (error))
    {
        writeErrorLine (error);
        restartTimer = std::make_unique<RestartTimer> (*this);
        return;
    }

    juce::Array<HostedPluginInstance*> toReattach;

    {
        const juce::ScopedLock sl (registryLock);
        // The list is copied so that the instances are made again without the lock. reattach waits
        // for the child, and a call that the child makes meanwhile may need this lock on a call
        // thread.
        toReattach = hostedInstances;
    }

    for (auto* h : toReattach)
    {
        // A plug-in that crashed or failed the child stays out of the new one.
        if (h->hasFailed())
            continue;

        juce::String instanceError;

        // One instance that cannot be made again does not stop the others.
        if (! h->reattach (*channel, instanceError))
            writeErrorLine ("Plugin \"" + h->getName() + "\" could not be made again in the plugin host: " + instanceError);
    }

    writeLogLine ("----- Restarted Plugin Host Process");
    childProcessInitialised();
}

bool PluginProcessManager::isOwnChild (int pid) const noexcept
{
    // Ids up to 1 are turned away first, because kill takes 0 and negative numbers to mean groups
    // of processes. The parent is read afresh, so an id that has passed to some unrelated process
    // does not match.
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
    // Taking the id out with the exchange means that one child is reaped once; a second call finds
    // 0 and does nothing.
    const int pid = childProcessId.exchange (0);

    // Only this process's own child is waited for; a child that will not go in time
    // (stuck in the kernel) is left for the system rather than holding up the edit.
    if (pid > 0 && isOwnChild (pid))
    {
        if (! reapChild (pid, reapTimeoutMs))
            writeErrorLine ("The plugin host process " + juce::String (pid) + " did not end when it was killed");

        // Killed, the child could not delete its temporary folder (and the files of its
        // plug-in formats in it) itself.
        ChildProcessTemporaryFolder::removeFolderOfEndedChild (childTemporaryFolder, pid);
    }
}

//==============================================================================
void PluginProcessManager::handleMessageFromChild (const juce::MemoryBlock& mb)
{
    // The exchange stands last, so the handshake is used up only by a proper started message that
    // finds a channel. A second one, like a message of another form, falls through to refuseChild.
    if (mb.getSize() == 8 && mb.matches (startedMessage, 8) && channel != nullptr && ! handshakeDone.exchange (true))
    {
        const int pid = channel->getChildProcessId();

        // This is 0 when findLaunchedChild could not tell which process was new; being a child of
        // this process then has to be enough. Otherwise the id in the channel must be the launched
        // one.
        const int launched = childProcessId.load();

        // Only the child this process launched may take the channel.
        if (channel->getNumAttached() == 2 && isOwnChild (pid) && (launched == 0 || launched == pid))
        {
            childProcessId = pid;
            // Both ends are attached by now, so the name has served its purpose.
            channel->removeName();
        }
        else
        {
            startRefused = true;
        }

        // Signalled for a refused child as well, so that startChildProcess fails at once instead
        // of waiting out its limit.
        startedEvent.signal();
        return;
    }

    refuseChild ("an unexpected message on its connection");
}

// Called by the connection's thread and by the watcher, possibly for the same end. The exchange on
// childRunning lets one of them through to the loss; the other ends in the branch of a failed
// start, whose flag and event the next start resets.
void PluginProcessManager::handleConnectionLostFromChild()
{
    // The child is being ended on purpose, or its loss is already handled by handleAsyncUpdate.
    if (expectingLoss)
        return;

    // A child that never attached: the start fails, nothing ran in it.
    if (! childRunning.exchange (false))
    {
        startRefused = true;
        startedEvent.signal();
        return;
    }

    // Whom the loss hit is found at once, before the callers still waiting for the
    // child hear that it is gone: the instances it hit fail now, on whichever thread
    // noticed, and only the report waits for the message thread.
    findPluginsHitByLoss();

    {
        const juce::ScopedLock sl (registryLock);

        for (auto* h : hostedInstances)
            h->linkLost();
    }

    if (channel != nullptr)
        channel->close();

    // Set before the update is triggered, because the message thread may run handleAsyncUpdate
    // straight away and looks for this flag.
    lossPending = true;
    triggerAsyncUpdate();
}

// The first reason given for a child stands and later ones are dropped until the next start. Only
// the pointer is kept and it is read later on the message thread, so the text must outlive the
// call, as a string literal does.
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

    // Differs from childStoppedResponding in the flag below, which picks the wording of the error
    // line; the child is ended in the same way.
    endReason = reason;
    endWasRefusal = true;
    triggerAsyncUpdate();
}

// Several triggers may have been merged into one call, so it goes by the flags rather than by who
// triggered it: first a requested end, then a loss, then single failed plug-ins.
void PluginProcessManager::handleAsyncUpdate()
{
    // With lossPending set the child has already gone and needs no killing; with expectingLoss set
    // it is being stopped or was stopped.
    if (endRequested && ! lossPending && ! expectingLoss)
    {
        const juce::String reason (endReason.load());
        writeErrorLine ((endWasRefusal ? "The plugin host sent a malformed message (" : "The plugin host stopped responding (")
                          + reason + "): it is ended");
        // Set before the kill, so that the watcher and the connection, which will both notice the
        // child's end, leave it alone and the loss is handled once.
        expectingLoss = true;

        // From here on the loss of the connection is this loss.
        findPluginsHitByLoss();

        {
            const juce::ScopedLock sl (registryLock);

            for (auto* h : hostedInstances)
                h->linkLost();
        }

        // Only killed here. handleChildLost, which follows because of the flag below, reaps it
        // through stopChildProcess.
        killVerifiedChild();
        lossPending = true;
    }

    if (lossPending.exchange (false))
        handleChildLost();

    reportFailedPlugins();
}

void PluginProcessManager::pluginFailed() noexcept
{
    // A failure can be marked on any thread, the audio thread included, while its report needs the
    // message thread.
    triggerAsyncUpdate();
}

void PluginProcessManager::reportFailedPlugins()
{
    // Returning early below leaves the failures' report flags untaken, so handleChildLost can
    // still name those instances.
    JUCE_ASSERT_MESSAGE_THREAD

    // A child on its way out: the crash report names them.
    if (endRequested || lossPending || (channel != nullptr && channel->isClosed()))
        return;

    // The names are gathered under the lock and shown after it is released, so that logging and
    // the bubble hold up no thread that needs the registry.
    juce::StringArray names;

    {
        const juce::ScopedLock sl (registryLock);

        for (auto* h : hostedInstances)
            if (h->takeFailureToReport())
                names.add (h->getNameForReport());
    }

    for (auto& n : names)
    {
        writeErrorLine ("  ** Plugin failed: " + n);
        // The name is put in after the translation, so that the translated text can be looked up
        // by one fixed key whatever the plug-in is called.
        showBubbleMessageError (TRANS("The plugin \"XZZX\" failed in the plugin host and has been silenced").replace ("XZZX", n));
    }
}

// Appends to ids, so the logs of both kinds of child can be gathered in one list. A line of digits
// gives its number, any other text gives 0 and empty lines nothing: "42", "" and "x7" add 42 and
// 0.
void PluginProcessManager::readCrashedPluginIDs (juce::Array<std::int64_t>& ids, bool is64Bit)
{
    const auto file = PluginSlaveProcess::getPluginLogFile (is64Bit);

    // The child wrote the file: only a bounded part of it is read.
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return;

    juce::MemoryBlock data;
    in.readIntoMemoryBlock (data, 65536);
    const auto text = juce::String::createStringFromData (data.getData(), (int) data.getSize());

    for (auto& line : juce::StringArray::fromLines (text))
    {
        const auto trimmed = line.trim();

        if (trimmed.isNotEmpty())
            ids.add (trimmed.containsOnly ("0123456789") ? trimmed.getLargeIntValue() : 0);
    }
}

// Decides whom to blame and marks them as crashed, leaving the names for later because it may run
// on any thread. With ids 42, 0 and 57 in the log, 42 registered and 57 just ending, the result is
// 42 with an empty name and 57 with its stored one.
void PluginProcessManager::findPluginsHitByLoss()
{
    juce::Array<std::int64_t> ids;
    readCrashedPluginIDs (ids, false);
    readCrashedPluginIDs (ids, true);

    const juce::ScopedLock sl (registryLock);
    hitByLoss.clearQuick();

    for (auto id : ids)
    {
        if (id == 0)
            continue;

        for (auto* h : hostedInstances)
            if (h->getHostedID() == id)
            {
                h->markCrashed();
                // The empty name tells handleChildLost to ask the instance itself, on the message
                // thread, where getNameForReport belongs.
                hitByLoss.add ({ id, {} });
            }

        // One that the child was ending: a plug-in may crash as it is cleaned up.
        for (auto& e : endingInstances)
            if (e.id == id)
                hitByLoss.add (e);
    }

    // The child was ended before it could tell (or its log could not be read): the
    // plug-ins whose calls it left unanswered or broke, also those whose callers are
    // still waiting.
    if (hitByLoss.isEmpty())
        for (auto* h : hostedInstances)
            if (h->hadUnansweredCall())
            {
                h->markCrashed();
                hitByLoss.add ({ h->getHostedID(), {} });
            }
}

void PluginProcessManager::handleChildLost()
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::StringArray names;

    {
        const juce::ScopedLock sl (registryLock);

        for (auto& hit : hitByLoss)
        {
            // A name is stored when the instance has been removed and can no longer be asked. The
            // same id may stand in both logs, hence the check for duplicates; for living instances
            // takeFailureToReport does that job, and leaves out one that was already reported.
            if (hit.name.isNotEmpty())
                names.addIfNotAlreadyThere (hit.name);
            else
                for (auto* h : hostedInstances)
                    if (h->getHostedID() == hit.id && h->takeFailureToReport())
                        names.add (h->getNameForReport());
        }

        hitByLoss.clearQuick();

        // Those whose failure was not reported yet are named here.
        for (auto* h : hostedInstances)
            if (h->takeFailureToReport())
                names.add (h->getNameForReport());
    }

    writeLogLine ("----- Plugin Host Process Lost");
    juce::String list ("\r\n\r\n");

    for (auto& name : names)
    {
        writeLogLine ("  ** Plugin crashed: " + name);
        list << name << "\r\n";
    }

    // The old child is fully cleared away before the user is told and before the timer can start a
    // new one.
    stopChildProcess();

    showWarningMessageBox (TRANS("Audio Engine Crashed"),
                           TRANS("The audio engine has crashed while playing the plugins listed below and will restart automatically shortly.")
                             + list);

    if (restartTimer == nullptr)
        restartTimer = std::make_unique<RestartTimer> (*this);
}

void PluginProcessManager::childProcessInitialised()
{
    // Posted rather than called, so that the restart, which runs inside a timer's callback, has
    // returned before the transports build their graphs.
    juce::MessageManager::callAsync ([]
    {
        // Every transport plays again through a graph made with the new child.
        if (auto* devices = DeviceManager::getInstanceIfExists())
            devices->restartAllTransports (true);
    });
}

void PluginProcessManager::stopCallThreads()
{
    if (! instanceExists.load())
        return;

    // The reference keeps the manager alive while its threads are ended; it may turn out to be the
    // last one.
    auto* m = getInstance();

    if (m->channel != nullptr)
        m->channel->setNumCallThreads (0);

    m->release();
}

//==============================================================================
int PluginProcessManager::takeLane()
{
    const juce::ScopedLock sl (registryLock);

    // Gives the lowest free lane, so with 1 and 3 taken the next is 2. Lane 0 is not handed out
    // here, and -1 tells the caller that none is left.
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

void PluginProcessManager::removeHostedInstance (HostedPluginInstance& h, const juce::String& nameForReport)
{
    const juce::ScopedLock sl (registryLock);
    // Both lists change under one lock, so a loss on another thread finds the instance in one of
    // them. It stays in the second, with its name, until instanceEnded says that the child is done
    // with it.
    hostedInstances.removeFirstMatchingValue (&h);
    endingInstances.add ({ h.getHostedID(), nameForReport });

    // Hit by a loss not reported yet: the report names it all the same.
    for (auto& hit : hitByLoss)
        if (hit.id == h.getHostedID() && hit.name.isEmpty())
            hit.name = nameForReport;
}

void PluginProcessManager::instanceEnded (std::int64_t hostedID)
{
    const juce::ScopedLock sl (registryLock);

    // Backwards, so that a removal does not shift entries still to be looked at.
    for (int i = endingInstances.size(); --i >= 0;)
        if (endingInstances.getReference (i).id == hostedID)
            endingInstances.remove (i);
}

//==============================================================================
namespace
{
    /** Runs the function on the message thread and waits for it, at most the time given
        and only while the waiting thread is not asked to exit. False when it did not
        start in time: it then never runs.
    */
    bool runOnMessageThreadWithin (juce::Thread& waiter, int timeoutMs, std::function<void()> function)
    {
        // Shared by the waiting thread and the posted function, since either may finish with it
        // last. Both try to move stage on from 0 and just one succeeds, so the function either
        // runs to its end or not at all.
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

        // Waits in slices of 20 ms, so that a request for the thread to exit is noticed soon even
        // with a long time limit.
        while (! job->done.wait (20))
        {
            if (waiter.threadShouldExit() || juce::Time::getMillisecondCounter() >= end)
            {
                int expected = 0;

                // When this fails the function is already running and may be using what the caller
                // handed it, so returning now would be too early. The wait then goes on past
                // timeoutMs until it is done.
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

        // One byte that must be 0 or 1. A 2 marks the reader as failed, which makes
        // handleChildCall refuse the whole call.
        if (b > 1)
            r.fail();

        return b != 0;
    }
}

bool PluginProcessManager::fillPlayHeadPosition (std::int64_t pluginID, int slot)
{
    std::size_t capacity = 0;
    // The slot number comes from the child; one that gives no block, or a block too small for the
    // position, is answered with false and nothing is written.
    auto* data = channel != nullptr ? channel->getMemoryBlockData (slot, capacity) : nullptr;

    if (data == nullptr || capacity < sizeof (juce::AudioPlayHead::CurrentPositionInfo))
        return false;

    // Held until the position is copied, so the instance cannot leave the registry and be deleted
    // while its play head is read.
    const juce::ScopedLock sl (registryLock);

    for (auto* h : hostedInstances)
        if (h->getHostedID() == pluginID)
        {
            auto* playHead = h->getPlayHead();

            if (playHead == nullptr)
                return false;

            const auto position = playHead->getPosition();

            if (! position.hasValue())
                return false;

            juce::AudioPlayHead::CurrentPositionInfo info;
            info.bpm = position->getBpm().orFallback (120.0);

            if (auto sig = position->getTimeSignature())
            {
                info.timeSigNumerator = sig->numerator;
                info.timeSigDenominator = sig->denominator;
            }

            info.timeInSamples = position->getTimeInSamples().orFallback (0);
            info.timeInSeconds = position->getTimeInSeconds().orFallback (0.0);
            info.editOriginTime = position->getEditOriginTime().orFallback (0.0);
            info.ppqPosition = position->getPpqPosition().orFallback (0.0);
            info.ppqPositionOfLastBarStart = position->getPpqPositionOfLastBarStart().orFallback (0.0);
            info.frameRate = position->getFrameRate().orFallback (juce::AudioPlayHead::FrameRate());
            info.isPlaying = position->getIsPlaying();
            info.isRecording = position->getIsRecording();
            info.isLooping = position->getIsLooping();

            if (auto loop = position->getLoopPoints())
            {
                info.ppqLoopStart = loop->ppqStart;
                info.ppqLoopEnd = loop->ppqEnd;
            }

            // The position crosses to the child as raw bytes, which only a trivially copyable type
            // allows. It is put together in a local first, so the shared block is untouched
            // whenever the answer is false.
            static_assert (std::is_trivially_copyable_v<juce::AudioPlayHead::CurrentPositionInfo>);
            std::memcpy (data, &info, sizeof (info));
            return true;
        }

    return false;
}

//==============================================================================
std::int64_t ExtraVSTCallbacks::getTempoAt (std::int64_t samplePosition) const
{
    double rate = 0.0;

    if (auto* dm = DeviceManager::getInstanceIfExists())
        rate = dm->currentSampleRate.load();

    // Without a device, or before one has a rate, a fixed rate turns the position into seconds,
    // which also keeps the division below from dividing by zero.
    if (rate <= 0.0)
        rate = 44100.0;

    const auto t = (double) samplePosition / rate;
    auto& tempos = edit.getTempoSequence();
    // The first tempo stands in for a time before any tempo's start. The loop then goes from the
    // last to the first and takes the first that has begun, which relies on the tempos being in
    // order of time.
    TempoSetting* chosen = tempos.getNumTempos() > 0 ? tempos.getTempo (0) : nullptr;

    for (int i = tempos.getNumTempos(); --i >= 0;)
        if (auto* tempo = tempos.getTempo (i); tempo != nullptr && tempo->getStartTime() <= t)
        {
            chosen = tempo;
            break;
        }

    // The result is in ten-thousandths of a beat per minute. At 44100 Hz, sample 88200 is 2.0 s;
    // with 120 bpm from 0 s and 90 bpm from 1.5 s, the second is chosen and gives 900000. An edit
    // without tempos gives 0.
    return chosen != nullptr ? (std::int64_t) (chosen->getBpm() * 10000.0) : 0;
}

int ExtraVSTCallbacks::getAutomationState() const
{
    auto& records = getAutomationRecordManager (edit);
    const bool reading = records.isReadingAutomation(), writing = records.isWritingAutomation();

    // Both must be tested first, or reading together with writing would be answered as reading
    // alone.
    if (reading && writing)     return 4;
    if (reading)                return 2;
    if (writing)                return 3;
    return 1;
}

//==============================================================================
juce::WeakReference<PluginWindowState> PluginProcessManager::findWindowState (std::int64_t pluginID, bool& found, int& editNumber)
{
    // found tells an unknown instance from one that has no window state; both give a null
    // reference. The reference may be taken on any thread, but what it points to is used on the
    // message thread.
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

    // This first look merely saves a needless post. The state may be deleted before the message
    // thread gets there, so the posted function looks again.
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

            // Without a window the state is still told of the closing; with a hidden one nothing
            // happens.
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

void PluginProcessManager::executeChildCall (QuorvelleArgs& args)
{
    // The child's arguments lie at the start of the data and the reply goes right behind them:
    // with 8 bytes of arguments the reply starts at byte 8 and may fill the rest. A negative size
    // marks an unknown type.
    const auto argumentSize = getChildCallArgumentSize (args.type);

    if (argumentSize < 0)
    {
        refuseChild ("a call of the parent of an unknown type");
        return;
    }

    auto* thread = juce::Thread::getCurrentThread();

    // The waits for the message thread need a thread object to ask whether it should exit, so
    // without one the call is not run.
    if (thread == nullptr)
        return;

    handleChildCall ((ChildCall) args.type, args.pluginID, args.data, (std::size_t) argumentSize,
                     args.data + argumentSize, sizeof (args.data) - (std::size_t) argumentSize, *thread);
}

// Works in three stages: the arguments are read and checked in full, calls that need no wait are
// dealt with on the call thread, and the rest run on the message thread while this thread waits.
// Returns the number of reply bytes, 0 for a call without an answer or a refused one.
std::size_t PluginProcessManager::handleChildCall (ChildCall type, std::int64_t id, const char* arguments, std::size_t argumentSize,
                                                   char* reply, std::size_t capacity, juce::Thread& callThread)
{
    MessageReader in (arguments, argumentSize);

    // The arguments of each call, read before anything is done.
    juce::Rectangle<int> bounds;
    juce::KeyPress key;
    bool flag = false;
    bool known = true;
    std::int32_t index = 0;
    float value = 0.0f;
    std::int64_t samplePosition = 0;

    switch (type)
    {
        case ChildCall::parameterChanged:
            index = in.read<std::int32_t>();
            value = in.read<float>();
            break;

        case ChildCall::getPlayHeadPosition:
            index = in.read<std::int32_t>();
            break;

        case ChildCall::getTempoAt:
            samplePosition = in.read<std::int64_t>();
            break;

        case ChildCall::getAutomationState:
            break;

        case ChildCall::setLastWindowBounds:
        {
            // Declarators are initialised from left to right, so the reads follow the order of the
            // bytes; as arguments of a single call their order would not be fixed.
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

            // Limits the character to the range of Unicode code points before it becomes a
            // juce_wchar.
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

    // Bytes left over count as malformed just like missing ones, and nothing has been changed yet
    // at this point.
    if (! known || in.hasFailed() || ! in.isFinished())
    {
        refuseChild (known ? "a malformed call of the parent" : "a call of the parent of an unknown type");
        return 0;
    }

    MessageWriter out (reply, capacity);

    if (type == ChildCall::parameterChanged)
    {
        // On the call thread: the parameter tells its listeners as from the audio thread.
        const juce::ScopedLock sl (registryLock);

        // The lock is held during the call, so the instance cannot be removed meanwhile. In
        // return, nothing that the change sets off may wait for a thread that needs the registry.
        for (auto* h : hostedInstances)
            if (h->getHostedID() == id)
            {
                h->parameterChangedInChild (index, value);
                break;
            }

        return 0;
    }

    if (type == ChildCall::getPlayHeadPosition)
    {
        // The reply is just this byte; the position itself is in the memory block whose slot the
        // child named.
        out.write ((std::uint8_t) (fillPlayHeadPosition (id, index) ? 1 : 0));
        return out.getSize();
    }

    if (type == ChildCall::getTempoAt || type == ChildCall::getAutomationState)
    {
        // The edit's tempo and automation modes are the message thread's to read.
        struct Answer { std::int64_t tempo = 0; std::int32_t state = 0; };
        auto answer = std::make_shared<Answer>();

        // This thread must not hold the registry lock while it waits, because the function takes
        // it on the message thread. The result is not looked at: if the function did not run, the
        // zeros in answer are sent. Capturing this is sound because the function does not start
        // after the wait has been given up.
        runOnMessageThreadWithin (callThread, childCallWaitMs, [this, answer, type, id, samplePosition]
        {
            const juce::ScopedLock sl (registryLock);

            for (auto* h : hostedInstances)
                if (h->getHostedID() == id)
                {
                    // Null once the owning plug-in is gone; the answer then stays 0.
                    if (auto* f = h->getOwnerFilter())
                    {
                        const ExtraVSTCallbacks callbacks (f->getEdit());

                        if (type == ChildCall::getTempoAt)
                            answer->tempo = callbacks.getTempoAt (samplePosition);
                        else
                            answer->state = callbacks.getAutomationState();
                    }

                    break;
                }
        });

        // getTempoAt's result lies 8 bytes into its area, after the position.
        if (type == ChildCall::getTempoAt)
            out.write (answer->tempo);
        else
            out.write (answer->state);

        return out.getSize();
    }

    if (type == ChildCall::setLastWindowBounds)
    {
        setLastWindowBounds (id, bounds);
        return 0;
    }

    // Escape in the child's window counts as closing it. It is answered with 1, as a key that was
    // used, without asking the application and without waiting for the message thread.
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

    // Set beforehand, so it also holds when the message thread does not get to the question in
    // time; the other answers are then false or an empty rectangle.
    if (type == ChildCall::isEditShowing)
        answer->result = true;   // the answer without instance or window state

    runOnMessageThreadWithin (callThread, childCallWaitMs, [this, answer, type, id, key, flag]
    {
        bool found = false;
        int editNumber = 0;
        // A plain pointer is enough here, as the function runs on the message thread, where the
        // state is used, and is done with it before it returns.
        auto* state = findWindowState (id, found, editNumber).get();

        switch (type)
        {
            case ChildCall::getLastWindowBounds:
                if (state != nullptr)
                    answer->bounds = state->lastBounds;
                break;

            // Key events go to the application even when the instance has no window state.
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
            // Four 32-bit numbers, 16 bytes in all, in the order that setLastWindowBounds reads
            // them. Without a window state they are zeros.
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
