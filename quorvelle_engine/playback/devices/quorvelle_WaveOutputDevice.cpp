/*
 * Stores a wave output's dithering and reversed settings under a key made from its name, and
 * carries a change of its enabled state into the device manager's channel bits. A changed bit
 * makes the manager rebuild its wave devices.
 */
#include "quorvelle_WaveOutputDevice.h"
#include "quorvelle_DeviceManager.h"
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

WaveOutputDevice::WaveOutputDevice (DeviceManager& m, const juce::String& n, int left, int right)
    : OutputDevice (m, TRANS("Wave Audio Output"), n), leftChannel (left), rightChannel (right)
{
}

WaveOutputDevice::~WaveOutputDevice()
{
    // Listeners are told first, while the device is still whole.
    notifyListenersOfDeletion();
    saveProps();
}

void WaveOutputDevice::loadProps()
{
    // Both are reset first, so a name with nothing stored does not keep earlier values.
    dithering = false;
    reversed = false;

    if (auto e = GlobalFunctions::getXmlProperty ("waveout_" + name))
    {
        dithering = e->getBoolAttribute ("dithering", false);
        reversed = e->getBoolAttribute ("reversed", false);
    }
}

void WaveOutputDevice::saveProps()
{
    juce::XmlElement e ("SETTINGS");
    e.setAttribute ("dithering", dithering);
    e.setAttribute ("reversed", reversed);
    GlobalFunctions::setXmlProperty ("waveout_" + name, &e);
}

void WaveOutputDevice::setEnabled (bool on)
{
    CRASH_TRACER;

    if (on == enabled)
        return;

    enabled = on;
    changed();

    auto& bits = manager.outEnabled;
    // A negative channel means there is none. Bits that already agree with the new state cause no
    // rebuild.
    const bool leftDiffers  = leftChannel >= 0 && bits[leftChannel] != on;
    const bool rightDiffers = rightChannel >= 0 && bits[rightChannel] != on;

    if (leftDiffers || rightDiffers)
    {
        if (leftChannel >= 0)   bits.setBit (leftChannel, on);
        if (rightChannel >= 0)  bits.setBit (rightChannel, on);

        // This object is deleted by the rebuild.
        manager.rebuildWaveDeviceList();
    }
}

//==============================================================================
WaveOutputDeviceInstance::WaveOutputDeviceInstance (WaveOutputDevice& d, EditPlaybackContext& c, Edit& e)
    : OutputDeviceInstance (d, c, e)
{
    // Reserved ahead, because this buffer is filled while the audio thread renders.
    midiBuffer.ensureStorageAllocated (1024);
}

} // namespace quorvelle_engine
