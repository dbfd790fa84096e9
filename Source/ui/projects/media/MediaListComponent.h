// The media list of the Projects tab: the items of one project (or of a search) under
// folder headings by media category, as one table or as side-by-side panels.
#pragma once

#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/project/quorvelle_ProjectItem.h>
#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "../../edit/sidebar/ClipboardPanel.h"
#include "../../mainwindow/EditTabDragSource.h"

class StandardButton;
class AudioFileThumbnailPlayer;

//==============================================================================
/** A tree view that takes no files dragged from outside (the list's owner handles
    file drops for the whole window) and draws with the shared tree look-and-feel.
*/
class TreeViewWhichIgnoresFileDrag  : public juce::TreeView
{
public:
    TreeViewWhichIgnoresFileDrag();

    bool isInterestedInFileDrag (const juce::StringArray&) override     { return false; }
};

//==============================================================================
/** The media list. Built by the Projects tab with the tab's selection manager, into
    which it pushes the project items selected in it. Its items are dragged out as
    "__mediaclipdrag"; dropped on a clipboard list they go to the clipboard as a clip
    set, dropped on an edit tab's button they are pasted into that tab's edit. Message
    thread only.
*/
class MediaListComponent  : public juce::Component,
                            public quorvelle_engine::SelectableListener,
                            public ClipboardDragSource,
                            public EditTabDragSource,
                            private juce::Timer,
                            private juce::TableHeaderComponent::Listener,
                            private juce::Button::Listener
{
public:
    explicit MediaListComponent (quorvelle_engine::SelectionManager&);
    ~MediaListComponent() override;

    /** Media categories ("MediaObjectCategory" of a project item). */
    enum Category { none = 0, edits = 1, recorded = 2, exported = 3, archived = 4,
                    imported = 5, rendered = 6, frozen = 7, movies = 8 };

    /** Column ids of the header. */
    enum ColumnId { nameColumn = 1, descriptionColumn = 2, projectColumn = 3, typeColumn = 4,
                    createdColumn = 5, modifiedColumn = 6, sizeColumn = 7, lengthColumn = 8 };

    /** Shows every item of the project (none empties the list). */
    void showProject (quorvelle_engine::Project::Ptr);

    /** Empties the list and lets the shown project go. */
    void rebuildFolder();

    /** Adds media items for the ids to the current trees and shows the title; the
        project becomes the shown one. Items already listed stay.
    */
    void addItemsForProject (const juce::Array<quorvelle_engine::ProjectItemID>&, const juce::String& title,
                             quorvelle_engine::Project::Ptr);

    /** Selects the media items with the id (keeping the rest of the selection). */
    void selectItem (quorvelle_engine::ProjectItemID);

    /** Selects every media item of the current trees. */
    void selectAll();

    /** Imports files dropped on the window into the shown project and selects the
        first new item; without a shown project an error bubble says what to do.
    */
    void addDroppedFilesToProject (const juce::Array<juce::File>&);

    /** Adds the sources of the clip sets on the clipboard to the shown project (an
        item already referring to the same file and type is reused).
    */
    void pasteFromClipboard();

    /** Puts the project items selected in the current trees (tree by tree, in each
        tree's selection order) on the clipboard as the entries their panel class makes
        of them. Entries of another kind than the first new one leave the clipboard
        first; nothing changes when the selection gives no entry.
    */
    void copySelectionToClipboard() override;

    /** Shows the window's current edit and, when there is one, pastes the selected items
        into it as a paste of their copy would (the Paste command, through the clipboard,
        which is empty again afterwards).
    */
    void droppedOntoEditTab (MainWindow&) override;

    /** The project shown, or null. */
    quorvelle_engine::Project* getShownProject() const noexcept     { return shownProject.get(); }

    /** True in the detailed panels, false in the single list. */
    bool isDetailedView() const noexcept                           { return detailedView; }

    /** The panel flags: bit 0 Edits, bit 1 Assets, bit 2 Exports. */
    const juce::BigInteger& getPanelFlags() const noexcept          { return panelFlags; }

    /** Applies a result of the View Options menu (241 .. 245; others change nothing). */
    void applyViewOptionsMenuResult (int result);

    /** The number of media items under the folders of the current trees. */
    int countItems() const;

    /** "1 item" or "N items", translated. */
    static juce::String getItemCountText (int count);

    /** The translated heading of a category's folder; empty for categories without one. */
    static juce::String getCategoryHeading (int category);

    juce::TableHeaderComponent& getHeader() noexcept                { return header; }
    juce::TreeView& getSingleList() noexcept                        { return singleList; }
    juce::TreeView& getPanel (int index) noexcept                   { return index == 0 ? editsPanel : (index == 1 ? assetsPanel : exportsPanel); }
    juce::Label& getTitleLabel() noexcept                           { return titleLabel; }
    juce::Label& getCountLabel() noexcept                           { return countLabel; }
    juce::Button& getViewOptionsButton() noexcept;

    /** The trees of the current view, in the order Edits, Assets, Exports. */
    juce::Array<juce::TreeView*> getCurrentTrees() const;

    /** The font of the folder headings and the rows. */
    const juce::Font& getListFont() const noexcept                  { return listFont; }

    /** Pushes the rows selected now into the selection manager (the timer's work). */
    void pushSelection();

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

    void selectableObjectChanged (quorvelle_engine::Selectable*) override;
    void selectableObjectDeleted (quorvelle_engine::Selectable*) override;

    class RootItem;
    class FolderItem;
    class MediaItem;
    struct MediaItemSorter;

private:
    std::unique_ptr<StandardButton> viewOptionsButton;
    juce::TableHeaderComponent header;
    TreeViewWhichIgnoresFileDrag singleList, editsPanel, assetsPanel, exportsPanel;
    bool detailedView = true;
    juce::BigInteger panelFlags;
    quorvelle_engine::SelectionManager& selectionManager;
    quorvelle_engine::Project::Ptr shownProject;
    juce::Label titleLabel, countLabel;
    juce::Font listFont;
    juce::Colour framedBoxFill;
    bool busy = false;
    bool titleIsWholeProject = false;
    juce::Array<juce::int64> shownItems;
    std::unique_ptr<RootItem> singleRoot, editsRoot, assetsRoot, exportsRoot;

    void showViewOptions();
    void applyViewOptions (bool clearSelection);
    void setShownProject (quorvelle_engine::Project::Ptr);
    static juce::Array<juce::int64> getItemsAndCategories (quorvelle_engine::Project&);
    RootItem* getRootOf (juce::TreeView&) const;
    void forEachMediaItem (const std::function<void (MediaItem&)>&);

    void timerCallback() override;
    void tableColumnsChanged (juce::TableHeaderComponent*) override;
    void tableColumnsResized (juce::TableHeaderComponent*) override;
    void tableSortOrderChanged (juce::TableHeaderComponent*) override;
    void buttonClicked (juce::Button*) override;

    friend class MediaItem;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MediaListComponent)
};

