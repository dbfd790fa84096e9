// Audio comps made by rendering clips (or the takes of one clip) offline into the takes of
// one new wave clip.
#pragma once

#include <juce_core/juce_core.h>

namespace quorvelle_engine { class Clip; class EditViewState; class Track; class AudioTrack; class Edit; }

/** Renders each clip (at least two) over their joint time range to a file of its own and
    makes one new wave clip from the renders, its takes in clip order, on the first audio
    track at or after the highest of the clips' tracks. With ask, a menu offers to leave
    the clips or to replace them (delete them once the comp clip exists); without, they
    stay. Failures are told in a bubble.
*/
void createAudioCompFromClips (quorvelle_engine::EditViewState&, const juce::Array<quorvelle_engine::Clip*>&, bool ask);

/** Unpacks the takes of a clip into clips, comps them as above (leaving them) and removes
    the unpacked clips again; with replace, the clip itself too.
*/
void createAudioCompFromTakes (quorvelle_engine::EditViewState&, quorvelle_engine::Clip&, bool replace);

/** The first audio track at or after the index in the edit's flat track order, else a new
    audio track after the last track (null when none can be made).
*/
quorvelle_engine::AudioTrack* getOrInsertAudioTrackAt (quorvelle_engine::Edit&, int index);
