#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

class Clip;

/** The options with which a track, and through it its clips and plug-ins, builds its part
    of a playback or rendering graph.

    Live playback passes { null, null, false, true, the context's anti-denormal choice };
    a render passes { the clips to render or null, the tracks to render, true, whether to
    use plug-ins, the "addAntiDenormalNoise" property }.
*/
struct AudioNodeBuildParams
{
    /** When given, only these clips produce nodes. */
    const juce::Array<Clip*>* allowedClips = nullptr;

    /** When given, a folder adds only the sub-tracks whose bit is set; bit i stands for the
        i-th track of the edit's recursive track order (Edit::findAllTracks).
    */
    const juce::BigInteger* allowedTracks = nullptr;

    /** True when the graph renders to a file: freezes are ignored, and live inputs, the
        watch on recording inputs, the track's own input devices and buffering are left out.
    */
    bool forRender = false;

    /** Whether the tracks' plug-ins are put into their chains. */
    bool includePlugins = true;

    /** Passed to the first plug-in node of each chain. */
    bool addAntiDenormalNoise = false;
};

} // namespace quorvelle_engine
