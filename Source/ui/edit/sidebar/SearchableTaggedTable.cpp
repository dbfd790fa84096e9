// A table of the items of several tagged library trees, grouped by library under header
// rows and filtered by a search text and by tags, with the search box above it.
#include "SearchableTaggedTable.h"
#include "SearchPanel.h"
#include "SidePanelPanes.h"
#include "../../ColourScheme.h"
#include "../../LookAndFeelInstances.h"
#include "../../QuorvelleLookAndFeelMethods.h"
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_FileUtilities.h>

// Turns the library trees into table rows in two stages. updateResults refills each group's result
// list from searchText and requiredTags, and getNumRows and placeRow then both work out the row
// layout from those lists. Typed text travels from the search box into the model, which filters at
// once before the table is refreshed, while a newly set model is filtered a little later through
// asyncCaller. Groups and columns must be filled before a filter run, because an item is matched
// through the columns' properties and without columns no item passes.
SearchableTableModel::SearchableTableModel (SearchDelegate d)  : searchDelegate (std::move (d))
{
    jassert (searchDelegate != nullptr);
}

SearchableTableModel::~SearchableTableModel() = default;

juce::Identifier SearchableTableModel::getPropertyForColumn (const juce::Identifier&, int columnIndex)
{
    if (juce::isPositiveAndBelow (columnIndex, columns.size()))
        return columns.getReference (columnIndex).property;

    return {};
}

// An item passes when at least one column property it has matches and it carries all the required
// tags. The lists are rebuilt in child order, so any earlier sort is gone until the table sorts
// again.
void SearchableTableModel::updateResults()
{
    CRASH_TRACER;

    for (auto* group : groups)
    {
        group->results.clearQuick();

        // A switched-off group ends up with an empty list, which is what lets placeRow skip it by
        // its count alone. After enabled changes, this method has to run before rows are looked up
        // again.
        if (! group->enabled || ! group->tree.isValid())
            continue;

        juce::Identifier lastType;
        juce::Array<juce::Identifier> properties;
        bool first = true;

        for (const auto& child : group->tree)
        {
            // The properties are worked out once per run of children of one type.
            if (first || child.getType() != lastType)
            {
                first = false;
                lastType = child.getType();
                properties.clearQuick();

                for (int i = 0; i < columns.size(); ++i)
                    properties.add (getPropertyForColumn (lastType, i));
            }

            bool matches = false;

            for (auto& p : properties)
            {
                // With an empty search text the delegate is not asked, but the item still needs
                // one of the column properties: a child that has none of them is left out even
                // then.
                if (p.isValid() && child.hasProperty (p)
                     && (searchText.isEmpty() || searchDelegate (child, p, searchText)))
                {
                    matches = true;
                    break;
                }
            }

            if (! matches)
                continue;

            if (! requiredTags.isEmpty())
            {
                // All the tags are needed, not just one: with "drums" and "loud" required, an item
                // tagged only "drums" is dropped.
                const auto tags = quorvelle_engine::getTagsFromTree (child);
                bool hasAll = true;

                for (auto& t : requiredTags)
                    if (! tags.contains (t))   // exact, case-sensitive
                        hasAll = false;

                if (! hasAll)
                    continue;
            }

            group->results.add (child);
        }
    }

    // The message is delivered later on the message thread, and several calls in a row may reach
    // listeners as one.
    sendChangeMessage();
}

// Three expanded results, an empty group and five collapsed results make 4 + 0 + 1 = 5 rows.
int SearchableTableModel::getNumRows()
{
    int n = 0;

    for (auto* g : groups)
        if (g->enabled && ! g->results.isEmpty())
            n += 1 + (g->expanded ? g->results.size() : 0);

    return n;
}

