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

    /** The project's item for the file, made when missing; null when the project
        refuses it. The question whether to copy a file of a removable drive into the
        project folder is asked at most once per drop (alreadyAsked is shared by the
        drop's files).
    */
    quorvelle_engine::ProjectItem::Ptr importFileIntoProject (quorvelle_engine::Project&, const juce::File&,
                                                              bool offerLocalCopy, bool& alreadyAsked);

    /** Imports the files into the edit's project and places them as clips at the view
        state's insert point: mode 0 one after the other on the insert track, mode 1
        each at the insert time on the insert track and the audio tracks after it (new
        ones are added when they run out). With askPlacement false and two or more
        files the user is asked "Add multiple files" instead of following the mode.
        A file that cannot be read gives a bubble naming it and is left out; nothing
        changes when no file can be placed. The whole drop is one undo step. Returns
        the clips made.
    */
    juce::Array<quorvelle_engine::Clip*> importDroppedFiles (quorvelle_engine::EditViewState&, const juce::StringArray& files,
                                                             bool askPlacement, int mode, bool noAlt);
}
