// A table of the items of several tagged library trees, grouped by library under header
// rows and filtered by a search text and by tags, with the search box above it.
#pragma once

#include "../../plugins/SearchBox.h"
#include <quorvelle_engine/utilities/quorvelle_AsyncFunctionCaller.h>

//==============================================================================
/** The rows of a grouped, filtered library table. The owner fills groups (one per
    library tree, in display order) and columns (each showing and searching one item
    property), sets searchText and requiredTags and calls updateResults.

    A group that is switched off or has no results gives no row at all; any other gives a
    header row and, when expanded, one row per result. Message thread only.
*/
class SearchableTableModel  : public juce::TableListBoxModel,
                              public juce::ChangeBroadcaster
{
public:
    /** Whether the item's value of the property matches the search text. */
    using SearchDelegate = std::function<bool (const juce::ValueTree& item, const juce::Identifier& property, juce::String& searchText)>;

    explicit SearchableTableModel (SearchDelegate);
    ~SearchableTableModel() override;

    struct Group
    {
        explicit Group (const juce::ValueTree& t)  : tree (t) {}

        /** The library's own tree (shared, not copied). */
        juce::ValueTree tree;

        /** The children that passed the last filter, in child order unless sorted since. */
        juce::Array<juce::ValueTree> results;

        bool enabled = true, expanded = true;
    };

    struct Column
    {
        int columnId = 0, propertyFlags = 0, width = 0;
        juce::String name;
        juce::Identifier property;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The table's selection changed. */
        virtual void searchSelectionChanged (SearchableTableModel&, int lastRowSelected) = 0;

        /** Rows are about to be dragged. */
        virtual void searchDragStarted (SearchableTableModel&) = 0;
    };

    /** Filters every group again and broadcasts a change message. */
    void updateResults();

    int getNumRows() override;
    void selectedRowsChanged (int lastRowSelected) override;

    /** The item a row shows; an invalid tree for a header row or a row past the end. */
    juce::ValueTree getTreeForRow (int row) const;

    /** One entry per selected row, in row order; header rows give invalid trees. */
    juce::Array<juce::ValueTree> getTreesForRows (const juce::SparseSet<int>& rows) const;

    /** The group whose header the row is, or -1. */
    int getGroupForHeaderRow (int row) const;

    /** The property a column shows and searches for items of that type: the column's
        own property (none for an index outside columns).
    */
    virtual juce::Identifier getPropertyForColumn (const juce::Identifier& treeType, int columnIndex);

    void addListener (Listener* l)              { listeners.add (l); }
    void removeListener (Listener* l)           { listeners.remove (l); }

    juce::String searchText;
    juce::StringArray requiredTags;
    juce::OwnedArray<Group> groups;
    juce::Array<Column> columns;
    juce::ListenerList<Listener> listeners;
    SearchDelegate searchDelegate;

protected:
    /** Finds the group and the result index a row shows (-1 for a header row); false for
        a row that belongs to no group.
    */
    bool placeRow (int row, int& group, int& result) const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchableTableModel)
};

//==============================================================================
/** Draws the drag image of rows as a red badge with a file count when shift is held and
    two or more files are selected in the side panels of the main window's edit window.
*/
struct RowCountBadge
{
    /** The badge image, or an invalid image when the framework's snapshot should be used. */
    static juce::Image create (juce::Component& source);

    /** The 20 by 20 badge showing the count. */
    static juce::Image draw (int count);
};

/** The table of the library search, whose drag image can be the row-count badge. */
class SidePanelTableListBoxWithRowCountBadge  : public juce::TableListBox
{
public:
    using juce::TableListBox::TableListBox;
    juce::ScaledImage createSnapshotOfRows (const juce::SparseSet<int>& rows, int& x, int& y) override;
};

/** The file list's twin of the table, with the same badge. */
class SidePanelListBoxWithRowCountBadge  : public juce::ListBox
{
public:
    using juce::ListBox::ListBox;
    juce::ScaledImage createSnapshotOfRows (const juce::SparseSet<int>& rows, int& x, int& y) override;
};

//==============================================================================
/** A search box above a table of a SearchableTableModel, with "No Results Found" over an
    empty table. The model belongs to the owner.
*/
class SearchableTaggedTable  : public juce::Component
{
public:
    SearchableTaggedTable();
    ~SearchableTaggedTable() override;

    /** Shows the model (not owned) and asks for a filter run. */
    void setModel (SearchableTableModel*);

    /** Row height, header height, scroll bar, multiple selection and a clear background. */
    void setUpTable();

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    /** Hands the typed text to the model of the enclosing table. */
    class TaggedTableSearchBox  : public SearchBox
    {
    public:
        void searchTextChanged (const juce::String&) override;
        void searchButtonClicked (juce::Component*) override;
    };

    /** Refreshes the table's rows, re-sorts and repaints (after the model's results changed). */
    void refreshTable();

    SearchableTableModel* model = nullptr;
    TaggedTableSearchBox searchBox;
    SidePanelTableListBoxWithRowCountBadge table;

    /** Callback 0 runs the model's filter. */
    quorvelle_engine::AsyncFunctionCaller asyncCaller;

    juce::String emptyText;
    juce::Colour emptyTextColour;

    static constexpr int rowHeight = 18, headerHeight = 20;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchableTaggedTable)
};
