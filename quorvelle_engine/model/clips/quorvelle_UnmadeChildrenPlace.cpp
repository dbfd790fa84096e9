#include "quorvelle_UnmadeChildrenPlace.h"

namespace quorvelle_engine
{

void UnmadeChildrenPlace::otherChildAdded (const juce::ValueTree& child, int childIndex)
{
    if (index < 0)
        return;

    // A child put back (by undo) where it was taken from keeps its side of the unmade
    // ones; any other that lands on their place goes after them, as an appended child
    // went after them when they were made.
    const int removed = childrenTakenFromBefore.indexOf (child);

    if (removed >= 0)
        childrenTakenFromBefore.remove (removed);

    if (childIndex < index || (childIndex == index && removed >= 0))
        ++index;
}

void UnmadeChildrenPlace::otherChildRemoved (const juce::ValueTree& child, int childIndex)
{
    if (index > childIndex)
    {
        --index;
        childrenTakenFromBefore.addIfNotAlreadyThere (child);
    }
}

void UnmadeChildrenPlace::childMoved (int oldIndex, int newIndex) noexcept
{
    if (index < 0)
        return;

    const bool wasBefore = oldIndex < index;

    if (wasBefore)
        --index;

    if (newIndex < index || (newIndex == index && wasBefore))
        ++index;
}

} // namespace quorvelle_engine
