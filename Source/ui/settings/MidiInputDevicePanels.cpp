// The property panels of the MIDI inputs of the MIDI devices page.
#include "MidiInputDevicePanels.h"
#include "WaveDevicePanels.h"

#include "../properties/StringPropertyComp.h"
#include "../propertypanels/DetailComponentHolder.h"
#include "../properties/UIPropertyPanel.h"
#include "../widgets/MenuHelpers.h"

#include <quorvelle_engine/midi/quorvelle_MidiProgramManager.h>
#include <quorvelle_engine/model/automation/quorvelle_QuantisationType.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    const PropertyID aliasID ("Alias"), selectInputsID ("Select MIDI Inputs<p>"), actionID ("Action"),
                     filterID ("MIDI Filter"), channelID ("Channel"), programID ("Program"),
                     setProgramID ("Set Program<p>"), noteAutomationID ("Record to Note Automation"),
                     quantiseID ("Quantise"), fullVelocityID ("Set All Incoming Note Velocities to Full"),
                     timeAdjustID ("Time Adjust"), remappingID ("Allow MIDI Controller Remapping"),
                     monitoringID ("Enable Input Monitoring"), deleteID ("Delete");

    constexpr int toggleStyle = 3, actionStyle = 3, deleteStyle = 2;
    constexpr int firstProgramItem = 0x10000, firstBankCountItem = 50;
    const char* const numberOfBanksSetting = "numberOfMidiBanks";

    /** The channel of a channel-filter row: its id text read as a number of 1 or more,
        else 0 (the row is some other row).
    */
    int getFilterChannel (const PropertyID& id)
    {
        const auto& text = id.text;
        return text.isNotEmpty() && text.containsOnly ("0123456789") ? text.getIntValue() : 0;
    }

    /** The inputs of a selection, each once, in selection order. */
    juce::Array<MidiInputDevice*> getInputs (const SelectableList& list)
    {
        juce::Array<MidiInputDevice*> inputs;

        for (auto* d : list.getItemsOfType<MidiInputDevice>())
            inputs.addIfNotAlreadyThere (d);

        return inputs;
    }

    void notifyAndSave (MidiInputDevice& d)
    {
        d.changed();
        d.saveProps();
    }

    bool isVirtualInputWithSources (const MidiInputDevice& d)
    {
        return d.getDeviceType() != InputDevice::trackWaveDevice && d.getDeviceType() != InputDevice::trackMidiDevice;
    }
}

//==============================================================================
juce::StringArray MidiInputDeviceSelectableClass::getRecordActionNames()
{
    return { TRANS("Merge newly recorded MIDI into any existing clips"),
             TRANS("Overlay new clips, containing newly recorded MIDI"),
             TRANS("Replace existing clips with newly recorded MIDI clips"),
             TRANS("Monitor live input from this device, but don't actually record") };
}

juce::String MidiInputDeviceSelectableClass::getTimeAdjustText (double ms)
{
    auto text = (ms > 0.0 ? "+" : "") + juce::String (ms, 2) + " ms";

    if (ms < 0.0)       text << " (" << TRANS("Early") << ")";
    else if (ms > 0.0)  text << " (" << TRANS("Late") << ")";

    return text;
}

juce::String MidiInputDeviceSelectableClass::getProgramText (MidiInputDevice& d)
{
    const int p = d.program;

    if (p < 1)
        return TRANS("None");

    juce::String bankName, programName;
    int shown = p;

    if (auto* track = d.getDestinationTrack())
    {
        bankName = track->getNameForBank (d.bank);
        programName = track->getNameForProgramNumber (p - 1, d.bank);

        if (track->areMidiPatchesZeroBased())
            shown = p - 1;
    }
    else
    {
        if (auto* programs = MidiProgramManager::getInstance())
            bankName = programs->getBankName (0, d.bank);

        programName = TRANS(juce::MidiMessage::getGMInstrumentName (p - 1));
    }

    auto text = bankName + ": " + juce::String (shown);

    if (programName.isNotEmpty())
        text << " (" << programName << ")";

    return text;
}

void MidiInputDeviceSelectableClass::setProgramAndSendChange (MidiInputDevice& d, int program)
{
    d.program = juce::jlimit (0, 128, program);

    if (d.program <= 0)
        return;

    d.sendBankAndProgramChange();

    if (d.channel != 0)
        return;

    const auto message = TRANS("The program change can not be sent since no MIDI channel is selected.");

    // The bubble points at the "Channel" row of the panel that shows this input.
    for (auto* holder : DetailComponentHolder::getAllHolders())
        if (auto* panel = holder->getPanel())
            if (holder->isShowing() && panel->getPropertySet().selection.contains (&d))
                if (auto* row = panel->getPropertySet().findProperty (TRANS("Channel")))
                {
                    BubbleController::showBubbleMessage (message, row);
                    return;
                }

    showBubbleMessageError (message);
}

