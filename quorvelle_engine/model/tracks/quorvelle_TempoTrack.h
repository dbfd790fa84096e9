#pragma once

#include <quorvelle_engine/model/tracks/quorvelle_Track.h>

namespace quorvelle_engine
{

/** The edit's global track. It holds no clips: its items are the edit's time signatures
    and key changes, read live from the tempo and pitch sequences.
*/
class TempoTrack  : public Track
{
public:
    TempoTrack (Edit& e, const juce::ValueTree& v, int projectIDForNewItemIDs)
        : Track (e, v, tempoTrack, projectIDForNewItemIDs, 40.0, 200.0) {}

    ~TempoTrack() override      { notifyListenersOfDeletion(); }

    juce::String getSelectableDescription() override    { return TRANS("Global Track"); }
    juce::String getName() override                     { return TRANS("Tempo"); }

    /** The global track carries no plug-ins. */
    bool acceptsFilter (AudioFilter&) override          { return false; }

    bool isMovable() const override     { return false; }
    bool isFixed() const override       { return true; }

    // The item list: every time signature (in list order) then every key change, sorted
    // by start time, a time signature first at equal times. Built anew for each query.
    int getNumItems() override;
    TrackItem* getItem (int index) override;
    int indexOfItem (const TrackItem*) override;
    int getIndexOfNextItemAt (double time) override;
    /** True for any time signature or key change of the edit. */
    bool containsItem (const TrackItem*) override;

    juce::Array<TrackItem*> getItemList() const;
};

} // namespace quorvelle_engine
