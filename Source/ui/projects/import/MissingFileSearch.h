// Pointing one project item at another file: for an item whose file has gone, a search of
// a folder tree for files with the file's (or the item's) name, else a file chooser.
#pragma once

#include <quorvelle_engine/project/quorvelle_ProjectItem.h>
#include <quorvelle_engine/utilities/quorvelle_ThreadPoolJobWithProgress.h>

namespace MissingFileSearch
{
    /** The file name the item's stored reference ends in; empty when the item's project
        is not open or its file is there.
    */
    juce::String getSearchedName (quorvelle_engine::ProjectItem&);

    /** Where the choosers start: the folder of the item's project file, else the
        current working directory.
    */
    juce::File getStartDirectory (quorvelle_engine::ProjectItem&);

    /** The file patterns of the browse chooser for an item type. */
    juce::String getWildcardForType (const juce::String& itemType);

    /** Whether a found file is offered: its name holds the searched name, or (failing
        that) the item's name, ignoring case; an item without a name takes every file.
        The names are compared as plain text, never as patterns.
    */
    bool isCandidate (const juce::String& fileName, const juce::String& searchedName, const juce::String& itemName);

    //==============================================================================
    /** Walks a folder tree on its own thread (links followed only where they lead
        somewhere not walked yet) and keeps the candidate files, last found first.
    */
    class SearchJob  : public quorvelle_engine::ThreadPoolJobWithProgress
    {
    public:
        SearchJob (const juce::File& folder, const juce::String& searchedName, const juce::String& itemName);

        /** A walk that keeps only the files called exactly fileName (compared as the
            file system compares names), in the order they are found.
        */
        SearchJob (const juce::File& folder, const juce::String& fileName);

        JobStatus runJob() override;
        float getCurrentTaskProgress() override     { return progress.load(); }
        bool canCancel() override                   { return true; }

        /** The candidates, once the job has returned. */
        const juce::Array<juce::File>& getResults() const noexcept   { return results; }

        /** True when the walk was stopped before it reached its end. */
        bool wasStopped() const noexcept                            { return stopped; }

    private:
        const juce::File folder;
        const juce::String searchedName, itemName;
        const bool wholeNameOnly = false;
        std::atomic<float> progress { 0.0f };
        juce::Array<juce::File> results;
        bool stopped = false;
    };

    //==============================================================================
    /** The question that offers several found files: a list of their names and the
        OK and Cancel buttons (modal results 1 and 0).
    */
    class FileChoiceComponent  : public juce::Component
    {
    public:
        explicit FileChoiceComponent (const juce::Array<juce::File>& files);

        void paint (juce::Graphics&) override;
        void resized() override;

        /** The file whose name the list shows chosen. */
        juce::File getChosenFile() const;

        juce::ComboBox& getList() noexcept          { return list; }
        juce::TextButton& getOkButton() noexcept    { return okButton; }

    private:
        const juce::Array<juce::File> files;
        juce::Label message, listLabel;
        juce::ComboBox list;
        juce::TextButton okButton, cancelButton;
    };

    //==============================================================================
    /** Asks how to find the item's new file and points the item at the one accepted
        (through ProjectItem::setSourceFile), then refreshes every properties panel.
        Folder searches run with a progress bar and can be cancelled; what the user
        cancels, and a file that does not read as audio for an audio item, changes
        nothing. Message thread.
    */
    void searchForFile (quorvelle_engine::ProjectItem&);
}
