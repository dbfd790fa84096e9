// The "Plugins" settings page: the table of known plug-ins and failed files, its scanning
// and sorting menu, the tag drop targets and the page's plug-in preferences.
#pragma once

#include "ArrangeableTreeView.h"
#include "PluginLibrary.h"
#include "SettingsPanelComponent.h"
#include "../widgets/FocusReturningDragContainer.h"
#include "../widgets/SmallWidgets.h"

//==============================================================================
/** The drag payload of plug-ins: the keys (PluginLibrary::getPluginKey) of the dragged
    plug-ins, carried as the object of a juce::var.
*/
struct PluginDragList  : public juce::ReferenceCountedObject
{
    juce::StringArray keys;

    /** The list a drag description holds, or null. */
    static PluginDragList* fromVar (const juce::var&);
};

//==============================================================================
/** The "Plugins" page. */
class PluginSettingsPanel  : public PropertySetSettingsPanel,
                             public FocusReturningDragContainer,
                             private juce::ChangeListener
{
public:
    PluginSettingsPanel();
    ~PluginSettingsPanel() override;

    //==============================================================================
    /** The table model: the known plug-ins, then the failed files. */
    class PluginTableModel  : public juce::TableListBoxModel
    {
    public:
        PluginTableModel (juce::PluginListComponent&, juce::KnownPluginList&);

        /** A "Show" switch (column 1) or thumbnail marker (column 8) of a known plug-in. */
        class CustomCell  : public juce::Component
        {
        public:
            explicit CustomCell (PluginTableModel&);

            void setRowAndColumn (int row, int columnId);
            void paint (juce::Graphics&) override;
            void mouseUp (const juce::MouseEvent&) override;
            void mouseEnter (const juce::MouseEvent&) override   { repaint(); }
            void mouseExit (const juce::MouseEvent&) override    { repaint(); }

            int row = -1, columnId = 0;

        private:
            PluginTableModel& owner;
        };

        int getNumRows() override;
        void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
        void paintCell (juce::Graphics&, int row, int columnId, int width, int height, bool selected) override;
        juce::Component* refreshComponentForCell (int row, int columnId, bool selected, juce::Component* existing) override;
        void sortOrderChanged (int columnId, bool forwards) override;
        void deleteKeyPressed (int lastRowSelected) override;
        juce::var getDragSourceDescription (const juce::SparseSet<int>& selectedRows) override;

        /** The text a cell shows (empty for the custom cells). */
        juce::String getCellText (int row, int columnId) const;

        /** Flips the "Show" switch of the selected plug-ins as a click on the cell of
            the row does (the row joins the selection first when it is not in it).
        */
        void toggleShownFromRow (int row, const juce::ModifierKeys&);

        /** The PLUGIN entry of a known row, or an invalid tree. */
        juce::ValueTree getLibraryEntry (int row) const;

        /** The stored picture of a known row's plug-in, as the library records it
            (PluginThumbnailImages::findPluginImageFile), whether or not it exists. None
            for other rows.
        */
        juce::File getThumbnailFile (int row) const;

        /** Shows the picture of a known row's plug-in in a call-out box pointing at the
            screen area, fitted into 256 × 256; nothing when it has none or it can't be
            read.
        */
        void showThumbnail (int row, juce::Rectangle<int> screenArea) const;

        juce::PluginListComponent& listComponent;
        juce::KnownPluginList& knownList;
        juce::SharedResourcePointer<PluginLibrary> library;
    };

    //==============================================================================
    /** "Add Tag" or "Remove Tag": plug-ins dropped on it get a tag chosen from a menu
        added or removed.
    */
    class PluginDropTarget  : public juce::Component,
                              public juce::DragAndDropTarget
    {
    public:
        explicit PluginDropTarget (bool addingMode);

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        bool isInterestedInDragSource (const SourceDetails&) override;
        void itemDragEnter (const SourceDetails&) override;
        void itemDragExit (const SourceDetails&) override;
        void itemDropped (const SourceDetails&) override;

        /** Asks for the tag in a menu and applies it to the plug-ins with those keys. */
        void chooseAndApplyTag (const juce::StringArray& keys);

        /** The first fill: the tag targets' scheme colour under the text colour at 0x33. */
        static juce::Colour getFillColour();

        const bool adding;
        bool dragOver = false;

    private:
        juce::SharedResourcePointer<PluginLibrary> library;
    };

    //==============================================================================
    /** An item of the custom plug-in menu tree: a "FOLDER" with a "name", or a "PLUGIN"
        naming a plug-in by its key ("idString"). It takes plug-ins dragged from the table
        and items dragged within the tree. A plug-in that the library does not know is
        drawn faded and named by its key.
    */
    class PluginTreeItem  : public ArrangeableTreeItem
    {
    public:
        PluginTreeItem (const juce::ValueTree& state, juce::UndoManager&);

        void paintItem (juce::Graphics&, int width, int height) override;
        void itemDropped (const juce::DragAndDropTarget::SourceDetails&, int insertIndex) override;
        ArrangeableTreeItem* createSubItem (const juce::ValueTree& child, juce::UndoManager&) override;
        juce::Path getIcon() override;

        /** The row's text: "Custom Plugin Menu" for the root, a folder's name, a plug-in's
            name in the library; the "idString" where that name is empty.
        */
        juce::String getRowText() const;

        /** True for a plug-in the library had no entry for when the item was made. */
        bool isMissing() const noexcept     { return missing; }

    private:
        juce::SharedResourcePointer<PluginLibrary> library;
        const bool missing;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginTreeItem)
    };

    //==============================================================================
    /** The text shown beside the page list. */
    juce::String getDescription() override;

    /** Fills the choice lists and adds the page's rows to the set. */
    void createProperties (UIPropertySet&) override;

    /** Applies a row's value; rows are named by their translated label. */
    void setProperty (const juce::String& label, const juce::var& value) override;

    /** A row's current value. */
    juce::var getProperty (const juce::String& label) override;

    /** True when "filterSelection" is 2 or 3 (a custom popup menu or tree). */
    static bool isCustomPluginSelector();

    /** Shows or hides the controls that depend on the selector kind. */
    void updateCustomMenuControls();

    /** The menu of the scanning options ("Plugin scanning options" row). */
    void showScanOptionsMenu();

    /** The menu of the thumbnail scan: the plug-ins without a picture, all of them or
        the selected rows; then the scan with a progress bar, and the table refreshed.
    */
    void showThumbnailScanMenu();

    /** The plug-ins a thumbnail scan takes for the menu's item: 1 the known plug-ins
        whose picture file does not exist, 2 all known plug-ins, 3 those of the selected
        table rows (rows of failed files skipped); none for any other item.
    */
    juce::Array<juce::PluginDescription> getPluginsForThumbnailScan (int menuResult);

    /** The menu of the "Scanning and Sorting..." button: the list actions and one scan
        item per format that can scan.
    */
    void showListOptionsMenu();

    /** The choices of the four choice rows, in their stored order, translated. */
    static juce::StringArray getSelectorChoices();
    static juce::StringArray getSortingChoices();
    static juce::StringArray getOpeningChoices();
    static juce::StringArray getPinningChoices();

    void resized() override;
    void paint (juce::Graphics&) override;
    void lookAndFeelChanged() override;

    juce::PluginListComponent& getListComponent() noexcept      { return *pluginList; }
    PluginTableModel& getTableModel() noexcept                  { return *tableModel; }
    PluginDropTarget& getAddTagTarget() noexcept                { return addTagTarget; }
    PluginDropTarget& getRemoveTagTarget() noexcept             { return removeTagTarget; }

    /** The custom plug-in menu editor (made with the rows), or null before that. */
    ArrangeableTreeView* getMenuEditor() const noexcept         { return menuEditor.get(); }
    FramedComponent& getMenuEditorFrame() noexcept              { return menuEditorFrame; }

    /** The "Scan for new or updated ..." item: for a format that searches folders, asks
        whether to scan the folders of the last scan (or the format's own), or to choose a
        folder, and remembers the folders; then scans with a progress bar.
    */
    void scanForFormat (juce::AudioPluginFormat&);

    /** Scans the folders (or, when given, only the files or identifiers) with a progress
        bar that can cancel, on the number of threads the scan options give; afterwards
        tells which files failed. True when the scan ran to its end.
    */
    bool runScan (juce::AudioPluginFormat&, const juce::FileSearchPath&, const juce::StringArray& filesOrIdentifiers);

    /** The dead-man's-pedal file that marks a plug-in that crashed a scan in this process. */
    static juce::File getDeadMansPedalFile();

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void setUpTable();
    void createMenuEditor();

    juce::SharedResourcePointer<PluginLibrary> library;
    std::unique_ptr<juce::PluginListComponent> pluginList;
    PluginTableModel* tableModel = nullptr;   // owned by the list component
    FramedComponent menuEditorFrame;
    std::unique_ptr<ArrangeableTreeView> menuEditor;
    PluginDropTarget addTagTarget { true }, removeTagTarget { false };
    juce::StringArray selectorChoices, sortingChoices, pinningChoices, openingChoices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginSettingsPanel)
};
