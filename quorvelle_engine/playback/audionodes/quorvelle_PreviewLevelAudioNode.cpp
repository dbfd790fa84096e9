/*
 * Passes the input's block on unchanged and adds a copy of it to a buffer that several nodes can
 * share. The level is measured a block late: preparing a block with a new start time measures what
 * was gathered before and empties the buffer, and rendering then fills it again. The source's lock
 * covers each use of the buffer and of the last start time.
 */
#include "quorvelle_PreviewLevelAudioNode.h"

namespace quorvelle_engine
{

PreviewLevelSource::PreviewLevelSource() : buffer (2, 0) {}

void PreviewLevelSource::SpinLock::enter() noexcept
{
    // The exchange returns the old value, so 0 means this thread took the lock; acquire pairs with
    // the release in exit, making the previous holder's writes visible.
    for (int i = 0; i < 20; ++i)
        if (flag.exchange (1, std::memory_order_acquire) == 0)
            return;

    while (flag.exchange (1, std::memory_order_acquire) != 0)
        juce::Thread::yield();
}

void PreviewLevelSource::ensureSize (int numSamples)
{
    // Grows but never shrinks: 2 x 512 stays as it is when 256 samples are asked for, and becomes
    // 2 x 1024 for 1024.
    if (buffer.getNumChannels() < 2 || buffer.getNumSamples() < numSamples)
        buffer.setSize (std::max (2, buffer.getNumChannels()), std::max (numSamples, buffer.getNumSamples()),
                        true, true, true);
}

//==============================================================================
PreviewLevelAudioNode::PreviewLevelAudioNode (AudioNode* in, PreviewLevelSource::Ptr s)
    : SingleInputAudioNode (in), source (std::move (s))
{
}

void PreviewLevelAudioNode::prepareAudioNodeToPlay (const AudioNodePrepareInfo& info)
{
    SingleInputAudioNode::prepareAudioNodeToPlay (info);

    if (source != nullptr)
    {
        const PreviewLevelSource::ScopedLock sl (source->lock);
        source->ensureSize (info.blockSizeSamples);
    }
}

void PreviewLevelAudioNode::prepareForNextBlock (const AudioRenderContext& rc)
{
    SingleInputAudioNode::prepareForNextBlock (rc);

    if (source == nullptr)
        return;

    const PreviewLevelSource::ScopedLock sl (source->lock);

    // A second node preparing the same block finds the start already stored and must not measure
    // again, or it would measure the emptied buffer.
    if (rc.streamTime.getStart() != source->lastMeasuredStart)
    {
        source->lastMeasuredStart = rc.streamTime.getStart();
        source->measurer.processBuffer (source->buffer, 0, source->buffer.getNumSamples());
        source->buffer.clear();
    }
}

void PreviewLevelAudioNode::renderOver (const AudioRenderContext& rc)
{
    // The input renders before the lock is taken, so other nodes wait only for the adding.
    SingleInputAudioNode::renderOver (rc);

    if (source == nullptr || rc.audioBuffer == nullptr || rc.numSamples <= 0)
        return;

    auto& dest = *rc.audioBuffer;

    if (dest.hasBeenCleared())
        return;

    const PreviewLevelSource::ScopedLock sl (source->lock);
    source->ensureSize (rc.numSamples);

    // addFrom copies into a buffer marked clear and adds otherwise, so several graphs
    // tapping the source in one block are gathered together.
    for (int c = std::min (source->buffer.getNumChannels(), dest.getNumChannels()); --c >= 0;)
        source->buffer.addFrom (c, 0, dest, c, rc.startSample, rc.numSamples);
}

void PreviewLevelAudioNode::renderAdding (const AudioRenderContext& rc)
{
    callRenderOver (*this, rc);
}

} // namespace quorvelle_engine
