// A plug-in instance that lives in the plug-in host child, seen from the application as
// an ordinary plug-in instance.
#pragma once

#include <quorvelle_engine/plugins/host/quorvelle_HostMessages.h>
#include <quorvelle_engine/plugins/quorvelle_PluginWindowState.h>

#include <atomic>

namespace quorvelle_engine
{

class PluginProcessManager;
class AudioFilter;

//==============================================================================
/** The application's side of one instance hosted in the child: every call of the
    instance goes to the child over the channel. Processing has a lane of its own and
    waits a bounded time: in real time little more than the block's own length, while
    rendering offline longer; a block without an answer comes out silent. A call that
    the child refuses or fails, or a block that the channel cannot carry, marks the
    instance as failed: it is reported and plays silence from then on. Parameter values are kept here and sent with the next call,
    so setting one never waits.

    While the child is gone the instance plays silence and answers from what it keeps:
    the last state it gave or was given, its parameters' values, its programs' count.
    When a new child runs, the instance is made there again with that state.
*/
class HostedPluginInstance  : public juce::AudioPluginInstance
{
public:
    /** Makes the instance in the child; null with the reason in error. */
    static std::unique_ptr<HostedPluginInstance> create (PluginProcessManager&, const juce::PluginDescription&,
                                                         double sampleRate, int blockSize, juce::String& error);

    /** Ends the instance in the child and gives the manager's reference back. */
    ~HostedPluginInstance() override;

    //==============================================================================
    void fillInPluginDescription (juce::PluginDescription&) const override;
    const juce::String getName() const override                     { return description.name; }

    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void reset() override;

    double getTailLengthSeconds() const override                    { return tailSeconds; }
    bool acceptsMidi() const override                               { return midiIn; }
    bool producesMidi() const override                              { return midiOut; }
    bool isBusesLayoutSupported (const BusesLayout&) const override;

    /** The editor lives in the child's window (createChildWindow), not in this process. */
    juce::AudioProcessorEditor* createEditor() override             { return nullptr; }
    bool hasEditor() const override                                 { return editorInChild; }

    /** What stands for the editor's window in the child, for the plug-in's window state:
        a component that is never put on screen here. Making it visible opens the window
        in the child; hiding or deleting it closes it there. Null without an editor.
        Message thread.
    */
    std::unique_ptr<juce::Component> createChildWindow();

    /** Whether the child was asked to show the editor's window and not to close it. */
    bool isChildWindowOpen() const noexcept                         { return childWindowOpen; }

    int getNumPrograms() override                                   { return numPrograms; }
    int getCurrentProgram() override                                { return currentProgram; }
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;

    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** Whether the blocks are rendered offline: they may then wait longer. */
    void setRenderingOffline (bool) noexcept;

    /** Whether the instance runs in a child that answers. */
    bool isLinkUp() const noexcept                                  { return linkUp.load(); }

    /** The 64-bit id that the child knows the instance by. */
    std::int64_t getHostedID() const noexcept                       { return hostedID; }

    /** The window state of the plug-in that the instance belongs to, and the instance
        number of its edit: the calls of the child's window reach them (message thread).
    */
    void setWindowState (PluginWindowState*, int editInstanceNumber);

    /** The window state (while it exists) and the edit's instance number (any thread). */
    juce::WeakReference<PluginWindowState> getWindowState (int& editInstanceNumber) const;

    /** The plug-in that owns the instance, for the names of the crash report and the
        edit of the child's calls about tempo and automation (message thread).
    */
    void setOwnerFilter (AudioFilter*) noexcept;
    AudioFilter* getOwnerFilter() const noexcept                    { return ownerFilter.load(); }

    /** The owning plug-in is going, while the instance may live on a little (it is
        deleted later, and may still be running in the child then): the plug-in is
        forgotten, and its name for the report kept.
    */
    void ownerGone();

    /** The plug-in's name followed by " (", its track's name and ")" when it is on a
        track (message thread). Once the plug-in is gone: that name as it was when the
        instance was last prepared on the message thread (its track may be gone too).
    */
    juce::String getNameForReport() const;

    /** Whether the instance failed: the child refused one of its calls, lost it, or
        crashed while running it. A failed instance plays silence, is reported once, and
        is left out when a new child is started.
    */
    bool hasFailed() const noexcept                                 { return failed.load(); }

    /** Marks the instance as failed (any thread); the manager reports it. */
    void markFailed() noexcept;

