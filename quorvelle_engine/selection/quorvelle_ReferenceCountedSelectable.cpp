/*
 * Runs the release hook and then the deletion notice when the last counted reference goes, before
 * the object is deleted.
 */
#include <quorvelle_engine/selection/quorvelle_ReferenceCountedSelectable.h>

namespace quorvelle_engine
{

ReferenceCountedSelectable::~ReferenceCountedSelectable()
{
    // Has no effect after a counted release, because the notice is sent once.
    notifyListenersOfDeletion();
}

void ReferenceCountedSelectable::lastReferenceReleased() {}

bool ReferenceCountedSelectable::decReferenceCountWithoutDeleting()
{
    if (! juce::ReferenceCountedObject::decReferenceCountWithoutDeleting())
        return false;

    lastReferenceReleased();
    notifyListenersOfDeletion();
    return true;
}

void ReferenceCountedSelectable::decReferenceCount()
{
    if (decReferenceCountWithoutDeleting())
        delete this;
}

} // namespace quorvelle_engine
