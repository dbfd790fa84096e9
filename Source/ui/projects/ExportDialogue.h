// Exporting an edit, or a whole project, with its media: packed into one project archive
// (".qvlarch") or copied as files into a folder.
#pragma once

#include <quorvelle_engine/project/quorvelle_Project.h>

namespace quorvelle_engine { class Edit; }

namespace ExportDialogue
{
    /** The archive writer's code for a compression choice of the export dialogue: 0
        lossless, 1 high, 2 medium, 3 lowest quality, 4 none; other choices are lossless.
    */
    int getCompressionCode (int compressionChoice) noexcept;

    /** Checks the destination, runs the export job with a progress bar and reports every
        problem in a warning box.

        With an archive, the destination is the archive file: a folder, a file that
        cannot be written or a folder that cannot be made is refused; an existing file is
        replaced only when the user agrees. Without one it is a folder, which must not be
        the folder of a project exported whole, and a folder holding files is used only
        when the user agrees.

        One edit (the open Edit when given, else the item's edit file) is copied with a
        new project that gets copies of its media; includeClips false takes the clips out
        of the copy first, so that only the edit's tracks, plug-ins and settings go. The
        temporary project is taken off the project list again at the end. Files that
        could not be copied are listed afterwards. Message thread.

        True when the export ran to its end.
    */
    bool performExport (quorvelle_engine::Edit* edit, quorvelle_engine::ProjectItem::Ptr item,
                        quorvelle_engine::Project::Ptr project, bool wholeProject, bool asArchive,
                        const juce::File& destination, double handleLengthSeconds, bool completeMediaFiles,
                        int compressionChoice, bool includeLibraryFiles, bool keepAllClips,
                        bool includeClips = true);

    /** A project on the file (made when missing), with a new id when asked, listed under
        the project list's temporary projects; null when it cannot be made.
    */
    quorvelle_engine::Project::Ptr openProjectForExport (const juce::File& projectFile, bool makeNewId);
}
