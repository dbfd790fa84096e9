// The choice of the audio hardware on the audio devices page: device type, output and
// input device, sample rate, buffer size and a test tone.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

//==============================================================================
/** Lists the device types and devices that JUCE finds on the audio device manager and
    opens the one chosen, with the chosen sample rate and buffer size. A choice that
    cannot be opened (busy, removed, a rate the device refuses) leaves the device that
    was working before open and tells the user why, in a warning box of the
    application's dialog seam.
*/
class AudioDeviceChooser  : public juce::Component,
                            private juce::ChangeListener
{
public:
    explicit AudioDeviceChooser (juce::AudioDeviceManager&);
    ~AudioDeviceChooser() override;

    /** Opens the device setup on the type. When it fails, the device open before is
        opened again and a warning says why; the error text is returned (empty on
        success). On success the setup is stored as the chosen one.
    */
    juce::String openDevice (const juce::String& typeName, juce::AudioDeviceManager::AudioDeviceSetup);

    /** Called after a choice has opened a device. */
    std::function<void()> onDeviceOpened;

    /** Fills the lists from the manager's current type (the first type while the manager
        has none) and device; a type without devices says that no device was found.
    */
    void refresh();

    juce::ComboBox typeBox, outputBox, inputBox, rateBox, bufferBox;
    juce::TextButton testButton;

    void resized() override;

private:
    juce::AudioDeviceManager& manager;
    juce::Label typeLabel, outputLabel, inputLabel, rateLabel, bufferLabel;
    bool refreshing = false;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void choiceMade (juce::ComboBox&);
    juce::AudioIODeviceType* getShownType() const;
    bool hasSeparateInputs() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDeviceChooser)
};
