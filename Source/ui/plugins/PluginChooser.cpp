/*
 * Turns the user's choice of a plug-in into a new plug-in of an edit. showPluginSelectionPopup
 * deals with the text-only mode first, then builds a type tree and shows it as a folder menu, a
 * tag menu or a popup dialog. The menus hand out item ids that index a table of raw pointers into
 * that tree, so the tree has to live until the result is looked up. A dismissed chooser and an
 * item without a type both end as a null plug-in. Drags by library key go another way: they build
 * a state, and createFilterFromState makes the plug-in and applies the tempo setting.
 */
#include "PluginChooser.h"
#include "FilterPopup.h"

#include <misc/UIInteraction.h>
#include <ui/ColourScheme.h>
#include <ui/LookAndFeelInstances.h>
#include <ui/PredefinedGraphics.h>
#include <ui/settings/PluginLibrary.h>
#include <ui/widgets/MenuHelpers.h>

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_FileUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <cstdlib>

using quorvelle_engine::AudioFilter;

namespace
{
    // Leaves the menu with its default look when the shared instances don't exist yet, rather than
    // creating them just for a menu.
    void useChooserMenuLook (juce::PopupMenu& m)
    {
        if (auto* instances = LookAndFeelInstances::getInstanceWithoutCreating())
            if (instances->filterMenuLookAndFeel != nullptr)
                m.setLookAndFeel (instances->filterMenuLookAndFeel);
    }

    // These selections differ in the chooser they open, a menu for 2 and the popup for 3, but both
    // take their tree from the library's folders.
    bool usesLibraryFolders (int filterSelection)
    {
        return filterSelection == 2 || filterSelection == 3;
    }

    // Searches the sub-folders before the item's own types, so a match deeper in the tree wins
    // over one directly in this folder. Returns a pointer into the tree, which keeps ownership.
    FilterType* findTypeBelow (juce::TreeViewItem& item, const std::function<bool (const FilterType&)>& matches)
    {
        for (int i = 0; i < item.getNumSubItems(); ++i)
            if (auto* sub = dynamic_cast<FilterSubset*> (item.getSubItem (i)))
                if (auto* found = findTypeBelow (*sub, matches))
                    return found;

        for (int i = 0; i < item.getNumSubItems(); ++i)
            if (auto* type = dynamic_cast<FilterType*> (item.getSubItem (i)))
                if (matches (*type))
                    return type;

        return nullptr;
    }

    /** The format's badge among the shared small icons, or null for any other format. */
    const juce::Drawable* getFormatBadge (const juce::String& format)
    {
        // The pointers are only lent: the graphics keep the badges, so a caller that gives one to
        // a menu has to copy it first.
        auto& graphics = PredefinedGraphics::getInstance();

        if (format == "AudioUnit")          return graphics.audioUnitBadge.get();
        if (format == "VST")                return graphics.vstBadge.get();
        if (format == "VST3")               return graphics.vst3Badge.get();
        if (format == "QuorvelleInternal")  return graphics.builtInPluginBadge.get();
        return nullptr;
    }

    // Null is an ordinary input here: it is what a menu lookup gives for a dismissed menu or for
    // an entry that has no type in the tree.
    AudioFilter::Ptr createChosenFilter (quorvelle_engine::Edit& edit, const FilterType* type)
    {
        if (type == nullptr || edit.getFilterCache() == nullptr)
            return {};

        return edit.getFilterCache()->createNewFilter (type->typeName, type->description);
    }

    AudioFilter::Ptr chooseTextPlugin (quorvelle_engine::Edit& edit)
    {
        // The menu's one item has the id 1, so any other result, such as 0 for a dismissed menu,
        // makes nothing.
        if (UIInteraction::showPopupMenu (createTextPluginMenu()) != 1 || edit.getFilterCache() == nullptr)
            return {};

        juce::ValueTree v (ModelIds::FILTER);
        v.setProperty (ModelIds::type, "text", nullptr);
        return edit.getFilterCache()->getOrCreateFilterForState (v);
    }
}

//==============================================================================
FilterMenu::FilterMenu (FilterSubset& folder)
{
    // Assigned in the body and not in an initialiser list because createMenu appends to types,
    // which is declared after menu and would not be constructed yet.
    menu = createMenu (folder);
}

