// Exports an edit, or a whole project, with its media into a folder or a project archive.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/project/quorvelle_ProjectFileFormat.h>
#include <quorvelle_engine/utilities/quorvelle_ThreadPoolJobWithProgress.h>

namespace quorvelle_engine
{

class Edit;
class ArchiveFile;

//==============================================================================
/** Copies what an edit or a project needs into a working folder, and (with an archive)
    packs that folder into the archive.

    With an edit: every item the edit's clips and plug-ins refer to is copied into the
    new project's media folders (below the working folder) and made an item of the new
    project; the edit's references are pointed at the copies and the edit is written to
    its file, the new project saved. Audio files are trimmed to the stretch the edit uses
    plus the handle length on each side, unless complete files are asked for (or the
    edit may reach any part of the file). Items of library projects are left out unless
    asked for; the clips that refer to them keep their references.
    Without an edit: every item of the source project is copied whole (files inside the
    project folder at the same place, others into the media folder of their kind) and a
    copy of the project file that refers to the copies is written.

    Files that cannot be copied do not stop the export: their paths are added to the
    failed list, and (unless keepAllClips) the clips that refer to them are removed from
    the exported edit. The working folder of an archive is added to the list of files to
    delete afterwards. A job that is stopped or fails removes every file it wrote and
    discards the archive, so that no partly made result is left.

    Made on the message thread (it reads the edit and the projects there); run it on a
    job thread (runTaskWithProgressBar or the background job manager's pool). The steps
    that change the edit and the new project run on the message thread, which must keep
    dispatching messages meanwhile.
*/
class ExportJob  : public ThreadPoolJobWithProgress
{
public:
    /** compressionCode is ArchiveFile::addFile's code. The lists are filled while the
        job runs and must outlive it.
    */
    ExportJob (Edit* edit, const juce::File& workingFolder, Project::Ptr newProject, Project::Ptr sourceProject,
               ArchiveFile* archive, double handleLengthSeconds, bool completeMediaFiles, int compressionCode,
               juce::StringArray& filesToDelete, juce::StringArray& failedFiles,
               bool includeLibraryFiles, bool keepAllClips);

    ~ExportJob() override;

    JobStatus runJob() override;
    float getCurrentTaskProgress() override;
    bool canCancel() override                       { return true; }

    /** True once everything was exported (files in the failed list aside). */
    bool hasCompleted() const noexcept              { return completed.load(); }

    /** Why the export failed; empty after success or a stop. */
    juce::String getErrorMessage() const;

private:
    struct Media
    {
        ProjectItemID sourceID;
        ProjectItem::Ptr item;   // read on the message thread only
        juce::File source, destination;

        /** Seconds of the source to keep; empty keeps the whole file. */
        juce::Range<double> keep;
        bool wholeFile = true;

        /** Filled by the copy: where the copy starts in the source (seconds). */
        double startInSource = 0.0;
        bool copied = false;
    };

    Edit* edit;
    juce::File workingFolder;
    Project::Ptr newProject, sourceProject;
    ArchiveFile* archive;
    int compressionCode;
    juce::StringArray& filesToDelete;
    juce::StringArray& failedFiles;
    bool keepAllClips;

    std::vector<Media> media;
    juce::Array<ProjectItemID> leftInLibrary;

    // A whole project's copy of the project file.
    juce::File projectFileCopy;
    int projectId = 0;
    juce::StringPairArray projectProperties;
    juce::Array<int> itemIds;
    juce::Array<ProjectFileFormat::ItemRecord> itemRecords;
    juce::Array<int> recordMedia;   // per record: its index in media, or -1

    juce::Array<juce::File> filesWritten;
    std::atomic<juce::int64> bytesDone { 0 };
    juce::int64 bytesTotal = 1;
    std::atomic<bool> completed { false };
    bool hasRun = false;
    juce::String errorMessage;
    mutable juce::CriticalSection messageLock;

    void planEditExport (double handleLength, bool completeFiles, bool includeLibraryFiles);
    void planProjectExport();
    /** Fills in the item's source; false (with the file in the failed list) when it is missing. */
    bool startMedia (Media&, ProjectItemID, ProjectItem::Ptr);
    juce::File chooseDestination (const juce::File& folder, const juce::String& fileName);

    bool copyMedia (Media&);
    bool copyWholeFile (const juce::File& source, const juce::File& dest);
    bool copyTrimmedAudio (Media&);
    bool updateEditAndProject();
    bool writeProjectFileCopy();
    bool fillArchive();
    void fail (const juce::String&);
    void removeWhatWasWritten();

    JUCE_DECLARE_NON_COPYABLE (ExportJob)
};

} // namespace quorvelle_engine
