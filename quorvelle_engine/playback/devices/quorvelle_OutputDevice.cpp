/*
 * Holds what output devices have in common: a name, a type and a user alias, the root node of a
 * device's instance, and two scope guards. The alias is stored under a key made from type and
 * name, read on construction and rewritten or removed by setAlias. Each guard acts in its
 * constructor and undoes that in its destructor, so it must live as long as the work it covers.
 */
#include "quorvelle_OutputDevice.h"
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle_engine
{

OutputDevice::OutputDevice (DeviceManager& m, const juce::String& t, const juce::String& n)
    : manager (m), type (t), name (n), defaultAlias (n)
{
    alias = GlobalFunctions::getProperty (getAliasPropertyName(), juce::String()).toString();
}

OutputDevice::~OutputDevice()
{
    notifyListenersOfDeletion();
}

juce::String OutputDevice::getSelectableDescription()
{
    return name + " (" + type + ")";
}

juce::String OutputDevice::getAliasPropertyName() const
{
    return type + "out_" + name + "_alias";
}

// Choosing the default name clears the alias and removes its key; other names are cut to 20
// characters before being stored.
void OutputDevice::setAlias (const juce::String& newAlias)
{
    if (newAlias == alias)
        return;

    if (newAlias != defaultAlias)
    {
        alias = newAlias.substring (0, 20);
        GlobalFunctions::setProperty (getAliasPropertyName(), alias);
    }
    else
    {
        alias = {};
        GlobalFunctions::PropsFileHolder::getInstance().getPropertiesFile().removeValue (getAliasPropertyName());
    }

    changed();
}

//==============================================================================
OutputDeviceInstance::OutputDeviceInstance (OutputDevice& o, EditPlaybackContext& c, Edit& e)
    : owner (o), context (c), edit (e)
{
}

OutputDeviceInstance::~OutputDeviceInstance() = default;

// The old root is returned, so the caller deletes it after the lock is released.
std::unique_ptr<AudioNode> OutputDeviceInstance::replaceRootNode (std::unique_ptr<AudioNode> newRoot)
{
    const juce::ScopedLock sl (lock);
    std::swap (rootNode, newRoot);
    return newRoot;
}

//==============================================================================
ScopedDeviceWaitCursor::ScopedDeviceWaitCursor()
{
    // Without a display there is no cursor to change (tests, headless runs).
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty()
         && juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        juce::MouseCursor::showWaitCursor();
        shown = true;
    }
}

ScopedDeviceWaitCursor::~ScopedDeviceWaitCursor()
{
    if (shown)
        juce::MouseCursor::hideWaitCursor();
}

// Saved at once, so the warning is still stored if the process dies within the scope.
ScopedDeadMansPedal::ScopedDeadMansPedal (const juce::String& warning)
{
    GlobalFunctions::setProperty ("deadMansPedal", warning);
    GlobalFunctions::saveSettings();
}

ScopedDeadMansPedal::~ScopedDeadMansPedal()
{
    GlobalFunctions::setProperty ("deadMansPedal", juce::String());
    GlobalFunctions::saveSettings();
}

} // namespace quorvelle_engine
