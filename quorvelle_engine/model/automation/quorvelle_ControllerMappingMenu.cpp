// The parameter menu of a row of the controller mappings window: presets, then every plug-in's parameters by where the plug-in sits.
#include <quorvelle_engine/model/automation/quorvelle_ParameterControlMappings.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableEditElement.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterType.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <algorithm>

namespace quorvelle_engine
{

namespace
{
    // One counter runs through the whole menu, which keeps the ids distinct; the first id given
    // out is the base plus 1. The ids must stay outside the preset ranges, since
    // showMappingsListForRow tests those first.
    int takeNextID (int& itemCounter)
    {
        return ParameterControlMappings::firstParameterItemID + ++itemCounter;
    }

    /** An "Add all parameters" item, a separator, then the tree's level below it; the menu
        is worth showing when it holds more than that first item.
    */
    juce::PopupMenu buildAddAllMenu (const ParameterTreeNode& node, juce::Array<ParameterControlMappings::MenuEntry>& entries,
                                     int& itemCounter, int addAllID)
    {
        juce::PopupMenu menu;
        menu.addItem (addAllID, TRANS("Add all parameters"));
        menu.addSeparator();
        // Handing on addAllID makes the walk file the parameters directly in this node under the
        // "Add all parameters" item too.
        ParameterControlMappings::addParameterTreeToMenu (node, menu, entries, itemCounter, addAllID);
        ParameterControlMappings::removeFirstItemOfLongMenu (menu);
        return menu;
    }

    void addPluginSubMenu (AudioFilter& plugin, juce::PopupMenu& parent,
                           juce::Array<ParameterControlMappings::MenuEntry>& entries, int& itemCounter)
    {
        // The id is used up even when the submenu is then left out. Gaps do no harm, because a
        // choice is looked up in the entries and not computed from its id.
        const int addAllID = takeNextID (itemCounter);
        auto menu = buildAddAllMenu (plugin.getParameterTreeRoot(), entries, itemCounter, addAllID);

        if (menu.getNumItems() > 1)
            parent.addSubMenu (plugin.getName(), menu);
    }

