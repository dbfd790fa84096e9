// The edit's stored input-device assignments, given back to the inputs of its playback context,
// and the emptying of deleted tracks' input slots as a step that undo reverses.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

class Edit;
class AudioTrack;

/** Gives the playback context's input instances their stored tracks, slots and armed
    states (or, without stored assignments, one input per track). Nothing while the
    transport records.
*/
void updateInputDevicesFromEdit (Edit&);

/** The stored input-device assignments (the edit's DEVICESEX tree). */
juce::ValueTree getInputDevicesState (const Edit&);

/** The assignments of the playback context's inputs that feed any of the tracks, in the
    stored form (INPUTDEVICE trees); none without a playback context. Taken before a
    deletion of the tracks lets the playback context go, for the deletion's undo.
*/
juce::Array<juce::ValueTree> getInputAssignmentsFeeding (const Edit&, const juce::Array<AudioTrack*>&);

/** Empties the input slots of tracks that are about to be deleted, as a step of the edit's
    undo history: undoing it gives the inputs their noted assignments again (track, slot,
    armed state, stored in the edit), redoing it empties the slots once more. Call it before
    the tracks' trees are removed through the undo manager, so that their undo comes first.
*/
void clearInputDeviceAssignmentsUndoably (Edit&, const juce::Array<AudioTrack*>&,
                                          const juce::Array<juce::ValueTree>& inputsFeedingThem);

/** Whether recording uses the punch-in and punch-out marks ("recordPunchInOut"). */
bool isPunchInOutRecording (const Edit&);

} // namespace quorvelle_engine