//==============================================================================
UIPropertySet MidiInputDeviceSelectableClass::createPropertySet (const SelectableList& list)
{
    UIPropertySet set (list);
    auto* first = dynamic_cast<MidiInputDevice*> (list.getFirst());
    const auto aliasTip = TRANS("The name that gets shown on-screen for this device");
    int k = 0;

    if (isPhysical)
    {
        set.addProperty (new StringPropertyComp (aliasID, aliasTip, list, false, false, 3.0f), 0, 0, 19);
        k = 1;
    }
    else if (first != nullptr && isVirtualInputWithSources (*first))
    {
        set.addProperty (new StringPropertyComp (aliasID, aliasTip, list, false, false, 3.0f), 0, 0, 10);
        set.addButtonProperty (selectInputsID, TRANS("Set the input devices this devices recieves input from"), actionStyle, 10, 0, 9);
        k = 1;
    }

    set.addChoiceProperty (actionID, getRecordActionNames(), TRANS("The action used when adding newly recorded MIDI to the edit"), 0, k, 19);
    set.addTextProperty (filterID, TRANS("Selects which MIDI channels are allowed in"), 0, k + 1, 19, 3.0f, 1,
                         juce::Colour (0), juce::Colour (0));

    for (int channel = 1; channel <= 16; ++channel)
        set.addIconButtonProperty (PropertyID (juce::String (channel)), TRANS("Whether to accept incoming events on this MIDI channel"),
                                   channel + 2, k + 1, 1, 0.0f, nullptr);

    set.addNumberProperty (channelID, TRANS("The channel number to use for MIDI that gets recorded from this device") + "$midiinputchannum",
                           0, k + 2, 19, 0.0, 16.0, 1.0, 3.0f, 1.0, false);
    set.addNumberProperty (programID, TRANS("The program number to use for MIDI that gets recorded from this device") + "$midiinputprognum",
                           0, k + 3, 14, 0.0, 128.0, 1.0, 3.0f, 1.0, false);
    set.addButtonProperty (setProgramID, TRANS("Choose program by its GM instrument name") + "$setmidiinputprogramnum", actionStyle, 14, k + 3, 5);
    set.addToggleButtonProperty (noteAutomationID, TRANS("If enabled, incoming controller events will get recorded to note automation instead of the clip"),
                                 toggleStyle, 0, k + 4, 9);

    set.addChoiceProperty (quantiseID, QuantisationType::getTypeNames (true),
                           TRANS("The type of quantisation to apply to the input events") + "$midiinputquantisebutton", 20, 0, 12);
    set.addToggleButtonProperty (fullVelocityID, TRANS("If enabled, all incoming note-on events will be given a velocity of 127"),
                                 toggleStyle, 20, 1, 12);
    set.addNumberProperty (timeAdjustID, TRANS("The time by which recorded MIDI will be shifted before adding to the edit"),
                           20, 2, 12, -100.0, 100.0, 0.05, 4.0f, 1.0, false);
    set.addToggleButtonProperty (remappingID, TRANS("Whether MIDI controller events are available for mapping to plugin parameters"),
                                 toggleStyle, 20, 3, 12);
    set.addToggleButtonProperty (monitoringID, TRANS("Whether MIDI events from this device are passed through into its track's plugins"),
                                 toggleStyle, 20, 4, 12);

    if (! isPhysical)
        set.addButtonProperty (deleteID, TRANS("Deletes this virtual input device"), deleteStyle, 24, 5, 8);

    set.addProperty (new MidiSoftKeyboardCompHolder (list), 0, 6, 32, 2);
    return set;
}

