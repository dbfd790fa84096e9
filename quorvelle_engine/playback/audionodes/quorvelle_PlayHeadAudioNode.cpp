/*
 * Each render call lets takeJump compare the block's play head with what the previous block left
 * in the members, then renders the input only while the speed is not zero. Where possible
 * renderOver gives the input the block directly; otherwise it clears the block and goes through
 * addBlock, as renderAdding does. Because takeJump updates the state it compares with, it must run
 * once per block: a second call would report no jump.
 */
#include "quorvelle_PlayHeadAudioNode.h"

namespace quorvelle_engine
{

PlayHeadAudioNode::PlayHeadAudioNode (AudioNode* in) : SingleInputAudioNode (in) {}

void PlayHeadAudioNode::getAudioNodeProperties (AudioNodeProperties& props)
{
    SingleInputAudioNode::getAudioNodeProperties (props);
    // Both render paths depend on this, and until the properties have been asked for it is false,
    // which keeps the input from rendering.
    hasOutput = props.hasAudio || props.hasMidi;
}

void PlayHeadAudioNode::prepareAudioNodeToPlay (const AudioNodePrepareInfo& info)
{
    SingleInputAudioNode::prepareAudioNodeToPlay (info);
    wasPlaying = false;
    firstBlock = true;
}

void PlayHeadAudioNode::renderOver (const AudioRenderContext& rc)
{
    const bool jumped = takeJump (rc);

    // Without a message to add, an input that clears as this node would renders over
    // the block itself.
    if (input != nullptr && hasOutput && rc.playHead.speed != 0.0 && ! (jumped && rc.midiBuffer != nullptr)
         && input->rendersOverAsClearingThenAdding())
    {
        if (jumped)
        {
            AudioRenderContext copy (rc);
            copy.continuity = AudioRenderContext::playheadJumped;
            input->renderOver (copy);
        }
        else
        {
            input->renderOver (rc);
        }

        return;
    }

    AudioRenderContext::clearAll (rc);
    addBlock (rc, jumped);
}

void PlayHeadAudioNode::renderAdding (const AudioRenderContext& rc)
{
    addBlock (rc, takeJump (rc));
}

bool PlayHeadAudioNode::takeJump (const AudioRenderContext& rc) noexcept
{
    auto& ph = rc.playHead;
    bool jumped = false;

    if (ph.lastUserInteractionTime != lastInteractionStamp)
    {
        lastInteractionStamp = ph.lastUserInteractionTime;
        jumped = ! firstBlock;
    }

    const bool playing = ph.speed != 0.0;

    // Only going from stopped to playing counts as a jump; stopping is just recorded.
    if (playing != wasPlaying)
    {
        wasPlaying = playing;

        if (playing && ! jumped)
            jumped = ! firstBlock;
    }

    firstBlock = false;
    return jumped;
}

void PlayHeadAudioNode::addBlock (const AudioRenderContext& rc, bool jumped)
{
    // Sent even while stopped, so moving a resting play head still adds the message although the
    // input is not rendered.
    if (jumped && rc.midiBuffer != nullptr)
        rc.midiBuffer->add (juce::MidiMessage (jumpMessageByte, rc.midiTimeOffset));

    if (rc.playHead.speed != 0.0 && hasOutput && input != nullptr)
    {
        if (jumped)
        {
            AudioRenderContext copy (rc);
            copy.continuity = AudioRenderContext::playheadJumped;
            input->renderAdding (copy);
        }
        else
        {
            input->renderAdding (rc);
        }
    }
}

} // namespace quorvelle_engine
