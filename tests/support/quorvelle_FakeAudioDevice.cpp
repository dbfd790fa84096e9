/*
 * Simulates audio hardware in memory for the engine's device layer, with a shared setup object
 * deciding which devices exist and how they behave. The device type creates devices by name;
 * open() fixes the rate, block size and loop-back ring, and start() then installs a callback.
 * Blocks go through processBlock(), driven either by the device's own thread or by a test calling
 * runBlocks(). Both routes take the same lock, so a callback is not swapped in the middle of a
 * block.
 */
#include "quorvelle_FakeAudioDevice.h"

#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>

namespace quorvelle_test
{

namespace
{
    class FakeAudioIODevice  : public juce::AudioIODevice,
                               private juce::Thread
    {
    public:
        FakeAudioIODevice (const juce::String& name, std::shared_ptr<FakeAudioDeviceSetup> s)
            : juce::AudioIODevice (name, FakeAudioIODeviceType::typeName),
              juce::Thread ("fake audio device"),
              setup (std::move (s))
        {
        }

        // Closing here joins the thread while the buffers, lock and callback pointer that run()
        // uses still exist.
        ~FakeAudioIODevice() override   { close(); }

        juce::StringArray getOutputChannelNames() override   { return setup->outputChannelNames; }
        juce::StringArray getInputChannelNames() override    { return setup->inputChannelNames; }
        juce::Array<double> getAvailableSampleRates() override { return setup->sampleRates; }
        juce::Array<int> getAvailableBufferSizes() override  { return setup->bufferSizes; }
        int getDefaultBufferSize() override                  { return setup->defaultBufferSize; }

        juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs,
                           double rate, int bufferSize) override
        {
            // Reopening ends any earlier run first, so the buffers are not resized under a running
            // thread. Each failure below therefore leaves the device closed, since isDeviceOpen is
            // set only at the end.
            close();

            if (setup->devicesThatFailToOpen.contains (getName()))
                return "The fake device \"" + getName() + "\" refuses to open";

            // Only what the device offers: the nearest rate and size otherwise.
            sampleRate = setup->sampleRates.getFirst();

            // Strictly nearer wins, so a tie keeps the earlier entry. With rates 44100 and 48000,
            // asking for 47000 gives 48000 (1000 away against 2900), while 46050 stays at 44100.
            for (auto r : setup->sampleRates)
                if (std::abs (r - rate) < std::abs (sampleRate - rate))
                    sampleRate = r;

            // A size that is not listed becomes the default and not its neighbour: with the
            // setup's initial values, 300 gives 512.
            blockSize = setup->bufferSizes.contains (bufferSize) ? bufferSize : setup->defaultBufferSize;
            activeIns = ins;
            // Drops requested channels beyond those that exist: with two names, bits 2 to 257 are
            // cleared and bits 0 and 1 stay as asked.
            activeIns.setRange (setup->inputChannelNames.size(), 256, false);
            activeOuts = outs;
            activeOuts.setRange (setup->outputChannelNames.size(), 256, false);

            loopbackDelay = setup->loopbackDelaySamples;

            // A block's input is filled before its output exists, so the shortest delay that works
            // is one full block.
            if (loopbackDelay >= 0 && loopbackDelay < blockSize)
                return "The fake device cannot loop back in less than a block";

            const int numIns = setup->inputChannelNames.size(), numOuts = setup->outputChannelNames.size();
            inputBlock.setSize (juce::jmax (1, numIns), blockSize);
            outputBlock.setSize (juce::jmax (1, numOuts), blockSize);
            inputBlock.clear();
            // The ring holds the delay plus one block, so writing the current block never
            // overwrites samples still to be read. Delay 512 with blocks of 256 gives 768 slots.
            loopback.setSize (1, loopbackDelay >= 0 ? loopbackDelay + blockSize : 1);
            loopback.clear();
            isDeviceOpen = true;
            return {};
        }

        void close() override
        {
            stop();
            isDeviceOpen = false;
        }

        bool isOpen() override                            { return isDeviceOpen; }

        void start (juce::AudioIODeviceCallback* cb) override
        {
            if (! isDeviceOpen || cb == nullptr)
                return;

            // An earlier callback is told it has stopped before the new one is prepared.
            stop();
            // Runs before the callback is published below, so no block can reach it unprepared.
            cb->audioDeviceAboutToStart (this);
            samplesPlayed = 0;

            {
                const juce::ScopedLock sl (callbackLock);
                callback = cb;
            }

            if (setup->runCallbacks)
                startThread();
        }

        void stop() override
        {
            // Joined before callbackLock is taken here, because the thread needs that lock to
            // finish its current block.
            stopThread (2000);
            juce::AudioIODeviceCallback* old;

            {
                const juce::ScopedLock sl (callbackLock);
                old = callback;
                callback = nullptr;
            }

            // Called outside the lock, and only if a callback was set: a second stop() finds null
            // and notifies nobody.
            if (old != nullptr)
                old->audioDeviceStopped();
        }

        bool isPlaying() override                         { return callback != nullptr; }
        juce::String getLastError() override              { return {}; }
        int getCurrentBufferSizeSamples() override        { return blockSize; }
        double getCurrentSampleRate() override            { return sampleRate; }
        int getCurrentBitDepth() override                 { return 32; }
        juce::BigInteger getActiveOutputChannels() const override   { return activeOuts; }
        juce::BigInteger getActiveInputChannels() const override    { return activeIns; }
        int getOutputLatencyInSamples() override          { return setup->outputLatencySamples; }
        int getInputLatencyInSamples() override           { return setup->inputLatencySamples; }

