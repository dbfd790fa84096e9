// The user-mapped MIDI controller: its mappings and the queries over them.
#include "quorvelle_CustomControlSurface.h"
#include "quorvelle_ExternalControllerManager.h"

namespace quorvelle_engine
{

CustomControlSurface::CustomControlSurface (ExternalControllerManager& m, const juce::String& name)
    : ControlSurface (m)
{
    surfaceName = name;
    needsMidiInput = true;
    needsMidiOutput = false;
    flagsOutputDevice = false;
    supportsMidiLearn = true;
    numChannels = 8;
    numParameterSlots = 18;
}

CustomControlSurface::~CustomControlSurface() = default;

juce::Array<CustomControlSurface::MappingInfo> CustomControlSurface::getMappingsForActionID (int actionID)
{
    juce::Array<MappingInfo> result;

    for (auto* controller : ExternalControllerManager::getInstance().getControllers())
    {
        if (! controller->isActive())
            continue;

        if (auto* custom = dynamic_cast<CustomControlSurface*> (controller->surface.get()))
        {
            if (custom->owner == nullptr)
                continue;

            for (int i = custom->mappings.size(); --i >= 0;)
            {
                auto& m = *custom->mappings.getUnchecked (i);

                if (m.function == actionID)
                    result.add ({ actionID, m.id, m.note, m.channel, controller->selectionColour, custom->surfaceName });
            }
        }
    }

    return result;
}

} // namespace quorvelle_engine
