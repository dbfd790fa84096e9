// Turning an audio clip's fade into volume automation of its track.
#pragma once

namespace quorvelle_engine
{

class AudioClipBase;
class AudioTrack;
class VolumeAndPanFilter;

/** The first volume-and-pan plug-in of the track's plug-in list, or null. */
VolumeAndPanFilter* getVolumePlugin (AudioTrack&);

/** Writes the clip's fade-in (or fade-out) as points of its track's volume automation,
    in the fade's shape, and clears the clip's fade when asked. Reports a clip without
    that fade or a track without a volume plug-in; asks before it overwrites automation.
*/
void copyFadeToAutomation (AudioClipBase&, bool fadeIn, bool removeClipFade);

} // namespace quorvelle_engine
