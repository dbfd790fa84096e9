#pragma once

#include "quorvelle_InputDevice.h"

namespace quorvelle_engine
{

/** One mono channel or stereo pair of the audio device's inputs, as the device lists
    make it: its name, channels and enabled state. Recording settings and the per-edit
    instances are added by the recording side.
*/
class WaveInputDevice  : public InputDevice
{
public:
    WaveInputDevice (const juce::String& name, const juce::String& type,
                     int leftChannel, int rightChannel, DeviceType);
    ~WaveInputDevice() override;

    DeviceType getDeviceType() const override          { return deviceType; }
    void setEnabled (bool b) override                  { enabled = b; }
    void flipEndToEnd() override                       { endToEnd = ! endToEnd; }
    InputDeviceInstance* createInstance (EditPlaybackContext&) override;
    void updateStreamTime (double) override            {}
    void setRetrospectiveLength (double) override      {}

    int getLeftChannel() const noexcept                { return leftChannel; }
    int getRightChannel() const noexcept               { return rightChannel; }

    /** The key of this device's settings: "wavein_" followed by the name, or by
        "QUORVELLE_TRACK_DEVICE" for a track input.
    */
    juce::String getSettingsKey() const;

    /** Reads the settings again (after they were reset). */
    void reloadSettings()                              {}

private:
    const int leftChannel, rightChannel;
    const DeviceType deviceType;

    JUCE_DECLARE_NON_COPYABLE (WaveInputDevice)
};

} // namespace quorvelle_engine
