// The property panels of the wave outputs and inputs of the audio devices page.
#include "WaveDevicePanels.h"
#include "RecordSyncDialogue.h"

#include "../properties/StringPropertyComp.h"

#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveOutputDevice.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    const PropertyID stereoID ("Treat as Stereo Channel Pair"), ditherID ("Dithering Enabled"),
                     reversedID ("Left/Right Reversed"), aliasID ("Alias"), monitorID ("Live Input Monitoring"),
                     timeAdjustID ("Time Adjust"), autoDetectID ("Auto-Detect...");

    constexpr int toggleStyle = 3;
}

//==============================================================================
UIPropertySet WaveOutputDeviceSelectableClass::createPropertySet (const SelectableList& list)
{
    UIPropertySet set (list);
    set.addToggleButtonProperty (stereoID, TRANS("Should a pair of channels be treated as stereo, or two separate inputs?"), toggleStyle, 0, 0, 10);
    set.addToggleButtonProperty (ditherID, TRANS("Whether the output from this device should be dithered") + "$waveoutdither", toggleStyle, 0, 1, 10);
    set.addToggleButtonProperty (reversedID, TRANS("Flips the output to the left/right channels"), toggleStyle, 0, 2, 10);
    set.addProperty (new StringPropertyComp (aliasID, TRANS("The name that gets shown on-screen for this device"), list, false, false, 2.0f), 0, 3, 10);
    return set;
}

juce::var WaveOutputDeviceSelectableClass::getProperty (const GetPropertyParams& params)
{
    auto devices = params.selection.getItemsOfType<WaveOutputDevice>();

    if (devices.isEmpty())
        return {};

    auto& d = *devices.getFirst();
    const auto& id = params.propertyID;

    if (id == stereoID)     return d.getLeftChannel() >= 0 && d.getRightChannel() >= 0;
    if (id == ditherID)     return d.dithering;
    if (id == reversedID)   return d.reversed;
    if (id == aliasID)      return d.getAlias().isNotEmpty() ? d.getAlias() : d.getName();
    return {};
}

void WaveOutputDeviceSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto& id = params.propertyID;

    // A change of pairing rebuilds the device list, which deletes these devices: each
    // step finds its device again by name.
    juce::StringArray names;

    for (auto* d : params.selection.getItemsOfType<WaveOutputDevice>())
        names.add (d->getName());

    auto* dm = DeviceManager::getInstanceIfExists();

    for (auto& name : names)
    {
        WaveOutputDevice* d = nullptr;

        for (auto* candidate : params.selection.getItemsOfType<WaveOutputDevice>())
            if (Selectable::isAlive (candidate) && candidate->getName() == name)
                d = candidate;

        if (d == nullptr)
            continue;

        if (id == stereoID)
        {
            if (dm != nullptr)
                dm->setWaveOutChannelsStereo (std::max (d->getLeftChannel(), d->getRightChannel()), (bool) params.value);
        }
        else if (id == ditherID || id == reversedID)
        {
            auto& flag = id == ditherID ? d->dithering : d->reversed;

            if (flag != (bool) params.value)
            {
                flag = params.value;
                d->changed();
                d->saveProps();
            }
        }
        else if (id == aliasID)
        {
            d->setAlias (params.value.toString());
        }
    }
}

//==============================================================================
void setInputDeviceAliasAndSave (InputDevice& d, const juce::String& alias)
{
    d.setAlias (alias);
    GlobalFunctions::setProperty (d.getAliasPropertyName(), d.getAlias());
}

//==============================================================================
double WaveInputDeviceSelectableClass::parseTimeAdjust (const juce::String& typed)
{
    return juce::jlimit (-500.0, 500.0, typed.retainCharacters ("0123456789.-").getDoubleValue());
}

UIPropertySet WaveInputDeviceSelectableClass::createPropertySet (const SelectableList& list)
{
    UIPropertySet set (list);
    auto* first = dynamic_cast<WaveInputDevice*> (list.getFirst());

    if (first == nullptr)
        return set;

    set.addToggleButtonProperty (stereoID, TRANS("Whether this output uses two channels as stereo, or just one mono channel"), toggleStyle, 0, 0, 8);
    set.addToggleButtonProperty (monitorID, TRANS("Sets whether the input should be continuously played when this input is active") + "$etoewaveinputoption",
                                 toggleStyle, 8, 0, 8);
    set.addProperty (new StringPropertyComp (timeAdjustID, TRANS("The sync correction by which newly recorded clips are shifted") + "$recordsyncadjust",
                                             list, false, false, 4.0f), 0, 3, 11);
    set.addButtonProperty (autoDetectID, TRANS("Measure the best time adjustment for this device") + "$recordsyncadjust", toggleStyle, 11, 3, 5);

    if (first->getDeviceType() != InputDevice::trackWaveDevice && first->getDeviceType() != InputDevice::trackMidiDevice)
        set.addProperty (new StringPropertyComp (aliasID, TRANS("The name that gets shown on-screen for this device"), list, false, false, 4.0f), 0, 4, 16);

    return set;
}

juce::var WaveInputDeviceSelectableClass::getProperty (const GetPropertyParams& params)
{
    auto devices = params.selection.getItemsOfType<WaveInputDevice>();

    if (devices.isEmpty())
        return {};

    auto& d = *devices.getFirst();
    const auto& id = params.propertyID;

    if (id == stereoID)     return d.getLeftChannel() >= 0 && d.getRightChannel() >= 0;
    if (id == monitorID)    return d.endToEnd;
    if (id == timeAdjustID) return juce::String (d.manualAdjustMs, 3) + " ms";
    if (id == aliasID)      return d.getAlias().trim().isNotEmpty() ? d.getAlias() : d.getName();
    return {};
}

void WaveInputDeviceSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto& id = params.propertyID;

    for (auto* d : params.selection.getItemsOfType<WaveInputDevice>())
    {
        if (id == autoDetectID)
        {
            if (auto* dm = DeviceManager::getInstanceIfExists())
                RecordSyncDialogue::show (*dm);

            return;
        }

        if (id == stereoID)
        {
            // The rebuilt device list deletes the device, which takes it out of every
            // selection.
            d->setStereoPair ((bool) params.value);
            return;
        }

        if (id == monitorID)
        {
            d->setEndToEnd ((bool) params.value);
        }
        else if (id == timeAdjustID)
        {
            d->manualAdjustMs = parseTimeAdjust (params.value.toString());
            d->changed();
            d->saveProps();
        }
        else if (id == aliasID)
        {
            setInputDeviceAliasAndSave (*d, params.value.toString());
        }
    }
}
