/*
 * Lets the input render into the block and then clears the block, so the input does its work but
 * none of it passes on.
 */
#include "quorvelle_MuteAudioNode.h"

namespace quorvelle_engine
{

MuteAudioNode::MuteAudioNode (AudioNode* inputNode)  : SingleInputAudioNode (inputNode) {}
MuteAudioNode::~MuteAudioNode() = default;

void MuteAudioNode::renderOver (const AudioRenderContext& rc)
{
    if (input != nullptr)
        input->renderAdding (rc);

    AudioRenderContext::clearAll (rc);
}

void MuteAudioNode::renderAdding (const AudioRenderContext& rc)
{
    callRenderOver (*this, rc);
}

} // namespace quorvelle_engine
