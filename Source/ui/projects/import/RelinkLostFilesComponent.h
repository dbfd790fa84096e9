// The "Relink Lost Files" dialog of a project: the user gives a folder, a background walk
// lists the files there with the names of the project's files, the user picks one per
// item (hearing it in the preview) and the items are pointed at the picked files.
#pragma once

#include "RelinkLostFiles.h"
#include "AudioFilePreviewComponent.h"
#include "../../widgets/SmallWidgets.h"
#include "../../widgets/StandardDialogueBox.h"

class CustomPropertyComp;

/** The dialog, a grid of rows: the help texts, "Search Recursively" and "Search for All
    Files", the Root Directory chooser and under it the "Search Location" folder tree, the
    folder being searched with the spinner while a walk runs, the results (one row per
    file, missing ones in the scheme's yellow, the candidates found listed under each),
    the preview of the picked candidate, "Show Unlocated Files" and the two relink
    buttons. Picking a folder in the tree walks it on the dialog's own thread; the
    relink cannot be undone. Message thread, except the walk and the folder listing.
*/
class RelinkLostFilesComponent  : public SimpleDialogBox,
                                  private juce::FilenameComponentListener,
                                  private juce::FileBrowserListener,
                                  private juce::ChangeListener
{
public:
    explicit RelinkLostFilesComponent (quorvelle_engine::Project&);
    ~RelinkLostFilesComponent() override;

    using MissingFileFilter = RelinkLostFiles::MissingFileFilter;
    using FileScanner = RelinkLostFiles::FileScanner;
    using FileToFind = RelinkLostFiles::FileToFind;

    /** Opens the dialog for the project, centred and modal, and runs it until "Done" or
        the close button.
    */
    static void show (quorvelle_engine::Project&);

    /** The Root Directory chooser's folder becomes the root of the folder tree, and the
        folder searched.
    */
    void setRootDirectory (const juce::File&);

    /** Walks the folder (its parent, for a file or a folder that does not exist), its
        sub-folders too when "Search Recursively" is on; a walk of a file-system root or
        the home folder asks first, and on Cancel the folder tree and the chooser go back
        to the folder searched before. Nothing new starts for the folder already walked.
    */
    void setDirectoryToSearch (const juce::File&);

    /** The folder searched now. */
    juce::File getDirectoryToSearch() const;

    /** Whether a walk is under way. */
    bool isSearching() const                                { return scanner.isScanning(); }

    /** One record per project item that names a file, built when the dialog opened. */
    const std::vector<FileToFind>& getFilesToFind() const noexcept   { return files; }

    /** Points the items at their picked candidates: those of the selected rows that are
        shown, or all rows. The number of items changed; the rows are then built again.
    */
    int performRelink (bool selectedOnly);

    void setProperty (const juce::String& caption, const juce::var& value) override;
    juce::var getProperty (const juce::String& caption) override;
    void closeButtonPressed() override;
    void lookAndFeelChanged() override;

    /** The Root Directory chooser: a folder chooser whose browse button asks through the
        dialog seam.
    */
    class RootDirectoryChooser  : public juce::FilenameComponent
    {
    public:
        explicit RootDirectoryChooser (const juce::File& folder);
        void lookAndFeelChanged() override;

    private:
        void browse();
    };

    class ResultsRootItem;
    class ResultItem;

    RootDirectoryChooser& getRootDirectoryChooser() noexcept    { return rootChooser; }
    juce::FileTreeComponent& getFolderTree() noexcept           { return *folderTree; }
    const juce::DirectoryContentsList& getFolderList() const noexcept   { return directoryList; }
    juce::TextEditor& getSearchingField() noexcept              { return searchingField; }
    SpinningWaitComponent& getSpinner() noexcept                { return spinner; }
    juce::TreeView& getResultsTree() noexcept                   { return resultsTree; }
    AudioFilePreviewComponent& getPreview() noexcept            { return preview; }
    const juce::Font& getResultsFont() const noexcept           { return resultsFont; }

    /** The height of a line of the results. */
    static constexpr int lineHeight = 18;

private:
    quorvelle_engine::Project& project;
    juce::File directoryToSearch, folderJustSelected;
    bool searchRecursively = true, searchForAllFiles = false, showUnlocatedFiles = true;

    juce::TimeSliceThread searchThread { "file search thread" };
    MissingFileFilter filter;
    FileScanner scanner { filter, searchThread };
    std::vector<FileToFind> files;

    RootDirectoryChooser rootChooser;
    juce::DirectoryContentsList directoryList { nullptr, searchThread };
    std::unique_ptr<juce::FileTreeComponent> folderTree;
    juce::TextEditor searchingField;
    SpinningWaitComponent spinner;
    juce::TreeView resultsTree;
    std::unique_ptr<ResultsRootItem> resultsRoot;
    juce::Font resultsFont { 13.0f };
    AudioFilePreviewComponent preview;

    juce::ReferenceCountedArray<CustomPropertyComp> customRows;

    void addCustomRow (const char* label, const juce::String& tooltip, juce::Component&, int x, int y,
                       int width, int height, float labelWidth);
    void showDirectoryAgain (const juce::File&);
    bool isDirectorySensible (const juce::File&);
    void beginScanOf (const juce::File&);
    void updateSearchResults();
    void updateResultsTree();
    void refreshResults();
    void copyFlagsToRecords();

    void filenameComponentChanged (juce::FilenameComponent*) override;
    void selectionChanged() override;
    void fileClicked (const juce::File&, const juce::MouseEvent&) override;
    void fileDoubleClicked (const juce::File&) override;
    void browserRootChanged (const juce::File&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    friend class ResultItem;
    JUCE_DECLARE_NON_COPYABLE (RelinkLostFilesComponent)
};

//==============================================================================
/** The hidden root of the results: one ResultItem per record. */
class RelinkLostFilesComponent::ResultsRootItem  : public juce::TreeViewItem
{
public:
    explicit ResultsRootItem (std::vector<FileToFind>& f) : files (f) {}

    bool mightContainSubItems() override    { return ! files.empty(); }
    void paintItem (juce::Graphics&, int, int) override {}
    bool canBeSelected() const override     { return false; }

    std::vector<FileToFind>& files;
};

/** One record: its file name (in the scheme's yellow while nothing matches), and when
    open the paths found for it, the picked one highlighted. A click on a path picks it
    and plays it in the preview. A row the flags hide is 0 pixels high.
*/
class RelinkLostFilesComponent::ResultItem  : public juce::TreeViewItem
{
public:
    ResultItem (RelinkLostFilesComponent&, FileToFind&);

    /** Whether the flags of its record show the row. */
    bool isShown() const;

    bool mightContainSubItems() override;
    int getItemWidth() const override;
    int getItemHeight() const override;
    bool canBeSelected() const override     { return true; }
    void paintItem (juce::Graphics&, int width, int height) override;
    void itemClicked (const juce::MouseEvent&) override;

    RelinkLostFilesComponent& owner;
    FileToFind& record;
};
