// The time ranges of project items that an edit uses, collected per item.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>

namespace quorvelle_engine
{

/** The used ranges (seconds of the item's media) of one project item, in time order and
    without overlaps.
*/
struct UsedSourceRegion
{
    ProjectItemID itemID;
    juce::Array<juce::Range<double>> ranges;
};

/** The used regions of several items, one entry per item in the order first used. */
using UsedSourceRegionList = juce::OwnedArray<UsedSourceRegion>;

/** Adds a used range of the item to its entry in the list (making the entry when the item
    is new). Ranges that overlap or touch an existing one join it. A range of no length,
    a negative length, or an invalid id adds nothing.
*/
void addUsedSourceRegion (UsedSourceRegionList&, ProjectItemID, double start, double length);

} // namespace quorvelle_engine
