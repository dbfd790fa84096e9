#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

#include <memory>

namespace quorvelle_engine { class DeviceManager; }

namespace quorvelle_test
{

/** What the fake devices offer; tests change it to make devices fail or vanish. */
struct FakeAudioDeviceSetup
{
    juce::StringArray deviceNames { "Fake Device A", "Fake Device B" };
    juce::StringArray devicesThatFailToOpen;
    juce::StringArray inputChannelNames { "In 1", "In 2" };
    juce::StringArray outputChannelNames { "Out 1", "Out 2" };
    juce::Array<double> sampleRates { 44100.0 };
    juce::Array<int> bufferSizes { 128, 256, 512, 1024 };
    int defaultBufferSize = 512;

    /** When set, an open and started device calls its callback from a thread of its
        own at about the block rate.
    */
    bool runCallbacks = false;

    /** The latencies the devices report, in samples. */
    int inputLatencySamples = 0, outputLatencySamples = 0;

    /** When zero or more, the devices loop their first output back into the input
        channel loopbackInput, that many samples later (the other inputs stay silent). A
        delay shorter than a block cannot be looped: opening the device then fails.
    */
    int loopbackDelaySamples = -1;
    int loopbackInput = 0;

    /** A scan before this time (juce::Time::getMillisecondCounterHiRes) lists no device,
        as a server too busy to answer a scan's client for a moment would.
    */
    double devicesListedFromMs = 0.0;

    /** How many times a type of these devices has been asked to scan for them. */
    int scans = 0;
};

/** An audio device type of fake devices ("Fake"), to be added to a
    juce::AudioDeviceManager through addAudioDeviceType before it is initialised.
*/
class FakeAudioIODeviceType  : public juce::AudioIODeviceType
{
public:
    static constexpr const char* typeName = "Fake";

    /** A type of the given name; one that is not "Fake" is meant to list no device. */
    explicit FakeAudioIODeviceType (std::shared_ptr<FakeAudioDeviceSetup>, const juce::String& name = typeName);

    void scanForDevices() override
    {
        ++setup->scans;
        listed = juce::Time::getMillisecondCounterHiRes() >= setup->devicesListedFromMs;
    }

    juce::StringArray getDeviceNames (bool) const override
    {
        return listed ? setup->deviceNames : juce::StringArray();
    }
    int getDefaultDeviceIndex (bool) const override             { return 0; }
    int getIndexOfDevice (juce::AudioIODevice*, bool) const override;
    bool hasSeparateInputsAndOutputs() const override           { return false; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override;

    /** Takes the device out of the list and tells the listeners, as a device that is
        unplugged would.
    */
    void removeDevice (const juce::String& name);

    /** Runs that many blocks of a started fake device on the calling thread, as the
        device's own thread would; the number of blocks that reached a callback (0 for a
        device that is not a started fake one).
    */
    static int runBlocks (juce::AudioIODevice*, int numBlocks);

    std::shared_ptr<FakeAudioDeviceSetup> setup;

private:
    bool listed = true;   // whether the last scan listed the devices
};

/** The engine's device layer over the fake devices of the setup, brought up on the first
    of them, with its audio callback taken off the device again: no block runs unless the
    test runs it, so transports that start playing stay at their start.
*/
std::unique_ptr<quorvelle_engine::DeviceManager> createDeviceLayerWithoutCallbacks (std::shared_ptr<FakeAudioDeviceSetup>);

} // namespace quorvelle_test
