#pragma once

// Asking the user which plug-in to insert: the chooser menus and the call that shows
// the chooser the user setting "filterSelection" names and makes the chosen plug-in.

#include "FilterType.h"
#include <ui/edit/NewItemGenerators.h>

namespace quorvelle_engine { class AudioFilter; }
class PluginLibrary;

//==============================================================================
/** A menu of a type tree's folder (sub-menus for its folders, then its types) with the
    table of its item ids. Ids are handed out in menu order from 1, so two types never
    share one, whatever their names; 0 stays the dismissed menu's result.
*/
class FilterMenu
{
public:
    /** Builds the menu of the folder's contents, opening the folders it visits. The
        folder and its items must outlive every lookup.
    */
    explicit FilterMenu (FilterSubset&);

    /** The menu by tags over a type tree's root: the root's "Plugin Racks" folder, then
        "Untagged" and one sub-menu per tag of the library (underscores shown as spaces),
        each holding the library's entries of that tag. Entries switched off in the
        library are left out unless the user setting "showAllPlugins" is on. An entry's
        item finds its type in the tree by the type's unique name, else by its type name;
        one that the tree does not offer (an instrument in a clip tree) finds none.
    */
    FilterMenu (FilterSubset& root, PluginLibrary&);

    /** The type whose item gave this menu result, or null (0, or an id of no item). */
    FilterType* findFilterTypeForMenuID (int result) const;

    juce::PopupMenu menu;

private:
    juce::PopupMenu createMenu (FilterSubset&);
    void addLibraryPluginMenuItem (juce::PopupMenu&, FilterSubset& root, const juce::ValueTree& entry);

    juce::Array<FilterType*> types;     // item id = index + 1
};

/** The menu of the text-only chooser: one item "Text" with the id 1. */
juce::PopupMenu createTextPluginMenu();

/** A fresh type tree for a chooser of the mode (0 or 2): its external plug-ins follow the
    plug-in library's folders when the user setting "filterSelection" is 2 or 3, else the
    known-plug-in list sorted by "filterSort"; a clip tree (mode 2) has no instruments.
*/
std::unique_ptr<FilterSubset> createPluginTypeTree (quorvelle_engine::Edit&, int mode);

/** The value of the user setting "filterSelection" (0 when it is not a number). */
int getFilterSelection();

//==============================================================================
/** The plug-in for a FILTER state, through the edit's plug-in cache; when the tempo
    settings ask that new plug-ins' automation follow tempo changes, the plug-in is
    marked so. Null when the cache cannot make it.
*/
juce::ReferenceCountedObjectPtr<quorvelle_engine::AudioFilter> createFilterFromState (quorvelle_engine::Edit&, const juce::ValueTree& filterState);

/** Marks a new plug-in's automation to follow tempo changes when the setting
    "remapPluginAutomationOnTempo" (read once per run) is on.
*/
void applyTempoRemappingToNewFilter (quorvelle_engine::AudioFilter&);

/** The drag of a plug-in named by its library key, from a list that is not a chooser:
    the identifier string of a known external plug-in, or a built-in type name. A drop
    makes a new plug-in of that kind (anywhere but on a text-only place).
*/
struct NewPluginDragSource  : public FilterDragSource
{
    explicit NewPluginDragSource (const juce::String& idString);

    /** Null in mode 1 or when create is false. A known external plug-in's identifier
        makes that plug-in; any other text makes the built-in type of that name, which
        fails (null) when there is none.
    */
    juce::ReferenceCountedObjectPtr<quorvelle_engine::AudioFilter> createFilter (quorvelle_engine::Edit&, int mode, bool create) override;
    bool createsNewFilter() override        { return true; }

    /** The known plug-in's name, a built-in type's display name, else the identifier. */
    juce::String getNameOfNewFilter() override;

    const juce::String idString;
};
