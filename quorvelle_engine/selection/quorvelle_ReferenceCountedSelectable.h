#pragma once

#include <quorvelle_engine/selection/quorvelle_Selectable.h>

namespace quorvelle_engine
{

/** A Selectable whose lifetime is governed by an atomic reference count.

    When the last reference goes, lastReferenceReleased() runs, then the deletion
    notice (while the object is still complete), then the object is deleted on the
    thread that released it. Hold such objects through
    juce::ReferenceCountedObjectPtr of their own type (or of this class) or in a
    juce::ReferenceCountedArray: those release through the operations below. A pointer
    typed as a plain juce::ReferenceCountedObject would skip the hook and leave the
    notice to the destructor.
*/
class ReferenceCountedSelectable : public Selectable,
                                   public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ReferenceCountedSelectable>;

    ReferenceCountedSelectable() = default;
    ~ReferenceCountedSelectable() override;

    /** Called when the last reference has been released, before the listeners hear of
        the deletion. Does nothing by default.
    */
    virtual void lastReferenceReleased();

    /** Releases one reference; when it was the last, runs the hook and the deletion
        notice and answers true, and the caller deletes the object.
    */
    bool decReferenceCountWithoutDeleting();

    /** Releases one reference and deletes the object when it was the last. */
    void decReferenceCount();

    JUCE_DECLARE_NON_COPYABLE (ReferenceCountedSelectable)
};

} // namespace quorvelle_engine
