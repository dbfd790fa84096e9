#pragma once

// Asking the user which plug-in to insert: the chooser menus and the call that shows
// the chooser the user setting "filterSelection" names and makes the chosen plug-in.

#include "FilterType.h"

namespace quorvelle_engine { class AudioFilter; }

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

    /** The type whose item gave this menu result, or null (0, or an id of no item). */
    FilterType* findFilterTypeForMenuID (int result) const;

    juce::PopupMenu menu;

private:
    juce::PopupMenu createMenu (FilterSubset&);

    juce::Array<FilterType*> types;     // item id = index + 1
};

/** A drawable of the path filled in the scheme's text colour: the menus' icons. */
std::unique_ptr<juce::Drawable> createDrawableFromPath (const juce::Path&);

/** The menu of the text-only chooser: one item "Text" with the id 1. */
juce::PopupMenu createTextPluginMenu();
