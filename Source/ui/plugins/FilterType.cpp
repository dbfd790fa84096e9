/*
 * Builds the tree of plug-ins that the chooser shows, along with the lists and sorted trees of
 * descriptions behind it. A PluginTree comes from the user's library menu or from sorting a list
 * of types; the FilterSubset constructor then puts the built-in effects and, in track mode, the
 * racks in front of it and turns the rest into tree items. A FilterType carries its choice in the
 * description's fileOrIdentifier, where prefixes and a suffix tell presets, existing racks and
 * built-in effects apart. Descriptions are compared by identifier string throughout. The
 * constructor and its helpers remove entries from the PluginTree they are given, so a caller's
 * tree is changed by showing it.
 */
#include "FilterType.h"
#include "FilterPopup.h"

#include <ui/PredefinedGraphics.h>
#include <ui/settings/PluginLibrary.h>
#include <projects/PresetOperations.h>

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <algorithm>
#include <cstdlib>

// Follows a running number, as in 1_qvlbuiltin for the first effect offered.
const char* const builtInIdSuffix = "_qvlbuiltin";
// Followed by a preset's index in the preset library, or by -1 for a new empty rack.
const char* const rackPresetIdPrefix = "rackpreset::";
// Followed by a rack's position in the edit's rack list, as in RACK__0.
const char* const editRackIdPrefix = "RACK__";

namespace
{
    struct BuiltInRow
    {
        const char* displayName;
        const char* typeName;
        bool isSynth;           // its category is "Synth", and the tree marks it an instrument
        bool trackPluginsOnly;  // offered in chooser mode 0 only
    };

    // The order of the chooser's built-in folder and of the plug-in library's entries.
    constexpr BuiltInRow builtInRows[] =
    {
        { "Volume and Pan",        "volume",       false, false },
        { "Level Meter",           "level",        false, false },
        { "4-Band Equaliser",      "4bandEq",      false, false },
        { "Reverb",                "reverb",       false, false },
        { "Delay",                 "delay",        false, false },
        { "Chorus",                "chorus",       false, false },
        { "Phaser",                "phaser",       false, false },
        { "Compressor/Limiter",    "compressor",   false, false },
        { "Pitch Shifter",         "pitchShifter", false, false },
        { "Low/High-Pass Filter",  "lowpass",      false, false },
        { "MIDI Modifier",         "midiModifier", false, false },
        { "MIDI Patch Bay",        "midipatchbay", false, false },
        { "Patch Bay",             "patchbay",     false, false },
        { "Aux Send",              "auxsend",      false, false },
        { "Aux Return",            "auxreturn",    false, false },
        { "Text",                  "text",         false, false },
        { "Freeze Point",          "freezePoint",  false, false },
        { "ReWire Device",         "ReWire",       true,  false },
        { "Sampler",               "sampler",      true,  true  },
        { "Insert",                "insert",       false, false }
    };

    // Leaves the format name empty; getBuiltInFilterTypes fills it in for its own entries.
    juce::PluginDescription makeInternalDescription (const juce::String& name, const juce::String& fileOrIdentifier)
    {
        juce::PluginDescription d;
        d.name = name;
        d.fileOrIdentifier = fileOrIdentifier;
        return d;
    }

    bool containsDescription (const juce::Array<juce::PluginDescription>& list, const juce::PluginDescription& d)
    {
        const auto id = d.createIdentifierString();

        for (auto& e : list)
            if (e.createIdentifierString() == id)
                return true;

        return false;
    }

    void removeDescription (juce::Array<juce::PluginDescription>& list, const juce::PluginDescription& d)
    {
        const auto id = d.createIdentifierString();

        // Removes every match, counting down so that a removal does not shift the entries still to
        // be visited.
        for (int i = list.size(); --i >= 0;)
            if (list.getReference (i).createIdentifierString() == id)
                list.remove (i);
    }

    /** Removes the description from the node and from all its folders. */
    void removePluginFromTree (juce::KnownPluginList::PluginTree& node, const juce::PluginDescription& d)
    {
        removeDescription (node.plugins, d);

        for (auto* sub : node.subFolders)
            removePluginFromTree (*sub, d);
    }