juce::var MidiInputDeviceSelectableClass::getProperty (const GetPropertyParams& params)
{
    auto inputs = getInputs (params.selection);

    if (inputs.isEmpty())
        return {};

    auto& d = *inputs.getFirst();
    const auto& id = params.propertyID;

    if (const int channel = getFilterChannel (id); channel > 0)
        return channel <= 16 && ! d.disallowedChannels[channel - 1];

    if (id == monitoringID)       return d.endToEnd;
    if (id == fullVelocityID)     return d.useFullVelocity;
    if (id == noteAutomationID)   return d.recordToNoteAutomation;
    if (id == aliasID)            return d.getAlias().trim().isNotEmpty() ? d.getAlias() : d.getName();

    if (id == channelID)
        return d.channel < 1 ? createValueWithSuffix (0.0f, TRANS("None")) : juce::var (juce::String (d.channel));

    if (id == programID)
        return createValueWithSuffix ((float) std::max (0, d.program), getProgramText (d));

    if (id == timeAdjustID)
        return createValueWithSuffix ((float) d.manualAdjustMs, getTimeAdjustText (d.manualAdjustMs));

    if (id == quantiseID)
    {
        // A type that is no type's name is no quantising, as the setting itself takes it.
        const int index = std::max (0, QuantisationType::getTypeNames (false).indexOf (d.quantisation.getType()));
        return index <= 12 ? QuantisationType::getTypeNames (true)[index] : juce::String();
    }

    if (id == actionID)
    {
        const auto names = getRecordActionNames();

        if (! d.recEnabled)         return names[3];
        if (d.mergeRecordings)      return names[0];
        if (d.replaceExisting)      return names[2];
        return names[1];
    }

    if (id == remappingID)
        if (auto* physical = dynamic_cast<PhysicalMidiInputDevice*> (&d))
            return physical->controllerMessages;

    return {};
}

void MidiInputDeviceSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto& id = params.propertyID;
    const auto& value = params.value;

    if (id == deleteID)
    {
        if (isPhysical)
            return;

        // Deleting takes the inputs out of every selection first.
        auto inputs = getInputs (params.selection);

        for (auto* sm : SelectionManager::getAllSelectionManagers())
            sm->deselectAll();

        if (auto* dm = DeviceManager::getInstanceIfExists())
            for (auto* d : inputs)
                if (dynamic_cast<VirtualMidiInputDevice*> (d) != nullptr)
                    dm->deleteVirtualMidiDevice (d);

        return;
    }

    for (auto* d : getInputs (params.selection))
    {
        if (! Selectable::isAlive (d))
            continue;

        if (const int channel = getFilterChannel (id); channel > 0)
        {
            if (channel <= 16)
            {
                d->disallowedChannels.setBit (channel - 1, ! (bool) value);
                notifyAndSave (*d);
            }
        }
        else if (id == monitoringID)
        {
            d->setEndToEnd ((bool) value);
        }
        else if (id == channelID)
        {
            const int channel = (int) NumericValueText (value.toString()).number;

            if (channel != d->channel)
            {
                d->channel = channel;
                notifyAndSave (*d);
            }
        }
        else if (id == programID)
        {
            setProgramAndSendChange (*d, (int) NumericValueText (value.toString()).number);
            d->changed();
        }
        else if (id == setProgramID)
        {
            showProgramMenu (*d);
        }
        else if (id == fullVelocityID)
        {
            if (d->useFullVelocity != (bool) value)
            {
                d->useFullVelocity = value;
                notifyAndSave (*d);
            }
        }
        else if (id == actionID)
        {
            const auto names = getRecordActionNames();
            const auto text = value.toString();
            d->mergeRecordings = text == names[0];
            d->replaceExisting = text == names[2];
            d->recEnabled = text != names[3];
            d->saveProps();
            d->changed();
        }
        else if (id == quantiseID)
        {
            const auto translated = QuantisationType::getTypeNames (true);
            const int index = translated.indexOf (value.toString());
            const auto name = index >= 0 ? QuantisationType::getTypeName (index) : value.toString();

            if (name != d->quantisation.getType())
                d->quantisation.setType (name);

            d->saveProps();
            d->changed();
        }
        else if (id == timeAdjustID)
        {
            const double ms = NumericValueText (value.toString()).number;

            if (ms != d->manualAdjustMs)
            {
                d->manualAdjustMs = ms;
                notifyAndSave (*d);
            }
        }
        else if (id == aliasID)
        {
            setInputDeviceAliasAndSave (*d, value.toString());
        }
        else if (id == noteAutomationID)
        {
            d->recordToNoteAutomation = value;
            d->changed();
        }
        else if (id == selectInputsID)
        {
            if (isPhysical || ! isVirtualInputWithSources (*d))
                return;

            showSourceMenu (*d);
        }
        else if (id == remappingID)
        {
            if (auto* physical = dynamic_cast<PhysicalMidiInputDevice*> (d))
            {
                physical->controllerMessages = ! physical->controllerMessages;
                notifyAndSave (*d);
            }
        }
    }
}

