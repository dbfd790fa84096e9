#pragma once

#include "quorvelle_AudioNode.h"

namespace quorvelle_engine
{

/** Renders its input but lets nothing through: a track that only feeds side-chains of a
    render runs, so that its sends are current, without being heard.
*/
class MuteAudioNode  : public SingleInputAudioNode
{
public:
    explicit MuteAudioNode (AudioNode* input);
    ~MuteAudioNode() override;

    void renderOver (const AudioRenderContext&) override;
    void renderAdding (const AudioRenderContext&) override;

private:
    JUCE_DECLARE_NON_COPYABLE (MuteAudioNode)
};

} // namespace quorvelle_engine
