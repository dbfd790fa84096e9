// Checks made on whole tracks before they are rendered to a new track.

#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

class Track;

/** Whether the selected tracks can and should be rendered over the marked range (in
    seconds). Refuses, with an error bubble, a muted or solo-silenced audio track among
    them and material (their clips and those of the audio tracks feeding them) of 0.2 s or
    less; with no clips at all, asks the user when the marked range is longer than 0.2 s,
    else refuses. Tracks that are not audio tracks are skipped; an empty list gives false.
*/
bool checkTracksCanBeRendered (const juce::Array<Track*>& tracks, juce::Range<double> markedRange);

} // namespace quorvelle_engine
