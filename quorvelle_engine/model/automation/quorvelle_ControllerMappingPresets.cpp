// Mapping presets: the rows of a plug-in's controller mappings stored by name in the user settings and applied again.
#include <quorvelle_engine/model/automation/quorvelle_ParameterControlMappings.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterType.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle_engine
{

namespace
{
    // The whole list of presets lives under this one key, so each change below reads the list,
    // builds a new one and writes it back in one piece.
    constexpr const char* presetsSetting = "FilterControlMappingPresets";

    /** A copy of the stored list, or an empty one. */
    std::unique_ptr<juce::XmlElement> readPresets()
    {
        // An element with another tag is treated like a missing one. Callers get their own copy,
        // so they can walk it while they build the list that replaces the stored one.
        if (auto* stored = UserSettings::getInstance().getSettingElement (presetsSetting))
            if (stored->hasTagName ("FILTERMAPPINGPRESETS"))
                return std::make_unique<juce::XmlElement> (*stored);

        return std::make_unique<juce::XmlElement> ("FILTERMAPPINGPRESETS");
    }

    // The index counts "filter" children in stored order, as getPresets and deletePreset do, so a
    // position in the getPresets result fits here. The pointer leads into the list passed in, and
    // that list must outlive it.
    const juce::XmlElement* presetAt (const juce::XmlElement& list, int index)
    {
        // A negative index matches nothing because the count starts at 0, and one past the end
        // runs out of children. Both give null.
        int i = 0;

        for (auto* e : list.getChildWithTagNameIterator ("filter"))
            if (i++ == index)
                return e;

        return nullptr;
    }
}

juce::Array<std::pair<juce::String, juce::String>> ParameterControlMappings::getPresets()
{
    juce::Array<std::pair<juce::String, juce::String>> result;
    auto list = readPresets();

    for (auto* e : list->getChildWithTagNameIterator ("filter"))
        result.add ({ e->getStringAttribute ("name"), e->getStringAttribute ("filter") });

    return result;
}

bool ParameterControlMappings::savePreset (const juce::String& presetName, AudioFilter& savedFrom)
{
    // Trimming serves only this test; the name is stored as given, outer spaces included.
    if (presetName.trim().isEmpty())
        return false;

    auto preset = std::make_unique<juce::XmlElement> ("filter");
    preset->setAttribute ("name", presetName);
    preset->setAttribute ("filter", savedFrom.getName());

    {
        // The arrays are read by a shared row number, so the lock is held for the whole loop. It
        // is released before the settings are touched.
        const juce::ScopedLock sl (lock);

        for (int i = 0; i < parameters.size(); ++i)
        {
            // Rows without a parameter are left out. If row 1 of three is empty, the preset gets
            // two mapping elements, for rows 0 and 2.
            if (auto* p = parameters[i].get())
            {
                auto* m = preset->createNewChildElement ("mapping");
                m->setAttribute ("controller", controllerIDs[i]);
                m->setAttribute ("channel", channels[i]);
                m->setAttribute ("parameter", p->getParamID());
            }
        }
    }

    auto old = readPresets();
    juce::XmlElement list ("FILTERMAPPINGPRESETS");
    // The new preset goes in first, and the list takes ownership of it.
    list.addChildElement (preset.release());

    // Dropping the old preset of the same name makes this a replacement. Saving B over A, B, C
    // stores B, A, C, so indices fetched earlier may point to other presets.
    for (auto* e : old->getChildWithTagNameIterator ("filter"))
        if (e->getStringAttribute ("name") != presetName)
            list.addChildElement (new juce::XmlElement (*e));

    UserSettings::getInstance().setSettingElement (presetsSetting, list);
    return true;
}

juce::Array<AudioFilter*> ParameterControlMappings::getPluginsForPreset (int presetIndex) const
{
    juce::Array<AudioFilter*> result;
    auto list = readPresets();

    auto* preset = presetAt (*list, presetIndex);

    if (preset == nullptr)
        return result;

    // The plug-ins of the tracks and their clips, the master and the racks.
    juce::Array<AudioFilter*> all;

    for (auto* f : edit.getAllFilters (true))
        all.add (f);

    if (auto* racks = getRackList (edit))
        for (auto* rack : racks->getTypes())
            all.addArray (rack->getFilters());

    // Plug-ins are matched by name, so several instances can qualify. A plug-in reached by more
    // than one route is listed once.
    for (auto* f : all)
        if (f->getName() == preset->getStringAttribute ("filter"))
            result.addIfNotAlreadyThere (f);

    return result;
}

void ParameterControlMappings::applyPreset (int presetIndex, AudioFilter& target)
{
    auto list = readPresets();
    auto* preset = presetAt (*list, presetIndex);

    if (preset == nullptr)
        return;

    {
        // The block ends the lock before the panels are refreshed and the change message is sent.
        const juce::ScopedLock sl (lock);

        for (auto* m : preset->getChildWithTagNameIterator ("mapping"))
        {
            const auto paramID = m->getStringAttribute ("parameter");
            AutomatableParameter* found = nullptr;

            for (auto* p : target.getAutomatableParameters())
                if (p->getParamID() == paramID)
                    found = p;

            // A missing attribute reads as an empty string and so becomes 0.
            controllerIDs.add (m->getStringAttribute ("controller").getIntValue());
            channels.add (m->getStringAttribute ("channel").getIntValue());
            // A row is added even when the target has no parameter with that ID: it keeps its
            // controller and channel with a null parameter and an empty name. The four arrays grow
            // together and must keep equal lengths.
            parameters.add (found);
            parameterFullNames.add (found != nullptr ? found->getFullName() : juce::String());
        }
    }

    SelectionManager::refreshAllPropertyPanels();
    sendChangeMessage();
}

void ParameterControlMappings::deletePreset (int presetIndex)
{
    auto old = readPresets();
    juce::XmlElement list ("FILTERMAPPINGPRESETS");
    int i = 0;

    // An index that matches no preset copies them all, so the list is written back unchanged.
    // Deleting index 1 of A, B, C leaves A, C, and C takes index 1.
    for (auto* e : old->getChildWithTagNameIterator ("filter"))
        if (i++ != presetIndex)
            list.addChildElement (new juce::XmlElement (*e));

    UserSettings::getInstance().setSettingElement (presetsSetting, list);
}

void ParameterControlMappings::setParametersFromRow (int row, const juce::Array<AutomatableParameter*>& params)
{
    if (row < 0)
        return;

    {
        const juce::ScopedLock sl (lock);

        for (auto* p : params)
        {
            // Missing rows are filled with controller 0, channel 0 and no parameter. With two rows
            // present, placing two parameters from row 3 makes row 2 as an empty filler, then rows
            // 3 and 4.
            while (parameters.size() <= row)
            {
                controllerIDs.add (0);
                channels.add (0);
                parameters.add (nullptr);
                parameterFullNames.add ({});
            }

            // The controller and channel of an existing row stay, so the same controller now
            // drives the new parameter.
            parameters.set (row, p);
            parameterFullNames.set (row, p != nullptr ? p->getFullName() : juce::String());
            ++row;
        }
    }

    SelectionManager::refreshAllPropertyPanels();
    sendChangeMessage();
}

} // namespace quorvelle_engine
