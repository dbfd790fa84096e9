// Bringing files dropped on an edit into its project and onto its tracks as clips,
// refusing, with a bubble that names them, files that cannot be read.
#pragma once

#include <quorvelle_engine/project/quorvelle_ProjectItem.h>

namespace quorvelle_engine { class Clip; class EditViewState; class Project; }

namespace DroppedFileImport
{
    /** Why the file cannot become a clip ("it is empty", "it is not an audio or MIDI
        file", "it is truncated" and the like), or an empty text when it can.
    */
    juce::String findProblem (const juce::File&);

    /** Shows the error bubble that names the file and says why it was left out. */
    void reportProblem (const juce::File&, const juce::String& problem);

    /** Whether the file has the extension of a Standard MIDI File. */
    bool isMidiFile (const juce::File&);

    /** Imports the files into the edit's project and pastes their items at the view
        state's insert point (which the caller has set) through the edit's paste, as
        a copy of the items would be pasted; the clipboard then holds that copy. Each
        file from outside the project folder (MIDI files excepted) brings the question
        whether to copy it there ("Make Copy", "Don't Copy" or "Cancel", with "Apply
        to All" and "Remember my Choice"); Cancel places nothing in the edit. A
        silent drop asks nothing: multiFilePlacement 1 puts each file on a track of its
        own from the insert track on, all at the insert time, any other value puts them
        end to end on the insert track. Otherwise the paste asks how to lay out several
        files (with "Snap to BWAV" when one has a broadcast-wave time stamp), whether a
        single stamped file goes to its stamp and whether a MIDI file's tempo and time
        signatures come in. A file that cannot be read gives a bubble naming it and is
        left out; nothing changes when no file can be placed. The whole drop is one
        undo step. The tempo of the audio clips made is then detected as the setting
        AutoTempoDetect says (Import::detectTemposOfImportedClips). Returns the clips
        made.
    */
    juce::Array<quorvelle_engine::Clip*> importDroppedFiles (quorvelle_engine::EditViewState&, const juce::StringArray& files,
                                                             bool silent, int multiFilePlacement, bool movePlayheadToEnd);
}
