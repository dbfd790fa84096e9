// The "Audio Devices" page of the settings screen: the audio hardware, the wave channels
// with their default output, the properties of the chosen channel and the engine-wide
// audio options.
#pragma once

#include "SettingsPanelComponent.h"
#include "AudioDeviceChooser.h"
#include "DevicesListBox.h"

#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

namespace quorvelle_engine { class DeviceManager; }

//==============================================================================
class DevicesSettingsPanel  : public SettingsPanelComponent,
                              private juce::ChangeListener,
                              private juce::Button::Listener,
                              private juce::Timer
{
public:
    /** The page on the engine's device manager, which must outlive it. */
    explicit DevicesSettingsPanel (quorvelle_engine::DeviceManager&);
    ~DevicesSettingsPanel() override;

    juce::String getDescription() override;
    quorvelle_engine::SelectionManager* getSelectionManager() override     { return &selectionManager; }
    DetailComponentHolder* getDetailComponentHolder() override             { return detailHolder.get(); }

    /** Refills the channel list with the wave outputs and inputs (enabled ones only
        while "showOnlyEnabledDevices" is set).
    */
    void updateDeviceList();

    /** The object the page's property rows describe. */
    struct DevicesSettingsPanelSelectable  : public quorvelle_engine::Selectable
    {
        explicit DevicesSettingsPanelSelectable (quorvelle_engine::DeviceManager& dm) : deviceManager (dm) {}
        ~DevicesSettingsPanelSelectable() override    { notifyListenersOfDeletion(); }
        juce::String getSelectableDescription() override;
        quorvelle_engine::DeviceManager& deviceManager;
    };

    AudioDeviceChooser& getDeviceChooser() noexcept             { return *chooser; }
    DevicesListBox& getChannelList() noexcept                   { return *channelList; }
    UIPropertyPanel& getPropertyPanel() noexcept                { return *propertyPanel; }
    DevicesSettingsPanelSelectable& getSelectable() noexcept    { return selectable; }

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    quorvelle_engine::DeviceManager& deviceManager;
    quorvelle_engine::SelectionManager selectionManager;
    std::unique_ptr<DetailComponentHolder> detailHolder;
    DevicesSettingsPanelSelectable selectable;
    std::unique_ptr<AudioDeviceChooser> chooser;
    std::unique_ptr<DevicesListBox> channelList;
    std::unique_ptr<UIPropertyPanel> propertyPanel;

    struct SettingsRefresher;
    std::unique_ptr<SettingsRefresher> refresher;

    /** The device chooser's "Test" button, which the first-run audio task points at and
        which completes that task when clicked. The chooser makes it afresh with each
        device type: the timer looks for the current one every second.
    */
    juce::Component::SafePointer<juce::Button> trackedTestButton;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void buttonClicked (juce::Button*) override;
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DevicesSettingsPanel)
};

//==============================================================================
/** The page's engine-wide audio options, read and written by property id. */
class DevicesSettingsPanelSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** Asks whether to reset the audio settings, and whether the wave inputs and outputs
        too; resets them on OK. True when it reset.
    */
    static bool runResetDialog (quorvelle_engine::DeviceManager&);

    /** The help texts of the three information rows, by their property id text. */
    static juce::String getInfoText (const juce::String& id);
};