//==============================================================================
/** The hidden root of one tree: its folders, for the categories it accepts (all of
    them when the list is empty).
*/
class MediaListComponent::RootItem  : public juce::TreeViewItem
{
public:
    RootItem (MediaListComponent&, juce::Array<int> acceptedCategories);

    /** Deletes every folder and adds fresh, empty ones. */
    void rebuild();

    /** The folder of a category, or null. */
    FolderItem* getFolderFor (int category) const;

    bool accepts (int category) const       { return categories.isEmpty() || categories.contains (category); }

    bool mightContainSubItems() override    { return true; }
    juce::String getUniqueName() const override { return "root"; }
    void paintItem (juce::Graphics&, int, int) override {}
    bool canBeSelected() const override     { return false; }

    MediaListComponent& owner;
    const juce::Array<int> categories;

private:
    JUCE_DECLARE_NON_COPYABLE (RootItem)
};

//==============================================================================
/** A folder heading: one category's items, with their count. */
class MediaListComponent::FolderItem  : public juce::TreeViewItem
{
public:
    FolderItem (MediaListComponent&, int category);

    /** Reads the file facts of every item again. */
    void refreshItems();

    /** The colour the heading shows (the row colour over containerBackground). */
    juce::Colour getHeadingColour() const;

    bool mightContainSubItems() override    { return true; }
    juce::String getUniqueName() const override { return juce::String (category); }
    int getItemHeight() const override      { return 18; }
    void paintItem (juce::Graphics&, int width, int height) override;
    void paintOpenCloseButton (juce::Graphics&, const juce::Rectangle<float>& area,
                               juce::Colour backgroundColour, bool isMouseOver) override;

