/*
 * Renders the input one block ahead, so that the present block's audio and MIDI are already at
 * hand when the block begins. Preparing a block moves what was rendered ahead from the next
 * buffers into the current ones; rendering then fills the next buffers for the following block and
 * outputs the current ones. Each block must therefore be prepared before it is rendered. After
 * preparation to play, block 1 is rendered while it is being prepared, and its render call outputs
 * it while computing block 2.
 */
#include "quorvelle_SidechainSendAudioNode.h"

namespace quorvelle_engine
{

SidechainSendAudioNode::SidechainSendAudioNode (AudioNode* inputNode, ProjectItemID id)
    : SingleInputAudioNode (inputNode), trackID (id)
{
}

SidechainSendAudioNode::~SidechainSendAudioNode() = default;

void SidechainSendAudioNode::prepareAudioNodeToPlay (const AudioNodePrepareInfo& info)
{
    SingleInputAudioNode::prepareAudioNodeToPlay (info);

    const int blockSize = std::max (1, info.blockSizeSamples);
    // In seconds: 512 samples at 48000 Hz give about 0.0107. Without a valid sample rate it is 0,
    // and the stream time is not shifted.
    blockLength = info.sampleRate > 0.0 ? blockSize / info.sampleRate : 0.0;

    currentBlock.setSize (2, blockSize);
    nextBlock.setSize (2, blockSize);
    currentBlock.clear();
    nextBlock.clear();
    currentSilent = nextSilent = true;
    needsFirstBlock = true;

    currentMidi.clearQuick();
    nextMidi.clearQuick();
    currentMidi.ensureStorageAllocated (ScratchMidiBuffer::initialCapacity);
    nextMidi.ensureStorageAllocated (ScratchMidiBuffer::initialCapacity);
}

AudioRenderContext SidechainSendAudioNode::shiftedContext (const AudioRenderContext& rc) const noexcept
{
    AudioRenderContext shifted (rc);
    // Only the stream time moves, by the prepared block length rather than by the samples of this
    // call.
    shifted.streamTime = rc.streamTime + blockLength;
    return shifted;
}

AudioRenderContext SidechainSendAudioNode::intoNextBlock (AudioRenderContext c, int numSamples, bool wantsMidi)
{
    c.audioBuffer = &nextBlock;
    c.startSample = 0;
    c.numSamples = numSamples;
    // Times are kept relative to the block's start, since the offset that counts is that of the
    // later block which outputs them.
    c.midiTimeOffset = 0.0;
    nextMidi.clearQuick();
    c.midiBuffer = wantsMidi ? &nextMidi : nullptr;
    // Also marks the buffer as clear; if the mark is still there after the input has rendered, the
    // block is silent.
    nextBlock.clear();
    return c;
}

void SidechainSendAudioNode::prepareForNextBlock (const AudioRenderContext& rc)
{
    // Nothing was computed ahead of the first block after preparation: it is rendered
    // now, so that receivers do not miss the track's first block.
    if (needsFirstBlock)
    {
        needsFirstBlock = false;
        const int numSamples = std::min (rc.numSamples, nextBlock.getNumSamples());

        const auto now = intoNextBlock (rc, numSamples, rc.midiBuffer != nullptr);

        if (input != nullptr && numSamples > 0)
        {
            input->prepareForNextBlock (rc);
            input->renderOver (now);
        }

        nextSilent = nextBlock.hasBeenCleared();
    }

    // This prepares the input for the block that renderOver computes ahead, so it has to come
    // after the first block above has been rendered.
    if (input != nullptr)
        input->prepareForNextBlock (shiftedContext (rc));

    if (nextSilent)
        currentBlock.clear();
    else
        for (int c = 0; c < currentBlock.getNumChannels(); ++c)
            currentBlock.copyFrom (c, 0, nextBlock, c, 0, nextBlock.getNumSamples());

    currentSilent = nextSilent;
    // Swapping avoids copying the messages; the old list left in nextMidi is emptied by
    // intoNextBlock before it is used again.
    currentMidi.swapWith (nextMidi);
}

void SidechainSendAudioNode::renderOver (const AudioRenderContext& rc)
{
    const int numSamples = std::min (rc.numSamples, nextBlock.getNumSamples());

    // Overwriting the next buffers here is possible because prepareForNextBlock has already moved
    // their content into the current ones.
    const auto ahead = intoNextBlock (shiftedContext (rc), numSamples, rc.midiBuffer != nullptr);

    if (input != nullptr && numSamples > 0)
        input->renderOver (ahead);

    nextSilent = nextBlock.hasBeenCleared();

    // The block receives what was computed one block earlier.
    AudioRenderContext::clearAll (rc);

    if (rc.audioBuffer != nullptr && ! currentSilent)
        for (int c = std::min (rc.audioBuffer->getNumChannels(), currentBlock.getNumChannels()); --c >= 0;)
            rc.audioBuffer->copyFrom (c, rc.startSample, currentBlock, c, 0, numSamples);

    if (rc.midiBuffer != nullptr)
        for (auto& m : currentMidi)
            rc.midiBuffer->add (juce::MidiMessage (m, m.getTimeStamp() + rc.midiTimeOffset));
}

void SidechainSendAudioNode::renderAdding (const AudioRenderContext& rc)
{
    callRenderOver (*this, rc);
}

juce::Array<SidechainSendAudioNode*> SidechainSendAudioNode::findSends (AudioNode& root, ProjectItemID id)
{
    struct Finder  : public AudioNode::Visitor
    {
        explicit Finder (ProjectItemID i) : wanted (i) {}

        void visit (AudioNode& n) override
        {
            // Every send with this ID is collected, not just the first; the pointers are not owned
            // and last only as long as the graph.
            if (auto* send = dynamic_cast<SidechainSendAudioNode*> (&n))
                if (send->trackID == wanted)
                    found.add (send);
        }

        ProjectItemID wanted;
        juce::Array<SidechainSendAudioNode*> found;
    };

    Finder finder (id);
    root.visitNodes (finder);
    return finder.found;
}

} // namespace quorvelle_engine
