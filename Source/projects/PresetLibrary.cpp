// The preset library: its load job, built-in rack presets, the one-time import of old
// user-settings presets and the conversions of raw text data.

#include "PresetLibrary.h"
#include "PresetOperations.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackOutput.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_LevelMeterFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>

#include <BinaryData.h>
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

namespace
{
    // Loads and keeps the presets, and puts one on a track. A background job merges the library
    // file, the racks built into the program and the old user-settings presets into one tree, then
    // hands it to the library that has the job's serial number. Until that hand-over the library
    // has no valid tree, and adding a preset does nothing. XML text is turned into a DATA property
    // on the way in, and that property becomes __TEXT only in the copy that is applied to a track.
    // The order of the load steps decides which of two equal presets survives.
    juce::StringArray findBuiltInRackResources()
    {
        juce::StringArray names;

        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        {
            const juce::String name (BinaryData::namedResourceList[i]);

            if (name.endsWithIgnoreCase (PresetLibrary::LoadTask::rackResourceSuffix))
                names.add (name);
        }

        names.sort (true);
        return names;
    }

    juce::String getResourceText (const juce::String& name)
    {
        int size = 0;

        // A name that is not among the resources gives empty text, which then fails to parse, so
        // build skips that rack.
        if (auto* data = BinaryData::getNamedResource (name.toRawUTF8(), size))
            return juce::String::fromUTF8 (data, size);

        return {};
    }

    // A setting without a child element counts as not found, so the caller can use its first child
    // without a null check.
    juce::XmlElement* findSetting (juce::XmlElement& root, const juce::String& name)
    {
        for (auto* e : root.getChildIterator())
            if (e->getStringAttribute ("name").equalsIgnoreCase (name) && e->getFirstChildElement() != nullptr)
                return e;

        return nullptr;
    }
}

//==============================================================================
PresetLibrary::PresetLibrary()
{
    CRASH_TRACER;
    // The job is given the serial number and no pointer to this library, so it does not depend on
    // how long the library lives.
    startBackgroundJob (new LoadTask (serialNumber));
}

PresetLibrary::~PresetLibrary()
{
    // Saved here and not left to the base destructor, because by then getLibraryFile would no
    // longer resolve to this class.
    saveLibrary();
}

juce::File PresetLibrary::getPresetLibraryFile()
{
    return getPreferencesFolder().getChildFile ("Presets.qvlpresets");
}

bool PresetLibrary::isTagProperty (const juce::ValueTree& tree, const juce::Identifier& property) const
{
    return isTagsOfItemType (tree, property, ModelIds::PRESET);
}

bool PresetLibrary::itemHasTags (const juce::ValueTree&, const juce::ValueTree& child) const
{
    return hasTagsOfItemType (child, ModelIds::PRESET);
}

// The tree is shared with the caller, not copied: a ValueTree is a handle, so later changes to the
// caller's tree also show in the library. Saving comes last so that the new preset is in the file.
void PresetLibrary::addPreset (const juce::ValueTree& preset)
{
    if (! preset.hasType (ModelIds::PRESET) || ! state.isValid())
        return;

    state.appendChild (preset, nullptr);

    for (auto& tag : getTagsFromTree (preset))
        allTags.addIfNotAlreadyThere (tag);

    saveLibrary();
}

// Works in place on the whole tree, so createPresetTree calls it on a copy and the library's own
// presets stay in their DATA form. A "__TEXT" that is already there is overwritten when the same
// node has "DATA".
void PresetLibrary::moveDataPropertiesToText (juce::ValueTree& tree)
{
    if (tree.hasProperty (ModelIds::DATA))
    {
        tree.setProperty (ModelIds::__TEXT, tree[ModelIds::DATA], nullptr);
        tree.removeProperty (ModelIds::DATA, nullptr);
    }

    for (auto child : tree)
        moveDataPropertiesToText (child);
}

// A ValueTree has properties and child trees but no text nodes, so this must run before
// ValueTree::fromXml or the text would not survive. For example, an element VSTDATA with the text
// abc becomes an element without children whose DATA attribute is abc.
void PresetLibrary::moveTextElementsToAttribute (juce::XmlElement& element)
{
    if (auto* first = element.getFirstChildElement(); first != nullptr && first->isTextElement())
    {
        // The text is gathered before the loop deletes the nodes it comes from. It includes the
        // text of nested elements as well.
        element.setAttribute ("DATA", element.getAllSubText());

        for (int i = element.getNumChildElements(); --i >= 0;)
            if (auto* child = element.getChildElement (i); child->isTextElement())
                element.removeChildElement (child, true);
    }

    for (auto* child : element.getChildIterator())
        moveTextElementsToAttribute (*child);
}

