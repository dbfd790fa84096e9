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
    the unpacked clips again; with replace, the clip itself too once the comp clip exists
    (when none was made, the clip stays with its takes).
*/
void createAudioCompFromTakes (quorvelle_engine::EditViewState&, quorvelle_engine::Clip&, bool replace);

/** The first audio track at or after the index in the edit's flat track order, else a new
    audio track after the last track (null when none can be made).
*/
quorvelle_engine::AudioTrack* getOrInsertAudioTrackAt (quorvelle_engine::Edit&, int index);

namespace quorvelle_engine { class SelectableList; class RenderOptions; class ProjectItem; }

/** Renders the clips of the selection (one edit's) through the Render dialog and puts
    the result into the edit. Modes: 1 merge the clips into one (replacing them; a
    32-bit render at the device's rate without plug-in tails, started at once), 3 render
    them beside the sources, 4 the same over the marked region, 5 render and replace
    them, 6 the same over the marked region. The tracks are solo-isolated while the
    dialog is up. Returns an error text, empty on success (a cancelled dialog included).
*/
juce::String renderClips (const quorvelle_engine::SelectableList&, quorvelle_engine::EditViewState&, int mode);

/** Merges the selected clips of each track separately (renderClips mode 1 per track,
    in the order the tracks first appear), all the merges one undo step. Returns the
    error text of the last render.
*/
juce::String renderSelectedClips (const quorvelle_engine::SelectableList&, quorvelle_engine::EditViewState&);

/** Puts a finished render into the edit as the options say (RenderOptions::applyRenderToEdit,
    an undo step of its own unless continueUndoStep) and, when the options ask for it and
    the new clip is an audio clip, offers that clip to the loop library. Returns the new
    clip, or null.
*/
quorvelle_engine::Clip* applyRenderAndAddToLibrary (quorvelle_engine::RenderOptions&, quorvelle_engine::EditViewState&,
                                                    quorvelle_engine::ProjectItem* renderedItem, juce::Range<double> range,
                                                    bool continueUndoStep = false);

/** The rate a quick render uses: the open audio device's, rounded, else 44100. */
int getDeviceRenderRate();

/** A new file beside the edit's render default, named after the text, that does not
    exist yet: renders that go into the edit never overwrite a file a clip plays.
*/
juce::File getNewRenderFileFor (quorvelle_engine::Edit&, quorvelle_engine::RenderOptions&, const juce::String& name);

namespace quorvelle_engine { class SelectedMidiEvents; }

/** Renders the selected notes of their MIDI clip (only they sound while the Render
    dialog is up) and puts the result into the edit: result 1 as the options say
    (the next track to begin with), 2 replacing the clip's region. The render lies over
    the notes when silence is removed, else over the clip. Returns the new clip or null.
*/
quorvelle_engine::Clip* renderSelectedNotes (quorvelle_engine::EditViewState&, quorvelle_engine::SelectedMidiEvents&, int result);
