// The property panels of the wave outputs and inputs of the audio devices page.
#include "WaveDevicePanels.h"
#include "RecordSyncDialogue.h"

#include "../properties/StringPropertyComp.h"
#include "../widgets/BigHorizontalLevelMeterHolder.h"
#include "../widgets/MenuHelpers.h"

#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveOutputDevice.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    // Each constant both creates a row and identifies it again in getProperty and setProperty. The
    // stereo and alias IDs are shared by the output and the input panels.
    const PropertyID stereoID ("Treat as Stereo Channel Pair"), ditherID ("Dithering Enabled"),
                     reversedID ("Left/Right Reversed"), waveAliasID ("Alias"), monitorID ("Live Input Monitoring"),
                     waveTimeAdjustID ("Time Adjust"), autoDetectID ("Auto-Detect...");

    constexpr int waveToggleStyle = 3;
}

//==============================================================================
UIPropertySet WaveOutputDeviceSelectableClass::createPropertySet (const SelectableList& list)
{
    UIPropertySet set (list);
    set.addToggleButtonProperty (stereoID, TRANS("Should a pair of channels be treated as stereo, or two separate inputs?"), waveToggleStyle, 0, 0, 10);
    set.addToggleButtonProperty (ditherID, TRANS("Whether the output from this device should be dithered") + "$waveoutdither", waveToggleStyle, 0, 1, 10);
    set.addToggleButtonProperty (reversedID, TRANS("Flips the output to the left/right channels"), waveToggleStyle, 0, 2, 10);
    set.addProperty (new StringPropertyComp (waveAliasID, TRANS("The name that gets shown on-screen for this device"), list, false, false, 2.0f), 0, 3, 10);
    return set;
}

juce::var WaveOutputDeviceSelectableClass::getProperty (const GetPropertyParams& params)
{
    auto devices = params.selection.getItemsOfType<WaveOutputDevice>();

    // With several outputs selected the rows show the first one's values, while setProperty writes
    // to all of them.
    if (devices.isEmpty())
        return {};

    auto& d = *devices.getFirst();
    const auto& id = params.propertyID;

    // A channel index below 0 means that side is unused: left 2 and right 3 read as a pair, left 2
    // and right -1 as a single channel.
    if (id == stereoID)     return d.getLeftChannel() >= 0 && d.getRightChannel() >= 0;
    if (id == ditherID)     return d.dithering;
    if (id == reversedID)   return d.reversed;
    if (id == waveAliasID)      return d.getAlias().isNotEmpty() ? d.getAlias() : d.getName();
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

        // isAlive has to be tested first, since a deleted device cannot be asked for its name. If
        // several living devices share the name, the last one is taken.
        for (auto* candidate : params.selection.getItemsOfType<WaveOutputDevice>())
            if (Selectable::isAlive (candidate) && candidate->getName() == name)
                d = candidate;

        // The device did not survive an earlier step under this name, so there is nothing left to
        // change.
        if (d == nullptr)
            continue;

        if (id == stereoID)
        {
            // The larger index is a used channel whichever side is set: a pair on 2 and 3 passes
            // 3, a single channel with left 4 and right -1 passes 4.
            if (dm != nullptr)
                dm->setWaveOutChannelsStereo (std::max (d->getLeftChannel(), d->getRightChannel()), (bool) params.value);
        }
        else if (id == ditherID || id == reversedID)
        {
            // A reference to the chosen field lets both toggles share the code below, which
            // notifies and saves only on a real change.
            auto& flag = id == ditherID ? d->dithering : d->reversed;

            if (flag != (bool) params.value)
            {
                flag = params.value;
                d->changed();
                d->saveProps();
            }
        }
        else if (id == waveAliasID)
        {
            d->setAlias (params.value.toString());
        }
    }
}

