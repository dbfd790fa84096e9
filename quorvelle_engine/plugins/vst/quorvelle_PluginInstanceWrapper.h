// The holder of one external plug-in instance, its change listener, and the deferred
// deletion of released instances.
#pragma once

#include <atomic>

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

class VSTPlugin;

//==============================================================================
/** Holds the instance of one external plug-in. The instance lives in this process; a
    failed creation leaves the wrapper without one, and every operation through it then
    does nothing or answers a neutral value.
*/
class PluginInstanceWrapper
{
public:
    /** id: the edit's instance number in the upper 32 bits, the plug-in's item number
        (zero-extended) in the lower 32.
    */
    PluginInstanceWrapper (VSTPlugin& owner, juce::int64 id);

    /** Hands the instance to the AsyncPluginDeleter (a Melodyne instance is deleted at
        once).
    */
    ~PluginInstanceWrapper();

    /** Takes the instance and listens to its changes. */
    void setInstance (std::unique_ptr<juce::AudioPluginInstance>);

    juce::AudioPluginInstance* getInstance() const noexcept     { return instance.get(); }

    /** The id of a plug-in: edit instance number << 32 | item number. */
    static juce::int64 createID (int editInstanceNumber, juce::uint32 itemNumber) noexcept;

    //==============================================================================
    /** Reacts, on the message thread, when the instance reports a change: a new latency
        has the playback graph rebuilt (now when stopped, at the next stop while
        playing), an instance in this process that says its parameters changed has its
        parameter list refreshed, and the plug-in is marked changed.
    */
    class ProcessorChangedManager  : public juce::AudioProcessorListener,
                                     private juce::AsyncUpdater
    {
    public:
        explicit ProcessorChangedManager (PluginInstanceWrapper&);
        ~ProcessorChangedManager() override;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;

    private:
        void handleAsyncUpdate() override;

        PluginInstanceWrapper& wrapper;
        std::atomic<bool> parameterInfoChanged { false };
    };

    VSTPlugin& owner;
    const juce::int64 id;
    int prepareCount = 0;

private:
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<ProcessorChangedManager> processorListener;

    JUCE_DECLARE_NON_COPYABLE (PluginInstanceWrapper)
};

//==============================================================================
/** Deletes released plug-in instances one at a time on the message thread, at least
    100 ms after their release, the most recently released first, while a hidden
    component holds the modal state so that no window takes input during a deletion.
*/
class AsyncPluginDeleter  : private juce::Timer,
                            public juce::DeletedAtShutdown
{
public:
    /** The deleter, created on first use. */
    static AsyncPluginDeleter* getInstance();

    /** The deleter when it exists. */
    static AsyncPluginDeleter* getInstanceWithoutCreating() noexcept;

    /** Runs the remaining deletions, then clears the process-wide pointer. */
    ~AsyncPluginDeleter() override;

    /** Queues an instance and restarts the 100 ms timer. */
    void deleteAsync (std::unique_ptr<juce::AudioPluginInstance>);

    /** Whether instances are still waiting. */
    bool hasPendingDeletions() const;

    /** At shutdown: runs at most maxRounds deletion steps. */
    void drain (int maxRounds);

    /** One deletion step: the most recently queued instance goes (the timer's work). */
    void timerCallback() override;

private:
    AsyncPluginDeleter() = default;

    juce::OwnedArray<juce::AudioPluginInstance> instances;
    mutable juce::CriticalSection lock;
    bool deleting = false;

    JUCE_DECLARE_NON_COPYABLE (AsyncPluginDeleter)
};

} // namespace quorvelle_engine
