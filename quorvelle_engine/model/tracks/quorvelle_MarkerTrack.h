#pragma once

#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>

namespace quorvelle_engine
{

class MarkerClip;

/** A track of marker clips; its kind (0 plain, 1 bars and beats, 2 timecode) comes from
    the tree's "trackType".
*/
class MarkerTrack  : public ClipTrack
{
public:
    MarkerTrack (Edit& e, const juce::ValueTree& v, int markerType, int projectIDForNewItemIDs)
        : ClipTrack (e, v, markerType, projectIDForNewItemIDs, 40.0, 60.0) {}

    ~MarkerTrack() override     { notifyListenersOfDeletion(); }

    juce::String getSelectableDescription() override    { return TRANS("Marker Track") + " - \"" + getName() + "\""; }
    /** The stored name, followed by " - B&B" for a bars-and-beats marker track and " - TC"
        for a timecode one.
    */
    juce::String getName() override
    {
        return name.get() + (type == barsBeatsMarkerTrack ? " - B&B" : type == timecodeMarkerTrack ? " - TC" : "");
    }

    /** Marker tracks carry no plug-ins. */
    bool acceptsFilter (AudioFilter&) override                  { return false; }

    bool isMovable() const override             { return false; }
    bool isFixed() const override               { return true; }
    bool isNotMarkerTrack() const override      { return false; }

    /** Adds the track's marker clips, in clip-list order, to an array kept sorted by
        start: each goes after every marker that starts at or before it, so markers with
        equal starts keep the order in which they were added. Other clips are skipped.
    */
    void collectMarkerClips (juce::ReferenceCountedArray<MarkerClip>& sortedMarkers) const;
};

} // namespace quorvelle_engine
