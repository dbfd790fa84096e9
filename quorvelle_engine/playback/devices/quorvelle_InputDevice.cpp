#include "quorvelle_InputDevice.h"
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle_engine
{

InputDevice::InputDevice (const juce::String& t, const juce::String& n)
    : defaultAlias (n), type (t), name (n)
{
    alias = GlobalFunctions::getProperty (getAliasPropertyName(), juce::String()).toString();
}

InputDevice::~InputDevice()
{
    notifyListenersOfDeletion();
}

juce::String InputDevice::getSelectableDescription()
{
    return name + " (" + type + ")";
}

juce::String InputDevice::getAliasPropertyName() const
{
    return type + "in_" + name + "_alias";
}

void InputDevice::setAlias (const juce::String& newAlias)
{
    if (newAlias == alias)
        return;

    alias = newAlias.substring (0, 20).trim();

    if (alias == defaultAlias)
        alias = {};
}

juce::String InputDevice::getDisplayName() const
{
    return alias.trim().isNotEmpty() ? alias : defaultAlias;
}

//==============================================================================
InputDeviceInstance::InputDeviceInstance (InputDevice& o, EditPlaybackContext& c, Edit& e)
    : owner (o), context (c), edit (e)
{
}

InputDeviceInstance::~InputDeviceInstance() = default;

} // namespace quorvelle_engine
