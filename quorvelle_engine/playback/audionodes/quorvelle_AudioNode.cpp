/*
 * Supplies what graph nodes share when rendering a block: clearing it, applying gains left to the
 * caller, adding a rendered block and forwarding calls to a single input. callRenderOver lets a
 * node that replaces its block be used where results must add, by rendering into a scratch audio
 * buffer and, when messages are already waiting, a borrowed MIDI list, then merging both. The MIDI
 * lists come from one process-wide pool and go back when their holder is destroyed.
 */
#include "quorvelle_AudioNode.h"
#include <quorvelle_engine/utilities/quorvelle_LoanPool.h>
#include <quorvelle_engine/utilities/quorvelle_AudioScratchBuffer.h>

namespace quorvelle_engine
{

void AudioRenderContext::clearAll (const AudioRenderContext& rc) noexcept
{
    // The framework's region clear marks the buffer clear when the region is the whole
    // buffer, and does nothing on a buffer already marked clear.
    if (rc.audioBuffer != nullptr && rc.numSamples > 0)
        rc.audioBuffer->clear (rc.startSample, rc.numSamples);

    if (rc.midiBuffer != nullptr)
        rc.midiBuffer->clearQuick();
}

void TrailingGains::applyTo (const AudioRenderContext& rc) const noexcept
{
    auto* buffer = rc.audioBuffer;

    // A block marked clear holds zeros, which these gains leave silent, and asking for a write
    // pointer would drop the mark.
    if (buffer == nullptr || rc.numSamples <= 0 || buffer->hasBeenCleared())
        return;

    for (int c = 0; c < std::min (2, buffer->getNumChannels()); ++c)
        if (of (c) != 1.0f)
            juce::FloatVectorOperations::multiply (buffer->getWritePointer (c, rc.startSample), of (c), rc.numSamples);
}

void addRenderedBlock (juce::AudioBuffer<float>& dest, int destStart,
                       const juce::AudioBuffer<float>& source, int numSamples) noexcept
{
    if (numSamples <= 0 || source.hasBeenCleared())
        return;

    // addFrom copies into a destination marked clear (clearing the mark) and adds
    // otherwise; a buffer marked clear holds zeros, so later channels add onto zeros.
    for (int c = std::min (dest.getNumChannels(), source.getNumChannels()); --c >= 0;)
        dest.addFrom (c, destStart, source, c, 0, numSamples);
}

void AudioNode::callRenderOver (AudioNode& node, const AudioRenderContext& rc)
{
    auto renderMidiStep = [&node] (const AudioRenderContext& target, const AudioRenderContext& original)
    {
        // An empty list has nothing to lose, so the node may write straight into it; otherwise its
        // renderOver could replace messages gathered earlier.
        if (original.midiBuffer == nullptr || original.midiBuffer->isEmpty())
        {
            node.renderOver (target);
            return;
        }

        ScratchMidiBuffer fresh;
        AudioRenderContext withFreshList (target);
        withFreshList.midiBuffer = &fresh.list;
        node.renderOver (withFreshList);
        original.midiBuffer->addArray (fresh.list);
    };

    if (rc.audioBuffer == nullptr)
    {
        renderMidiStep (rc, rc);
        return;
    }

    AudioScratchBuffer scratch (rc.audioBuffer->getNumChannels(), rc.numSamples);
    AudioRenderContext copy (rc);
    copy.audioBuffer = &scratch.buffer;
    // The scratch buffer holds just this block, so rendering starts at its sample 0, while the
    // stream time and MIDI offset stay those of the original block.
    copy.startSample = 0;

    renderMidiStep (copy, rc);
    addRenderedBlock (*rc.audioBuffer, rc.startSample, scratch.buffer, rc.numSamples);
}

//==============================================================================
void SingleInputAudioNode::getAudioNodeProperties (AudioNodeProperties& props)
{
    if (input != nullptr)
        input->getAudioNodeProperties (props);
}

void SingleInputAudioNode::prepareAudioNodeToPlay (const AudioNodePrepareInfo& info)
{
    if (input != nullptr)
        input->prepareAudioNodeToPlay (info);
}

bool SingleInputAudioNode::pruneInputs (bool keepAudio, bool keepMidi)
{
    // The input is asked first, so pruning works from the far end of a chain back: an input that
    // reports false is deleted, and this node then reports false so that its own caller can drop
    // it too.
    if (input != nullptr && ! input->pruneInputs (keepAudio, keepMidi))
        input.reset();

    return input != nullptr;
}

void SingleInputAudioNode::releaseAudioNodeResources()
{
    if (input != nullptr)
        input->releaseAudioNodeResources();
}

void SingleInputAudioNode::visitNodes (Visitor& v)
{
    v.visit (*this);

    if (input != nullptr)
        input->visitNodes (v);
}

AudioFilter* SingleInputAudioNode::getFilter()
{
    return input != nullptr ? input->getFilter() : nullptr;
}

void SingleInputAudioNode::prepareForNextBlock (const AudioRenderContext& rc)
{
    if (input != nullptr)
        input->prepareForNextBlock (rc);
}

bool SingleInputAudioNode::isReadyToRender()
{
    // Without an input there is nothing to wait for.
    return input == nullptr || input->isReadyToRender();
}

void SingleInputAudioNode::renderOver (const AudioRenderContext& rc)
{
    if (input != nullptr)
        input->renderOver (rc);
}

void SingleInputAudioNode::renderAdding (const AudioRenderContext& rc)
{
    if (input != nullptr)
        input->renderAdding (rc);
}

//==============================================================================
struct ScratchMidiBuffer::Record
{
    // Reserved up front so that adding messages to a lent list does not allocate until this count
    // is passed.
    Record()   { list.ensureStorageAllocated (initialCapacity); }

    MidiMessageArray list;
    alignas (64) std::atomic<bool> isFree { true };
    bool isPooled = true;
};

namespace
{
    /** The pool of MIDI lists (see LoanPool); a list keeps whatever storage it grew to. */
    using MidiListPool = LoanPool<ScratchMidiBuffer::Record, 4096>;

    MidiListPool& getMidiListPool()
    {
        // Built on the first borrow; the language makes this initialisation run once even when
        // several threads arrive together.
        static MidiListPool pool (8);
        return pool;
    }
}

ScratchMidiBuffer::Record& ScratchMidiBuffer::borrow()
{
    return *getMidiListPool().borrow();
}

// Borrows once and passes the record on, so that list and record belong to the same loan.
ScratchMidiBuffer::ScratchMidiBuffer() : ScratchMidiBuffer (borrow()) {}

ScratchMidiBuffer::ScratchMidiBuffer (Record& r) : list (r.list), record (r) {}

ScratchMidiBuffer::~ScratchMidiBuffer()
{
    // Emptied before it is given back, since from then on another borrower may take it; clearQuick
    // keeps the storage.
    list.clearQuick();
    MidiListPool::giveBack (&record);
}

} // namespace quorvelle_engine