// Walks the groups with sum as the row of the current group's header. With two expanded groups of
// 2 and 3 results, row 3 is the second header and row 4 gives result 4 - 3 - 1 = 0 of that group.
// A row past the end leaves both outputs untouched.
bool SearchableTableModel::placeRow (int row, int& groupIndex, int& result) const
{
    int sum = 0;

    for (int i = 0; i < groups.size(); ++i)
    {
        auto* g = groups.getUnchecked (i);
        const int n = g->results.size();

        if (n == 0)
            continue;

        if (row == sum)
        {
            groupIndex = i;
            result = -1;
            return true;
        }

        // The header was dealt with above, so distances 1 to n are results 0 to n - 1. A collapsed
        // group falls through and counts only its header.
        if (row - sum <= n && g->expanded)
        {
            groupIndex = i;
            result = row - sum - 1;
            return true;
        }

        sum += g->expanded ? n + 1 : 1;
    }

    return false;
}

juce::ValueTree SearchableTableModel::getTreeForRow (int row) const
{
    int g = -1, r = -1;

    if (placeRow (row, g, r) && r >= 0)
        return groups.getUnchecked (g)->results[r];

    return {};
}

int SearchableTableModel::getGroupForHeaderRow (int row) const
{
    int g = -1, r = -1;
    return placeRow (row, g, r) && r < 0 ? g : -1;
}

// The size of a SparseSet counts single rows, not ranges, so rows 2 to 4 give three entries.
// Header rows keep their place as invalid trees, so callers must test each entry.
juce::Array<juce::ValueTree> SearchableTableModel::getTreesForRows (const juce::SparseSet<int>& rows) const
{
    juce::Array<juce::ValueTree> trees;

    for (int i = 0; i < rows.size(); ++i)
        trees.add (getTreeForRow (rows[i]));

    return trees;
}

void SearchableTableModel::selectedRowsChanged (int lastRowSelected)
{
    listeners.call ([&] (Listener& l) { l.searchSelectionChanged (*this, lastRowSelected); });
}

//==============================================================================
juce::Image RowCountBadge::draw (int count)
{
    juce::Image image (juce::Image::ARGB, 20, 20, true);
    juce::Graphics g (image);

    juce::Path circle;
    // The 18 pixel circle leaves a one pixel margin in the image, which keeps the outline from
    // being cut off at the edges.
    circle.addEllipse (1.0f, 1.0f, 18.0f, 18.0f);
    juce::Path outline;
    juce::PathStrokeType (1.0f).createStrokedPath (outline, circle);

    g.setColour (schemeColours.red);
    g.fillPath (circle);
    g.setColour (schemeColours.red.darker (0.3f));
    g.fillPath (outline);

    g.setColour (schemeColours.light);
    g.setFont (18.0f);
    g.drawText (juce::String (count), 0, 0, 20, 20, juce::Justification::centred, true);
    return image;
}

// An invalid image is the signal for both list classes to fall back to the normal snapshot. Shift
// is tested first, so an ordinary drag never gathers the selected files.
juce::Image RowCountBadge::create (juce::Component& source)
{
    if (! juce::ModifierKeys::currentModifiers.isShiftDown())
        return {};

    auto* window = SidePanelPanes::findMainWindowStripWindow (source);

    if (window == nullptr)
        return {};

    const int count = SidePanelPanes::getSelectedFilesInSidePanels (*window).size();
    return count >= 2 ? draw (count) : juce::Image();
}

juce::ScaledImage SidePanelTableListBoxWithRowCountBadge::createSnapshotOfRows (const juce::SparseSet<int>& rows, int& x, int& y)
{
    auto badge = RowCountBadge::create (*this);

    if (! badge.isValid())
        return juce::TableListBox::createSnapshotOfRows (rows, x, y);

    // The badge sits just below and to the right of the pointer.
    const auto mouse = getMouseXYRelative();
    x = mouse.x + 4;
    y = mouse.y + 4;
    return juce::ScaledImage (badge);
}

juce::ScaledImage SidePanelListBoxWithRowCountBadge::createSnapshotOfRows (const juce::SparseSet<int>& rows, int& x, int& y)
{
    auto badge = RowCountBadge::create (*this);

    if (! badge.isValid())
        return juce::ListBox::createSnapshotOfRows (rows, x, y);

    const auto mouse = getMouseXYRelative();
    x = mouse.x + 4;
    y = mouse.y + 4;
    return juce::ScaledImage (badge);
}

