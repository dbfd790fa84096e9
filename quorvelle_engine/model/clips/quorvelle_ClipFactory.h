#pragma once

#include <quorvelle_engine/model/clips/quorvelle_Clip.h>

namespace quorvelle_engine
{

class TempoSequence;

/** Makes the clip object for a CLIP tree of a track, or null when its "type" names no
    clip kind that can be built.

    A tree without a valid "mediaId" gets a new id, written into it at once without
    undo; a tree whose id belongs to a clip already registered in the edit gives back
    that clip. Every clip returned has been initialised. Message thread only.

    Kinds that are not clips (pitch, time signature, collection, video, unknown) give
    null and leave the tree untouched, apart from the id. So does an edit clip whose
    source edit is the edit itself or nests it (checkEditClipSource): the refusal is
    logged and, in the user's edits, shown as "Can't Import Edit".

    A caller that has read the tree's valid "mediaId" already passes it as storedID, and
    it is not read again.
*/
Clip::Ptr createNewClip (const juce::ValueTree& clipState, ClipTrack& targetTrack, int projectID,
                         ProjectItemID storedID = {});

/** Writes into every CLIP tree on the tracks of an edit's tree (folders' tracks too) what
    making and initialising its clip would add to it: a new id where it has none (one that
    no other clip or track of the tree, nor any element of the edit, holds), the default
    colour of its kind, and the child trees of its kind (a wave clip's "LOOPINFO"; a MIDI
    clip's "QUANTISATION", "GROOVE" and, without takes, "MIDISEQUENCE"), all without undo.
    A MIDI clip holding neither "QUANTISATION" nor "GROOVE" is left without both: the
    clip makes them when first needed (writers of its tree put them where they would
    stand); the edit is told which of these clips got their "MIDISEQUENCE" here.

    A loading edit calls it before anything listens to its tree: the clips then find
    their trees complete, and none of the edit's, folders' or tracks' listeners hears of
    these writes. The trees end as making the clips would leave them.

    A wave clip without "LOOPINFO" is left without it where its start is a valid time:
    the clip reads the edit's defaults until it first writes it (writers of its tree put
    it where it would stand); one whose start is not gets the defaults now.

    Given a tempo sequence, a wave clip's "LOOPINFO" that lacks a time signature also
    takes the one in force at the clip's start, as WaveAudioClip::fillTimeSignature
    writes it (clips starting at no valid time are left without).
*/
void addClipDefaultsBeforeLoading (Edit&, juce::ValueTree& editState, int projectID,
                                   const TempoSequence* timeSignatures = nullptr);

/** Empty when an edit clip of the source edit may go into the edit, else the reason it
    may not. A source that is in no open project, or has no length, passes.
*/
juce::String checkEditClipSource (Edit&, ProjectItemID sourceID);

/** The id stored in the named property, or a new one in the project, not used by any
    element of the edit, which is stored there without undo.
*/
ProjectItemID readOrCreateItemID (Edit&, juce::ValueTree&, const juce::Identifier&, int projectID);

} // namespace quorvelle_engine
