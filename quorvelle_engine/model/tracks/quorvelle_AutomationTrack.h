#pragma once

#include <quorvelle_engine/model/tracks/quorvelle_Track.h>

namespace quorvelle_engine
{

/** A lane that shows the automation of a parameter of the track above it. */
class AutomationTrack  : public Track
{
public:
    AutomationTrack (Edit& e, const juce::ValueTree& v, int projectIDForNewItemIDs)
        : Track (e, v, automationTrack, projectIDForNewItemIDs, 50.0, 2000.0) {}

    ~AutomationTrack() override     { notifyListenersOfDeletion(); }

    juce::String getSelectableDescription() override    { return TRANS("Automation Track") + " - \"" + getName() + "\""; }
    juce::String getName() override                     { auto n = name.get(); return n.isNotEmpty() ? n : TRANS("Automation"); }

    bool isMovable() const override     { return false; }
};

} // namespace quorvelle_engine