    // Copies the library's menu into a plug-in tree, folder by folder. An entry whose plug-in is
    // not among the known ones is left out, and the order of the library is kept.
    void addLibraryFolderToTree (const juce::Array<juce::PluginDescription>& known, const PluginLibrary& library,
                                 juce::KnownPluginList::PluginTree& node, const juce::ValueTree& libraryNode)
    {
        for (const auto& child : libraryNode)
        {
            // The library's own key for what the menu names (a key stored under an older
            // form names the same entry).
            auto id = child[ModelIds::idString].toString();

            if (const auto key = library.findPlugin (id)[ModelIds::idString].toString(); key.isNotEmpty())
                id = key;

            // Takes the first match only, so one library entry adds at most one plug-in.
            for (auto& d : known)
            {
                if (d.createIdentifierString() == id)
                {
                    node.plugins.add (d);
                    break;
                }
            }

            // A folder is recognised by its children, so an empty one does not appear in the
            // result.
            if (child.getNumChildren() > 0)
            {
                auto* sub = node.subFolders.add (new juce::KnownPluginList::PluginTree());
                sub->folder = child[ModelIds::name].toString();
                addLibraryFolderToTree (known, library, *sub, child);
            }
        }
    }

    void appendRackItem (FilterSubset& folder, const juce::String& name, const juce::String& fileOrIdentifier)
    {
        // The type name "rack" together with external being false is what makes getIcon return the
        // rack icon.
        folder.addSubItem (new FilterType (makeInternalDescription (name, fileOrIdentifier), "rack", false));
    }

    // Adds the folders of a node first and its own plug-ins after them, recursing into each
    // folder. The new items belong to the parent they are added to.
    void addPluginTreeItems (juce::TreeViewItem& parent, juce::KnownPluginList::PluginTree& node)
    {
        // A plug-in the engine knows in several formats is listed once, in its best one.
        juce::Array<juce::PluginDescription> hidden;

        if (auto* manager = quorvelle_engine::FilterManager::getInstance())
        {
            const auto melodyne = manager->getMelodyneDescriptions();

            if (melodyne.size() > 1)
            {
                hidden = getDuplicateFormatDescriptions (melodyne, "VST3");

                // Reached when there is no VST3 entry, or nothing but VST3. With VST and AudioUnit
                // versions present, the VST one is hidden.
                if (hidden.isEmpty())
                    hidden = getDuplicateFormatDescriptions (melodyne, "AudioUnit");
            }
        }

        for (auto* sub : node.subFolders)
        {
            // Done before the emptiness test, so a folder without subfolders that held nothing but
            // hidden entries gets no row.
            for (auto& h : hidden)
                removeDescription (sub->plugins, h);

            if (! sub->plugins.isEmpty() || ! sub->subFolders.isEmpty())
            {
                auto* folder = new FilterSubset (sub->folder);
                parent.addSubItem (folder);
                addPluginTreeItems (*folder, *sub);
            }
        }

        // Folders were cleaned before the recursion, but the top node has no parent to do that, so
        // the hidden entries are filtered here too.
        for (auto& d : node.plugins)
            if (! containsDescription (hidden, d))
                parent.addSubItem (new FilterType (d, "vst", true));
    }
}

//==============================================================================
FilterType::FilterType (const juce::PluginDescription& d, const juce::String& type, bool external)
    : description (d), typeName (type), isExternalPlugin (external)
{
}

// Rack presets answer with their plain id, which the sorting under "New from preset" compares.
// Everything else uses the framework's identifier string.
juce::String FilterType::getUniqueName() const
{
    if (description.fileOrIdentifier.startsWith (rackPresetIdPrefix))
        return description.fileOrIdentifier;

    return description.createIdentifierString();
}

// The row keeps a plain pointer to this item and hands it to the popup on a click, so the item
// must outlive its row.
std::unique_ptr<juce::Component> FilterType::createItemComponent()
{
    return std::make_unique<FilterTreeComponent> (this, description.name);
}

const juce::Path& FilterType::getIcon() const
{
    auto& graphics = PredefinedGraphics::getInstance();

    // The type name matters only for internal items; external ones are told apart by their format
    // name below.
    if (! isExternalPlugin)
        return typeName.equalsIgnoreCase ("rack") ? graphics.rackPlugin : graphics.builtInPlugin;

    // The program's own effect suite is known as plug-ins of its own format: built in, as
    // its panel and the library's menu call it, not a VST.
    if (description.pluginFormatName == "QuorvelleInternal")
        return graphics.builtInPlugin;

    if (description.pluginFormatName.containsIgnoreCase ("AudioUnit"))
        return graphics.audioUnitPlugin;

    if (description.pluginFormatName.containsIgnoreCase ("vst3"))
        return graphics.vst3Plugin;

    // Whatever matched none of the formats above gets the VST icon.
    return graphics.vstPlugin;
}

//==============================================================================
FilterSubset::FilterSubset (const juce::String& folderName) : name (folderName)
{
}

