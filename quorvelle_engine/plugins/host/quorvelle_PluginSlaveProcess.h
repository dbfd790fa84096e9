// The plug-in host child: a process of the same executable that keeps plug-in instances
// for the application and runs the calls it posts on the shared-memory channel.
#pragma once

#include <quorvelle_engine/plugins/host/quorvelle_SharedMemoryChannel.h>
#include <quorvelle_engine/utilities/quorvelle_WindowSystem.h>

#include <atomic>

namespace quorvelle_engine
{

/** The command-line id of the plug-in host child mode: "pluginUID". */
extern const char* const pluginHostProcessID;

//==============================================================================
/** The host of plug-in instances in the child process. The parent starts the
    executable with the id "pluginUID", sends it the name of a segment that it made
    ("__ipc_sg" followed by the name); the child checks and maps the segment, writes its
    process id into it and answers "__ipc_st". From then on its call threads serve the
    parent's queue: the control lane's calls (creation, state, programs, texts) on its
    message thread, the processing calls on the call thread. It ends when the
    connection to the parent ends.
*/
class PluginSlaveProcess  : public juce::ChildProcessWorker
{
public:
    PluginSlaveProcess();
    ~PluginSlaveProcess() override;

    /** The child's start: when the command line asks for the mode "pluginUID",
        connects to the parent within 3000 ms, makes the crash signals end the process at
        once and returns true (the caller then only runs the message loop). Returns
        false, having made nothing, for any other command line or when no parent answers.
    */
    static bool startIfRequested (const juce::String& commandLine);

    /** The plug-in log file of the engine's temporary folder: "quorvelle_plugin_log"
        with "_x64" or "_x86". The host writes into it, one line per thread, the id of
        the plug-in that thread is running (0 for none); the application reads it when
        the host was lost, to name the plug-ins that were running.
    */
    static juce::File getPluginLogFile (bool is64Bit);

    void handleMessageFromCoordinator (const juce::MemoryBlock&) override;
    void handleConnectionMade() override {}
    void handleConnectionLost() override;

    //==============================================================================
    /** One hosted instance under its 64-bit id. */
    class Plugin  : public juce::ReferenceCountedObject,
                    public juce::AudioProcessorListener,
                    public juce::AudioPlayHead
    {
    public:
        Plugin (std::int64_t id, std::unique_ptr<juce::AudioPluginInstance>, int lane);
        ~Plugin() override;

        using Ptr = juce::ReferenceCountedObjectPtr<Plugin>;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        /** The position the parent sent with the block being processed. */
        juce::Optional<PositionInfo> getPosition() const override    { return position; }

        /** Applies values that the parent set, without reporting them back. */
        void applyParameterChanges (MessageReader&);

        /** Writes the values that the plug-in changed itself since the last call. */
        void writeChangedParameters (MessageWriter&);

        /** Writes every parameter's current value. */
        void writeAllParameterValues (MessageWriter&);

        /** The window of the instance's editor in this process, while it is open
            (message thread).
        */
        class EditorWindow;

        const std::int64_t id;
        const std::unique_ptr<juce::AudioPluginInstance> instance;
        const int lane;
        std::unique_ptr<EditorWindow> editorWindow;   // deleted before the instance
        juce::Optional<PositionInfo> position;
        juce::AudioBuffer<float> scratch;
        juce::MidiBuffer midi;

    private:
        const int numParameters;
        std::unique_ptr<std::atomic<float>[]> changedValues;
        std::unique_ptr<std::atomic<bool>[]> changed;
        std::atomic<bool> anyChanged { false };
        juce::Array<std::pair<int, float>> changeScratch;

        JUCE_DECLARE_NON_COPYABLE (Plugin)
    };

    /** The first entry with the id, or null. */
    Plugin::Ptr getPlugin (std::int64_t id) const;
    int getNumPlugins() const;

    /** Maps the segment of the name and starts serving it; false with the reason. */
    bool attach (const juce::String& segmentName, juce::String& error);

    /** The work of one control call (message thread); returns the reply's size. */
    std::size_t handleControlCall (const SharedMemoryChannel::Request&, char* reply, std::size_t capacity, std::int32_t& status);

    /** A call of the parent about a plug-in's window, made on the child's lane and
        waited for at most parentCallTimeoutMs: the arguments are written, and the reply
        read, by the functions given. False when the parent did not answer (message
        thread).
    */
    bool callParent (ChildCall, std::int64_t id, const std::function<void (MessageWriter&)>& writeArguments,
                     const std::function<void (MessageReader&)>& readReply);

    static constexpr int parentCallTimeoutMs = 2000;

    /** How often an open editor window asks whether its edit is on screen. */
    static constexpr int editShowingPollMs = 500;

    /** The work of one processing call (the lane's thread); returns the reply's size. */
    std::size_t handleProcessCall (const SharedMemoryChannel::Request&, char* reply, std::size_t capacity, std::int32_t& status);

private:
    class HostChannel;

    void addPlugin (Plugin::Ptr);
    void openEditorWindow (Plugin::Ptr);
    void removePlugins (std::int64_t id);

    juce::ReferenceCountedArray<Plugin> plugins;
    juce::ReadWriteLock pluginLock;
    juce::AudioPluginFormatManager formatManager;
    std::unique_ptr<HostChannel> channel;
    std::atomic<bool> attached { false };

    // From the first editor window on: a click or a close request in a plug-in's window
    // that Xlib read during another call of the message thread is handled at once.
    std::unique_ptr<QueuedXEventsWaker> xEventsWaker;

    JUCE_DECLARE_NON_COPYABLE (PluginSlaveProcess)
};

} // namespace quorvelle_engine
