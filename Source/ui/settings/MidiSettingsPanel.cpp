// The "MIDI Devices" page of the settings screen.
#include "MidiSettingsPanel.h"
#include "MidiInputDevicePanels.h"
#include "MidiOutputDevicePanel.h"

#include "../ColourScheme.h"
#include "../QuorvelleLookAndFeelMethods.h"
#include "../propertypanels/DetailComponentHolder.h"
#include "../../misc/UIInteraction.h"

#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiOutputDevice.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    const PropertyID virtualID ("Create New Virtual MIDI Input..."), middleCID ("Middle-C"), popupID ("MIDI Popup"),
                     refreshID ("Refresh MIDI Device List"), onlyEnabledID ("Only Show Enabled Devices"),
                     controllerOffID ("Send the 'All-Controllers-Off' MIDI Message When Playing Stops"),
                     timingID ("Use MIDI Driver for MIDI Timing");

    const SelectableClass::ClassInstance<MidiSettingsPanelSelectableSelectableClass,
                                         MidiSettingsPanel::MidiSettingsPanelSelectable> midiSettingsPanelRegistration;

    // The panels of the ports chosen in the page's list.
    const SelectableClass::ClassInstance<MidiOutputDeviceSelectableClass, MidiOutputDevice> outputRegistration;
    const SelectableClass::ClassInstance<PhysicalMidiInputDeviceSelectableClass, PhysicalMidiInputDevice> physicalInputRegistration;
    const SelectableClass::ClassInstance<VirtualMidiInputDeviceSelectableClass, VirtualMidiInputDevice> virtualInputRegistration;

    void createVirtualInput (DeviceManager& dm)
    {
        CRASH_TRACER;
        juce::String name;

        if (! askForText (TRANS("Virtual MIDI device"), TRANS("Enter a name for the virtual MIDI device") + ":", "name", {}, name))
            return;

        const auto result = dm.createVirtualMidiDevice (name);

        if (result.failed())
            UIInteraction::showWarningBox (TRANS("Error"), result.getErrorMessage());
    }
}

//==============================================================================
MidiSettingsPanel::MidiSettingsPanelSelectable::MidiSettingsPanelSelectable (MidiSettingsPanel& p)
    : page (p),
      middleCChoices (juce::StringArray { TRANS("Use \"C3\" to represent middle-C"), TRANS("Use \"C4\" to represent middle-C"),
                        TRANS("Use \"C5\" to represent middle-C") }),
      toolbarChoices (juce::StringArray { TRANS("Show MIDI toolbar at the left of the track"), TRANS("Show MIDI toolbar at the left of the clip") })
{
}

MidiSettingsPanel::MidiSettingsPanel (DeviceManager& dm)
    : SettingsPanelComponent (TRANS("MIDI Devices")), deviceManager (dm), selectable (*this)
{
    detailHolder = std::make_unique<DetailComponentHolder> (selectionManager);
    addAndMakeVisible (*detailHolder);

    deviceList = std::make_unique<DevicesListBox> (deviceManager, TRANS("MIDI Devices") + ":",
                                                   TRANS("List of the available MIDI input/output devices"), false);
    addAndMakeVisible (*deviceList);

    MidiSettingsPanelSelectableSelectableClass rowsClass;
    propertyPanel = std::make_unique<UIPropertyPanel> (rowsClass.createPropertySet (SelectableList (juce::Array<Selectable*> { &selectable })),
                                                       24, -1, 0);
    addAndMakeVisible (*propertyPanel);

    deviceManager.addChangeListener (this);
    updateDeviceList (false);
}

MidiSettingsPanel::~MidiSettingsPanel()
{
    propertyPanel.reset();
    deviceManager.removeChangeListener (this);
    deviceList.reset();
    selectionManager.deselectAll();
    detailHolder.reset();
}

juce::String MidiSettingsPanel::getDescription()
{
    return makeDescription ({ TRANS("Enable your attached MIDI devices from the input list. These could be things like keyboards or pads."),
                              TRANS("If required, also enable any MIDI devices in the output list. These could be external hardware synths or similar devices.") });
}

void MidiSettingsPanel::updateDeviceList (bool forceRescan)
{
    deviceManager.rescanMidiDeviceList (forceRescan);

    auto& list = *deviceList;
    list.outputNames.clear();
    list.inputNames.clear();
    const bool onlyEnabled = GlobalFunctions::getProperty ("showOnlyEnabledDevicesMidi", false);

    for (auto* d : deviceManager.midiOutputs)
        if (d->isEnabled() || ! onlyEnabled)
            list.outputNames.add (d->getName());

    for (auto* d : deviceManager.midiInputs)
        if (d->isEnabled() || ! onlyEnabled)
            list.inputNames.add (d->getName());

    list.getList().updateContent();
    list.getList().repaint();
}

void MidiSettingsPanel::actionListenerCallback (const juce::String& message)
{
    if (message == "deselectAllRows")
    {
        deviceList->getList().deselectAllRows();
        selectionManager.deselectAll();
    }
}

