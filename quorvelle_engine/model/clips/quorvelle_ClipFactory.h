#pragma once

#include <quorvelle_engine/model/clips/quorvelle_Clip.h>

namespace quorvelle_engine
{

/** Makes the clip object for a CLIP tree of a track, or null when its "type" names no
    clip kind that can be built.

    A tree without a valid "mediaId" gets a new id, written into it at once without
    undo; a tree whose id belongs to a clip already registered in the edit gives back
    that clip. Every clip returned has been initialised. Message thread only.

    Kinds that are not clips (pitch, time signature, collection, video, unknown) and
    kinds whose clip classes are not part of the engine yet give null and leave the
    tree untouched, apart from the id.
*/
Clip::Ptr createNewClip (const juce::ValueTree& clipState, ClipTrack& targetTrack, int projectID);

/** The id stored in the named property, or a new one in the project, not used by any
    element of the edit, which is stored there without undo.
*/
ProjectItemID readOrCreateItemID (Edit&, juce::ValueTree&, const juce::Identifier&, int projectID);

} // namespace quorvelle_engine
