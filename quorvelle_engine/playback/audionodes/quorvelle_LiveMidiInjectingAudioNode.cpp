/*
 * Queues messages per node and writes them into the next block that has a MIDI buffer, ahead of
 * the input's own output. Preparing a node lists it in the registry, where injectMessage finds it
 * by track; releasing or destroying it takes it out. Locks are taken in one order, registry before
 * node, and rendering takes the node's lock alone.
 */
#include "quorvelle_LiveMidiInjectingAudioNode.h"

namespace quorvelle_engine
{

struct LiveMidiInjectingAudioNode::Registry
{
    juce::CriticalSection lock;
    juce::Array<LiveMidiInjectingAudioNode*> nodes;
};

LiveMidiInjectingAudioNode::Registry& LiveMidiInjectingAudioNode::getRegistry()
{
    static Registry registry;
    return registry;
}

LiveMidiInjectingAudioNode::LiveMidiInjectingAudioNode (AudioTrack& t, AudioNode* inputNode)
    : SingleInputAudioNode (inputNode), track (t)
{
    pendingMessages.ensureStorageAllocated (64);
}

LiveMidiInjectingAudioNode::~LiveMidiInjectingAudioNode()
{
    // The registry holds plain pointers, so a node destroyed without being released must still
    // leave it.
    removeFromRegistry();
}

void LiveMidiInjectingAudioNode::removeFromRegistry()
{
    auto& registry = getRegistry();
    const juce::ScopedLock sl (registry.lock);
    registry.nodes.removeFirstMatchingValue (this);
}

void LiveMidiInjectingAudioNode::swapPendingMessagesWith (LiveMidiInjectingAudioNode& other)
{
    // Swaps happen only under the registry lock, so taking the two node locks cannot
    // cross another swap; the rendering thread only ever takes one node lock.
    const juce::ScopedLock sl1 (lock);
    const juce::ScopedLock sl2 (other.lock);
    pendingMessages.swapWith (other.pendingMessages);
    numPending = pendingMessages.size();
    other.numPending = other.pendingMessages.size();
}

void LiveMidiInjectingAudioNode::prepareAudioNodeToPlay (const AudioNodePrepareInfo& info)
{
    SingleInputAudioNode::prepareAudioNodeToPlay (info);

    auto& registry = getRegistry();
    const juce::ScopedLock sl (registry.lock);

    // Preparing twice must not list the node twice, since removal takes out a single entry.
    registry.nodes.addIfNotAlreadyThere (this);

    // Swapping keeps each waiting message in one queue: if the old node holds three and this one
    // none, this one ends with three and the old one with none.
    for (auto* other : registry.nodes)
        if (other != this && &other->track == &track)
            swapPendingMessagesWith (*other);
}

void LiveMidiInjectingAudioNode::releaseAudioNodeResources()
{
    SingleInputAudioNode::releaseAudioNodeResources();
    removeFromRegistry();
}

bool LiveMidiInjectingAudioNode::injectMessage (const AudioTrack& t, const juce::MidiMessage& message)
{
    // Held until the message is queued: a node being destroyed waits for this lock in
    // removeFromRegistry, so the node found here stays alive.
    auto& registry = getRegistry();
    const juce::ScopedLock sl (registry.lock);

    for (auto* node : registry.nodes)
    {
        if (&node->track == &t)
        {
            const juce::ScopedLock nodeLock (node->lock);
            node->pendingMessages.add (message);
            node->numPending = node->pendingMessages.size();
            return true;
        }
    }

    return false;
}

void LiveMidiInjectingAudioNode::renderOver (const AudioRenderContext& rc)
{
    // The atomic count spares the lock when nothing waits. A message arriving just after this test
    // stays queued for a later block.
    if (rc.midiBuffer != nullptr && numPending.load() > 0)
    {
        AudioRenderContext::clearAll (rc);
        renderAdding (rc);
    }
    else if (input != nullptr)
    {
        input->renderOver (rc);
    }
    else
    {
        AudioRenderContext::clearAll (rc);
    }
}

void LiveMidiInjectingAudioNode::renderAdding (const AudioRenderContext& rc)
{
    if (rc.midiBuffer != nullptr && numPending.load() > 0)
    {
        const juce::ScopedLock sl (lock);

        for (auto& m : pendingMessages)
            rc.midiBuffer->add (juce::MidiMessage (m, m.getTimeStamp() + rc.midiTimeOffset));

        pendingMessages.clearQuick();
        numPending = 0;
    }

    // The node's lock is already released here, so an injecting thread does not wait while the
    // input renders.
    if (input != nullptr)
        input->renderAdding (rc);
}

} // namespace quorvelle_engine
