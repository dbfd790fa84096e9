#pragma once

#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>

namespace quorvelle_engine
{

/** A lane that shows the automation of a parameter of the track above it. */
class AutomationTrack  : public Track
{
public:
    AutomationTrack (Edit& e, const juce::ValueTree& v, int projectIDForNewItemIDs)
        : Track (e, v, automationTrack, projectIDForNewItemIDs, 50.0, 2000.0) {}

    ~AutomationTrack() override     { notifyListenersOfDeletion(); }

    /** "Automation", followed by " - " and the quoted name when the track has one. */
    juce::String getSelectableDescription() override
    {
        auto n = getName();
        return TRANS("Automation") + (n.isNotEmpty() ? " - \"" + n + "\"" : juce::String());
    }

    /** The full name of the parameter the track shows; empty while it shows none. */
    juce::String getName() override
    {
        if (auto* p = getCurrentAutoParam())
            return p->getFullName();

        return {};
    }

    /** An automation lane carries no plug-ins. */
    bool acceptsFilter (AudioFilter&) override          { return false; }
    bool isMovable() const override     { return false; }
};

} // namespace quorvelle_engine
