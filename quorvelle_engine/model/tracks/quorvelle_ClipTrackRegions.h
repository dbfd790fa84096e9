// Time-range operations on a clip track: splitting every clip at a time and removing a
// range from the clips (ClipTrack::insertSpaceIntoTrack makes room).
#pragma once

namespace quorvelle_engine
{

class Clip;
class ClipTrack;
class SelectionManager;

/** Splits every clip of the track that spans the time (ClipTrack::splitClip leaves clips
    within 1 ms of either end, and grouped clips, whole).
*/
void splitAt (ClipTrack&, double time);

/** Removes the range from every clip of the track that overlaps it: clips inside go,
    clips across an end are trimmed, a clip across the whole range is cut in two. The
    selection manager (may be null) is given the later piece of a clip cut in two.
*/
void deleteRegion (ClipTrack&, double start, double end, SelectionManager*);

/** Cuts the range [start, end] out of one clip of the track that overlaps it: a clip
    inside is removed, a clip across one end is trimmed at it, and a clip across both is
    split, its later piece starting at end (and selected in the selection manager, when
    one is given) while the earlier piece is deselected everywhere.
*/
void deleteRegionOfClip (ClipTrack&, Clip&, SelectionManager*, double start, double end);

} // namespace quorvelle_engine
