// The application's end of the plug-in host child: starting it, watching it, reporting
// and restarting it when it crashes or stops answering.
#pragma once

#include <quorvelle_engine/plugins/host/quorvelle_SharedMemoryChannel.h>

#include <atomic>

namespace quorvelle_engine
{

class HostedPluginInstance;

//==============================================================================
/** One per process while external plug-ins are hosted out of process: owns the
    channel to the plug-in host child and the framework's connection to it, keeps the
    hosted instances' list, and handles the child's loss.

    A child that crashes, is killed, stops answering or breaks the channel's rules is
    ended; every hosted instance then plays silence at once, "  ** Plugin crashed: " is
    logged for the plug-ins that were running, the user is told in a bubble, and 3
    seconds later a new child is started in which every instance is made again with its
    last state.
*/
class PluginProcessManager  : private juce::AsyncUpdater
{
public:
    /** The manager, made on first use; every call is paired with a release(). */
    static PluginProcessManager* getInstance();

    /** The manager when it exists (not counted). */
    static PluginProcessManager* getInstanceWithoutCreating() noexcept;

    /** Gives a reference back; the last one deletes the manager, which ends the child. */
    void release();

    /** An instance of the description that lives in the child, started when needed;
        null with the reason in error when the child or the instance cannot be made.
    */
    static std::unique_ptr<juce::AudioPluginInstance> createHostedInstance (const juce::PluginDescription&,
                                                                           double sampleRate, int blockSize,
                                                                           juce::String& error);

    /** Whether new external plug-ins are hosted in the child: the user setting
        "useSeparateProcessForPlugins" (off by default).
    */
    static bool externalPluginsRunInSeparateProcess();

    //==============================================================================
    /** Starts the child unless it runs, and waits for it to attach to the channel.
        Message thread.
    */
    bool startChildProcess (juce::String& error);

    /** What the restart timer does: starts a new child and makes every hosted instance
        in it again. Message thread.
    */
    void restartChildProcess();

    bool isChildRunning() const noexcept                    { return childRunning.load(); }
    bool isRestartPending() const noexcept                  { return restartTimer != nullptr; }

    /** The child's process id from its launch until it is ended, or 0. */
    int getChildProcessId() const noexcept                  { return childProcessId.load(); }

    /** The channel while the child runs (message thread). */
    SharedMemoryChannel* getChannel() const noexcept        { return channel.get(); }

    //==============================================================================
    /** Called from any thread (the audio thread too) when the child did not answer in
        time: it is ended on the message thread. The reason is a literal.
    */
    void childStoppedResponding (const char* reason) noexcept;

    /** Called from any thread when the child broke the channel's rules: the message is
        refused and the child is ended on the message thread. The reason is a literal.
    */
    void refuseChild (const char* reason) noexcept;

    /** A message that the child sent over the framework's connection. */
    void handleMessageFromChild (const juce::MemoryBlock&);

    /** The framework's connection to the child ended. */
    void handleConnectionLostFromChild();

    //==============================================================================
    /** Takes a processing lane for a new hosted instance; -1 when every lane is in use. */
    int takeLane();
    void giveBackLane (int lane);

    /** The hosted instances that a loss silences and a restart makes again. */
    void addHostedInstance (HostedPluginInstance&);
    void removeHostedInstance (HostedPluginInstance&);

    /** How long a control call waits for the child. */
    static std::atomic<int> controlTimeoutMs;

    /** How long one block of an offline render waits for the child. */
    static std::atomic<int> offlineProcessTimeoutMs;

    /** How long real-time blocks may go unanswered before the child counts as hung. */
    static std::atomic<int> hangLimitMs;

    /** How long the child has to attach and report after it was started; a child that
        does not is killed and reaped, and the start fails.
    */
    static std::atomic<int> startTimeoutMs;

    /** How long the ending of a child waits for the killed process to go. */
    static constexpr int reapTimeoutMs = 2000;

    /** The delay before a lost child is replaced. */
    static constexpr int restartDelayMs = 3000;

    /** The executable started as the child; by default this process's own. */
    static std::function<juce::File()> childExecutableOverride;

private:
    class PluginMasterProcess;
    class RestartTimer;
    class ChildWatcher;

    PluginProcessManager();
    ~PluginProcessManager() override;

    void handleAsyncUpdate() override;
    void handleChildLost();
    void stopChildProcess();
    void killVerifiedChild() noexcept;
    void reapChildProcess() noexcept;
    bool isOwnChild (int pid) const noexcept;

    std::unique_ptr<SharedMemoryChannel> channel;
    std::unique_ptr<PluginMasterProcess> masterProcess;
    std::unique_ptr<RestartTimer> restartTimer;
    std::unique_ptr<ChildWatcher> childWatcher;

    juce::CriticalSection registryLock;
    juce::Array<HostedPluginInstance*> hostedInstances;
    juce::BigInteger usedLanes;

    juce::WaitableEvent startedEvent;
    std::atomic<bool> childRunning { false }, startRefused { false }, handshakeDone { false };
    std::atomic<bool> expectingLoss { false }, lossPending { false }, endRequested { false };
    std::atomic<int> childProcessId { 0 };
    std::atomic<const char*> endReason { "" };
    std::atomic<bool> endWasRefusal { false };

    int referenceCount = 0;

    JUCE_DECLARE_NON_COPYABLE (PluginProcessManager)
};

} // namespace quorvelle_engine
