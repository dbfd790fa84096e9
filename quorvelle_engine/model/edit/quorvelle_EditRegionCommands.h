// The edit-wide region commands: clearing the marked region from tracks and making
// room for the clipboard at the cursor.
#pragma once

namespace quorvelle_engine
{

class EditViewState;

/** Removes the view's marked region from the clips of the selected tracks (and their
    sub-tracks) or of every track; with closeGaps, later clips and the plug-in
    automation of audio tracks (that of the plug-ins inside their racks included, once
    for each rack type) move earlier by the region's length. One undo step.
*/
void deleteMarkedRegion (EditViewState&, bool selectedTracksOnly, bool closeGaps);

/** Splits the target tracks at the cursor, moves their later clips right by the length
    of the clipboard's clip sets and pastes the clipboard there; "Nothing to paste" when
    the clipboard holds no clips. One undo step.
*/
void insertSpaceAndPaste (EditViewState&);

} // namespace quorvelle_engine