//==============================================================================
void setInputDeviceAliasAndSave (InputDevice& d, const juce::String& alias)
{
    // Evaluated before and after the rename, so the comparison is between names the user sees. An
    // alias of spaces counts as none and gives way to the device's name.
    const auto shownName = [&d] { return d.getAlias().trim().isNotEmpty() ? d.getAlias() : d.getName(); };
    const auto before = shownName();
    d.setAlias (alias);
    const auto after = shownName();

    // A rename that leaves the visible name as it was stores nothing and notifies nobody.
    if (after == before)
        return;

    // The name stored is the one now shown, not the text passed in; when the device has no alias
    // left, that is its own name. The key is removed only if both are empty.
    if (after.isNotEmpty())
        GlobalFunctions::setProperty (d.getAliasPropertyName(), after);
    else
        GlobalFunctions::PropsFileHolder::getInstance().getPropertiesFile().removeValue (d.getAliasPropertyName());

    d.changed();
}

//==============================================================================
namespace
{
    const PropertyID gainID ("Input Gain"), triggerID ("Trigger Level"), recordModeID ("Record Mode"),
                     filenameID ("Filename"), formatID ("File Format"), resetFilenameID ("Reset Filename"),
                     bitDepthID ("Bit Depth"), linkID ("Use the Same Properties for All Devices");

    const char* const linkSetting = "linkAllInputDevs";
    // True while a value is being copied to the other inputs. The copy goes through setProperty,
    // which would otherwise start a copy of its own from each target and never end.
    bool isCopyingToOtherInputDevices = false;

    // One translated text serves every depth, 24 giving "24-bit" in English. setProperty reads the
    // depth back from the start of this text, so a translation has to keep the number first.
    juce::String getBitDepthText (int depth)
    {
        return TRANS("32-bit").replace ("32", juce::String (depth));
    }

    /** The depths above 8 bits the input's format offers. */
    juce::StringArray getBitDepthChoices (const WaveInputDevice& d)
    {
        juce::StringArray choices;

        // Depths of 8, 16 and 24 give "16-bit" and "24-bit"; an input without a format gives an
        // empty list.
        if (auto* format = d.getFormatToUse())
            for (auto depth : format->getPossibleBitDepths())
                if (depth > 8)
                    choices.add (getBitDepthText (depth));

        return choices;
    }

    bool isLinked()
    {
        // Inputs count as linked until the user switches the setting off.
        return (bool) GlobalFunctions::getProperty (linkSetting, true);
    }
}

void WaveInputDeviceSelectableClass::copyPropertyToOtherInputDevices (WaveInputDevice& source, const PropertyID& id)
{
    // The value is read through getProperty so that it has the form setProperty accepts, for
    // example "12.500 ms" or "24-bit". The filename reset has no value and reads as void, which
    // its branch in setProperty ignores.
    GetPropertyParams read;
    read.selection.add (&source);
    read.propertyID = id;
    const auto value = getProperty (read);

    // Stops when inputs are not linked, and also when this call comes from the setProperty call at
    // the end of an outer copy.
    if (! isLinked() || isCopyingToOtherInputDevices)
        return;

    auto* dm = DeviceManager::getInstanceIfExists();

    if (dm == nullptr)
        return;

    SetPropertyParams write;
    write.propertyID = id;
    write.value = value;

    // The source is left out because it already has the value. With no other input the selection
    // stays empty and setProperty does nothing.
    for (int i = dm->waveInputs.size(); --i >= 0;)
        if (auto* d = dm->waveInputs[i]; d != nullptr && d != &source)
            write.selection.add (d);

    // Puts the flag back when the function is left, by an exception too; a flag left on would
    // silently end all later copying.
    const juce::ScopedValueSetter<bool> copying (isCopyingToOtherInputDevices, true);
    setProperty (write);
}

//==============================================================================
double WaveInputDeviceSelectableClass::parseTimeAdjust(const juce::String& typed)
{
    // Dropping the other characters lets the row's own text be read back: "12.500 ms" gives 12.5.
    // "750" is cut to 500, and "abc" leaves an empty text, which reads 0.
    return juce::jlimit (-500.0, 500.0, typed.retainCharacters ("0123456789.-").getDoubleValue());
}

