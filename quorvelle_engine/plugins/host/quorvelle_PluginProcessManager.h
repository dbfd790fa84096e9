// The application's end of the plug-in host child: starting it, watching it, reporting
// and restarting it when it crashes or stops answering.
#pragma once

#include <quorvelle_engine/plugins/host/quorvelle_SharedMemoryChannel.h>

#include <atomic>

namespace quorvelle_engine
{

class HostedPluginInstance;
class PluginWindowState;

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
    /** One call of the child (ChildCall) on the child's lane, run by the parent's call
        thread, which this manager runs while the child does. The argument and result
        fields, in this order, each little-endian as the channel writes them:

        - getLastWindowBounds: no arguments; x, y, width, height (int32 each) of the
          window state's last bounds, all 0 without instance or window state.
        - setLastWindowBounds: x, y, width, height; setLastWindowBounds.
        - closeWindowExplicitly: no arguments; closeWindowExplicitly.
        - keyPressed: key code, modifier flags, text character (int32 each); a bool
          (one byte). Escape (27) closes the window as closeWindowExplicitly and answers
          true; any other key goes to the application's key mappings, whose answer it is.
        - keyStateChanged: a bool, key down; the key mappings' answer.
        - isEditShowing: no arguments; true without instance or window state, else
          whether the instance's edit is shown on screen.
        - setWindowFlag: a bool, kept in the window state; getWindowFlag: no arguments;
          that flag, false without instance or window state.

        The bounds calls and the closing find the window state on the call thread and
        post the change to the message thread with a weak reference to it, so that a
        window state deleted in between is left alone; the other calls run on the message
        thread while the call thread waits at most childCallWaitMs (the child then gets
        the answer for a missing instance). A call whose fields break these rules, or of
        a type that is not one of these, is refused and ends the child.
    */
    std::size_t handleChildCall (const SharedMemoryChannel::Request&, char* reply, std::size_t capacity,
                                 std::int32_t& status, juce::Thread& callThread);

    /** Posts to the message thread: the bounds become the last window bounds of the
        plug-in's window state, if it still exists then. Any thread.
    */
    void setLastWindowBounds (std::int64_t pluginID, juce::Rectangle<int> bounds);

    /** Posts to the message thread: if the plug-in's window state still exists then, and
        its window is visible or there is none, the window is closed as by the user. Any
        thread.
    */
    void closeWindowExplicitly (std::int64_t pluginID);

    static constexpr int childCallWaitMs = 1000;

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
    class ChildCallThread;

    PluginProcessManager();
    ~PluginProcessManager() override;

    void handleAsyncUpdate() override;
    void handleChildLost();
    void stopChildProcess();
    void killVerifiedChild() noexcept;
    void reapChildProcess() noexcept;
    bool isOwnChild (int pid) const noexcept;
    juce::WeakReference<PluginWindowState> findWindowState (std::int64_t pluginID, bool& found, int& editNumber);

    std::unique_ptr<SharedMemoryChannel> channel;
    std::unique_ptr<PluginMasterProcess> masterProcess;
    std::unique_ptr<RestartTimer> restartTimer;
    std::unique_ptr<ChildWatcher> childWatcher;
    std::unique_ptr<ChildCallThread> childCallThread;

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
