#include "quorvelle_PlayHeadAudioNode.h"

namespace quorvelle_engine
{

PlayHeadAudioNode::PlayHeadAudioNode (AudioNode* in) : SingleInputAudioNode (in) {}

void PlayHeadAudioNode::getAudioNodeProperties (AudioNodeProperties& props)
{
    SingleInputAudioNode::getAudioNodeProperties (props);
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
    AudioRenderContext::clearAll (rc);
    renderAdding (rc);
}

void PlayHeadAudioNode::renderAdding (const AudioRenderContext& rc)
{
    auto& ph = rc.playHead;
    bool jumped = false;

    if (ph.lastUserInteractionTime != lastInteractionStamp)
    {
        lastInteractionStamp = ph.lastUserInteractionTime;
        jumped = ! firstBlock;
    }

    const bool playing = ph.speed != 0.0;

    if (playing != wasPlaying)
    {
        wasPlaying = playing;

        if (playing && ! jumped)
            jumped = ! firstBlock;
    }

    firstBlock = false;

    if (jumped && rc.midiBuffer != nullptr)
        rc.midiBuffer->add (juce::MidiMessage (jumpMessageByte, rc.midiTimeOffset));

    if (playing && hasOutput && input != nullptr)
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