    MediaListComponent& owner;
    const int category;
    juce::int64 lastRefreshTime = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (FolderItem)
};

//==============================================================================
/** One project item in the list: its file facts, cells and, in the detailed view, the
    row component of an edit or an exported file.
*/
class MediaListComponent::MediaItem  : public juce::TreeViewItem
{
public:
    MediaItem (quorvelle_engine::ProjectItemID, MediaListComponent&, bool madeInDetailedView);

    /** Reads created and modified times, size and the edit's preview file. */
    void refreshFileInfo();

    /** The cell text of a column. */
    juce::String getColumnText (int columnId) const;

    /** The text of a time (milliseconds since 1970) as the list shows it, relative to now. */
    static juce::String getTimeText (juce::int64 time, juce::int64 now);
    static juce::String getTimeText (juce::int64 time);

    /** The text colour of a row of that item. */
    static juce::Colour getTextColour (const quorvelle_engine::ProjectItem*, bool selected);
    static juce::Colour getTextColourForType (const juce::String& type);

    bool mightContainSubItems() override    { return false; }
    juce::String getUniqueName() const override;
    int getItemHeight() const override;
    void paintItem (juce::Graphics&, int width, int height) override;
    void itemSelectionChanged (bool isNowSelected) override;
    void itemDoubleClicked (const juce::MouseEvent&) override;
    juce::var getDragSourceDescription() override     { return "__mediaclipdrag"; }
    std::unique_ptr<juce::Component> createItemComponent() override;

    const quorvelle_engine::ProjectItemID itemID;
    const quorvelle_engine::ProjectItem::Ptr projectItem;
    MediaListComponent& owner;
    const bool madeInDetailedView;
    juce::int64 created = 0, modified = 0, size = -1;
    juce::File previewFile;
    bool previewExists = false;

    class EditRowComponent;
    class ExportedRowComponent;

private:
    juce::String cellTexts[9], type;

    void readFileFacts();
    void updateTexts();
    juce::String makeColumnText (int columnId) const;

    JUCE_DECLARE_NON_COPYABLE (MediaItem)
};

//==============================================================================
/** Orders media items by the header's sort column, then by name, in its direction. */
struct MediaListComponent::MediaItemSorter
{
    explicit MediaItemSorter (const juce::TableHeaderComponent&);
    MediaItemSorter (int columnId, int direction) : columnId (columnId), direction (direction) {}

    int compareElements (juce::TreeViewItem*, juce::TreeViewItem*) const;

    int columnId = 0, direction = 1;
};

//==============================================================================
/** The taller row of an edit in the detailed panels: name, length, modification time,
    a "Share" button and, when the edit's preview render exists, its player.
*/
class MediaListComponent::MediaItem::EditRowComponent  : public juce::Component,
                                                         private juce::Button::Listener
{
public:
    explicit EditRowComponent (MediaItem&);
    ~EditRowComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The Share menu's items for the item's state now (1 always, 2 with a preview). */
    juce::PopupMenu createShareMenu() const;

    MediaItem& item;
    std::unique_ptr<StandardButton> shareButton;
    std::unique_ptr<AudioFileThumbnailPlayer> previewPlayer;

private:
    void buttonClicked (juce::Button*) override;
    void showShareMenu();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditRowComponent)
};

/** The "Master" button at the right end of an exported audio file's row. */
class MediaListComponent::MediaItem::ExportedRowComponent  : public juce::Component
{
public:
    explicit ExportedRowComponent (MediaItem&);
    ~ExportedRowComponent() override;

    /** The Master button's menu: "Master this file with CloudBounce" opens the mastering
        window for the item.
    */
    void showMenu();

    void paint (juce::Graphics&) override;
    void resized() override;

    MediaItem& item;
    std::unique_ptr<StandardButton> masterButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportedRowComponent)
};
