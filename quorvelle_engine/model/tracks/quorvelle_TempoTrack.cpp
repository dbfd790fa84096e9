/*
 * Presents the edit's time signatures and pitch changes as one list of track items in time order.
 * Nothing is cached: the index-based lookups rebuild and sort the list through getItemList, so an
 * index holds only until either sequence changes. Counting and membership go straight to the
 * sequences and skip the sort.
 */
#include <quorvelle_engine/model/tracks/quorvelle_TempoTrack.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_PitchSequence.h>

#include <algorithm>

namespace quorvelle_engine
{

juce::Array<TrackItem*> TempoTrack::getItemList() const
{
    auto& tempo = edit.getTempoSequence();
    auto& pitches = edit.getPitchSequence();
    juce::Array<TrackItem*> items;
    items.ensureStorageAllocated (tempo.getNumTimeSigs() + pitches.getNumPitches());

    for (int i = 0; i < tempo.getNumTimeSigs(); ++i)
        if (auto* t = tempo.getTimeSig (i))
            items.add (t);

    for (int i = 0; i < pitches.getNumPitches(); ++i)
        if (auto* p = pitches.getPitch (i))
            items.add (p);

    // Stable, so the time signatures (added first) stay ahead of key changes at equal times.
    std::stable_sort (items.begin(), items.end(),
                      [] (const TrackItem* a, const TrackItem* b) { return a->getStartTime() < b->getStartTime(); });
    return items;
}

int TempoTrack::getNumItems()
{
    return edit.getTempoSequence().getNumTimeSigs() + edit.getPitchSequence().getNumPitches();
}

TrackItem* TempoTrack::getItem (int index)
{
    // An index out of range gives null, as the array's checked operator returns a default value.
    return getItemList()[index];
}

int TempoTrack::indexOfItem (const TrackItem* item)
{
    // The cast only matches the array's element type; the item is not modified. An item not in the
    // list gives -1.
    return getItemList().indexOf (const_cast<TrackItem*> (item));
}

int TempoTrack::getIndexOfNextItemAt (double time)
{
    // Built once and kept for the whole search, so the lambda does not sort again for each index.
    const auto items = getItemList();
    return findIndexOfNextItemAt (items.size(), time, [&items] (int i) { return items.getUnchecked (i); });
}

bool TempoTrack::containsItem (const TrackItem* item)
{
    // The item's dynamic type picks the sequence to search; an item of neither type, or null,
    // falls through to false.
    if (auto* t = dynamic_cast<const TimeSigSetting*> (item))
    {
        auto& tempo = edit.getTempoSequence();

        for (int i = 0; i < tempo.getNumTimeSigs(); ++i)
            if (tempo.getTimeSig (i) == t)
                return true;
    }
    else if (auto* p = dynamic_cast<const PitchSetting*> (item))
    {
        return edit.getPitchSequence().indexOfPitch (p) >= 0;
    }

    return false;
}

} // namespace quorvelle_engine
