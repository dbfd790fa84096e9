// The insert plug-in's panel: its name, the send and return devices, the time adjustment
// and a jump to a device's own panel.
#pragma once

#include "AudioFilterBaseSelectableClass.h"
#include "../../properties/PropertyComp.h"

class InsertFilterSelectableClass  : public AudioFilterBaseSelectableClass
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** The dialog that measures the round trip of an insert's send and return devices. */
    class AutoLatencyTester;

    /** "+12.50 ms (Late)", "-3.00 ms (Early)", "0.00 ms". */
    static juce::String getTimeAdjustText (double ms);

    /** The devices a row lists: names, shown names, and which are audio and MIDI. */
    struct DeviceList
    {
        juce::StringArray names, shownNames;
        juce::BigInteger audio, midi;

        static DeviceList read (bool inputs);
    };

    /** The send or return device row: the device of the selected inserts, and a menu
        of the devices on a click.
    */
    class DeviceComp  : public LabeledPropertyComp
    {
    public:
        DeviceComp (const PropertyID&, const quorvelle_engine::SelectableList&, bool isReturn);

        void refresh() override;
        void resized() override;

        /** The text the row shows now. */
        juce::String getShownText() const;

        /** Shows the device menu and applies the choice. */
        void showDeviceMenu();

        class DeviceNameComp  : public juce::Component
        {
        public:
            explicit DeviceNameComp (DeviceComp&);
            void paint (juce::Graphics&) override;
            void mouseDown (const juce::MouseEvent&) override;
            void mouseEnter (const juce::MouseEvent&) override  { repaint(); }
            void mouseExit (const juce::MouseEvent&) override   { repaint(); }

            /** The device's icon among the shared small icons, or null. */
            const juce::Drawable* icon = nullptr;

        private:
            DeviceComp& owner;
        };

    private:
        const bool isReturn;
        const DeviceList devices;
        DeviceNameComp* nameBox = nullptr;
    };
};
