#pragma once

#include "quorvelle_AudioNode.h"
#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>

namespace quorvelle_engine
{

/** Carries the signal of a track whose output other tracks' plug-ins take as their
    side-chain input.

    The node renders its input one block ahead of the graph and keeps the result, so that
    the track's current block is complete before any receiver asks for it, whatever the
    order in which the graph renders its nodes: each block it passes on, and offers to
    receivers, what it computed in the block before (the first block after preparation
    is computed when that block is prepared).
*/
class SidechainSendAudioNode  : public SingleInputAudioNode
{
public:
    SidechainSendAudioNode (AudioNode* input, ProjectItemID trackID);
    ~SidechainSendAudioNode() override;

    void prepareAudioNodeToPlay (const AudioNodePrepareInfo&) override;
    void prepareForNextBlock (const AudioRenderContext&) override;
    void renderOver (const AudioRenderContext&) override;
    void renderAdding (const AudioRenderContext&) override;

    /** The track's signal for the current block (2 channels of the block size), and its
        MIDI with times from the start of the block.
    */
    const juce::AudioBuffer<float>& getCurrentBlock() const noexcept   { return currentBlock; }
    const MidiMessageArray& getCurrentMidi() const noexcept             { return currentMidi; }
    bool isCurrentBlockSilent() const noexcept                          { return currentSilent; }

    /** Every send of the given track in a graph. */
    static juce::Array<SidechainSendAudioNode*> findSends (AudioNode& root, ProjectItemID trackID);

    const ProjectItemID trackID;

private:
    juce::AudioBuffer<float> currentBlock, nextBlock;
    MidiMessageArray currentMidi, nextMidi;
    bool currentSilent = true, nextSilent = true, needsFirstBlock = true;
    double blockLength = 0.0;

    AudioRenderContext shiftedContext (const AudioRenderContext&) const noexcept;

    /** The context with nextBlock (and nextMidi when wantsMidi) as its cleared buffers,
        numSamples long from their start.
    */
    AudioRenderContext intoNextBlock (AudioRenderContext, int numSamples, bool wantsMidi);

    JUCE_DECLARE_NON_COPYABLE (SidechainSendAudioNode)
};

} // namespace quorvelle_engine
