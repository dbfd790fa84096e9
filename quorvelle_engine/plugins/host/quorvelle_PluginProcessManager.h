// The application's end of the plug-in host child: starting it, watching it, reporting
// and restarting it when it crashes or stops answering.
#pragma once

#include <quorvelle_engine/plugins/host/quorvelle_SharedMemoryChannel.h>

#include <atomic>

namespace quorvelle_engine
{

class HostedPluginInstance;
class PluginWindowState;
class Edit;

//==============================================================================
/** What a hosted plug-in may ask of its edit about tempo and automation. */
class ExtraVSTCallbacks
{
public:
    explicit ExtraVSTCallbacks (Edit& e) noexcept : edit (e) {}

    /** 10000 times the bpm of the edit's tempo at a sample position of the current
        audio device's rate (44100 without a device): the last tempo setting that starts
        at or before it, else the first.
    */
    std::int64_t getTempoAt (std::int64_t samplePosition) const;

    /** 1 (off), 2 (read), 3 (write) or 4 (read and write), from the edit's automation
        record manager.
    */
    int getAutomationState() const;

    Edit& edit;
};

//==============================================================================
/** One per process while external plug-ins are hosted out of process: owns the
    channel to the plug-in host child and the framework's connection to it, keeps the
    hosted instances' list, and handles the child's loss.

    A child that crashes, is killed, stops answering or breaks the channel's rules is
    ended; every hosted instance then plays silence at once. The plug-ins that were
    running (from the child's plug-in log file, or else those whose calls it left
    unanswered) fail as soon as the loss is noticed, on the thread that notices it,
    also the one the child was ending when it crashed (a plug-in that crashes as it is
    cleaned up); on the message thread they are logged ("  ** Plugin crashed: "),
    named with their tracks in the "Audio Engine Crashed" box, and stay silent; 3
    seconds later a new child is started in which every other instance is made again
    with its last state, and every transport is restarted. A single instance that the
    child fails is reported in a bubble and silenced.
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

    /** Called from any thread (the audio thread too) when a hosted instance failed: it
        is reported on the message thread.
    */
    void pluginFailed() noexcept;

    /** Appends the ids of the plug-in log file ("_x64" when is64Bit, else "_x86") of
        the engine's temporary folder: one per line, a line that is not a decimal
        number gives 0; a missing file gives none.
    */
    static void readCrashedPluginIDs (juce::Array<std::int64_t>&, bool is64Bit);

    /** Called when a new child runs and its instances are made again: posts to the
        message thread the restart of every transport (each is stopped, its playback
        graph made again, and the ones that were playing play on).
    */
    static void childProcessInitialised();

    /** When the manager exists, stops the call threads of its channel; new ones are
        made only with a new child. The device manager calls it after it set up or
        changed its mixer threads.
    */
    static void stopCallThreads();

    /** A message that the child sent over the framework's connection. */
    void handleMessageFromChild (const juce::MemoryBlock&);

    /** The framework's connection to the child ended. */
    void handleConnectionLostFromChild();

    //==============================================================================
    /** One call of the child (ChildCall), run by a call thread of the channel. The
        arguments and results lie in the call's argument area (offsets from the start of
        QuorvelleArgs), each little-endian:

        - parameterChanged: 16 int32 index, 20 float32 value; the hosted parameter takes
          the value and tells its listeners, on the call thread.
        - getPlayHeadPosition: 16 int32 slot of "quorvelleMemoryPool"; 20 a bool. The
          instance's play head fills the slot's data with a CurrentPositionInfo, on the
          call thread; false for a slot outside 1 to 31, or without instance, play head
          or position.
        - getTempoAt: 16 int64 sample position; 24 int64 (ExtraVSTCallbacks), 0 without
          instance. getAutomationState: no arguments; 16 int32, 0 without instance. Both
          read the edit on the message thread.
        - getLastWindowBounds: no arguments; 16 x, y, width, height (int32 each) of the
          window state's last bounds, all 0 without instance or window state.
        - setLastWindowBounds: 16 x, y, width, height; setLastWindowBounds.
        - closeWindowExplicitly: no arguments; closeWindowExplicitly.
        - keyPressed: 16 key code, 20 modifier flags, 24 text character (int32 each);
          28 a bool. Escape (27) closes the window as closeWindowExplicitly and answers
          true; any other key goes to the application's key mappings, whose answer it is.
        - keyStateChanged: 16 a bool, key down; 17 the key mappings' answer.
        - isEditShowing: no arguments; 16 true without instance or window state, else
          whether the instance's edit is shown on screen.
        - setWindowFlag: 16 a bool, kept in the window state; getWindowFlag: no
          arguments; 16 that flag, false without instance or window state.

        Where a call runs is decided here, never by the child: the bounds calls and the
        closing find the window state on the call thread and post the change to the
        message thread with a weak reference to it, so that a window state deleted in
        between is left alone; the other window calls run on the message thread while the
        call thread waits at most childCallWaitMs (the child then gets the answer for a
        missing instance). A call whose fields break these rules, or of a type that is not
        a call of the child, is refused and ends the child.
    */
    void executeChildCall (QuorvelleArgs&);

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

    /** An instance that is being deleted leaves the list; until instanceEnded, while the
        child ends it, a child lost meanwhile is reported with the instance's name if it
        was in it.
    */
    void removeHostedInstance (HostedPluginInstance&, const juce::String& nameForReport);
    void instanceEnded (std::int64_t hostedID);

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
    void findPluginsHitByLoss();
    void handleChildLost();
    void reportFailedPlugins();
    void stopChildProcess();
    void killVerifiedChild() noexcept;
    void reapChildProcess() noexcept;
    bool isOwnChild (int pid) const noexcept;
    bool fillPlayHeadPosition (std::int64_t pluginID, int slot);
    std::size_t handleChildCall (ChildCall, std::int64_t pluginID, const char* arguments, std::size_t argumentSize,
                                 char* reply, std::size_t capacity, juce::Thread& callThread);
    juce::WeakReference<PluginWindowState> findWindowState (std::int64_t pluginID, bool& found, int& editNumber);

    std::unique_ptr<SharedMemoryChannel> channel;
    std::unique_ptr<PluginMasterProcess> masterProcess;
    std::unique_ptr<RestartTimer> restartTimer;
    std::unique_ptr<ChildWatcher> childWatcher;

    juce::CriticalSection registryLock;
    juce::Array<HostedPluginInstance*> hostedInstances;
    juce::BigInteger usedLanes;

    // Instances that are being ended in the child, with their names for a report.
    struct EndingInstance { std::int64_t id; juce::String name; };
    juce::Array<EndingInstance> endingInstances;

    // The plug-ins that the last loss hit, in the order its report names them: hosted
    // instances by id (with no name), instances that were being ended by their names.
    juce::Array<EndingInstance> hitByLoss;

    juce::WaitableEvent startedEvent;
    std::atomic<bool> childRunning { false }, startRefused { false }, handshakeDone { false };
    std::atomic<bool> expectingLoss { false }, lossPending { false }, endRequested { false };
    std::atomic<int> childProcessId { 0 };
    juce::File childTemporaryFolder;   // the temporary folder the child was started with
    std::atomic<const char*> endReason { "" };
    std::atomic<bool> endWasRefusal { false };

    int referenceCount = 0;

    JUCE_DECLARE_NON_COPYABLE (PluginProcessManager)
};

} // namespace quorvelle_engine