// Recurses into the sub-folders, and all levels append to the same types table, so ids run on
// across sub-menus. With a folder holding x and y next to a type z, x gets 1, y gets 2 and z gets
// 3.
juce::PopupMenu FilterMenu::createMenu (FilterSubset& folder)
{
    juce::PopupMenu m;
    useChooserMenuLook (m);

    if (! folder.isOpen())
        folder.setOpen (true);

    // Two passes over the same items put every sub-menu above the folder's own types, whatever
    // their order in the tree.
    for (int i = 0; i < folder.getNumSubItems(); ++i)
        if (auto* sub = dynamic_cast<FilterSubset*> (folder.getSubItem (i)))
            m.addSubMenu (sub->name, createMenu (*sub), true,
                          createDrawableFromPath (PredefinedGraphics::getInstance().folder));

    for (int i = 0; i < folder.getNumSubItems(); ++i)
    {
        if (auto* type = dynamic_cast<FilterType*> (folder.getSubItem (i)))
        {
            // The type goes into the table first, so the new size is its id: the first type makes
            // the size 1 and is found again at index 0.
            types.add (type);
            m.addItem (types.size(), type->description.name, true, false, createDrawableFromPath (type->getIcon()));
        }
    }

    return m;
}

FilterMenu::FilterMenu (FilterSubset& root, PluginLibrary& library)
{
    useChooserMenuLook (menu);

    if (! root.isOpen())
        root.setOpen (true);

    // The racks folder is recognised by its translated name, so this text has to match the one the
    // tree gives that folder.
    for (int i = 0; i < root.getNumSubItems(); ++i)
        if (auto* sub = dynamic_cast<FilterSubset*> (root.getSubItem (i)); sub != nullptr && sub->name == TRANS("Plugin Racks"))
            menu.addSubMenu (sub->name, createMenu (*sub), true,
                             createDrawableFromPath (PredefinedGraphics::getInstance().folder));

    if (menu.getNumItems() > 0)
        menu.addSeparator();

    // Has to come before getAllTags below, which supplies the sub-menus.
    library.rebuildTagList();
    const bool showAll = UserSettings::getInstance().getBool ("showAllPlugins", false);
    juce::Array<juce::ValueTree> offered;

    for (const auto& entry : library.state)
        if (showAll || ! (bool) entry[ModelIds::disabled])
            offered.add (entry);

    juce::PopupMenu untagged;

    // An entry is added once for each place it appears in. One with two tags gets two items with
    // different ids, and both lead to the same type.
    for (auto& entry : offered)
        if (quorvelle_engine::getTagsFromTree (entry).isEmpty())
            addLibraryPluginMenuItem (untagged, root, entry);

    if (untagged.getNumItems() > 0)
        menu.addSubMenu (TRANS("Untagged"), untagged, true, createDrawableFromPath (PredefinedGraphics::getInstance().folder));

    for (auto& tag : library.getAllTags())
    {
        juce::PopupMenu tagged;

        // Matching uses the tag as stored. Underscores become spaces only in the title, so
        // "Low_End" is matched as such and shown as "Low End".
        for (auto& entry : offered)
            if (quorvelle_engine::getTagsFromTree (entry).contains (tag))
                addLibraryPluginMenuItem (tagged, root, entry);

        menu.addSubMenu (tag.replace ("_", " "), tagged, true, createDrawableFromPath (PredefinedGraphics::getInstance().folder));
    }
}

void FilterMenu::addLibraryPluginMenuItem (juce::PopupMenu& m, FilterSubset& root, const juce::ValueTree& entry)
{
    const auto id = entry[ModelIds::idString].toString();
    // The whole tree is searched for the unique name before the looser type name is tried, so an
    // exact match is never lost to a type name met earlier.
    auto* type = findTypeBelow (root, [&] (const FilterType& t) { return t.getUniqueName() == id; });

    if (type == nullptr)
        type = findTypeBelow (root, [&] (const FilterType& t) { return t.typeName == id; });

    // An entry the tree does not offer keeps its item, which then makes nothing.
    types.add (type);

    std::unique_ptr<juce::Drawable> icon;

    if (auto* badge = getFormatBadge (entry[ModelIds::format].toString()))
        icon = badge->createCopy();

    m.addItem (types.size(), entry[ModelIds::name].toString(), true, false, std::move (icon));
}

FilterType* FilterMenu::findFilterTypeForMenuID (int result) const
{
    // juce::Array's operator[] checks the range and gives a null pointer outside it, so result 0,
    // which becomes index -1, needs no test of its own.
    return types[result - 1];
}

juce::PopupMenu createTextPluginMenu()
{
    auto& badge = PredefinedGraphics::getInstance().textPluginBadge;

    juce::PopupMenu m;
    m.addItem (1, TRANS ("Text"), true, false, badge != nullptr ? badge->createCopy() : nullptr);
    return m;
}

