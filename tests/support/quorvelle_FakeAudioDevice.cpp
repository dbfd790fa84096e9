#include "quorvelle_FakeAudioDevice.h"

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

        ~FakeAudioIODevice() override   { close(); }

        juce::StringArray getOutputChannelNames() override   { return setup->outputChannelNames; }
        juce::StringArray getInputChannelNames() override    { return setup->inputChannelNames; }
        juce::Array<double> getAvailableSampleRates() override { return setup->sampleRates; }
        juce::Array<int> getAvailableBufferSizes() override  { return setup->bufferSizes; }
        int getDefaultBufferSize() override                  { return setup->defaultBufferSize; }

        juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs,
                           double rate, int bufferSize) override
        {
            close();

            if (setup->devicesThatFailToOpen.contains (getName()))
                return "The fake device \"" + getName() + "\" refuses to open";

            // Only what the device offers: the nearest rate and size otherwise.
            sampleRate = setup->sampleRates.getFirst();

            for (auto r : setup->sampleRates)
                if (std::abs (r - rate) < std::abs (sampleRate - rate))
                    sampleRate = r;

            blockSize = setup->bufferSizes.contains (bufferSize) ? bufferSize : setup->defaultBufferSize;
            activeIns = ins;
            activeIns.setRange (setup->inputChannelNames.size(), 256, false);
            activeOuts = outs;
            activeOuts.setRange (setup->outputChannelNames.size(), 256, false);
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

            stop();
            cb->audioDeviceAboutToStart (this);

            {
                const juce::ScopedLock sl (callbackLock);
                callback = cb;
            }

            if (setup->runCallbacks)
                startThread();
        }

        void stop() override
        {
            stopThread (2000);
            juce::AudioIODeviceCallback* old;

            {
                const juce::ScopedLock sl (callbackLock);
                old = callback;
                callback = nullptr;
            }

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
        int getOutputLatencyInSamples() override          { return 0; }
        int getInputLatencyInSamples() override           { return 0; }

    private:
        void run() override
        {
            const int numIns = setup->inputChannelNames.size(), numOuts = setup->outputChannelNames.size();
            juce::AudioBuffer<float> ins (juce::jmax (1, numIns), blockSize), outs (juce::jmax (1, numOuts), blockSize);
            ins.clear();
            const double blockMs = 1000.0 * blockSize / sampleRate;
            double next = juce::Time::getMillisecondCounterHiRes();

            while (! threadShouldExit())
            {
                {
                    const juce::ScopedLock sl (callbackLock);

                    if (callback != nullptr)
                        callback->audioDeviceIOCallbackWithContext (ins.getArrayOfReadPointers(), numIns,
                                                                    outs.getArrayOfWritePointers(), numOuts,
                                                                    blockSize, {});
                }

                next += blockMs;
                const double remaining = next - juce::Time::getMillisecondCounterHiRes();

                if (remaining > 0)
                    wait (juce::jmax (1, (int) remaining));
            }
        }

        std::shared_ptr<FakeAudioDeviceSetup> setup;
        juce::CriticalSection callbackLock;
        juce::AudioIODeviceCallback* callback = nullptr;
        juce::BigInteger activeIns, activeOuts;
        double sampleRate = 44100.0;
        int blockSize = 512;
        bool isDeviceOpen = false;
    };
}

FakeAudioIODeviceType::FakeAudioIODeviceType (std::shared_ptr<FakeAudioDeviceSetup> s)
    : juce::AudioIODeviceType (typeName), setup (std::move (s))
{
}

int FakeAudioIODeviceType::getIndexOfDevice (juce::AudioIODevice* d, bool) const
{
    return d != nullptr ? setup->deviceNames.indexOf (d->getName()) : -1;
}

juce::AudioIODevice* FakeAudioIODeviceType::createDevice (const juce::String& outputName, const juce::String& inputName)
{
    const auto name = outputName.isNotEmpty() ? outputName : inputName;

    if (! setup->deviceNames.contains (name))
        return nullptr;

    return new FakeAudioIODevice (name, setup);
}

void FakeAudioIODeviceType::removeDevice (const juce::String& name)
{
    setup->deviceNames.removeString (name);
    callDeviceChangeListeners();
}

} // namespace quorvelle_test
