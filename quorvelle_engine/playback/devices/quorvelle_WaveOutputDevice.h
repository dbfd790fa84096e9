#pragma once

#include "quorvelle_OutputDevice.h"

namespace quorvelle_engine
{

/** State of the noise-shaped dither of one output channel. */
struct Ditherer
{
    int random1 = 0, random2 = 0;
    float amplitude = 0.0f, offset = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;
};

//==============================================================================
/** One mono channel or stereo pair of the audio device's outputs. */
class WaveOutputDevice  : public OutputDevice
{
public:
    WaveOutputDevice (DeviceManager&, const juce::String& name, int leftChannel, int rightChannel);
    ~WaveOutputDevice() override;

    /** Changing the state also changes the device manager's enabled output channels,
        rebuilding the wave device list when they change.
    */
    void setEnabled (bool) override;
    juce::String openDevice() override   { return {}; }
    void closeDevice() override          {}

    /** Reads dithering and reversed from "waveout_" followed by the name. */
    void loadProps();
    void saveProps();

    /** Sets the flag without touching the channel sets: used while the device manager
        builds its lists from those sets.
    */
    void setEnabledFlagOnly (bool b) noexcept    { enabled = b; }

    int getLeftChannel() const noexcept          { return leftChannel; }
    int getRightChannel() const noexcept         { return rightChannel; }

    bool dithering = false, reversed = false;

private:
    const int leftChannel, rightChannel;

    JUCE_DECLARE_NON_COPYABLE (WaveOutputDevice)
};

//==============================================================================
/** A wave output joined to one edit's playback context, with the buffers its graph
    renders into.
*/
class WaveOutputDeviceInstance  : public OutputDeviceInstance
{
public:
    WaveOutputDeviceInstance (WaveOutputDevice&, EditPlaybackContext&, Edit&);

    WaveOutputDevice& getWaveOutput() const noexcept   { return static_cast<WaveOutputDevice&> (owner); }

    Ditherer ditherers[2];   // even and odd buffer channels
    MidiMessageArray midiBuffer;
    juce::AudioBuffer<float> audioBuffer;
    bool isBufferClear = false;

    JUCE_DECLARE_NON_COPYABLE (WaveOutputDeviceInstance)
};

} // namespace quorvelle_engine
