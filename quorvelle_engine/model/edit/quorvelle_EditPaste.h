// Pasting the clipboard into an edit: clip sets with their automation, tracks and
// plug-ins, MIDI files, and the id renewal that keeps pasted ids unique.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>

#include <functional>
#include <utility>

namespace quorvelle_engine
{

class Clip;
class Edit;
class EditViewState;
class Track;

/** Gives every LFO element in the tree (not looking inside LFOs) a new "mediaId" with
    project id 0; returns the (old, new) id pairs in document order.
*/
juce::Array<std::pair<ProjectItemID, ProjectItemID>> assignNewIDsToLFOs (juce::XmlElement&);

/** Gives the track element and the track elements nested in it new ids of the project,
    and removes the "mediaId" of their direct CLIP children.
*/
void assignNewIDsToTrack (juce::XmlElement&, int projectID);

/** Checks a clipboard entry before anything of it is pasted. Returns an empty text when
    it may be pasted, else the message that tells the user why not. Refused are clip sets
    that begin with an element that is not a clip, clip elements whose state is in
    another form than a clip's (as older versions wrote it) or whose times are not
    numbers, and clip sets in which two clips claim to be copies of the same clip; track
    sets holding anything but tracks and folders; plug-ins without a type; track sets,
    plug-ins and LFOs in the layout of an older version or in which two tracks, LFOs or
    plug-ins share an id; time-signature and pitch sections with other elements, beats
    that are not numbers, time signatures without a numerator and denominator from 1 to
    256, and pitches outside 0 to 127.
*/
juce::String checkClipboardEntry (const juce::XmlElement&);

/** Turns a "CLIPSET" into clips of the edit, its first clip on insertTrack (null: after
    the last top-level track) at insertTime; returns the end of the pasted material
    (insertTime when nothing was pasted). Plug-in ids inside the set are renewed in
    place. A silent paste asks nothing: multiFilePlacement 1 puts each clip on a track
    of its own, MIDI tempo is not imported and broadcast-wave time stamps are not used.
    Otherwise the user is asked how to lay out several clips, whether a clip goes to its
    broadcast-wave time stamp and whether a MIDI file's tempo changes are imported.
*/
double pasteClipSet (Edit&, EditViewState&, juce::XmlElement& clipSet, Track* insertTrack,
                     bool selectPasted, bool insertMode, double insertTime, bool silent,
                     int multiFilePlacement, bool movePlayheadToEnd, bool linkToSource);

/** Pastes each clipboard entry the edit understands at the insert point that the view
    state chooses for it: clip sets (with the automation copied with them), track sets,
    plug-ins, LFOs, time signatures and pitch changes; MIDI notes go to the MIDI editor
    strip used last, and are left alone when there is none. Pasted tracks, plug-ins and LFOs
    get new ids, and the references among them follow. A clipboard entry that
    checkClipboardEntry refuses stops the paste before anything changes, with an error
    bubble.
*/
void pasteIntoEdit (Edit&, EditViewState&, bool insertMode, bool afterSelection, bool silent,
                    bool ignoreSelectedTracks, int multiFilePlacement, bool movePlayheadToEnd, bool linkToSource);

/** Makes MIDI clips from a Standard MIDI File, one per list the file gives, on audio
    tracks from trackPosition on, all as long as the longest list in whole beats, and
    copies the file's tempo and time-signature changes into the edit when importTempo
    is set. sourceID names the project item of the file (may be invalid). Returns the
    last clip made; null (and nothing changed) when the file cannot be read.
*/
Clip* importMidiFileAsClips (Edit&, const juce::File&, ProjectItemID sourceID, double startTime, double offset,
                             const juce::ValueTree& clipState, int trackPosition, bool importTempo);

/** Pastes a Standard MIDI File named by the system clipboard's text (a path or a
    "file:" URL) at the view's insert point. The text getter defaults to the system
    clipboard. Returns false, with an error bubble and nothing changed, when the text
    names no readable MIDI file.
*/
bool pasteMidiFileFromSystemClipboard (Edit&, EditViewState&,
                                       const std::function<juce::String()>& getClipboardText = {});

} // namespace quorvelle_engine
