// The "MIDI Devices" page of the settings screen: the MIDI ports with their enable
// buttons and default output, the properties of the chosen port and the MIDI options.
#pragma once

#include "SettingsPanelComponent.h"
#include "DevicesListBox.h"

namespace quorvelle_engine { class DeviceManager; }

//==============================================================================
class MidiSettingsPanel  : public SettingsPanelComponent,
                           public juce::ActionListener,
                           private juce::ChangeListener
{
public:
    /** The page on the engine's device manager, which must outlive it. */
    explicit MidiSettingsPanel (quorvelle_engine::DeviceManager&);
    ~MidiSettingsPanel() override;

    juce::String getDescription() override;
    quorvelle_engine::SelectionManager* getSelectionManager() override     { return &selectionManager; }
    DetailComponentHolder* getDetailComponentHolder() override             { return detailHolder.get(); }

    /** Has the device manager rescan its MIDI ports (rebuilding them when their names
        changed, or always when forced) and refills the list with the MIDI outputs and
        inputs (enabled ones only while "showOnlyEnabledDevicesMidi" is set).
    */
    void updateDeviceList (bool forceRescan);

    /** "deselectAllRows" clears the list's and the page's selection. */
    void actionListenerCallback (const juce::String&) override;

    /** The object the page's option rows describe. */
    struct MidiSettingsPanelSelectable  : public quorvelle_engine::Selectable
    {
        explicit MidiSettingsPanelSelectable (MidiSettingsPanel& p);
        ~MidiSettingsPanelSelectable() override    { notifyListenersOfDeletion(); }
        juce::String getSelectableDescription() override   { return TRANS("MIDI Settings"); }

        MidiSettingsPanel& page;
        juce::StringArray middleCChoices, toolbarChoices;
    };

    DevicesListBox& getDeviceList() noexcept                    { return *deviceList; }
    UIPropertyPanel& getPropertyPanel() noexcept                { return *propertyPanel; }
    MidiSettingsPanelSelectable& getSelectable() noexcept       { return selectable; }
    quorvelle_engine::DeviceManager& getDeviceManager() noexcept { return deviceManager; }

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    quorvelle_engine::DeviceManager& deviceManager;
    quorvelle_engine::SelectionManager selectionManager;
    MidiSettingsPanelSelectable selectable;
    std::unique_ptr<DetailComponentHolder> detailHolder;
    std::unique_ptr<UIPropertyPanel> propertyPanel;
    std::unique_ptr<DevicesListBox> deviceList;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiSettingsPanel)
};

//==============================================================================
/** The MIDI options of the page, read and written by property id. */
class MidiSettingsPanelSelectableSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;
};
