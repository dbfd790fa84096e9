// The recording synchronisation dialogue and its loop-back tester.
#include "RecordSyncDialogue.h"

#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

RecordSyncDialogue::RecordSyncDialogue (quorvelle_engine::DeviceManager& manager)
    : LatencyTestDialogue (TRANS("Recording Synchronisation Test")), deviceManager (manager)
{
    stopAllTransports (false);

    tester = std::make_unique<LatencyTester> (deviceManager.deviceManager, [this] (int d) { showResult (d); });
    deviceManager.deviceManager.addAudioCallback (tester.get());

    message = TRANS("Make sure your audio system is setup to loop the output from the device below into the input device.")
                + "\n\n"
                + TRANS("Then click the button below, which will play a test signal several times and measure the time it takes to loop back in.");

    refreshContent();
}

RecordSyncDialogue::~RecordSyncDialogue()
{
    // The tester goes first, so that no audio callback or timer tick reaches a dialogue
    // that is being taken apart.
    tester.reset();
}

RecordSyncDialogue* RecordSyncDialogue::show (quorvelle_engine::DeviceManager& manager)
{
    auto* dialogue = new RecordSyncDialogue (manager);
    open (*dialogue);
    return dialogue;
}

void RecordSyncDialogue::stopAllTransports (bool clearDevices)
{
    for (auto* transport : quorvelle_engine::TransportControl::getAllActiveTransports())
        transport->stop (false, clearDevices, true, false);
}

bool RecordSyncDialogue::hasAudioOutputDevice (juce::AudioDeviceManager& manager)
{
    auto* device = manager.getCurrentAudioDevice();
    return device != nullptr && device->getActiveOutputChannels().countNumberOfSetBits() > 0;
}

bool RecordSyncDialogue::hasAudioDevice() const
{
    return hasAudioOutputDevice (deviceManager.deviceManager);
}

void RecordSyncDialogue::runTest()
{
    tester->startTest();
}

void RecordSyncDialogue::applyResult()
{
    if (result <= noResult)
        return;

    for (auto* input : deviceManager.waveInputs)
    {
        input->manualAdjustMs = juce::jlimit (-500.0, 500.0, result);
        input->changed();
        input->saveProps();
    }
}

//==============================================================================
RecordSyncDialogue::LatencyTester::LatencyTester (juce::AudioDeviceManager& manager, RunFinished onFinished)
    : audioDeviceManager (manager), runFinished (std::move (onFinished))
{
}

void RecordSyncDialogue::LatencyTester::setChannels (const juce::BigInteger& outputs, const juce::BigInteger& inputs)
{
    const juce::ScopedLock sl (lock);
    outputChannels = outputs;
    inputChannels = inputs;
    allChannels = false;
}

void RecordSyncDialogue::LatencyTester::setNoteSender (NoteSender sender)
{
    noteSender = std::move (sender);
    const juce::ScopedLock sl (lock);
    timesNote = noteSender != nullptr;
}

RecordSyncDialogue::LatencyTester::~LatencyTester()
{
    stopTimer();
    audioDeviceManager.removeAudioCallback (this);
}

void RecordSyncDialogue::LatencyTester::makeTestSignal (juce::Random& random, int numSamples,
                                                        juce::AudioBuffer<float>& signal, juce::Array<int>& clicks)
{
    signal.setSize (1, juce::jmax (0, numSamples), false, false, false);
    signal.clear();
    clicks.clearQuick();

    if (numSamples <= 0)
        return;

    auto* samples = signal.getWritePointer (0);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto r1 = random.nextFloat(), r2 = random.nextFloat(), r3 = random.nextFloat(), r4 = random.nextFloat();
        samples[i] = 0.06f * (r1 - r2 + r3 - r4);
    }

    for (int position = 0, gap = 50;;)
    {
        clicks.add (position);
        samples[position] = 0.99f;

        if (position + 1 < numSamples)
            samples[position + 1] = -0.99f;

        position += gap;
        const int growth = gap / 6 + random.nextInt (5);

        if (position >= numSamples)
            break;

        gap += growth;
    }
}

