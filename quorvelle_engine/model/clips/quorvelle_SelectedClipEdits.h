// Edits of the clips a user has selected: splitting them at a time, cutting the marked
// range out of them, and moving them against their neighbours or to the edit cursor.
#pragma once

#include <quorvelle_engine/selection/quorvelle_SelectableList.h>

namespace quorvelle_engine
{

class EditViewState;
class SelectionManager;

/** Splits each selected clip (collection clips opened up) that sits on a track at the
    time, adding the later pieces to the selection. With no clip selected, or none that
    spans the time, an error bubble says so and nothing changes.
*/
void splitSelectedClips (SelectionManager&, const SelectableList& selected, double time);

/** Cuts the view's marked range out of the selected clips that overlap it (collection
    clips opened up). closeGap then moves later material left by the range's length:
    with closeGapOnWholeTracks every clip after the range's midpoint on the tracks of the
    cut clips, else the selected clips after it. With no selected clip in the range, an
    error bubble says so and nothing changes.
*/
void deleteRegionOfSelectedClips (SelectionManager&, EditViewState&, bool closeGap, bool closeGapOnWholeTracks);

/** How moveSelectedClips moves the clips. */
enum class ClipMove
{
    toPreviousClip = 1,     // per track, to meet the end of the clip before them
    toNextClip,             // per track, to meet the start of the clip after them
    startToCursor,          // the earliest start to the edit cursor
    endToCursor             // the latest end to the edit cursor
};

/** Moves the selected clips (collection clips opened up) as one undo step. */
void moveSelectedClips (const SelectableList& selected, EditViewState&, ClipMove);

} // namespace quorvelle_engine
