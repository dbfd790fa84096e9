// The titled list of devices that both device pages show: one row per output, then one
// per input, with an enable button, the name, the kind and the default-output marker.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine { class DeviceManager; class InputDevice; class OutputDevice; }

//==============================================================================
/** The channel list of the audio page (wave devices) or the device list of the MIDI
    page. The page fills outputNames and inputNames and calls updateContent on the list;
    the rows find their devices by name in the device manager whenever they need them.
    Clicking a row selects its device in the page's selection manager.
*/
class DevicesListBox  : public juce::Component,
                        public juce::TooltipClient,
                        public juce::ListBoxModel,
                        private juce::ChangeListener
{
public:
    DevicesListBox (quorvelle_engine::DeviceManager&, const juce::String& title,
                    const juce::String& tooltip, bool showsWaveDevices);
    ~DevicesListBox() override;

    juce::StringArray outputNames, inputNames;

    juce::ListBox& getList() noexcept                       { return list; }
    quorvelle_engine::DeviceManager& getDeviceManager() const noexcept   { return deviceManager; }
    bool isShowingWaveDevices() const noexcept              { return showsWaveDevices; }

    /** The output device with the name, or null. */
    quorvelle_engine::OutputDevice* findOutputDevice (const juce::String& name) const;

    /** The input device with the name of the list's kind (wave or MIDI), the last one
        when several have it; null for none.
    */
    quorvelle_engine::InputDevice* findInputDevice (const juce::String& name) const;

    /** Enables the device of that name when it is disabled and disables it otherwise
        (the last of that name in the combined list, MIDI devices last); false when no
        device has the name. On the MIDI list the playback contexts let go of their
        devices meanwhile.
    */
    bool toggleDevice (const juce::String& name, bool isOutput);

    /** Makes the named output the default wave or MIDI output (refused when disabled). */
    void makeDefaultOutput (const juce::String& name);

    //==============================================================================
    int getNumRows() override;
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool isSelected, juce::Component* existing) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void backgroundClicked (const juce::MouseEvent&) override;

    juce::String getTooltip() override                      { return tooltip; }
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** One row of the list. */
    class DevicesListRow  : public juce::Component,
                            public juce::TooltipClient
    {
    public:
        explicit DevicesListRow (DevicesListBox&);

        /** The row's input device: none for an output row. */
        quorvelle_engine::InputDevice* findInputDevice() const;
        quorvelle_engine::OutputDevice* findOutputDevice() const;

        /** Whether the row's device exists and is enabled. */
        bool isDeviceEnabled() const;

        /** The text at the right of an enabled output: the default marker or the offer
            to make it the default; empty otherwise.
        */
        juce::String getDefaultText() const;

        juce::String getTooltip() override;
        void mouseMove (const juce::MouseEvent&) override;
        void mouseEnter (const juce::MouseEvent& e) override    { mouseMove (e); }
        void mouseExit (const juce::MouseEvent& e) override     { mouseMove (e); }
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        int row = 0;
        bool isSelected = false;
        juce::String deviceName;
        bool isOutput = false, isWaveList = true, isLastOutput = false;
        bool overEnableButton = false, enablePressed = false, overDefaultButton = false, defaultPressed = false;

    private:
        DevicesListBox& owner;
        void updateHover (juce::Point<int> position, bool isOverThisRow);
    };

private:
    quorvelle_engine::DeviceManager& deviceManager;
    juce::ListBox list { {}, nullptr };
    const juce::String tooltip;
    const bool showsWaveDevices;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void sendDeselectAllRows();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DevicesListBox)
};