void RecordSyncDialogue::LatencyTester::startTest()
{
    startTimer (50);

    double rate;

    {
        const juce::ScopedLock sl (lock);
        rate = sampleRate;
    }

    // Built here and swapped in, so that the audio thread never waits for an allocation.
    juce::AudioBuffer<float> newSignal;
    juce::Array<int> newClicks;
    juce::Random random;
    random.setSeedRandomly();

    if (rate >= 4.0)
        makeTestSignal (random, (int) rate / 4, newSignal, newClicks);
    else
        newSignal.setSize (1, 0);

    {
        const juce::ScopedLock sl (lock);
        std::swap (testSignal, newSignal);
        clickPositions.swapWith (newClicks);

        // A timed note plays no clicks: the sound that comes back is the note's.
        if (timesNote)
            testSignal.clear();

        recording.clear();
        playPosition = 0;
        recordPosition = 0;
        soundDetectedMs = -1.0;
        noteStartMs = juce::Time::getMillisecondCounterHiRes();
        isRunning = true;
    }

    // Sent outside the lock: the track's node takes a lock of its own on the audio thread.
    // A run started again before the last one ended ends that one's note first.
    if (noteSender)
    {
        if (noteSounding)
            noteSender (juce::MidiMessage::noteOff (1, 60, (juce::uint8) 0));

        noteSender (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
        noteSounding = true;
    }
}

void RecordSyncDialogue::LatencyTester::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const double rate = device != nullptr ? device->getCurrentSampleRate() : 0.0;
    juce::AudioBuffer<float> newRecording (1, juce::jmax (1, (int) (rate * 1.5)));
    newRecording.clear();

    const juce::ScopedLock sl (lock);
    isRunning = false;
    sampleRate = rate;
    playPosition = 0;
    recordPosition = 0;
    std::swap (recording, newRecording);
}

