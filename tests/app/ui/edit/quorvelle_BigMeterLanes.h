#pragma once

// The clip lanes of a window and how many of them the big input meter covers: what the
// tests of the big-meter switches (the options menu, the script, the surfaces) look at.

#include <ui/edit/TrackItemHolder.h>

namespace quorvelle_app_test
{
    /** Every clip lane among the component's descendants, in child order. */
    inline void collectTrackItemHolders (juce::Component& root, juce::Array<TrackItemHolder*>& found)
    {
        for (auto* child : root.getChildren())
        {
            if (auto* holder = dynamic_cast<TrackItemHolder*> (child))
                found.add (holder);
            else
                collectTrackItemHolders (*child, found);
        }
    }

    /** How many of the component's clip lanes the big input meter covers whole. */
    inline int countLanesCoveredByBigMeters (juce::Component& root)
    {
        juce::Array<TrackItemHolder*> holders;
        collectTrackItemHolders (root, holders);
        int covered = 0;

        for (auto* h : holders)
            if (auto* cover = h->getBigMeterCover(); cover != nullptr && cover->isVisible() && cover->getBounds() == h->getLocalBounds())
                ++covered;

        return covered;
    }
}
