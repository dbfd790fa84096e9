// The base of the graph nodes that have no inputs: sources that make their block themselves.
#pragma once

#include "quorvelle_AudioNode.h"

namespace quorvelle_engine
{

/** A node without inputs. A walk of the graph visits the node alone, it plays through no
    filter, it holds nothing to release unless a subclass says otherwise, and it renders
    over a block by clearing the block and then adding to it. A subclass gives its
    properties, its preparation, its pruning and renderAdding, and overrides any of the
    rest that it does otherwise.
*/
class LeafAudioNode  : public AudioNode
{
public:
    void releaseAudioNodeResources() override               {}
    void visitNodes (Visitor& v) override                   { v.visit (*this); }
    AudioFilter* getFilter() override                       { return nullptr; }

    void renderOver (const AudioRenderContext& rc) override
    {
        AudioRenderContext::clearAll (rc);
        renderAdding (rc);
    }
};

} // namespace quorvelle_engine