//==============================================================================
PresetLibrary::LoadTask::LoadTask (juce::uint32 serial)
    : ThreadPoolJobWithProgress (TRANS("Loading Presets")),
      librarySerial (serial),
      builtInRackResources (findBuiltInRackResources()),
      userSettingsCopy (UserSettings::getInstance().getXml())
{
    // Without settings there is nothing to import. addUserSettingsPresets then leaves its flag
    // unset, so a later load tries again.
    if (userSettingsCopy == nullptr)
        return;

    // Old rack presets that have become built-in ones are not imported a second time.
    if (auto* setting = findSetting (*userSettingsCopy, "RackPresets"))
    {
        auto* container = setting->getFirstChildElement();
        juce::StringArray builtInNames;

        for (auto& resource : builtInRackResources)
        {
            // "Warm_Pad_qvlrack" is cut at index 9 to "Warm_Pad_", which becomes "Warm Pad" once
            // underscores are spaces and the end is trimmed. That is the form compared with the
            // old preset's name.
            const auto cut = resource.lastIndexOf (rackResourceSuffix);
            builtInNames.add ((cut >= 0 ? resource.substring (0, cut) : resource).replaceCharacter ('_', ' ').trim());
        }

        // Counts down because a removal shifts the later children. Only the job's copy of the
        // settings is changed.
        for (int i = container->getNumChildElements(); --i >= 0;)
        {
            auto* item = container->getChildElement (i);

            if (item->getTagName().equalsIgnoreCase ("RACKFILTER")
                 && builtInNames.contains (item->getStringAttribute ("name")))
                container->removeChildElement (item, true);
        }
    }
}

// The tree is built on the pool's thread and reaches the library only through the hand-over. The
// job waits for that callback before it logs and ends, so the logged time includes the wait.
juce::ThreadPoolJob::JobStatus PresetLibrary::LoadTask::runJob()
{
    CRASH_TRACER;
    const auto start = juce::Time::getMillisecondCounter();

    build();

    {
        SetLibraryTree<PresetLibrary> handOver (loadedTree, librarySerial);
        handOver.triggerAndWaitForCallback();
    }

    progress = 1.0f;
    // Both readings are unsigned 32-bit counts, so the difference stays right when the counter
    // wraps round between them. 1500 milliseconds give 1.5.
    const auto seconds = (juce::Time::getMillisecondCounter() - start) / 1000.0;
    juce::Logger::writeToLog ("Preset database loaded " + juce::String (loadedTree.getNumChildren())
                                + " presets in " + juce::RelativeTime (seconds).getDescription ("0") + " seconds");
    return jobHasFinished;
}

