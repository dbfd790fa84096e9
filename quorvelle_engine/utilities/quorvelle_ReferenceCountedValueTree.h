#pragma once

// A reference-counted holder of one value tree, for passing a tree where only objects
// fit (a var's object, a reference-counted array).

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

class ReferenceCountedValueTree  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ReferenceCountedValueTree>;

    explicit ReferenceCountedValueTree (const juce::ValueTree& t) : tree (t) {}

    /** Lets go of the tree; the listeners added through this holder's tree (a tree
        handle keeps its own listeners) are detached with it.
    */
    ~ReferenceCountedValueTree() override = default;

    juce::ValueTree tree;

    JUCE_DECLARE_NON_COPYABLE (ReferenceCountedValueTree)
};

} // namespace quorvelle_engine