    /** The names in alphabetical order, each item's id the base plus the name's position. */
    juce::PopupMenu buildSortedMenu (const juce::StringArray& names, int baseID)
    {
        juce::PopupMenu menu;
        addSortedItemsToMenu (menu, names, baseID);
        return menu;
    }
}

//==============================================================================
void ParameterControlMappings::addParameterTreeToMenu (const ParameterTreeNode& node, juce::PopupMenu& menu,
                                                       juce::Array<MenuEntry>& entries, int& itemCounter, int addAllID)
{
    // Sub-nodes are handled in tree order, groups by recursion through buildAddAllMenu. Each one
    // takes an id, whether or not an item comes of it.
    for (auto* sub : node.subNodes)
    {
        const int id = takeNextID (itemCounter);

        if (sub->type == ParameterTreeNode::parameterType)
        {
            auto* p = sub->parameter.get();

            if (p == nullptr)
                continue;

            const bool active = p->isParameterActive();

            // An inactive parameter is shown disabled and gets no entry, so "Add all parameters"
            // leaves it out as well.
            if (active)
            {
                entries.add ({ p, id });

                // An active parameter is entered twice. If a group's item has id 5 and its two
                // parameters 6 and 7, the entries are 6, 5, 7, 5: choosing 6 finds one parameter
                // and choosing 5 finds both. An addAllID of 0 means that the menu has no such
                // item.
                if (addAllID != 0)
                    entries.add ({ p, addAllID });
            }

            // Shows only the part behind the last separator, as the submenus already give the
            // path: "Band 1 >> Gain" becomes "Gain". A name without a separator is kept whole.
            menu.addItem (id, p->getParameterName().fromLastOccurrenceOf (" >> ", false, false), active);
        }
        else
        {
            // A group's "Add all parameters" covers only the parameters directly in it.
            auto groupMenu = buildAddAllMenu (*sub, entries, itemCounter, id);

            if (groupMenu.getNumItems() > 1)
                menu.addSubMenu (sub->name, groupMenu);
        }
    }
}

void ParameterControlMappings::removeFirstItemOfLongMenu (juce::PopupMenu& menu)
{
    // Separators are not counted, so in an "Add all parameters" menu the limit is reached with 201
    // further items.
    if (menu.getNumItems() < 202)
        return;

    // These pointers lead into the menu's own items, so the menu may be replaced only after the
    // result has been built from them.
    juce::Array<const juce::PopupMenu::Item*> items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.add (&it.getItem());

    // Takes out the first real item, whatever it is, so the caller must have put the dispensable
    // one at the top.
    for (int i = 0; i < items.size(); ++i)
    {
        if (! items.getUnchecked (i)->isSeparator)
        {
            items.remove (i);
            break;
        }
    }

    while (! items.isEmpty() && items.getLast()->isSeparator)
        items.removeLast();

    juce::PopupMenu result;

    for (auto* item : items)
        result.addItem (*item);

    menu = std::move (result);
}

juce::String ParameterControlMappings::getPluginMenuName (AudioFilter& plugin) const
{
    // The track's name tells apart plug-ins of the same name, as in "Bass >> EQ"; a plug-in for
    // which no track is found goes by its own name.
    if (auto* track = edit.getTrackContainingFilter (&plugin))
        return track->getName() + " >> " + plugin.getName();

    return plugin.getName();
}

ParameterControlMappings::RowMenu ParameterControlMappings::buildMenu()
{
    CRASH_TRACER;
    RowMenu result;
    auto& menu = result.menu;
    int itemCounter = 0;

    // The presets.
    juce::StringArray presetNames;

    for (auto& preset : getPresets())
        presetNames.add (preset.first);

    {
        juce::Array<AudioFilter*> mapped;

        {
            // The lock guards the mapped parameters only while their plug-ins are gathered;
            // sorting and menu building work on the local list.
            const juce::ScopedLock sl (lock);

            for (auto* p : parameters)
                if (p != nullptr)
                    if (auto* plugin = dynamic_cast<AudioFilter*> (&p->getOwner()))
                        mapped.addIfNotAlreadyThere (plugin);
        }

        // A stable sort, so plug-ins with equal menu names stay in the order of their mappings.
        std::stable_sort (mapped.begin(), mapped.end(), [this] (AudioFilter* a, AudioFilter* b)
        {
            return getPluginMenuName (*a).compareIgnoreCase (getPluginMenuName (*b)) < 0;
        });

        juce::PopupMenu saveMenu;

        for (int i = 0; i < mapped.size(); ++i)
            saveMenu.addItem (savePresetBaseID + i, getPluginMenuName (*mapped.getUnchecked (i)));

        // Must keep the order used for the ids above, since the chosen id minus savePresetBaseID
        // is the index into this list.
        result.savePresetPlugins = mapped;

        // The ids follow the order of getPresets() and not the sorted display: of "Zed" and
        // "Alpha", "Alpha" is shown first but has the base plus 1. That offset is later used as
        // the preset index. With no presets the submenu is shown disabled.
        menu.addSubMenu (TRANS("Load presets"), buildSortedMenu (presetNames, loadPresetBaseID), ! presetNames.isEmpty());
        menu.addSubMenu (TRANS("Save preset"), saveMenu, ! mapped.isEmpty());
        menu.addSubMenu (TRANS("Delete presets"), buildSortedMenu (presetNames, deletePresetBaseID), ! presetNames.isEmpty());
        menu.addSeparator();
    }

    // The master volume's parameters directly, then the master plug-ins.
    {
        juce::PopupMenu masterMenu;

        // Passes 0 because these parameters sit directly in the master menu, without an "Add all
        // parameters" item.
        if (auto* volume = edit.getMasterVolumeFilter())
            addParameterTreeToMenu (volume->getParameterTreeRoot(), masterMenu, result.entries, itemCounter, 0);

        if (auto* list = edit.getMasterFilterList())
            for (auto* f : list->getFilters())
                addPluginSubMenu (*f, masterMenu, result.entries, itemCounter);

        if (masterMenu.getNumItems() > 0)
            menu.addSubMenu ("master filters", masterMenu);
    }

    // The racks, each with its plug-ins.
    {
        juce::PopupMenu racksMenu;

        if (auto* racks = getRackList (edit))
        {
            for (auto* rack : racks->getTypes())
            {
                juce::PopupMenu rackMenu;

                for (auto* f : rack->getFilters())
                    addPluginSubMenu (*f, rackMenu, result.entries, itemCounter);

                // A rack whose plug-ins offer no parameters gets no submenu; the same test leaves
                // out empty tracks and sections.
                if (rackMenu.getNumItems() > 0)
                    racksMenu.addSubMenu (rack->rackName.get(), rackMenu);
            }
        }

        if (racksMenu.getNumItems() > 0)
            menu.addSubMenu ("rack filters", racksMenu);
    }

    // Every track, folder contents included, with its plug-ins and then its clips' plug-ins.
    for (auto* track : edit.getAllTracks (true))
    {
        juce::PopupMenu trackMenu;

        // The array holds references, so the plug-ins stay alive while their submenus are built.
        juce::ReferenceCountedArray<AudioFilter> filters;
        track->collectFilters (filters);

        for (auto* f : filters)
            addPluginSubMenu (*f, trackMenu, result.entries, itemCounter);

        if (trackMenu.getNumItems() > 0)
            menu.addSubMenu (track->getName(), trackMenu);
    }

    return result;
}

//==============================================================================
void ParameterControlMappings::showMappingsListForRow (int row)
{
    CRASH_TRACER;
    // Kept until the end of the method, because the chosen id has a meaning only together with
    // this menu's entries and plug-in list.
    auto rowMenu = buildMenu();
    const int chosen = showPopupMenuAtMouse (rowMenu.menu);

    const auto inRange = [chosen] (int base) { return chosen >= base && chosen < base + presetRangeSize; };

    if (chosen == 0)
        return;

    if (inRange (savePresetBaseID))
    {
        // juce::Array gives a null pointer for an index outside the list, so an id in the range
        // but without a plug-in does nothing.
        if (auto* plugin = rowMenu.savePresetPlugins[chosen - savePresetBaseID])
        {
            // The plug-in's name is the suggestion in the text box, and a preset is saved only
            // when the box is confirmed.
            auto name = plugin->getName();

            if (askForText (TRANS("Filter mapping preset"), TRANS("Create a new filter mapping preset"),
                            "setName", TRANS("Name:"), name))
                savePreset (name, *plugin);
        }

        return;
    }

    if (inRange (loadPresetBaseID))
    {
        const int presetIndex = chosen - loadPresetBaseID;
        const auto candidates = getPluginsForPreset (presetIndex);

        if (candidates.isEmpty())
        {
            showWarningMessageBox (TRANS("Not found"), TRANS("The filter was not found"));
            return;
        }

        auto* target = candidates.getFirst();

        // A single candidate is used without asking; the user chooses only between several.
        if (candidates.size() > 1)
        {
            juce::StringArray choices;

            for (auto* f : candidates)
                choices.add (getPluginMenuName (*f));

            const int choice = askForChoice (TRANS("Select filter"), TRANS("Select filter to apply preset to:"), choices);

            if (choice <= 0)
                return;

            // Choices count from 1, with 0 or less meaning cancelled: choice 2 is candidates[1].
            target = candidates[choice - 1];
        }

        if (target != nullptr)
            applyPreset (presetIndex, *target);

        return;
    }

    if (inRange (deletePresetBaseID))
    {
        deletePreset (chosen - deletePresetBaseID);
        return;
    }

    juce::Array<AutomatableParameter*> chosenParameters;

    // One loop serves both kinds of item: a parameter's own id matches its single entry, an "Add
    // all parameters" id matches the entry of each parameter it covers.
    for (auto& e : rowMenu.entries)
        if (e.itemID == chosen)
            chosenParameters.add (e.parameter.get());

    // An id without entries leaves the row as it was.
    if (! chosenParameters.isEmpty())
        setParametersFromRow (row, chosenParameters);
}

} // namespace quorvelle_engine