void PresetLibrary::LoadTask::build()
{
    CRASH_TRACER;
    const auto file = getPresetLibraryFile();

    // An empty file is treated like a missing one: the load starts from an empty list and nothing
    // is kept aside.
    if (file.existsAsFile() && file.getSize() > 0)
    {
        loadedTree = TaggedLibrary::readTreeFromFile (file);

        // Kept aside rather than overwritten by the next save: it may still be rescued.
        if (! loadedTree.hasType (ModelIds::PRESETS))
            TaggedLibrary::keepDamagedFileAside (file);
    }

    if (! loadedTree.hasType (ModelIds::PRESETS))
        loadedTree = juce::ValueTree (ModelIds::PRESETS);

    progress = 0.25f;

    // Presets marked as built in are dropped from the file's list because the program's own racks
    // are appended afresh below. If they stayed, a rack whose content has changed since the save
    // would be listed twice.
    for (int i = loadedTree.getNumChildren(); --i >= 0;)
        if ((bool) loadedTree.getChild (i)[ModelIds::builtIn])
            loadedTree.removeChild (i, nullptr);

    for (auto& resource : builtInRackResources)
    {
        if (auto xml = juce::parseXML (getResourceText (resource)))
        {
            const auto name = xml->getStringAttribute ("name");
            // The conversion must come before fromXml on the next line, as the tree cannot hold
            // text nodes.
            moveTextElementsToAttribute (*xml);
            auto content = juce::ValueTree::fromXml (*xml);

            if (content.isValid())
            {
                juce::ValueTree preset (ModelIds::PRESET);
                preset.setProperty (ModelIds::name, name, nullptr);
                preset.setProperty (ModelIds::tags, "Rack", nullptr);
                preset.setProperty (ModelIds::builtIn, true, nullptr);
                preset.appendChild (content, nullptr);
                loadedTree.appendChild (preset, nullptr);
            }
        }
    }

    progress = 0.35f;
    addUserSettingsPresets();
    progress = 0.5f;

    // Removes each preset that equals an earlier one. With equal presets at 0, 2 and 5, the loop
    // removes 5, then 2, and keeps 0, so the file's presets win over those appended after them.
    // Index 0 has nothing before it, so the loop stops at 1.
    for (int i = loadedTree.getNumChildren(); --i >= 1;)
    {
        const auto child = loadedTree.getChild (i);

        for (int j = 0; j < i; ++j)
        {
            if (loadedTree.getChild (j) == child || loadedTree.getChild (j).isEquivalentTo (child))
            {
                loadedTree.removeChild (i, nullptr);
                break;
            }
        }
    }

    progress = 0.75f;

    for (int i = loadedTree.getNumChildren(); --i >= 0;)
    {
        // Looks for a PRESET nested inside the preset. An ordinary preset has none, which gives an
        // invalid tree that matches no type, so it is kept.
        const auto filter = loadedTree.getChild (i).getChildWithName (ModelIds::PRESET).getChild (0);

        if (filter.hasType (ModelIds::FILTER) && filter[ModelIds::type].toString() != "vst")
            loadedTree.removeChild (i, nullptr);
    }
}

// The flag is a property of the list's root and is saved with the library, so the import runs once
// per library file. It is set even when no old preset was found.
void PresetLibrary::LoadTask::addUserSettingsPresets()
{
    if ((bool) loadedTree[ModelIds::importedUserSettingsPresets] || userSettingsCopy == nullptr)
        return;

    for (auto* setting : userSettingsCopy->getChildIterator())
    {
        if (! setting->getTagName().equalsIgnoreCase ("SETTING"))
            continue;

        const auto name = setting->getStringAttribute ("name");

        if (name.startsWith ("presets_"))
            addUserSettingsPreset (*setting, name, "PRESETS", "PRESET");
        else if (name.startsWith ("RackPresets"))
            addUserSettingsPreset (*setting, name, "RACKPRESETS", "RACKFILTER");
    }

    loadedTree.setProperty (ModelIds::importedUserSettingsPresets, true, nullptr);
}

// Takes the first container with the wanted tag, ignoring case, and makes one PRESET from each
// usable item in it. An item without usable content is skipped and the rest go on.
void PresetLibrary::LoadTask::addUserSettingsPreset (const juce::XmlElement& setting, const juce::String& settingName,
                                                     const juce::String& containerTag, const juce::String& itemTag)
{
    const juce::XmlElement* container = nullptr;

    for (auto* e : setting.getChildIterator())
    {
        if (e->getTagName().equalsIgnoreCase (containerTag))
        {
            container = e;
            break;
        }
    }

    if (container == nullptr)
        return;

    for (auto* item : container->getChildIterator())
    {
        if (! item->getTagName().equalsIgnoreCase (itemTag))
            continue;

        const auto itemName = item->getStringAttribute ("name");
        juce::StringArray tags;
        juce::String prefix;
        std::unique_ptr<juce::XmlElement> content;

        if (settingName.startsWith ("presets_"))
        {
            // The setting "presets_Reverb" with an item "Hall" gives the name "Reverb: Hall" and
            // the tag "Reverb". A "presets_PLUGIN_ID_" setting adds neither prefix nor tag, so the
            // item's name stands alone.
            if (! settingName.startsWith ("presets_PLUGIN_ID_"))
            {
                const auto pluginName = settingName.fromFirstOccurrenceOf ("presets_", false, false);
                tags.add (pluginName);
                prefix = pluginName + ": ";
            }

            for (auto* c : item->getChildIterator())
            {
                if (c->getTagName().equalsIgnoreCase ("FILTER"))
                {
                    // Copied because the settings are const here and the text conversion below
                    // changes the element.
                    content = std::make_unique<juce::XmlElement> (*c);
                    break;
                }
            }

            if (content == nullptr)
                continue;
        }
        else if (settingName == "RackPresets")
        {
            tags.add ("Rack");
            content = std::make_unique<juce::XmlElement> (*item);
        }
        else
        {
            // A setting whose name only begins with "RackPresets" ends here and adds nothing.
            continue;
        }

        moveTextElementsToAttribute (*content);
        auto tree = juce::ValueTree::fromXml (*content);

        if (tree.isValid())
        {
            juce::ValueTree preset (ModelIds::PRESET);
            preset.setProperty (ModelIds::name, prefix + itemName, nullptr);
            preset.setProperty (ModelIds::tags, tags.joinIntoString ("|"), nullptr);
            preset.appendChild (tree, nullptr);
            loadedTree.appendChild (preset, nullptr);
        }
    }
}

