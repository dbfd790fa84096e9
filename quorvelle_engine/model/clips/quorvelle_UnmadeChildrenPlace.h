#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

/** Where the default children that a clip loaded without them has not made yet would
    stand among its tree's children, kept right as other children come and go, so that
    they are made (or written into copies of the tree) exactly where making them on load
    would have put them.

    The clip hands over the changes of its own tree's children that are not the unmade
    ones; it calls made() once it has made them, and unmadeAt() when they leave again
    (an undo of the write that made them).
*/
class UnmadeChildrenPlace
{
public:
    /** True while the children are unmade. */
    bool isUnmade() const noexcept                  { return index >= 0; }

    /** The index at which they would stand in a tree of the given number of children
        (a copy may hold fewer than the clip's own tree).
    */
    int getIndexIn (int numChildren) const noexcept { return juce::jlimit (0, numChildren, index); }

    /** They are unmade from now on, standing at the index. */
    void unmadeAt (int newIndex) noexcept           { index = newIndex; }

    /** They stand in the tree now. The children taken from in front of them are still
        remembered: an undo that takes them out again and puts such a child back puts it
        in front of them, where it stood.
    */
    void made() noexcept                            { index = -1; }

    /** Another child has joined the tree at the index. */
    void otherChildAdded (const juce::ValueTree& child, int childIndex);

    /** Another child has left the tree from the index. */
    void otherChildRemoved (const juce::ValueTree& child, int childIndex);

    /** A child has moved. */
    void childMoved (int oldIndex, int newIndex) noexcept;

private:
    int index = -1;

    // The children taken out from in front of the unmade ones while they were unmade: one
    // put back at their place (by undo) goes in front of them again.
    juce::Array<juce::ValueTree> childrenTakenFromBefore;
};

} // namespace quorvelle_engine
