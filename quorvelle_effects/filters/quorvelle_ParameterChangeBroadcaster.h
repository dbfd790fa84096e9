// Turns changes of an effect's parameters, arriving on any thread, into calls on the
// message thread.
#pragma once

#include "../framework/quorvelle_QuorvelleAudioProcessor.h"

namespace quorvelle
{

/** Calls fn on every listener of the array from the last to the first; the index is held
    within the array's current size before each call, so that a listener may remove
    itself or others from within its callback.
*/
template <typename ListenerType, typename Fn>
void callListenersLastToFirst (juce::Array<ListenerType*>& listeners, Fn&& fn)
{
    for (int i = listeners.size(); --i >= 0;)
    {
        i = juce::jmin (i, listeners.size() - 1);

        if (i < 0)
            break;

        fn (*listeners.getUnchecked (i));
    }
}

/** The identifiers of count parameters of the effect from index first on. */
inline juce::Array<juce::String> getParameterIdentifiers (const QuorvelleAudioProcessor& p, int first, int count)
{
    juce::Array<juce::String> ids;

    for (int i = first; i < first + count; ++i)
        ids.add (p.getParameterIdentifier (i));

    return ids;
}

//==============================================================================
/** Listens to a set of an effect's parameters and tells its own listeners, on the
    message thread, that one of them changed: at once for a change made on the message
    thread, through one asynchronous update for any number made elsewhere.
*/
class ParameterChangeBroadcaster  : private juce::AudioProcessorValueTreeState::Listener,
                                    private juce::AsyncUpdater
{
public:
    struct Listener
    {
        virtual ~Listener() = default;

        /** Some parameter of the set changed; message thread. */
        virtual void parametersChanged() = 0;
    };

    /** Registers with the processor's parameter state for each identifier. */
    ParameterChangeBroadcaster (QuorvelleAudioProcessor&, juce::Array<juce::String> parameterIDs);

    /** Unregisters from the parameters; a pending update is dropped. */
    ~ParameterChangeBroadcaster() override;

    /** Appends unless null or present already. Message thread. */
    void addListener (Listener*);

    /** Removes the first occurrence. Message thread. */
    void removeListener (Listener*);

    const juce::Array<juce::String>& getParameterIDs() const noexcept   { return parameterIDs; }

private:
    void parameterChanged (const juce::String&, float) override;
    void handleAsyncUpdate() override;

    QuorvelleAudioProcessor& processor;
    juce::Array<juce::String> parameterIDs;
    juce::Array<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE (ParameterChangeBroadcaster)
};

} // namespace quorvelle
