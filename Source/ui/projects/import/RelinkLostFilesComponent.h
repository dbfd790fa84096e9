// The "Relink Lost Files" dialog of a project: the user gives a folder, a background walk
// lists the files there with the names of the project's files, the user picks one per
// item and the items are pointed at the picked files.
#pragma once

#include "RelinkLostFiles.h"

/** Lists every file the project's items name, missing ones first in the scheme's warning
    colour, with the candidates found under each; a click on a candidate picks it.
*/
class RelinkLostFilesComponent  : public juce::Component,
                                  private juce::ChangeListener,
                                  private juce::ListBoxModel
{
public:
    explicit RelinkLostFilesComponent (quorvelle_engine::Project&);
    ~RelinkLostFilesComponent() override;

    /** Opens the dialog for the project and runs it until "Done". */
    static void show (quorvelle_engine::Project&);

    /** Starts walking the folder (its sub-folders too when "Search Recursively" is on). */
    void setDirectoryToSearch (const juce::File&);

    /** Whether a walk is under way. */
    bool isSearching() const                                { return scanner.isScanning(); }

    const std::vector<RelinkLostFiles::FileToFind>& getFilesToFind() const noexcept   { return files; }

    /** Picks the candidate of a record. */
    void selectMatch (int record, int match);

    /** Points the items at their picked candidates: all, or those of the selected rows. */
    int relink (bool selectedOnly);

    /** The rows shown: a record's row, and under it one row per candidate. */
    struct Row { int record; int match; };   // match -1: the record's own row
    const std::vector<Row>& getRows() const noexcept        { return rows; }

    juce::ListBox& getList() noexcept                       { return list; }
    juce::ToggleButton& getRecursiveToggle() noexcept       { return recursiveToggle; }
    juce::ToggleButton& getSearchAllToggle() noexcept       { return searchAllToggle; }
    juce::ToggleButton& getShowUnlocatedToggle() noexcept   { return showUnlocatedToggle; }

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int rowHeight = 18;

private:
    quorvelle_engine::Project& project;
    std::vector<RelinkLostFiles::FileToFind> files;
    std::vector<Row> rows;
    juce::TimeSliceThread thread { "file search thread" };
    RelinkLostFiles::MissingFileFilter filter;
    RelinkLostFiles::FileScanner scanner { filter, thread };

    juce::Label helpText, searchingLabel;
    juce::TextEditor searchingField;
    juce::TextButton chooseFolderButton, relinkSelectedButton, relinkAllButton, doneButton;
    juce::ToggleButton recursiveToggle, searchAllToggle, showUnlocatedToggle;
    juce::ListBox list;

    void rebuildRows();
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;

    JUCE_DECLARE_NON_COPYABLE (RelinkLostFilesComponent)
};