// Fills the root in display order: built-in effects, racks in track mode, then the plug-in tree.
// The given tree is edited on the way.
FilterSubset::FilterSubset (quorvelle_engine::Edit& edit, juce::KnownPluginList::PluginTree& plugins, int mode)
    : name ("Plugins")
{
    auto* builtIns = new FilterSubset (TRANS ("Quorvelle Plugins"));
    // Has to stay the first sub-item, because FilterPopup opens sub-item 0 when it appears.
    addSubItem (builtIns);
    addBuiltInFilterTypes (*builtIns, mode);

    if (mode == ChooserMode::trackPlugins)
    {
        auto* racks = new FilterSubset (TRANS ("Plugin Racks"));
        addSubItem (racks);

        // The rack presets of the preset library, each named by its index there.
        auto* fromPreset = new FilterSubset (TRANS ("New from preset"));
        racks->addSubItem (fromPreset);

        {
            juce::SharedResourcePointer<PresetLibrary> presets;
            juce::PopupMenu rackPresets;
            addPresetsToMenu (*presets, rackPresets, "rack", true);

            // Menu ids count from 1 and preset indices from 0, so the item with id 3 becomes
            // rackpreset::2.
            for (juce::PopupMenu::MenuItemIterator it (rackPresets); it.next();)
                appendRackItem (*fromPreset, it.getItem().text,
                                juce::String (rackPresetIdPrefix) + juce::String (it.getItem().itemID - 1));

            // Listed in the order of their ids, as every chooser shows them.
            struct ByUniqueName
            {
                static int compareElements (juce::TreeViewItem* a, juce::TreeViewItem* b)
                {
                    // The ids are compared as text, so rackpreset::10 comes before rackpreset::2.
                    return a->getUniqueName().compareIgnoreCase (b->getUniqueName());
                }
            };

            ByUniqueName order;
            fromPreset->sortSubItems (order);
        }

        // The index -1 asks for an empty rack instead of naming a preset. Added after the sort,
        // which touches only the preset folder.
        appendRackItem (*racks, TRANS ("Create New Empty Rack"), juce::String (rackPresetIdPrefix) + "-1");

        // An edit without a filter cache or rack list simply adds no rows. The id holds the rack's
        // position, so it is meaningful only while the list keeps its order.
        if (auto* cache = edit.getFilterCache())
            if (auto* rackList = cache->getRackList())
                for (int i = 0; i < rackList->size(); ++i)
                    if (auto rack = rackList->getRackType (i))
                        appendRackItem (*racks, rack->rackName.get(), editRackIdPrefix + juce::String (i));
    }

    // Plug-ins the user switched off in the plug-in library are offered only while the
    // setting to show every plug-in is on.
    if (! UserSettings::getInstance().getBool ("showAllPlugins", false))
        if (auto* manager = quorvelle_engine::FilterManager::getInstance())
        {
            juce::SharedResourcePointer<PluginLibrary> library;

            // Takes each disabled type out of all folders of the tree passed in, not out of a
            // copy.
            for (auto& d : manager->knownPluginList.getTypes())
                if (! library->isPluginEnabled (d))
                    removePluginFromTree (plugins, d);
        }

    // Comes after the removal above, since the items are made from whatever the tree still holds.
    addPluginTreeItems (*this, plugins);
}

std::unique_ptr<juce::Component> FilterSubset::createItemComponent()
{
    return std::make_unique<FilterTreeComponent> (nullptr, name);
}

//==============================================================================
void addBuiltInFilterTypes (FilterSubset& folder, int mode)
{
    // Counts only the rows offered, so a number depends on the mode. The Sampler is 19 and Insert
    // 20 in track mode; elsewhere the Sampler is skipped and Insert becomes 19.
    int n = 1;

    for (auto& row : builtInRows)
    {
        if (row.trackPluginsOnly && mode != ChooserMode::trackPlugins)
            continue;

        auto d = makeInternalDescription (TRANS (row.displayName), juce::String (n++) + builtInIdSuffix);
        d.isInstrument = row.isSynth;
        folder.addSubItem (new FilterType (d, row.typeName, false));
    }
}

// Lists every row whatever the mode, with the type name as identifier instead of a running number.
// Its entries therefore have other identifier strings than the chooser's items for the same
// effects.
juce::Array<juce::PluginDescription> getBuiltInFilterTypes()
{
    juce::Array<juce::PluginDescription> result;

    for (auto& row : builtInRows)
    {
        auto d = makeInternalDescription (TRANS (row.displayName), row.typeName);
        // The format name by which getIcon and createKnownPluginTree recognise these entries.
        d.pluginFormatName = "QuorvelleInternal";
        d.category = TRANS (row.isSynth ? "Synth" : "Effect");
        d.manufacturerName = "Quorvelle Software Corporation";
        result.add (d);
    }

    return result;
}

