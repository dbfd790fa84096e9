// Bringing files, folders and project archives from disk into a project as project items.
#pragma once

#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/utilities/quorvelle_ThreadPoolJobWithProgress.h>

namespace quorvelle_engine { class Clip; class Edit; class EditViewState; }

namespace Import
{
    /** The items an import made or found, in file order. */
    using ResultList = juce::ReferenceCountedArray<quorvelle_engine::ProjectItem>;

    /** The user setting that decides whether files from outside a project are copied
        into it: 0 ask, 1 always copy, 2 never copy.
    */
    static constexpr const char* importModeSetting = "ProjectImportMode";

    /** The user setting that decides whether the tempo of audio clips an import places
        in an edit is detected: 0 ask, 1 always detect, 2 never detect.
    */
    static constexpr const char* tempoDetectSetting = "AutoTempoDetect";

    /** The pattern of the chooser that picks audio and MIDI files to import. */
    static constexpr const char* importFilePattern
        = "*.wav;*.aiff;*.aif;*.ogg;*.mp3;*.mid;*.midi;*.flac;*.au;*.voc;*.caf;*.w64;*.rx2;*.rcy;*.rex";

    //==============================================================================
    /** Whether a file-system type name is one of an optical, network or memory volume
        ("cd9660", "cdfs", "cddafs", "udf", "nfs", "smbfs", "ramfs", ignoring case).
    */
    bool isRemovableOrNetworkVolumeType (const juce::String& fileSystemTypeName);

    /** The type name of the volume the file lies on ("nfs", "smbfs", "udf", ...), or an
        empty text for an ordinary disk or when it cannot be told.
    */
    juce::String getVolumeTypeName (const juce::File&);

    /** Whether the file lies inside the folder that holds the project file. */
    bool isInsideProjectFolder (const quorvelle_engine::Project&, const juce::File&);

    /** Asks whether to copy the file into the project's folder (never for a file already
        inside it; the setting ProjectImportMode can answer in the user's place). With
        applyToAll given, the question offers "Apply to All" and stores its tick there.
        Sets cancelled when the user pressed Cancel. True when the file is to be copied.
    */
    bool askWhetherToCopyIntoProject (quorvelle_engine::Project&, const juce::File&,
                                      bool* applyToAll, bool& cancelled);

    /** Makes (or finds) the project's item for one file: audio, an edit file or a MIDI
        file. With copyFiles set the file is first copied into the project's "Imported"
        folder; a file on a removable or network volume can be copied locally when the
        user agrees (checkForRemovableVolume), after which copyFiles is set for the rest
        of the batch. An audio file that cannot be read gives an error bubble naming it.
        Null when no item results. Any thread: questions are asked on the message thread.
    */
    quorvelle_engine::ProjectItem::Ptr importFileIntoProject (quorvelle_engine::Project&, const juce::File&,
                                                              bool checkForRemovableVolume, bool& copyFiles);

    /** Imports a list of files (folders and missing files are passed over), asking the
        copy question for each file from outside the project until "Apply to All" or
        Cancel. forEditDrop: MIDI files are never asked about. False when the user
        pressed Cancel: the rest of the list was left out (items made before stay).
    */
    bool importFiles (quorvelle_engine::Project&, const juce::Array<juce::File>&, ResultList& results, bool forEditDrop);

    /** Places project items into the edit of the view state as clips at the view's
        insert point: the items are copied to the clipboard through the selection
        manager of that view (whose own selection is kept), and the clipboard is pasted
        into the edit. silent: no questions (layout of several files, broadcast-wave
        time stamps, MIDI tempo); ignoreSelectedTracks: the insert point's track holds
        even when tracks are selected; multiFilePlacement: 0 one track, the files one
        after the other, 1 a track each. Nothing for an empty list or a view without a
        selection manager. The tempo of the audio clips made is then detected as
        detectTemposOfImportedClips says. Returns the clips made.
    */
    juce::Array<quorvelle_engine::Clip*> pasteItemsIntoEdit (quorvelle_engine::EditViewState&, const ResultList& items,
                                                             bool silent, bool ignoreSelectedTracks,
                                                             int multiFilePlacement, bool movePlayheadToEnd);

    /** Detects the tempo of each audio clip of the list (each under its own progress
        display), as the setting AutoTempoDetect says: 1 detects, 2 does not, anything
        else asks once for the whole list ("Yes" or "No", with "Remember my Choice").
        Clips of other kinds (MIDI ones, say) are passed over; without an audio clip
        nothing is asked.
    */
    void detectTemposOfImportedClips (const juce::Array<quorvelle_engine::Clip*>&);

    /** The chooser import: picks audio or MIDI files and imports them; files that are
        neither give a warning and are passed over.
    */
    void importAudioOrMidiFiles (quorvelle_engine::Project&, ResultList& results);

    //==============================================================================
    /** Imports every file of a folder (and of its sub-folders when recursive) into a
        project, as a background job under the progress display. The copy question is
        asked on the message thread while the job waits for the answer.
    */
    class ImportTask  : public quorvelle_engine::ThreadPoolJobWithProgress,
                        private juce::AsyncUpdater
    {
    public:
        ImportTask (quorvelle_engine::Project::Ptr, const juce::File& folder, bool recursive, ResultList& results);
        ~ImportTask() override;

        JobStatus runJob() override;
        float getCurrentTaskProgress() override     { return progress.load(); }
        bool canCancel() override                   { return true; }

    private:
        void handleAsyncUpdate() override;
        bool askQuestion (const juce::File&);

        quorvelle_engine::Project::Ptr project;
        std::atomic<float> progress { 0.0f };
        juce::File directory, currentFile;
        bool recursive;
        ResultList& results;
        std::atomic<bool> questionAnswered { false }, copyAnswer { false }, questionCancelled { false };
        bool applyToAll = false;

        JUCE_DECLARE_NON_COPYABLE (ImportTask)
    };

    /** Picks a folder and imports it with an ImportTask, asking first whether to include
        its sub-folders when it has any.
    */
    void importDirectory (quorvelle_engine::Project&, ResultList& results);

    //==============================================================================
    /** Picks a ".qvlarch" archive and unpacks it into the project's folder; the items
        of a project file inside it join the project (re-pointed to this project's id,
        and so are the references of its edits) and that project file is deleted.
        Nothing is ever written outside the project's folder.
    */
    void unpackArchiveIntoProject (quorvelle_engine::Project&);

    /** The unpacking of unpackArchiveIntoProject for a chosen archive. An error text
        (shown to the user as a bubble), empty on success or when the user stopped it.
    */
    juce::String unpackArchive (quorvelle_engine::Project&, const juce::File& archive);

    /** The import menu: files, a folder, an archive (withFolderAndArchive), and, while
        there is a current edit, a Mackie HDR or RADAR project. fileImportOnly goes
        straight to the file chooser. The results list is emptied first.
    */
    void showImportMenu (quorvelle_engine::Project&, ResultList& results, bool withFolderAndArchive,
                         bool fileImportOnly, quorvelle_engine::Edit* currentEdit);
}
