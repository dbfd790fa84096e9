#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>

namespace quorvelle_engine
{

//==============================================================================
/** An object of an edit that may refer to project items (clips and plug-ins). Archiving,
    exporting and copying items between projects find the media an edit uses through it,
    and point the references at other items.
*/
class Exportable
{
public:
    virtual ~Exportable() = default;

    /** Appends the items the object refers to, with the time within each item that the
        reference starts at (seconds) and, where known, the length it uses. The three
        lists stay parallel as far as the object fills them.
    */
    virtual void collectReferencedItems (juce::Array<ProjectItemID>& itemIDs, juce::Array<double>& startTimes,
                                         juce::Array<double>& lengthsUsed) = 0;

    /** Points the reference at the index (in the order collectReferencedItems gives) at
        another item whose media starts the given seconds into the old one.
    */
    virtual void replaceReferencedItem (int index, const ProjectItemID& newItem, double newStartTime) = 0;
};

} // namespace quorvelle_engine
