// The "Control Surfaces" settings page: the list of control surfaces and MIDI controllers
// with their devices, the properties of the selected one, and creating a custom one.
#pragma once

#include "SettingsPanelComponent.h"

#include "../propertypanels/DetailComponentHolder.h"
#include "../widgets/SmallWidgets.h"
#include "../widgets/StandardButton.h"

/** The "Control Surfaces" page. Its rows are the controllers of the control-surface
    manager, by index; selecting one selects its surface in the page's own selection
    manager, whose properties the holder at the bottom shows.
*/
class ExternalControllerSettingsPanel  : public SettingsPanelComponent,
                                         public juce::ListBoxModel,
                                         private juce::ChangeListener
{
public:
    ExternalControllerSettingsPanel();
    ~ExternalControllerSettingsPanel() override;

    /** The text shown beside the page list. */
    juce::String getDescription() override;

    quorvelle_engine::SelectionManager* getSelectionManager() override    { return &selectionManager; }
    DetailComponentHolder* getDetailComponentHolder() override             { return detailComponentHolder.get(); }
    juce::ListBox& getDeviceList() noexcept                               { return *deviceList; }
    juce::Button& getCreateButton() noexcept                              { return *createButton; }
    const juce::StringArray& getControllerNames() const noexcept          { return controllerNames; }

    /** The input and output columns' texts of a row: the device's name, the no-device
        text when the surface uses that direction without a device, or empty.
    */
    juce::String getInputText (int row) const;
    juce::String getOutputText (int row) const;

    /** Asks for a name and creates a custom controller with it (the create button). */
    void createCustomController();

    //==============================================================================
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void deleteKeyPressed (int lastRowSelected) override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void refreshNames();
    void selectRowNamed (const juce::String&);

    quorvelle_engine::SelectionManager selectionManager;
    std::unique_ptr<DetailComponentHolder> detailComponentHolder;
    std::unique_ptr<juce::ListBox> deviceList;
    FramedComponent listFrame;
    juce::StringArray controllerNames;
    std::unique_ptr<StandardButton> createButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExternalControllerSettingsPanel)
};
