// Registration and delivery of the parameter-change broadcaster.
#include "quorvelle_ParameterChangeBroadcaster.h"

namespace quorvelle
{

// Subscribes to each identifier and routes a change by the thread it arrives on: parameterChanged
// calls the listeners directly on the message thread and otherwise leaves the call to a later
// handleAsyncUpdate. The processor is held by reference and used again in the destructor, so it
// must outlive this object.
ParameterChangeBroadcaster::ParameterChangeBroadcaster (QuorvelleAudioProcessor& p, juce::Array<juce::String> ids)
    : processor (p), parameterIDs (std::move (ids))
{
    for (auto& id : parameterIDs)
        processor.parameterState.addParameterListener (id, this);
}

ParameterChangeBroadcaster::~ParameterChangeBroadcaster()
{
    for (auto& id : parameterIDs)
        processor.parameterState.removeParameterListener (id, this);

    // Comes after unregistering, so that no further parameter callback can trigger an update once
    // this one is cancelled.
    cancelPendingUpdate();
}

void ParameterChangeBroadcaster::addListener (Listener* l)
{
    if (l != nullptr)
        listeners.addIfNotAlreadyThere (l);
}

void ParameterChangeBroadcaster::removeListener (Listener* l)
{
    // Removing shrinks the storage when less than half of it is used.
    listeners.removeFirstMatchingValue (l);
}

void ParameterChangeBroadcaster::parameterChanged (const juce::String&, float)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // The direct call below also covers an update still queued from another thread, which
        // would otherwise notify the listeners a second time.
        cancelPendingUpdate();
        handleAsyncUpdate();
    }
    else
    {
        triggerAsyncUpdate();
    }
}

void ParameterChangeBroadcaster::handleAsyncUpdate()
{
    callListenersLastToFirst (listeners, [] (Listener& l) { l.parametersChanged(); });
}

} // namespace quorvelle
