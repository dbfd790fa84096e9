// Exporting an edit, or a whole project, with its media: packed into one project archive
// (".qvlarch") or copied as files into a folder.
#pragma once

#include "../widgets/StandardDialogueBox.h"

#include <quorvelle_engine/project/quorvelle_Project.h>

namespace quorvelle_engine { class Edit; }

//==============================================================================
/** The "Create Archive" dialog: the export type (an archive file or files in a folder),
    the destination, the handles kept around trimmed media, the archive's compression and
    whether files of library projects go too. "Create Archive" exports at once.
*/
class ExportDialogue  : public OkCancelDialogBox
{
public:
    /** For one edit item of the project, or (with no item) the whole project. */
    ExportDialogue (quorvelle_engine::ProjectItem::Ptr editItem, quorvelle_engine::Project::Ptr project, bool wholeProject);
    ~ExportDialogue() override;

    /** Runs the dialog for an edit item of its project, then exports as chosen. Nothing
        for an item that is not an edit or whose project is not open.
    */
    static void showExportDialogueForEdit (quorvelle_engine::ProjectItem::Ptr);

    /** Runs the dialog for the whole project, then exports as chosen. */
    static void showExportDialogueForProject (quorvelle_engine::Project::Ptr);

    /** The choices, as their rows list them. */
    const juce::StringArray exportTypes, handleSizes, compressionTypes;

    int selectedExportType = 0, selectedHandleSize = 3, selectedCompression = 0;
    juce::File archiveFile, destinationFolder;
    bool includeLibraryFiles = true;

    /** The seconds of handle kept for a handle-size choice (0 for complete files). */
    static double getHandleLength (int handleSizeChoice) noexcept;

    /** Fills the rows for the export type chosen. */
    void rebuildRows();

    /** Runs the export as chosen; true when it ran to its end. */
    bool exportAsChosen();

    void setProperty (const juce::String& caption, const juce::var& value) override;
    juce::var getProperty (const juce::String& caption) override;
    void okPressed() override;
    void closeButtonPressed() override;

    /** The archive writer's code for a compression choice of the export dialogue: 0
        lossless, 1 high, 2 medium, 3 lowest quality, 4 none; other choices are lossless.
    */
    static int getCompressionCode (int compressionChoice) noexcept;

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
    static bool performExport (quorvelle_engine::Edit* edit, quorvelle_engine::ProjectItem::Ptr item,
                        quorvelle_engine::Project::Ptr project, bool wholeProject, bool asArchive,
                        const juce::File& destination, double handleLengthSeconds, bool completeMediaFiles,
                        int compressionChoice, bool includeLibraryFiles, bool keepAllClips,
                        bool includeClips = true);

    /** A project on the file (made when missing), with a new id when asked, listed under
        the project list's temporary projects; null when it cannot be made.
    */
    static quorvelle_engine::Project::Ptr openProjectForExport (const juce::File& projectFile, bool makeNewId);

private:
    quorvelle_engine::ProjectItem::Ptr projectItem;
    quorvelle_engine::Project::Ptr project;
    const bool wholeProject;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportDialogue)
};