//==============================================================================
void PresetLibrary::applyPreset (const juce::ValueTree& preset, quorvelle_engine::AudioTrack& track, int item)
{
    using namespace quorvelle_engine;
    CRASH_TRACER;

    // The folders around the track show its clips in their collections.
    for (auto* folder = track.getParentFolderTrack(); folder != nullptr; folder = folder->getParentFolderTrack())
        folder->changed();

    // The copy has fresh ids and __TEXT properties, so one preset can be applied many times. A
    // preset without children gives an invalid copy and ends in the message below.
    auto copy = createPresetTree (preset.getChild (0));

    if (! copy.isValid())
    {
        showBubbleMessageError (TRANS("Unable to read preset"));
        return;
    }

    auto& edit = track.edit;
    auto* list = track.getFilterList();

    if (copy.hasType (ModelIds::TRACK) && item == 1)
    {
        // Starts a new undo step, so that undoing the drop does not also take back the user's
        // previous action.
        edit.getUndoManager().beginNewTransaction();

        if (const auto name = copy[ModelIds::name].toString(); name.isNotEmpty())
            track.setName (name);

        if (copy.hasProperty (ModelIds::imageIdOrData))
            track.setTrackImage (copy[ModelIds::imageIdOrData].toString());

        // Inputs by device name: wave devices first, then MIDI ones.
        if (auto* dm = DeviceManager::getInstanceIfExists())
            for (int i = copy.getNumProperties(); --i >= 0;)
            {
                const auto property = copy.getPropertyName (i);

                if (! property.toString().startsWith ("inputDevice"))
                    continue;

                const auto deviceName = copy[property].toString();

                // The slot is found by comparing the property's name with the name for each of the
                // four slots. A device that is not present leaves its slot as it was.
                for (int slot = 0; slot < 4; ++slot)
                {
                    if (AudioTrack::getInputDeviceIdentifier (slot) != property)
                        continue;

                    InputDevice* device = nullptr;

                    for (auto* d : dm->waveInputs)
                        if (device == nullptr && d->getName() == deviceName)
                            device = d;

                    for (auto* d : dm->midiInputs)
                        if (device == nullptr && d->getName() == deviceName)
                            device = d;

                    if (device != nullptr)
                        track.assignInputDevice (device, slot);
                }
            }

        if (list != nullptr)
        {
            list->removeAllFilters();
            // Racks are registered with the edit and taken out of the copy before the plug-ins go
            // in, because a rack plug-in refers to its rack by id.
            extractRackTypes (edit, nullptr, copy);
            int index = 0;

            // The index counts plug-ins only: children FILTER, OUTPUTDEVICES, FILTER are inserted
            // at 0 and 1. Each is copied because it still belongs to the preset's tree.
            for (const auto& child : copy)
                if (child.hasType (ModelIds::FILTER))
                    list->insertFilter (child.createCopy(), index++);

            list->ensureVolumeAndLevelMeter();
        }

        if (const auto device = copy.getChildWithName (ModelIds::OUTPUTDEVICES).getChildWithName (ModelIds::DEVICE); device.isValid())
            track.getOutput().setOutputFromName (device[ModelIds::name].toString());

        track.changed();
    }
    else if (copy.hasType (ModelIds::FILTER) && list != nullptr)
    {
        // The list is handed a tree whose children are plug-ins, so the single plug-in gets a
        // temporary TRACK as its parent.
        juce::ValueTree holder (ModelIds::TRACK);
        holder.appendChild (copy, nullptr);
        list->addFiltersFromState (holder, true, false);
    }
}
