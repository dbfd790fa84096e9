// The shared tagged list of plug-ins, kept in step with the known plug-in list.

#include "PluginLibrary.h"

#include <ui/plugins/FilterType.h>

#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/utilities/quorvelle_FileUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

// Keeps one tree entry per built-in type and known plug-in, and carries the user's tags and
// disabled flags across every rebuild. A change broadcast from the known list leads to
// updateFromKnownList, which makes new entries and looks up the old values first in the tree in
// memory, then in the user setting. Edits go the other way: a changed tag property reaches
// valueTreePropertyChanged, which has storeUserValues write the setting. The updating flag keeps
// the refill of the tree from being taken for such an edit.
PluginLibrary::PluginLibrary()
{
    if (auto* manager = FilterManager::getInstance())
        manager->knownPluginList.addChangeListener (this);

    // Must come before updateFromKnownList, which reads only the new setting name; otherwise the
    // first start after the move would show plug-ins without their tags.
    moveFormerSetting();
    setLibraryTree (juce::ValueTree (ModelIds::PLUGINS));
    updateFromKnownList();

    if (auto* element = UserSettings::getInstance().getSettingElement (customMenuSettingName))
    {
        auto stored = juce::ValueTree::fromXml (*element);

        // A stored element of another type is ignored, and the menu stays the empty FOLDER it was
        // declared as.
        if (stored.hasType (ModelIds::FOLDER))
            customMenuTree = stored;
    }
}

PluginLibrary::~PluginLibrary()
{
    // The broadcaster holds a plain pointer to its listener, so it has to be dropped before this
    // object goes.
    if (auto* manager = FilterManager::getInstance())
        manager->knownPluginList.removeChangeListener (this);
}

juce::String PluginLibrary::getPluginKey (const juce::PluginDescription& d)
{
    if (d.pluginFormatName == "QuorvelleInternal" && d.uniqueId == 0)
        return d.fileOrIdentifier;

    // JUCE starts this string with the format name and a dash, which is the prefix findPlugin
    // looks for in its fallback.
    return d.createIdentifierString();
}

juce::String PluginLibrary::getFormerPluginKey (const juce::PluginDescription& d)
{
    if (d.pluginFormatName == "QuorvelleInternal" && d.uniqueId != 0)
        return d.fileOrIdentifier;

    return {};
}

juce::String PluginLibrary::getFormatNameForDisplay (const juce::String& formatName)
{
    return VSTPlugin::getFormatNameForDisplay (formatName);
}

// An exact key match wins over the fallback by name. The result refers to the live entry, not a
// copy, so setting a property on it changes the library.
juce::ValueTree PluginLibrary::findPlugin (const juce::String& idString) const
{
    auto entry = state.getChildWithProperty (ModelIds::idString, idString);

    // A key stored before the suite's effects had codes of their own: their name.
    if (! entry.isValid() && idString.isNotEmpty())
        for (const auto& e : state)
            if (e[ModelIds::format].toString() == "QuorvelleInternal" && e[ModelIds::name].toString() == idString
                 && e[ModelIds::idString].toString().startsWith ("QuorvelleInternal-"))
                return e;

    return entry;
}

bool PluginLibrary::isPluginEnabled (const juce::PluginDescription& d) const
{
    auto entry = findPlugin (getPluginKey (d));
    return ! (entry.isValid() && (bool) entry[ModelIds::disabled]);
}

bool PluginLibrary::isTagProperty (const juce::ValueTree& tree, const juce::Identifier& id) const
{
    return tree.hasType (ModelIds::PLUGIN) && (id == ModelIds::tags || id == ModelIds::disabled);
}

bool PluginLibrary::itemHasTags (const juce::ValueTree&, const juce::ValueTree& child) const
{
    return child.hasType (ModelIds::PLUGIN)
            && (child[ModelIds::tags].toString().isNotEmpty() || (bool) child[ModelIds::disabled]);
}

juce::ValueTree PluginLibrary::makeStoredEntry (const juce::ValueTree& entry)
{
    // A missing property reads as empty text or as false, so an entry with neither value is
    // dropped below, while one with no tags but disabled set is kept.
    const auto tags = entry[ModelIds::tags].toString();
    const bool disabled = entry[ModelIds::disabled];

    if (tags.isEmpty() && ! disabled)
        return {};

    juce::ValueTree stored (ModelIds::PLUGIN);
    stored.setProperty (ModelIds::idString, entry[ModelIds::idString], nullptr);
    stored.setProperty (ModelIds::tags, tags, nullptr);
    stored.setProperty (ModelIds::disabled, disabled, nullptr);
    return stored;
}

