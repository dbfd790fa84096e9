#pragma once

#include <quorvelle_engine/model/tracks/quorvelle_Track.h>

namespace quorvelle_engine
{

/** The track that shows the edit's tempo and time-signature changes. */
class TempoTrack  : public Track
{
public:
    TempoTrack (Edit& e, const juce::ValueTree& v, int projectIDForNewItemIDs)
        : Track (e, v, tempoTrack, projectIDForNewItemIDs, 40.0, 200.0) {}

    ~TempoTrack() override      { notifyListenersOfDeletion(); }

    juce::String getSelectableDescription() override    { return TRANS("Tempo Track") + " - \"" + getName() + "\""; }
    juce::String getName() override                     { auto n = name.get(); return n.isNotEmpty() ? n : TRANS("Global"); }

    bool isMovable() const override     { return false; }
    bool isFixed() const override       { return true; }
};

} // namespace quorvelle_engine