void MidiSettingsPanel::changeListenerCallback (juce::ChangeBroadcaster*)   { updateDeviceList (false); }
void MidiSettingsPanel::visibilityChanged()                                { updateDeviceList (false); }

void MidiSettingsPanel::paint (juce::Graphics& g)
{
    const juce::Rectangle<int> area (0, 0, getWidth(), std::max (0, getHeight() - detailHolder->getHeight() - 4));

    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
        methods->drawPanelBackground (g, area);
    else
        g.fillAll (schemeColours.containerBackground);
}

void MidiSettingsPanel::resized()
{
    const int w = std::max (0, getWidth()), h = std::max (0, getHeight());
    const int c = juce::jlimit (0, h, std::max (100, juce::roundToInt (h * 0.25)));
    detailHolder->setBounds (0, h - c, w, c);

    int b = std::max (0, h - c - 12);
    const int p = b / 3;
    b -= p;
    const int a = std::max (0, std::min (w - 12, 800));
    propertyPanel->setBounds (6, b + 6, a, p);
    deviceList->setBounds (6, 6, a, b - std::min (b, 4));
}

//==============================================================================
UIPropertySet MidiSettingsPanelSelectableSelectableClass::createPropertySet (const SelectableList& list)
{
    UIPropertySet set (list);
    auto* s = dynamic_cast<MidiSettingsPanel::MidiSettingsPanelSelectable*> (list.getFirst());

    if (s == nullptr)
        return set;

    set.addButtonProperty (virtualID, TRANS("Add a virtual MIDI input that duplicates input from other MIDI devices"), 0, 0, 0, 12);
    set.addChoiceProperty (middleCID, s->middleCChoices, TRANS("Changes the way MIDI notes are named"), 0, 2, 12);
    set.addChoiceProperty (popupID, s->toolbarChoices, TRANS("The position of the MIDI pop-up keyboard and tool selector"), 0, 3, 12);
    set.addButtonProperty (refreshID, TRANS("Force a rescan of all the MIDI devices"), 0, 12, 0, 12);
    set.addToggleButtonProperty (onlyEnabledID, TRANS("Whether to show all audio devices, or just the ones that are enabled"), 0, 12, 1, 12);
    set.addToggleButtonProperty (controllerOffID, TRANS("If turned on, MIDI all-controller-off messages are sent to all MIDI devices and filters"), 0, 12, 2, 12);
    set.addToggleButtonProperty (timingID, TRANS("Use MIDI driver for MIDI timing instead of system clock") + "$miditiming", 0, 12, 3, 12);
    return set;
}

juce::var MidiSettingsPanelSelectableSelectableClass::getProperty (const GetPropertyParams& params)
{
    auto* s = dynamic_cast<MidiSettingsPanel::MidiSettingsPanelSelectable*> (params.selection.getFirst());

    if (s == nullptr)
        return {};

    const auto& id = params.propertyID;
    auto& settings = UserSettings::getInstance();

    if (id == middleCID)        return s->middleCChoices[getMiddleCOctave() - 3];
    if (id == popupID)          return s->toolbarChoices[settings.getBool ("midiPopupOnLeft", true) ? 0 : 1];
    if (id == controllerOffID)  return (bool) settings.getValue ("sendControllerOffMessages", true);
    if (id == onlyEnabledID)    return (bool) GlobalFunctions::getProperty ("showOnlyEnabledDevicesMidi", false);
    if (id == timingID)         { getAlternateTiming(); return MidiTimingFlag.load(); }
    return {};
}

void MidiSettingsPanelSelectableSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto& id = params.propertyID;
    const auto& v = params.value;
    auto& settings = UserSettings::getInstance();

    for (auto* s : params.selection.getItemsOfType<MidiSettingsPanel::MidiSettingsPanelSelectable>())
    {
        auto& dm = s->page.getDeviceManager();

        if (id == middleCID)
        {
            const int octave = s->middleCChoices.indexOf (v.toString()) + 3;
            setMiddleCOctave (octave);
            settings.setString ("middleC_Octave", juce::String (octave));
            SelectionManager::refreshAllPropertyPanels();
        }
        else if (id == popupID)
        {
            settings.setString ("midiPopupOnLeft", s->toolbarChoices.indexOf (v.toString()) == 0 ? "1" : "0");
        }
        else if (id == controllerOffID)
        {
            for (auto* out : dm.midiOutputs)
                out->sendControllerOffMessages = (bool) v;

            settings.setValue ("sendControllerOffMessages", (bool) v);
        }
        else if (id == onlyEnabledID)
        {
            GlobalFunctions::setProperty ("showOnlyEnabledDevicesMidi", (bool) v);
            dm.sendChangeMessage();
        }
        else if (id == virtualID)
        {
            createVirtualInput (dm);
        }
        else if (id == timingID)
        {
            GlobalFunctions::setProperty ("alternateTiming", ! (bool) v);
            getAlternateTiming();
            MidiTimingFlag = (bool) v;
        }
        else if (id == refreshID)
        {
            s->page.updateDeviceList (true);
        }
    }
}