void MidiInputDeviceSelectableClass::showProgramMenu (MidiInputDevice& d)
{
    const int numBanks = juce::jlimit (1, 16, UserSettings::getInstance().getInt (numberOfBanksSetting, 1));
    juce::PopupMenu menu;

    for (int b = 0; b < numBanks; ++b)
    {
        juce::PopupMenu bank;
        juce::String bankName;

        if (auto* track = d.getDestinationTrack())
        {
            bankName = track->getNameForBank (b);
            const int offset = track->areMidiPatchesZeroBased() ? 0 : 1;

            for (int i = 0; i < 128; ++i)
                bank.addItem (firstProgramItem + 256 * b + i + 1,
                              juce::String (i + offset) + ".  " + track->getNameForProgramNumber (i, b));
        }
        else
        {
            if (auto* programs = MidiProgramManager::getInstance())
                bankName = programs->getBankName (0, b);

            for (int i = 0; i < 128; ++i)
                bank.addItem (firstProgramItem + 256 * b + i + 1,
                              juce::String (i + 1) + ".  " + TRANS(juce::MidiMessage::getGMInstrumentName (i)));
        }

        menu.addSubMenu (bankName, bank);
    }

    juce::PopupMenu counts;

    for (int n = 1; n <= 16; ++n)
        counts.addItem (firstBankCountItem + n - 1, juce::String (n), true, n == numBanks);

    menu.addSubMenu (TRANS("Number of banks to display"), counts);

    const int result = showMenuAtButtonUnderMouse (menu);

    if (result >= 1 && result <= 999)
    {
        UserSettings::getInstance().setString (numberOfBanksSetting, juce::String (result - 49));
    }
    else if (result >= 1000)
    {
        const int program = std::min (result % 256, 128);
        d.bank = (result / 256) % 256;
        setProgramAndSendChange (d, program);
        d.changed();
    }
}

void MidiInputDeviceSelectableClass::showSourceMenu (MidiInputDevice& d)
{
    auto* virtualInput = dynamic_cast<VirtualMidiInputDevice*> (&d);
    auto* dm = DeviceManager::getInstanceIfExists();

    if (virtualInput == nullptr || dm == nullptr)
        return;

    juce::PopupMenu menu;

    for (int i = 0; i < dm->midiInputs.size(); ++i)
        if (auto* port = dynamic_cast<PhysicalMidiInputDevice*> (dm->midiInputs.getUnchecked (i)))
            if (port->isEnabled())
                menu.addItem (i + 1, port->getName(), true, virtualInput->inputDevices.contains (port->getName()));

    if (menu.getNumItems() == 0)
        menu.addItem (-1, TRANS("No MIDI inputs"), false);

    const int result = showMenuAtButtonUnderMouse (menu);

    if (auto* chosen = result > 0 ? dm->midiInputs[result - 1] : nullptr)
    {
        const auto name = chosen->getName();

        if (virtualInput->inputDevices.contains (name))
            virtualInput->inputDevices.removeString (name);
        else
            virtualInput->inputDevices.add (name);
    }

    notifyAndSave (d);
}

//==============================================================================
juce::var VirtualMidiInputDeviceSelectableClass::getProperty (const GetPropertyParams& params)
{
    if (params.propertyID == deleteID)
        return "Delete Virtual Device";

    return MidiInputDeviceSelectableClass::getProperty (params);
}

//==============================================================================
MidiSoftKeyboardComp::MidiSoftKeyboardComp (MidiInputDevice& d)
    : juce::MidiKeyboardComponent (d.keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard)
{
    setKeyWidth (12.0f);
}

juce::String MidiSoftKeyboardComp::getTooltip()
{
    return TRANS("Click the keys to emulate MIDI coming into this input");
}

MidiSoftKeyboardCompHolder::MidiSoftKeyboardCompHolder (const SelectableList& list)
    : PropertyComp (PropertyID (juce::String()), {}, list)
{
    if (auto* d = dynamic_cast<MidiInputDevice*> (list.getFirst()))
    {
        keyboard = std::make_unique<MidiSoftKeyboardComp> (*d);
        addAndMakeVisible (*keyboard);
    }
}

MidiSoftKeyboardCompHolder::~MidiSoftKeyboardCompHolder() = default;

void MidiSoftKeyboardCompHolder::resized()
{
    if (keyboard != nullptr)
        keyboard->setBounds (getLocalBounds());
}

void MidiSoftKeyboardCompHolder::selectableObjectDeleted (Selectable* s)
{
    // Only the first input has a keyboard: it is the one that plays into it.
    if (s == getSelection().getFirst())
        keyboard.reset();

    PropertyComp::selectableObjectDeleted (s);
}
