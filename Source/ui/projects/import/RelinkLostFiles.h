// Finding the files of a project's items again after they were moved: a background walk of
// a folder the user gives collects files with the items' file names, and the items are
// pointed at the candidates the user picks.
#pragma once

#include <quorvelle_engine/project/quorvelle_Project.h>

namespace RelinkLostFiles
{
    /** The bare file name inside a stored file reference, also one written on another
        system: "C:\Audio\kick.wav", "Sounds\kick.wav" and "kick.wav" all give "kick.wav".
    */
    juce::String getBareFileName (const juce::String& storedName);

    /** One project item whose file is looked for. */
    struct FileToFind
    {
        quorvelle_engine::ProjectItemID itemID;
        /** The bare file name searched for. */
        juce::String fileName;
        /** Full paths of the candidates, in the order found (the item's own file first
            when it exists).
        */
        juce::StringArray matches;
        /** The chosen candidate; past the end of matches means none. */
        int selectedMatch = 0;
        /** The item's file does not exist as a file. */
        bool isMissing = false;
        /** Copies of the dialog's "Show Unlocated Files" and "Search for All Files". */
        bool showUnlocated = false, searchAll = false;
    };

    /** A record for every item of the project that names a file, in index order. */
    std::vector<FileToFind> findFilesToFind (quorvelle_engine::Project&);

    //==============================================================================
    /** Accepts the files whose names (compared exactly) are among the names set. */
    class MissingFileFilter  : public juce::FileFilter
    {
    public:
        MissingFileFilter();

        void setFileList (const std::vector<FileToFind>&);
        bool isFileSuitable (const juce::File&) const override;
        bool isDirectorySuitable (const juce::File&) const override     { return true; }

    private:
        mutable juce::SpinLock lock;
        juce::StringArray names;
    };

    //==============================================================================
    /** Walks a folder on a time-slice thread and keeps the paths of the files the
        filter accepts. Links are never followed, so a link that leads back up the tree
        cannot make the walk go round. A change message follows every slice that found
        something, and the end of a walk.
    */
    class FileScanner  : public juce::ChangeBroadcaster,
                         public juce::TimeSliceClient
    {
    public:
        FileScanner (const MissingFileFilter&, juce::TimeSliceThread&);
        ~FileScanner() override;

        /** Stops any walk and forgets what was found. */
        void clear();

        /** Starts walking the folder anew (its sub-folders too when recursive). */
        void beginScan (const juce::File& folder, bool recursive);

        /** True while a walk is under way. */
        bool isScanning() const;

        /** The folder of the last walk begun (none before the first). */
        juce::File getFolder() const;

        /** The paths found so far. */
        juce::StringArray getFoundFiles() const;

        int useTimeSlice() override;

    private:
        const MissingFileFilter& filter;
        juce::TimeSliceThread& thread;
        mutable juce::CriticalSection lock;
        juce::StringArray foundFiles;
        juce::Array<juce::File> foldersToWalk;
        juce::File folder;
        std::unique_ptr<juce::RangedDirectoryIterator> iterator;
        bool recursive = true;
        std::atomic<bool> shouldStop { true };

        JUCE_DECLARE_NON_COPYABLE (FileScanner)
    };

    /** Adds to each record the found paths whose file name equals its name exactly (a
        path already listed, ignoring case, is not added again). True when anything was
        added.
    */
    bool addMatches (std::vector<FileToFind>&, const juce::StringArray& foundFiles);

    /** Points each counted record's item at its chosen candidate when that exists as a
        file (all records, or only those whose indexes are given). Returns the number of
        items changed.
    */
    int performRelink (quorvelle_engine::Project&, const std::vector<FileToFind>&, const juce::Array<int>* onlyThese);
}
