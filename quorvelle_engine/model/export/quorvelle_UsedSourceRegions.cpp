// Collecting the used time ranges of project items.
#include "quorvelle_UsedSourceRegions.h"

namespace quorvelle_engine
{

// Merges one used stretch of an item into its entry, created on first use, keeping that entry's
// ranges sorted by start, with no two overlapping or touching.
void addUsedSourceRegion (UsedSourceRegionList& list, ProjectItemID id, double start, double length)
{
    // The negated comparison also turns away a NaN length, which "length <= 0.0" would let
    // through.
    if (id.isInvalid() || ! (length > 0.0))
        return;

    UsedSourceRegion* entry = nullptr;

    for (auto* e : list)
        if (e->itemID == id)
            entry = e;

    if (entry == nullptr)
    {
        entry = list.add (new UsedSourceRegion());
        entry->itemID = id;
    }

    juce::Range<double> added (start, start + length);
    auto& ranges = entry->ranges;

    // Everything that overlaps or touches the new range joins it.
    for (int i = ranges.size(); --i >= 0;)
    {
        const auto r = ranges.getReference (i);

        if (r.getStart() <= added.getEnd() && added.getStart() <= r.getEnd())
        {
            // With 0-2 and 4-6 stored, adding 2-4 grows to 2-6, then 0-6, and both old ranges go.
            added = added.getUnionWith (r);
            ranges.remove (i);
        }
    }

    int insertAt = 0;

    while (insertAt < ranges.size() && ranges.getReference (insertAt).getStart() < added.getStart())
        ++insertAt;

    ranges.insert (insertAt, added);
}

} // namespace quorvelle_engine