//==============================================================================
SearchableTaggedTable::SearchableTaggedTable()
{
    addAndMakeVisible (searchBox);
    addAndMakeVisible (table);
    table.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentWhite);
    emptyText = TRANS("No Results Found");

    // The callback runs after setModel has returned, when the model may have been set to null
    // again, hence the test.
    asyncCaller.addFunction (0, [this]
    {
        if (model != nullptr)
            model->updateResults();
    });

    // The framework does not call this for a new component, so the text colour and header look are
    // fetched here once.
    lookAndFeelChanged();
}

SearchableTaggedTable::~SearchableTaggedTable()
{
    // The model belongs to the owner, so the table lets go of it before the table itself is
    // destroyed.
    table.setModel (nullptr);
}

// The table first shows whatever results the model already holds. The filter run that follows only
// broadcasts a change, which this class does not listen to, so the owner has to answer it with
// refreshTable.
void SearchableTaggedTable::setModel (SearchableTableModel* m)
{
    model = m;
    table.setModel (m);
    table.updateContent();
    asyncCaller.triggerFunction (0);
}

void SearchableTaggedTable::setUpTable()
{
    table.setRowHeight (rowHeight);
    table.setHeaderHeight (headerHeight);
    table.getViewport()->setScrollBarThickness (10);
    table.setMultipleSelectionEnabled (true);
    table.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentWhite);
}

// The row count is updated first, then the header is asked to sort again, because a filter run
// leaves results in child order. The header passes the sort on to the model asynchronously. The
// last repaint covers the empty-table text, which this component draws itself.
void SearchableTaggedTable::refreshTable()
{
    table.updateContent();
    table.getHeader().reSortTable();
    table.getHeader().repaint();
    table.repaint();
    repaint();
}

void SearchableTaggedTable::lookAndFeelChanged()
{
    emptyTextColour = schemeColours.schemeTextColour;

    if (auto* instances = LookAndFeelInstances::getInstanceWithoutCreating())
        if (instances->tableHeaderLookAndFeel != nullptr && &table.getLookAndFeel() != instances->tableHeaderLookAndFeel)
            table.setLookAndFeel (instances->tableHeaderLookAndFeel);
}

// At 200 by 300 the search box takes the top 25 pixels and the table gets x 6, y 27, width 192 and
// height 271.
void SearchableTaggedTable::resized()
{
    const int w = getWidth(), h = getHeight();
    const int s = std::min (h, 25);
    searchBox.setBounds (0, 0, w, s);
    table.setBounds (6, s + 2, std::max (0, w - 8), std::max (0, h - s) - 4);
}

void SearchableTaggedTable::paint (juce::Graphics& g)
{
    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
    {
        const int header = table.getHeaderHeight();
        // The frame surrounds the rows but not the header. For a 200 by 300 component with a 20
        // pixel header it runs from x 0, y 41 to the right and bottom edges.
        juce::Rectangle<int> box (table.getX() - 6, table.getY() + header - 6, table.getWidth() + 8,
                                  std::max (0, table.getHeight() + 8 - header));
        methods->drawFramedBox (g, box, true, false);
    }
}

void SearchableTaggedTable::paintOverChildren (juce::Graphics& g)
{
    // Drawn over the children, as the table would otherwise lie on top of the text. A collapsed
    // group with results still has its header row, so the text stays away.
    if (model == nullptr || model->getNumRows() > 0)
        return;

    g.setColour (emptyTextColour);
    g.setFont (14.0f);
    g.drawText (emptyText, getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
void SearchableTaggedTable::TaggedTableSearchBox::searchTextChanged (const juce::String& text)
{
    auto* owner = findParentComponentOfClass<SearchableTaggedTable>();

    if (owner == nullptr || owner->model == nullptr)
        return;

    // The filter runs only when the text really differs, but the table is refreshed either way.
    if (text != owner->model->searchText)
    {
        owner->model->searchText = text;
        owner->model->updateResults();
    }

    owner->refreshTable();
}

void SearchableTaggedTable::TaggedTableSearchBox::searchButtonClicked (juce::Component* button)
{
    if (auto* pane = findParentComponentOfClass<SearchPanel>())
        if (auto* b = dynamic_cast<juce::Button*> (button))
            pane->showLibraryMenu (*b);
}