        /** One block: the looped-back inputs, the callback, then the outputs kept for
            the loop-back. False when no callback is set.
        */
        bool processBlock()
        {
            const juce::ScopedLock sl (callbackLock);

            if (callback == nullptr)
                return false;

            // The channel counts are read from the setup for each block but the buffers were sized
            // in open(), so the name lists must not grow while the device is open.
            const int numIns = setup->inputChannelNames.size(), numOuts = setup->outputChannelNames.size();
            const int ringSize = loopback.getNumSamples();
            const bool looping = loopbackDelay >= 0 && numOuts > 0 && juce::isPositiveAndBelow (setup->loopbackInput, numIns);

            if (looping)
            {
                auto* in = inputBlock.getWritePointer (setup->loopbackInput);
                const auto* ring = loopback.getReadPointer (0);

                // The delay is at least a block, so every sample read was written before.
                for (int i = 0; i < blockSize; ++i)
                {
                    // Negative until the delay has passed, which gives silence and also hides ring
                    // contents from an earlier start. With delay 512 and blocks of 256, the third
                    // block (samplesPlayed 512) reads samples 0 to 255.
                    const auto source = samplesPlayed + i - loopbackDelay;
                    in[i] = source >= 0 ? ring[source % ringSize] : 0.0f;
                }
            }

            // A callback that writes nothing then yields silence, not the previous block again.
            outputBlock.clear();
            callback->audioDeviceIOCallbackWithContext (inputBlock.getArrayOfReadPointers(), numIns,
                                                        outputBlock.getArrayOfWritePointers(), numOuts,
                                                        blockSize, {});

            if (looping)
            {
                auto* ring = loopback.getWritePointer (0);
                const auto* out = outputBlock.getReadPointer (0);

                for (int i = 0; i < blockSize; ++i)
                    ring[(samplesPlayed + i) % ringSize] = out[i];
            }

            samplesPlayed += blockSize;
            return true;
        }

    private:
        void run() override
        {
            const double blockMs = 1000.0 * blockSize / sampleRate;
            double next = juce::Time::getMillisecondCounterHiRes();

            while (! threadShouldExit())
            {
                processBlock();
                // The deadline advances by exact block lengths (512 at 44100 Hz is about 11.61
                // ms), so rounding in the waits does not add up and a late block is caught up by
                // shorter waits.
                next += blockMs;
                const double remaining = next - juce::Time::getMillisecondCounterHiRes();

                if (remaining > 0)
                    wait (juce::jmax (1, (int) remaining));
            }
        }

        std::shared_ptr<FakeAudioDeviceSetup> setup;
        // Guards callback and is held for a whole block.
        juce::CriticalSection callbackLock;
        juce::AudioIODeviceCallback* callback = nullptr;
        juce::BigInteger activeIns, activeOuts;
        juce::AudioBuffer<float> inputBlock { 1, 1 }, outputBlock { 1, 1 }, loopback { 1, 1 };
        // Counts from the latest start(); positions in the loop-back ring derive from it.
        juce::int64 samplesPlayed = 0;
        int loopbackDelay = -1;
        double sampleRate = 44100.0;
        int blockSize = 512;
        bool isDeviceOpen = false;
    };
}

FakeAudioIODeviceType::FakeAudioIODeviceType (std::shared_ptr<FakeAudioDeviceSetup> s, const juce::String& name)
    : juce::AudioIODeviceType (name), setup (std::move (s))
{
}

int FakeAudioIODeviceType::getIndexOfDevice (juce::AudioIODevice* d, bool) const
{
    // Matches by name, so a device whose name was removed from the setup gives -1 even while it is
    // still open.
    return d != nullptr ? setup->deviceNames.indexOf (d->getName()) : -1;
}

juce::AudioIODevice* FakeAudioIODeviceType::createDevice (const juce::String& outputName, const juce::String& inputName)
{
    const auto name = outputName.isNotEmpty() ? outputName : inputName;

    if (! setup->deviceNames.contains (name))
        return nullptr;

    // The caller owns the device, which shares the setup: later changes to latencies or failing
    // names take effect on it too.
    return new FakeAudioIODevice (name, setup);
}

int FakeAudioIODeviceType::runBlocks (juce::AudioIODevice* device, int numBlocks)
{
    auto* fake = dynamic_cast<FakeAudioIODevice*> (device);
    int run = 0;

    while (fake != nullptr && run < numBlocks && fake->processBlock())
        ++run;

    return run;
}

void FakeAudioIODeviceType::removeDevice (const juce::String& name)
{
    // The name goes first, so listeners that ask for the device list no longer find it. An open
    // device of that name is not closed here.
    setup->deviceNames.removeString (name);
    callDeviceChangeListeners();
}

//==============================================================================
std::unique_ptr<quorvelle_engine::DeviceManager> createDeviceLayerWithoutCallbacks (std::shared_ptr<FakeAudioDeviceSetup> setup)
{
    auto devices = std::make_unique<quorvelle_engine::DeviceManager>();
    devices->deviceManager.addAudioDeviceType (std::make_unique<FakeAudioIODeviceType> (setup));
    // Must precede initialise(): start() reads the flag when a device is started, and clearing it
    // later would not end a thread already running.
    setup->runCallbacks = false;
    devices->initialise();
    devices->deviceManager.removeAudioCallback (devices.get());
    return devices;
}

} // namespace quorvelle_test