UIPropertySet WaveInputDeviceSelectableClass::createPropertySet (const SelectableList& list)
{
    UIPropertySet set (list);
    auto* first = dynamic_cast<WaveInputDevice*> (list.getFirst());

    // The first object supplies the device type, bit depths and meter for the rows, so without an
    // input in first place the set stays empty.
    if (first == nullptr)
        return set;

    // The rows stand in two halves of 16 columns: the signal settings from column 0, the recording
    // file settings from column 16.
    set.addToggleButtonProperty (stereoID, TRANS("Whether this output uses two channels as stereo, or just one mono channel"), waveToggleStyle, 0, 0, 8);
    set.addToggleButtonProperty (monitorID, TRANS("Sets whether the input should be continuously played when this input is active") + "$etoewaveinputoption",
                                 waveToggleStyle, 8, 0, 8);
    set.addProperty (new StringPropertyComp (waveTimeAdjustID, TRANS("The sync correction by which newly recorded clips are shifted") + "$recordsyncadjust",
                                             list, false, false, 4.0f), 0, 3, 11);
    // Shares the line of the time adjustment: 11 columns for the text and 5 for the button fill
    // the left half.
    set.addButtonProperty (autoDetectID, TRANS("Measure the best time adjustment for this device") + "$recordsyncadjust", waveToggleStyle, 11, 3, 5);

    // The range of -12 to 12 is repeated as a limit in setProperty, and the two have to be changed
    // together.
    set.addNumberProperty (gainID, TRANS("The gain factor to apply to the input signal"), 0, 1, 16, -12.0, 12.0, 0.1, 4.0f, 1.0, false);
    set.addNumberProperty (triggerID, TRANS("The input level to wait for before starting recording") + "$recordtriggerlevel",
                           0, 2, 16, -51.0, 0.0, 0.1, 4.0f, 1.0, false);

    // Inputs of the two track types get no alias row.
    if (first->getDeviceType() != InputDevice::trackWaveDevice && first->getDeviceType() != InputDevice::trackMidiDevice)
        set.addProperty (new StringPropertyComp (waveAliasID, TRANS("The name that gets shown on-screen for this device"), list, false, false, 4.0f), 0, 4, 16);

    set.addChoiceProperty (recordModeID, WaveInputDevice::getRecordModeNames(), {}, 16, 0, 16);
    set.addProperty (new StringPropertyComp (filenameID, TRANS("The filename pattern for newly recorded files (see popup help for more info)") + "$filenamepattern",
                                             list, false, false, 4.0f), 16, 1, 16);
    set.addChoiceProperty (formatID, WaveInputDevice::getPossibleFormats(), TRANS("Format to record new files in"), 16, 2, 8);
    set.addButtonProperty (resetFilenameID, TRANS("Resets the filename pattern back to its default value"), waveToggleStyle, 26, 2, 6);
    // The choices come from the first input's format, so they are out of date once that format
    // changes; setProperty refreshes the selections for this reason.
    set.addChoiceProperty (bitDepthID, getBitDepthChoices (*first), TRANS("The number of bits per sample to use when recording"), 16, 3, 8);
    set.addToggleButtonProperty (linkID, TRANS("If enabled, all input devices will share the same settings"), waveToggleStyle, 16, 4, 16);

    // A meter's name is its tooltip.
    auto* meter = new BigInputLevelComp (first->levelMeasurer, TRANS("Input levels (right-click for options)") + "$waveinputlevels",
                                         first->getLeftChannel() >= 0 && first->getRightChannel() >= 0);
    // Spans both halves, all 32 columns, below the other rows.
    set.addProperty (new BigHorizontalLevelMeterHolder (meter, false), 0, 6, 32, 2);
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
    // Always three decimals with the unit, so a copy to linked inputs carries the rounded figure:
    // 1.23456 is passed on as 1.235.
    if (id == waveTimeAdjustID) return juce::String (d.manualAdjustMs, 3) + " ms";
    if (id == waveAliasID)      return d.getAlias().trim().isNotEmpty() ? d.getAlias() : d.getName();
    // Pairs the number with its display text; setProperty turns what comes back into a number
    // again with NumericValueText.
    if (id == gainID)       return createValueWithSuffix (d.inputGainDb, getGainDbText (d.inputGainDb, 1, -100.0f));
    if (id == triggerID)    return createValueWithSuffix (d.recordTriggerDb, getGainDbText (d.recordTriggerDb, 1, -50.0f));
    if (id == recordModeID) return d.getRecordModeName();
    if (id == filenameID)   return d.filenamePattern.isNotEmpty() ? d.filenamePattern : WaveInputDevice::getDefaultFilenamePattern();
    if (id == bitDepthID)   return getBitDepthText (d.bitDepth);
    if (id == linkID)       return isLinked();

    // An input without a format falls through to the void value at the end. Otherwise an empty
    // stored choice shows the name of the format actually in use.
    if (id == formatID)
        if (auto* format = d.getFormatToUse())
            return d.outputFormat.isNotEmpty() ? d.outputFormat : format->getFormatName();

    return {};
}

void WaveInputDeviceSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto& id = params.propertyID;

    // Auto-detection, stereo pairing and linking return from inside the loop, so they act once,
    // for the first input. The other properties are applied to each selected input in turn.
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
            // The loop runs over plain pointers collected before the rebuild, so neither this
            // device nor the next ones may be touched any more.
            return;
        }

        if (id == linkID)
        {
            // Has to be stored before the menu is handled, because copyPropertyToOtherInputDevices
            // checks it and would copy nothing while it is still off.
            GlobalFunctions::setProperty (linkSetting, (bool) params.value);

            if ((bool) params.value)
            {
                juce::PopupMenu menu;
                addItemWithShortcut (menu, TRANS("Copy this device's settings to other devices"), 1, 0, nullptr);
                addItemWithShortcut (menu, TRANS("Leave other devices setting unchanged"), 2, 0, nullptr);

                // The order of the list matters: the filename reset comes before the filename,
                // which would otherwise be copied and then wiped, and the format comes before the
                // bit depth, whose choices depend on it. Any result other than 1, such as closing
                // the menu, leaves the other inputs alone.
                if (showMenuAtButtonUnderMouse (menu) == 1)
                    for (auto* copied : { &recordModeID, &waveTimeAdjustID, &formatID, &resetFilenameID, &filenameID, &bitDepthID, &monitorID })
                        copyPropertyToOtherInputDevices (*d, *copied);
            }

            return;
        }

        // Assumes the property is shared among linked inputs; the final else takes that back. A
        // new property belongs above that else if it is to be shared, inside it if it is the
        // device's own.
        bool linked = true;

        if (id == monitorID)
        {
            d->setEndToEnd ((bool) params.value);
        }
        else if (id == waveTimeAdjustID)
        {
            d->manualAdjustMs = parseTimeAdjust (params.value.toString());
            d->changed();
            d->saveProps();
        }
        else if (id == recordModeID)
        {
            d->setRecordMode (params.value.toString());
        }
        else if (id == filenameID)
        {
            d->setFilenamePattern (params.value.toString());
        }
        else if (id == resetFilenameID)
        {
            d->resetFilenamePattern();
        }
        else if (id == formatID)
        {
            d->setOutputFormat (params.value.toString());
        }
        else if (id == bitDepthID)
        {
            // Reads the leading number of the chosen text, so "24-bit" gives 24.
            const int depth = params.value.toString().getIntValue();

            if (depth != d->bitDepth)
            {
                d->bitDepth = depth;
                d->changed();
                d->saveProps();
            }
        }
        else
        {
            // Alias, gain and trigger level stay with the one device, and so does any ID not
            // recognised here.
            linked = false;

            if (id == waveAliasID)
            {
                setInputDeviceAliasAndSave (*d, params.value.toString());
            }
            else if (id == gainID || id == triggerID)
            {
                const auto typed = (float) NumericValueText (params.value.toString()).number;
                auto& stored = id == gainID ? d->inputGainDb : d->recordTriggerDb;
                // A typed text can lie outside the range of the gain row: "20" is stored as 12.
                const auto value = id == gainID ? juce::jlimit (-12.0f, 12.0f, typed) : typed;

                if (value != stored)
                {
                    stored = value;
                    d->changed();
                    d->saveProps();
                }
            }
        }

        // Runs after the device has taken the new value, because the copy reads that value back
        // from it.
        if (linked)
            copyPropertyToOtherInputDevices (*d, id);

        // A new format offers other depths: every panel showing the input is made again.
        if (id == formatID)
            SelectionManager::refreshSelectionsContaining (d);
    }
}