void PluginLibrary::moveFormerSetting()
{
    auto& settings = UserSettings::getInstance();

    // Once the new setting exists the former one is not read again, so newer values are not
    // overwritten by old ones.
    if (settings.getSettingElement (settingName) != nullptr)
        return;

    auto* former = settings.getSettingElement (formerSettingName);

    if (former == nullptr)
        return;

    juce::ValueTree moved (ModelIds::PLUGINS);

    for (const auto& old : juce::ValueTree::fromXml (*former))
        if (auto stored = makeStoredEntry (old); stored.isValid())
            moved.appendChild (stored, nullptr);

    if (auto xml = moved.createXml())
    {
        // The new setting is written before the former is removed, and neither happens when no XML
        // could be made.
        settings.setSettingElement (settingName, *xml);
        settings.removeSetting (formerSettingName);
    }
}

juce::ValueTree PluginLibrary::readStoredUserValues() const
{
    if (auto* element = UserSettings::getInstance().getSettingElement (settingName))
        return juce::ValueTree::fromXml (*element);

    return {};
}

void PluginLibrary::updateFromKnownList()
{
    // The entries in memory are the latest word on tags and switches; the stored ones
    // fill in for plug-ins this library has not seen yet (at start-up, after a rescan).
    auto stored = readStoredUserValues();
    // The new entries are gathered apart from state, because findPlugin still has to read the old
    // ones there; emptying state first would lose the values in memory.
    juce::ValueTree fresh (ModelIds::PLUGINS);

    // The built-in types first, then the known external plug-ins.
    auto all = getBuiltInFilterTypes();

    if (auto* manager = FilterManager::getInstance())
        all.addArray (manager->knownPluginList.getTypes());

    {
        for (const auto& d : all)
        {
            const auto key = getPluginKey (d);
            juce::ValueTree entry (ModelIds::PLUGIN);
            entry.setProperty (ModelIds::name, d.name, nullptr);
            entry.setProperty (ModelIds::idString, key, nullptr);
            entry.setProperty (ModelIds::format, d.pluginFormatName, nullptr);
            entry.setProperty (ModelIds::category, d.category, nullptr);
            entry.setProperty (ModelIds::manufacturer, d.manufacturerName, nullptr);

            auto previous = findPlugin (key);

            if (! previous.isValid() && stored.isValid())
                previous = stored.getChildWithProperty (ModelIds::idString, key);

            // The last resort for a suite effect whose values were stored under its former key;
            // the new entry carries them on under the present key.
            if (const auto former = getFormerPluginKey (d); ! previous.isValid() && stored.isValid() && former.isNotEmpty())
                previous = stored.getChildWithProperty (ModelIds::idString, former);

            if (previous.isValid())
            {
                if (const auto tags = previous[ModelIds::tags].toString(); tags.isNotEmpty())
                    entry.setProperty (ModelIds::tags, tags, nullptr);

                if ((bool) previous[ModelIds::disabled])
                    entry.setProperty (ModelIds::disabled, true, nullptr);
            }

            fresh.appendChild (entry, nullptr);
        }
    }

    {
        // Property callbacks during the refill return early and store nothing; the setter restores
        // the flag at the end of this block.
        const juce::ScopedValueSetter<bool> setter (updating, true);
        state.removeAllChildren (nullptr);

        while (fresh.getNumChildren() > 0)
        {
            auto child = fresh.getChild (0);
            // A ValueTree node has a single parent, so each is detached before it is added to
            // state. Taking index 0 each time keeps the order and ends the loop.
            fresh.removeChild (0, nullptr);
            state.appendChild (child, nullptr);
        }
    }

    markTagsChanged();
}

void PluginLibrary::storeUserValues()
{
    // Entries of plug-ins that are not known at the moment keep their stored values.
    auto stored = readStoredUserValues();
    juce::ValueTree result (ModelIds::PLUGINS);

    // An old record under a suite effect's plain name is found by findPlugin's fallback, so it
    // counts as known and is not kept beside the new one. Copies are added because the originals
    // still belong to the tree being walked.
    if (stored.isValid())
        for (const auto& old : stored)
            if (! findPlugin (old[ModelIds::idString].toString()).isValid())
                result.appendChild (old.createCopy(), nullptr);

    // The result replaces the whole setting. With A and B stored, A known but its tags cleared and
    // B not known, only B is written back.
    for (const auto& entry : state)
        if (auto kept = makeStoredEntry (entry); kept.isValid())
            result.appendChild (kept, nullptr);

    if (auto xml = result.createXml())
        UserSettings::getInstance().setSettingElement (settingName, *xml);
}

void PluginLibrary::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateFromKnownList();
}

void PluginLibrary::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id)
{
    if (updating)
        return;

    TaggedLibrary::valueTreePropertyChanged (tree, id);

    if (isTagProperty (tree, id))
        storeUserValues();
}
