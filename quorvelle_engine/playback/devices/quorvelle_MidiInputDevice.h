#pragma once

#include "quorvelle_InputDevice.h"
#include "quorvelle_MidiPortProvider.h"

namespace quorvelle_engine
{

//==============================================================================
/** Common base of the MIDI inputs: enabling with its crash guard and the stored
    enabled state. Message handling is done by the subclasses.
*/
class MidiInputDevice  : public InputDevice,
                         public juce::MidiInputCallback
{
public:
    MidiInputDevice (const juce::String& type, const juce::String& name);
    ~MidiInputDevice() override;

    bool isMidi() const override                      { return true; }
    void setEnabled (bool) override;
    void flipEndToEnd() override                      { endToEnd = ! endToEnd; saveProps(); }
    InputDeviceInstance* createInstance (EditPlaybackContext&) override   { return nullptr; }
    void updateStreamTime (double) override           {}
    void setRetrospectiveLength (double) override     {}

    virtual void loadProps() = 0;
    virtual void saveProps() = 0;
    virtual juce::String openDevice() = 0;
    virtual void closeDevice() = 0;

    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override {}

protected:
    bool firstSetEnabledCall = true;

    JUCE_DECLARE_NON_COPYABLE (MidiInputDevice)
};

//==============================================================================
/** One MIDI input port of the system. */
class PhysicalMidiInputDevice  : public MidiInputDevice
{
public:
    PhysicalMidiInputDevice (const juce::String& name, int deviceIndex);
    ~PhysicalMidiInputDevice() override;

    DeviceType getDeviceType() const override   { return physicalMidiDevice; }
    void loadProps() override;
    void saveProps() override;
    juce::String openDevice() override;
    void closeDevice() override;

    bool isOpen() const noexcept                { return port != nullptr; }
    int getDeviceIndex() const noexcept         { return deviceIndex; }

private:
    const int deviceIndex;
    std::unique_ptr<MidiInputPort> port;
};

//==============================================================================
/** A user-named input fed by the physical ports it lists (type 3), or a track's own
    MIDI input (type 4).
*/
class VirtualMidiInputDevice  : public MidiInputDevice
{
public:
    VirtualMidiInputDevice (const juce::String& name, DeviceType);
    ~VirtualMidiInputDevice() override;

    DeviceType getDeviceType() const override   { return deviceType; }
    void setEnabled (bool) override;
    void loadProps() override;
    void saveProps() override;
    juce::String openDevice() override          { return {}; }
    void closeDevice() override                 {}

    /** "virtualmidiin_" followed by the name, or by "QUORVELLE_TRACK_DEVICE". */
    juce::String getSettingsKey() const;

    /** The names of every existing type-3 virtual input, in creation order. */
    static juce::StringArray getAllVirtualDeviceNames();

    juce::StringArray inputDevices;

private:
    const DeviceType deviceType;
};

} // namespace quorvelle_engine
