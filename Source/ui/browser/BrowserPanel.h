// The "Files" pane of the edit window's side panel: a folder of audio, MIDI and edit
// files, listed in the background, previewed row by row and dragged onto tracks.
#pragma once

#include "AudioFileList.h"
#include "../edit/trackitems/WarningComponent.h"

#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>

namespace quorvelle_engine { class Edit; }

//==============================================================================
/** The folders the user bookmarked in the Files panes, in the order added, kept in the
    user setting "folderBookmarks" (each path after a "|"). One per process, message
    thread only.
*/
class BookmarkManager  : public juce::DeletedAtShutdown
{
public:
    ~BookmarkManager() override;

    JUCE_DECLARE_SINGLETON (BookmarkManager, false)

    /** The position of the bookmark of that path (compared ignoring case), or -1. */
    int indexOf (const juce::String& path) const;

    /** Writes the bookmarks to the user settings. */
    void saveBookmarks();

    /** "|" then the path, for each bookmark. */
    static juce::String toSettingText (const juce::Array<juce::File>&);

    /** The bookmarks of a setting's text: every non-empty piece between "|"s. */
    static juce::Array<juce::File> fromSettingText (const juce::String&);

    juce::Array<juce::File> bookmarks;

private:
    BookmarkManager();
};

//==============================================================================
/** The "Files" pane: a header with the folder's name and an up button over the
    folder's rows. The shown folder is remembered in the application property
    "browserDirectory". Listing runs on a background thread, so a huge folder or a
    slow disk never holds up the message thread; rows appear when it is done.
*/
class BrowserPanel  : public Panel,
                      public juce::TooltipClient,
                      private juce::Button::Listener,
                      private juce::ActionListener,
                      private quorvelle_engine::SelectableListener,
                      private juce::Timer
{
public:
    /** The pane of a side panel, whose list previews through the side panel's set. */
    BrowserPanel (quorvelle_engine::Edit&, FilePreviewSet&);
    ~BrowserPanel() override;

    /** Shows a folder: a path, projectFolderName for the media of the edit's project,
        or anything else (a folder that does not exist) for the drives; for a bookmark
        whose folder has gone the user is asked whether to delete the bookmark. Nothing
        happens for the folder already shown.
    */
    void changeFolder (const juce::String& folder);

    /** Lists the folder again, even though it has not changed. */
    void refresh();

    /** What is shown: a folder path, or any other text for the drives. */
    const juce::String& getCurrentFolder() const noexcept  { return currentFolder; }

    /** True while a listing runs in the background. */
    bool isListing() const noexcept                         { return appliedGeneration != listingGeneration; }

    /** The rows of a folder as the pane lists them: listed files (audio and MIDI
        types), then sub-folders; hidden entries left out; folders first, each group by
        name ignoring case. At most maxEntries entries are read; the listing gives up
        early when shouldStop answers true. Runs on any thread.
    */
    static juce::Array<juce::File> listFolder (const juce::File& folder, int maxEntries,
                                               const std::function<bool()>& shouldStop);

    /** The drives view: the documents folder, then the file-system roots. */
    static juce::Array<juce::File> listDrives();

    /** The rows of the project view: the files of the edit's project's items in the
        project's order that exist and are of a listed type, or are edits other than
        this one.
    */
    juce::Array<juce::File> listProjectFiles() const;

    /** The ids of the folder menu's items. Roots are rootItems + their index, bookmarks
        firstBookmarkItem + their index.
    */
    enum FolderMenuItem { projectFilesItem = 1, projectFolderItem = 2, refreshItem = 3, bookmarkItem = 99,
                          deleteBookmarkItem = 100, rootItems = 500, firstBookmarkItem = 1000 };

    /** The folder menu as it is shown now: the project's files and folder, the standard
        places, "Refresh", the bookmarks, and bookmarking or unbookmarking the folder.
    */
    juce::PopupMenu createFolderMenu() const;

    /** Does what the folder menu's item asks (0 and unknown ids do nothing). */
    void handleFolderMenuResult (int itemId);

    /** The folder text of the project's media view. */
    static constexpr const char* projectFolderName = "!!!!PROJECT!!!!";

    /** The most entries a folder listing reads. */
    static constexpr int maxEntries = 200000;

    /** The header text for the folder text, shortened from the left to fit the width. */
    static juce::String getHeaderText (const juce::String& folder, const juce::Font&, int width);

    void stopPreview() override                            { fileList.stopPreview(); }
    juce::Array<juce::File> getSelectedFiles() override;
    void setSidePanelIndex (int index) override           { fileList.setPreviewIndex (index); }

    void visibilityChanged() override                      { parentHierarchyChanged(); }
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    juce::String getTooltip() override;

    /** The header's icon buttons: up to the parent folder, and the folder menu. */
    class BrowseButton  : public juce::Button
    {
    public:
        explicit BrowseButton (bool isUpButton);
        void paintButton (juce::Graphics&, bool mouseOver, bool buttonDown) override;
        juce::Path icon;
    };

    BrowseButton upButton, browseButton;
    AudioFileList fileList;

private:
    class ListingJob;
    quorvelle_engine::Edit& edit;
    juce::String currentFolder;
    juce::ThreadPool listingPool { 1 };
    int listingGeneration = 0, appliedGeneration = 0;
    juce::Font headerFont { 14.0f };

    quorvelle_engine::Project::Ptr project;

    /** While the panel shows, the folder listed is looked at once a second: a file added
        to it or taken from it (which changes the folder's time) lists it again.
    */
    struct FolderWatch  : public juce::Timer
    {
        explicit FolderWatch (BrowserPanel& p) : panel (p)  {}
        void timerCallback() override                       { panel.checkListedFolder(); }
        BrowserPanel& panel;
    };

    static constexpr int folderWatchIntervalMs = 1000;
    FolderWatch folderWatch { *this };
    juce::Time listedFolderTime;

    void checkListedFolder();
    void applyListing (int generation, const juce::Array<juce::File>&);
    bool isShowingProject() const noexcept                 { return currentFolder == projectFolderName; }
    void buttonClicked (juce::Button*) override;
    void actionListenerCallback (const juce::String&) override;
    void selectableObjectChanged (quorvelle_engine::Selectable*) override;
    void selectableObjectDeleted (quorvelle_engine::Selectable*) override;
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserPanel)
};
