// The table model of the side panel's search pane: the loop, preset and plug-in library
// trees as grouped rows with icons and tags, their sorting, menus and drags.
#pragma once

#include "SearchableTaggedTable.h"

//==============================================================================
/** Lists LOOP, PRESET and PLUGIN items of the three library trees. Columns (ids are the
    indexes of columns): 0 "id" (searched, not in the header), 1 icon, 2 "Name" (a
    loop's file name), 3 "Format" (hidden at first), 4 "Tags", 5 "Category",
    6 "Manufacturer", 7 "idString" (never shown). Dragging loops carries their files,
    a preset the PRESET tree, a plug-in a drag source that creates it.
*/
class SearchPanelModel  : public SearchableTableModel
{
public:
    SearchPanelModel (SearchDelegate, juce::Font);

    /** The eight columns the search pane installs. */
    static juce::Array<Column> createColumns();

    /** The matcher: the value of the property as text (a path's file name only)
        contains the search text, ignoring case; an empty search text matches.
    */
    static SearchDelegate getSearchDelegate();

    /** 1 for a PRESETS group, 2 for PLUGINS, else 0 (also outside groups). */
    int getGroupKind (int groupIndex) const;

    /** "loop", "preset" or "plugin" for the library trees, else empty. */
    static juce::String getLibraryKindName (const juce::ValueTree&);

    /** The kind number of a tree type: 0 for LOOPS, 1 PRESETS, 2 PLUGINS, -1 otherwise. */
    static int getKindOfTreeType (const juce::Identifier&);

    /** The text a cell shows. */
    static juce::String getCellText (const juce::ValueTree& item, const juce::Identifier& property);

    /** The files of the items: readable audio, MIDI and edit files only. */
    static juce::Array<juce::File> getFilesForItems (const juce::Array<juce::ValueTree>&);

    /** The icon of an item, or an empty path. */
    static juce::Path getIconForItem (const juce::ValueTree& item);

    juce::Identifier getPropertyForColumn (const juce::Identifier& treeType, int columnIndex) override;

    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int columnId, int width, int height, bool selected) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent&) override;
    void sortOrderChanged (int columnId, bool isForwards) override;
    int getColumnAutoSizeWidth (int columnId) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;

    /** The context menu of the selected items (the clicked one first). */
    void showItemMenu (const juce::Array<juce::ValueTree>& items);

    /** Asks and removes the presets from the library. */
    static void deletePresets (const juce::Array<juce::ValueTree>& presets);

    /** The comparison of a sort by one property. */
    struct PropertySorter
    {
        juce::Identifier property;
        int direction = 1;

        int compareElements (const juce::ValueTree& a, const juce::ValueTree& b) const
        {
            return direction * a[property].toString().compareNatural (b[property].toString());
        }
    };

    juce::Font font;
    juce::WeakReference<juce::Component> mainWindow;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchPanelModel)
};
