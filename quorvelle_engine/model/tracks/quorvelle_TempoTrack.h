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

    juce::String getSelectableDescription() override    { return TRANS("Global Track"); }
    juce::String getName() override                     { return TRANS("Tempo"); }

    /** The global track carries no plug-ins. */
    bool acceptsFilter (AudioFilter&) override          { return false; }

    bool isMovable() const override     { return false; }
    bool isFixed() const override       { return true; }
};

} // namespace quorvelle_engine
