#include "quorvelle_WaveInputDevice.h"

namespace quorvelle_engine
{

WaveInputDevice::WaveInputDevice (const juce::String& n, const juce::String& t, int left, int right, DeviceType dt)
    : InputDevice (t, n), leftChannel (left), rightChannel (right), deviceType (dt)
{
}

WaveInputDevice::~WaveInputDevice()
{
    notifyListenersOfDeletion();
}

InputDeviceInstance* WaveInputDevice::createInstance (EditPlaybackContext&)
{
    // Wave input instances (live input and recording) are not part of the device
    // lists; a context asks for them once they exist.
    return nullptr;
}

juce::String WaveInputDevice::getSettingsKey() const
{
    return "wavein_" + (isTrackDevice() ? juce::String ("QUORVELLE_TRACK_DEVICE") : name);
}

} // namespace quorvelle_engine