// The result is never null. Without a filter manager no plug-in is known, and the tree has the
// library's folders but no plug-ins in them.
std::unique_ptr<juce::KnownPluginList::PluginTree> createPluginTreeFromLibrary (const PluginLibrary& library)
{
    juce::Array<juce::PluginDescription> known;

    if (auto* manager = quorvelle_engine::FilterManager::getInstance())
        known = manager->knownPluginList.getTypes();

    auto root = std::make_unique<juce::KnownPluginList::PluginTree>();
    addLibraryFolderToTree (known, library, *root, library.customMenuTree);
    return root;
}

// Sorts by the framework's own method, except that in the folder sort the program's own effects
// are kept apart and listed directly in the root.
std::unique_ptr<juce::KnownPluginList::PluginTree> createKnownPluginTree (const juce::Array<juce::PluginDescription>& types,
                                                                          juce::KnownPluginList::SortMethod sortMethod)
{
    if (sortMethod != juce::KnownPluginList::sortByFileSystemLocation)
        return juce::KnownPluginList::createTree (types, sortMethod);

    // The folder sort takes everything before an identifier's last "/" as its folder, and
    // the whole identifier when it holds none: an effect of the program's own would get
    // a folder of its own name, or of the part of its name before a "/".
    juce::Array<juce::PluginDescription> files, ownEffects;

    for (const auto& d : types)
        (d.pluginFormatName == "QuorvelleInternal" ? ownEffects : files).add (d);

    auto tree = juce::KnownPluginList::createTree (files, sortMethod);

    // Natural order without regard to case, so a name ending in 2 comes before the same name
    // ending in 10. Equal names keep the order they had in the given list.
    std::stable_sort (ownEffects.begin(), ownEffects.end(), [] (const juce::PluginDescription& a, const juce::PluginDescription& b)
    {
        return a.name.compareNatural (b.name, false) < 0;
    });

    // Placed after any plug-ins that the folder sort itself left in the root.
    tree->plugins.addArray (ownEffects);
    return tree;
}

juce::KnownPluginList::SortMethod getPluginSortMethod()
{
    const auto text = UserSettings::getInstance().getString ("filterSort", "0");

    // The setting is stored as text. Anything that does not parse as 1 or 2, words included,
    // selects the folder sort.
    switch (std::atoi (text.toRawUTF8()))
    {
        case 1:     return juce::KnownPluginList::sortByCategory;
        case 2:     return juce::KnownPluginList::sortByManufacturer;
        default:    return juce::KnownPluginList::sortByFileSystemLocation;
    }
}

void removeInstrumentsFromTree (juce::KnownPluginList::PluginTree& node)
{
    for (int i = node.subFolders.size(); --i >= 0;)
    {
        auto* sub = node.subFolders.getUnchecked (i);
        // Runs before the test below, so the folder's own instruments are already gone when it is
        // looked at.
        removeInstrumentsFromTree (*sub);

        if (sub->plugins.isEmpty())
            node.subFolders.remove (i);
    }

    // Counts down because removing an entry moves the later ones, which have been visited by then.
    for (int i = node.plugins.size(); --i >= 0;)
        if (node.plugins.getReference (i).isInstrument)
            node.plugins.remove (i);
}

// Returns the entries to hide in favour of the preferred format. For VST, VST3 and AudioUnit
// entries with VST3 preferred, the result holds the VST and the AudioUnit one, each identifier
// once.
juce::Array<juce::PluginDescription> getDuplicateFormatDescriptions (const juce::Array<juce::PluginDescription>& list,
                                                                     const juce::String& preferredFormat)
{
    juce::Array<juce::PluginDescription> others;
    bool preferredFound = false;

    for (auto& d : list)
    {
        if (d.pluginFormatName.equalsIgnoreCase (preferredFormat))
            preferredFound = true;
        else if (! containsDescription (others, d))
            others.add (d);
    }

    // Without the preferred format there is nothing to prefer: every entry stays.
    return preferredFound ? others : juce::Array<juce::PluginDescription>();
}

// Counts the descendants at every depth but not the item itself: a root with two folders of three
// plug-ins each gives 8. FilterPopup uses it to decide whether a tree starts unfolded.
int countAllSubItems (const juce::TreeViewItem& item)
{
    const int n = item.getNumSubItems();
    int total = n;

    for (int i = 0; i < n; ++i)
        if (auto* sub = item.getSubItem (i))
            total += countAllSubItems (*sub);

    return total;
}