    /** Marks the instance as failed because the child was lost while running it (any
        thread): it plays silence at once, and the report of the lost child names it.
    */
    void markCrashed() noexcept                                     { failed = true; }

    /** The calls out to the child: counted before they are sent, so that whoever looks
        after the child was lost sees a call whose sender has not returned yet.
    */
    struct CallRecord
    {
        void sent() noexcept                        { inFlight.fetch_add (1); }
        void returned (bool answered) noexcept      { if (! answered) unanswered = true; inFlight.fetch_sub (1); }
        bool anyUnanswered() const noexcept         { return unanswered.load() || inFlight.load() > 0; }
        void forget() noexcept                      { unanswered = false; }

        std::atomic<int> inFlight { 0 };
        std::atomic<bool> unanswered { false };
    };

    /** Whether a call to this instance is waiting for the child that runs now, or one
        got no valid answer from it; a later answered call does not clear it. A lost
        child is taken to have been lost in these instances when its log names none.
    */
    bool hadUnansweredCall() const noexcept                         { return calls.anyUnanswered(); }

    /** Takes the flag that asks for the failure to be reported: true once. */
    bool takeFailureToReport() noexcept                             { return failed.load() && ! failureReported.exchange (true); }

    /** A parameter value that the plug-in set in the child (a call thread). */
    void parameterChangedInChild (int index, float value);

    /** The channel lane of the instance's processing. */
    int getLane() const noexcept                                    { return lane; }

    /** The blocks that the child processed for this instance. */
    int getNumBlocksProcessed() const noexcept                      { return blocksProcessed.load(); }

    /** The child is gone (any thread): from now on the instance plays silence. */
    void linkLost() noexcept;

    /** Forgets the channel before it is deleted (message thread). */
    void detach();

    /** Makes the instance again in a new child, prepared as it was and with its last
        state (message thread).
    */
    bool reattach (SharedMemoryChannel&, juce::String& error);

private:
    class Parameter;
    class ChildWindow;

    void setChildWindowOpen (bool);
    static juce::String describeOwner (AudioFilter&);

    HostedPluginInstance (PluginProcessManager&, const juce::PluginDescription& requested, std::int64_t id,
                          int lane, const HostedInstanceInfo&, const juce::PluginDescription& actual);

    static BusesProperties makeBuses (const HostedInstanceInfo&);

    bool createInChild (SharedMemoryChannel&, HostedInstanceInfo&, juce::String& error);
    bool controlCall (HostCall, const std::function<void (MessageWriter&)>& writeRequest,
                      const std::function<void (MessageReader&)>& readReply, bool withParameterChanges = true);
    void writePendingParameterChanges (MessageWriter&);
    void restorePendingParameterChanges();
    void readValues (MessageReader&);
    void applyInfo (const HostedInstanceInfo&);
    void blockUnanswered (CallResult) noexcept;

    PluginProcessManager& manager;
    const juce::PluginDescription requestedDescription;
    juce::PluginDescription description;
    const std::int64_t hostedID;
    const int lane;

    juce::SpinLock linkLock;
    mutable juce::SpinLock windowLock;
    juce::WeakReference<PluginWindowState> windowState;
    int editNumber = 0;
    juce::CriticalSection controlLock;
    SharedMemoryChannel* channel = nullptr;
    std::atomic<bool> linkUp { false };
    std::atomic<bool> renderingOffline { false };

    double tailSeconds = 0.0;
    bool midiIn = false, midiOut = false, editorInChild = false;
    bool childWindowOpen = false;
    juce::Component::SafePointer<ChildWindow> childWindow;
    std::atomic<int> numPrograms { 0 }, currentProgram { 0 };

    double preparedRate = 0.0;
    int preparedBlockSize = 0;
    bool prepared = false;
    juce::MemoryBlock lastState;

    juce::Array<Parameter*> hostedParameters;
    std::atomic<bool> anyParameterPending { false };
    juce::HeapBlock<std::pair<int, float>> pendingScratch;
    int numPendingInScratch = 0;

    std::atomic<AudioFilter*> ownerFilter { nullptr };
    juce::String lastNameForReport;
    std::atomic<bool> failed { false }, failureReported { false };

    CallRecord calls;

    std::atomic<int> blocksProcessed { 0 };
    std::atomic<juce::uint32> unansweredSinceMs { 0 };

    JUCE_DECLARE_NON_COPYABLE (HostedPluginInstance)
};

} // namespace quorvelle_engine
