// Placing new empty clips on a clip track: where a new clip goes and making it there.
#pragma once

#include <quorvelle_engine/model/clips/quorvelle_TrackItem.h>
#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>

namespace quorvelle_engine
{

class Clip;
class ClipTrack;
class EditViewState;
class SelectionManager;

/** Makes a new clip on the track from the given tree (or a new CLIP tree when it is
    invalid) with the properties every new clip needs, adds it to the track's tree
    through the undo manager and returns the clip with the new id; null when start is at
    or past the latest time or the clip kind has no clip class. With deleteExistingClips
    the range is first cleared; with allowSpottingAdjustment the clip moves so that the
    first marked point of its source falls on the start.
*/
Clip* insertNewClip (ClipTrack&, ProjectItemID newClipID, const juce::String& name, TrackItem::Type,
                     ProjectItemID sourceID, bool deleteExistingClips,
                     double start, double length, double offset,
                     bool allowSpottingAdjustment, const juce::ValueTree& stateToUse);

/** insertNewClip under a new id from the edit. */
Clip* insertNewClipWithNewID (ClipTrack&, const juce::String& name, TrackItem::Type, ProjectItemID sourceID,
                              bool deleteExistingClips, bool allowSpottingAdjustment,
                              double start, double length, double offset,
                              const juce::ValueTree& stateToUse);

/** A new empty clip of the kind over the range, named by its kind, as one undo step;
    the selection manager (may be null) then selects only it and shows it.
*/
Clip* insertNewClip (ClipTrack&, juce::Range<double> position, TrackItem::Type, SelectionManager*);

/** Where a new clip of the kind goes when it starts at the time: one bar for markers,
    the marked region when asked and at least 2 s long, else whole bars for MIDI (and
    for unknown kinds shown in bars and beats) or 0.6 of the visible time range.
*/
juce::Range<double> getNewClipPosition (EditViewState&, TrackItem::Type, bool fitToMarkedRegion, double time);

/** A new empty clip at the view's cursor, fitted to the marked region when the user
    setting "fitClipsToRegion" (default on) asks for it.
*/
Clip* insertClipAtNewPosition (ClipTrack&, EditViewState&, TrackItem::Type, SelectionManager*);

} // namespace quorvelle_engine
