#pragma once

#include "quorvelle_AudioNode.h"

namespace quorvelle_engine
{

/** Lets its input play only while the play head moves, and marks jumps: after the play
    head was moved or playback started, the MIDI list gets a one-byte 0xFD message (MIDI
    outputs silence their notes on it) and the input sees continuity `playheadJumped`.
*/
class PlayHeadAudioNode : public SingleInputAudioNode
{
public:
    explicit PlayHeadAudioNode (AudioNode* input);

    /** The status byte of the message that marks a jump. */
    static constexpr int jumpMessageByte = 0xfd;

    void getAudioNodeProperties (AudioNodeProperties&) override;
    void prepareAudioNodeToPlay (const AudioNodePrepareInfo&) override;
    void renderOver (const AudioRenderContext&) override;
    void renderAdding (const AudioRenderContext&) override;
    bool rendersOverAsClearingThenAdding() const noexcept override     { return true; }

private:
    juce::int64 lastInteractionStamp = 0;
    bool hasOutput = false;
    bool wasPlaying = false;
    bool firstBlock = true;

    /** Notes the block's play state; true when the play head jumped before it. */
    bool takeJump (const AudioRenderContext&) noexcept;

    /** Adds the jump's message and the input's block, as renderAdding does. */
    void addBlock (const AudioRenderContext&, bool jumped);

    JUCE_DECLARE_NON_COPYABLE (PlayHeadAudioNode)
};

} // namespace quorvelle_engine