//==============================================================================
AudioFilter::Ptr showPluginSelectionPopup (int mode, quorvelle_engine::Edit& edit)
{
    CRASH_TRACER;

    if (mode == ChooserMode::textOnly)
        return chooseTextPlugin (edit);

    if (mode != ChooserMode::trackPlugins && mode != ChooserMode::clipPlugins)
        return {};

    // Selection 0 is a menu of the known plug-ins, 2 a menu of the library's folders and 4 the
    // menu by tags. Any other value opens the popup, with the library's folders for 3 and the
    // known plug-ins otherwise.
    const int filterSelection = getFilterSelection();
    juce::SharedResourcePointer<PluginLibrary> library;
    // Declared outside the branches so that it outlives each FilterMenu, whose table points into
    // it.
    auto root = createPluginTypeTree (edit, mode);

    if (filterSelection == 0 || filterSelection == 2)
    {
        FilterMenu m (*root);
        return createChosenFilter (edit, m.findFilterTypeForMenuID (UIInteraction::showPopupMenu (m.menu)));
    }

    if (filterSelection == 4)
    {
        FilterMenu m (*root, *library);
        return createChosenFilter (edit, m.findFilterTypeForMenuID (UIInteraction::showPopupMenu (m.menu)));
    }

    FilterPopup popup (std::move (root));

    if (UIInteraction::canShowWindows())
    {
        popup.addToDesktop (juce::ComponentPeer::windowHasDropShadow);
        popup.setVisible (true);
    }

    // Runs the dialog even when no window may be shown; only the result 1 counts as a choice.
    if (UIInteraction::runModalDialog (popup) != 1)
        return {};

    // The popup took over the tree, so the chosen type is used here while the popup is still in
    // scope.
    return createChosenFilter (edit, popup.chosenType);
}

//==============================================================================
int getFilterSelection()
{
    return std::atoi (UserSettings::getInstance().getString ("filterSelection", "0").toRawUTF8());
}

std::unique_ptr<FilterSubset> createPluginTypeTree (quorvelle_engine::Edit& edit, int mode)
{
    juce::SharedResourcePointer<PluginLibrary> library;
    std::unique_ptr<juce::KnownPluginList::PluginTree> plugins;

    if (usesLibraryFolders (getFilterSelection()))
    {
        plugins = createPluginTreeFromLibrary (*library);
    }
    else
    {
        juce::Array<juce::PluginDescription> known;

        // Without a manager the list stays empty and a tree is still built from it.
        if (auto* manager = quorvelle_engine::FilterManager::getInstance())
            known = manager->knownPluginList.getTypes();

        plugins = createKnownPluginTree (known, getPluginSortMethod());
    }

    // Instruments have to go before the FilterSubset is built from this tree.
    if (mode == ChooserMode::clipPlugins)
        removeInstrumentsFromTree (*plugins);

    return std::make_unique<FilterSubset> (edit, *plugins, mode);
}

//==============================================================================
void applyTempoRemappingToNewFilter (AudioFilter& filter)
{
    // Loads the settings before the flag is read on the next line.
    loadRemapOnTempoSettings();

    // Only ever switches the property on; a plug-in that already follows tempo changes is not
    // written to again.
    if (remapPluginAutomationOnTempo.load() && ! filter.remapOnTempoChange.get())
        filter.remapOnTempoChange = true;
}

AudioFilter::Ptr createFilterFromState (quorvelle_engine::Edit& edit, const juce::ValueTree& filterState)
{
    if (edit.getFilterCache() == nullptr)
        return {};

    auto filter = edit.getFilterCache()->getOrCreateFilterForState (filterState);

    if (filter != nullptr)
        applyTempoRemappingToNewFilter (*filter);

    return filter;
}

NewPluginDragSource::NewPluginDragSource (const juce::String& id)  : idString (id)
{
}

AudioFilter::Ptr NewPluginDragSource::createFilter (quorvelle_engine::Edit& edit, int mode, bool create)
{
    if (mode == ChooserMode::textOnly || ! create)
        return {};

    // Known external plug-ins are tried first, so an identifier that matches one never reaches the
    // built-in path below.
    if (auto* manager = quorvelle_engine::FilterManager::getInstance())
        if (auto known = manager->knownPluginList.getTypeForIdentifierString (idString))
            return createFilterFromState (edit, quorvelle_engine::VSTPlugin::create (*known));

    juce::ValueTree state (ModelIds::FILTER);
    state.setProperty (ModelIds::type, idString, nullptr);
    return createFilterFromState (edit, state);
}

juce::String NewPluginDragSource::getNameOfNewFilter()
{
    if (auto* manager = quorvelle_engine::FilterManager::getInstance())
        if (auto known = manager->knownPluginList.getTypeForIdentifierString (idString))
            return known->name;

    // Looks in the same order as createFilter, external before built-in, so the name shown belongs
    // to the plug-in a drop would make.
    for (auto& d : getBuiltInFilterTypes())
        if (d.fileOrIdentifier == idString)
            return d.name;

    return idString;
}