void RecordSyncDialogue::LatencyTester::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                                          float* const* outputs, int numOutputs,
                                                                          int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    const juce::ScopedLock sl (lock);

    if (! isRunning)
    {
        for (int c = 0; c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                juce::FloatVectorOperations::clear (outputs[c], numSamples);

        return;
    }

    auto* recorded = recording.getWritePointer (0);
    const auto* signal = testSignal.getReadPointer (0);
    const int recordingLength = recording.getNumSamples(), signalLength = testSignal.getNumSamples();

    for (int i = 0; i < numSamples; ++i)
    {
        if (recordPosition + i < recordingLength)
        {
            float sum = 0.0f;

            for (int c = 0; c < numInputs; ++c)
                if (inputs[c] != nullptr && (allChannels || inputChannels[c]))
                    sum += inputs[c][i];

            recorded[recordPosition + i] = sum;

            if (timesNote && soundDetectedMs < 0.0 && std::abs (sum) > 0.001f)
                soundDetectedMs = juce::Time::getMillisecondCounterHiRes();
        }

        const float t = playPosition + i < signalLength ? signal[playPosition + i] : 0.0f;

        for (int c = 0; c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                outputs[c][i] = (allChannels || outputChannels[c]) ? t : 0.0f;
    }

    // Past their ends the positions stop growing: nothing is read there, and a run the
    // timer never ends cannot overflow them.
    recordPosition = juce::jmin (recordPosition + numSamples, recordingLength);
    playPosition = juce::jmin (playPosition + numSamples, signalLength);
}

void RecordSyncDialogue::LatencyTester::timerCallback()
{
    CRASH_TRACER;
    double runRate = 0.0;
    bool abandoned = false;

    {
        const juce::ScopedLock sl (lock);
        runRate = sampleRate;

        // A device that restarted has ended the run: nothing is left to wait for.
        if (! isRunning)
            abandoned = true;
        else if (recordPosition < recording.getNumSamples())
            return;

        isRunning = false;
        stopTimer();
    }

    // The note of a run ends with the run, also one that was abandoned, so that it does
    // not go on sounding.
    if (noteSounding)
    {
        noteSounding = false;

        if (noteSender)
            noteSender (juce::MidiMessage::noteOff (1, 60, (juce::uint8) 0));
    }

    if (abandoned)
        return;

    int d = failedSearch;

    if (timesNote)
    {
        // The run has ended, so the audio thread no longer writes the detection time.
        const double rate = runRate > 0.0 ? runRate : 44100.0;

        if (noteStartMs >= 0.0 && soundDetectedMs >= 0.0)
            d = juce::roundToInt ((soundDetectedMs - noteStartMs) * 0.001 * rate);
    }
    else
    {
        // The audio thread writes neither buffer once the run has ended, and both are only
        // replaced on this thread, so they are read without the lock.
        const int a = findClickPattern (testSignal, clickPositions);
        const int r = findClickPattern (recording, clickPositions);
        d = r < 0 ? failedSearch : r - a;
    }

    juce::Logger::writeToLog ("Rec sync result = " + juce::String (d));

    if (runFinished)
        runFinished (d);
}

void RecordSyncDialogue::showResult (int d)
{
    if (d == LatencyTester::failedSearch)
    {
        showSignalNotFound();
        return;
    }

    int latency = 0;
    double rate = 44100.0;

    if (auto* device = deviceManager.deviceManager.getCurrentAudioDevice())
    {
        latency = device->getOutputLatencyInSamples() + device->getInputLatencyInSamples();
        rate = device->getCurrentSampleRate();
    }

    result = std::round ((d - latency) / rate * 10000.0) * 0.1;
    message = TRANS("A delay of 123 milliseconds was detected.").replace ("123", juce::String (result))
                + "\n\n"
                + TRANS("Click 'apply' to set the input device's recording offset to this value.");
    refreshContent();

    stopAllTransports (true);
}

int RecordSyncDialogue::LatencyTester::findClickPattern (const juce::AudioBuffer<float>& buffer,
                                                         const juce::Array<int>& clickPositions)
{
    const int n = buffer.getNumChannels() > 0 ? buffer.getNumSamples() : 0;

    if (n <= 10)
        return failedSearch;

    // Spikes: samples well above the running mean of the magnitude, at least 21 apart.
    const auto* x = buffer.getReadPointer (0);
    juce::Array<int> spikes;
    double envelope = 0.0;
    int lastSpike = 0;

    for (int i = 0; i <= n - 11; ++i)
    {
        const double v = std::abs (x[i]);

        if (i > lastSpike + 20 && v > 5.0 * envelope)
        {
            spikes.add (i);
            lastSpike = i;
        }

        envelope = envelope * 0.975 + v * (1.0 - 0.975);
    }

    const int numClicks = clickPositions.size();

    if (spikes.size() < numClicks / 3 || n <= 2048)
        return failedSearch;

    // The clicks matched with the spikes at an offset, and the sum of how far each
    // matched spike lies from its click.
    const int lastSpikeIndex = spikes.size() - 1;

    auto score = [&] (int offset, int& displacement)
    {
        int count = 0, j = 0;
        displacement = 0;

        for (auto click : clickPositions)
        {
            const int target = offset + click;

            while (j < lastSpikeIndex && spikes.getUnchecked (j) < target - 5)
                ++j;

            if (! spikes.isEmpty() && spikes.getUnchecked (j) >= target - 5 && spikes.getUnchecked (j) <= target + 5)
            {
                ++count;
                displacement += spikes.getUnchecked (j) - target;
            }
        }

        return count;
    };

    // Every offset within 5 samples of the true one matches as well, and the first
    // of them wins: the winner is moved by the mean distance of its matched spikes, so
    // that a pattern found 5 samples early does not shorten the delay.
    auto centred = [&] (int offset)
    {
        int displacement = 0;
        const int count = score (offset, displacement);
        return count > 0 ? offset + juce::roundToInt ((double) displacement / count) : offset;
    };

    int best = numClicks / 3, bestOffset = failedSearch;

    for (int offset = 0; offset < n - 2048; ++offset)
    {
        int displacement = 0;
        const int count = score (offset, displacement);

        if (count > best)
        {
            if (count == numClicks)
                return centred (offset);

            best = count;
            bestOffset = offset;
        }
    }

    return bestOffset == failedSearch ? failedSearch : centred (bestOffset);
}

bool RecordSyncDialogue::LatencyTester::isTestRunning() const
{
    const juce::ScopedLock sl (lock);
    return isRunning;
}

double RecordSyncDialogue::LatencyTester::getSampleRate() const
{
    const juce::ScopedLock sl (lock);
    return sampleRate;
}

int RecordSyncDialogue::LatencyTester::getRecordingLength() const
{
    const juce::ScopedLock sl (lock);
    return recording.getNumSamples();
}

juce::Array<int> RecordSyncDialogue::LatencyTester::getClickPositions() const
{
    const juce::ScopedLock sl (lock);
    return clickPositions;
}
