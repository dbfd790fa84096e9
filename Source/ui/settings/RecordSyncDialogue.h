// The "Recording Synchronisation Test" dialogue: it plays a click pattern through a loop-back
// from the audio device's outputs to its inputs, finds the pattern in what comes back and
// offers the delay as the recording offset of every audio input.
#pragma once

#include "LatencyTestDialogue.h"

namespace quorvelle_engine { class DeviceManager; }

/** The dialogue that measures the delay from the audio device's output back to its
    input, and applies it as the recording offset of every audio input.
*/
class RecordSyncDialogue  : public LatencyTestDialogue
{
public:
    /** Stops every transport and registers the tester with the device manager's audio
        devices for as long as the dialogue exists.
    */
    explicit RecordSyncDialogue (quorvelle_engine::DeviceManager&);

    /** Deletes the tester (which leaves the audio callbacks) before the window goes. */
    ~RecordSyncDialogue() override;

    /** Opens a new dialogue: builds its content, centres it at its own size, brings it to
        the front and makes it modal without waiting for it. The dialogue deletes itself
        when it is finished; the pointer is valid until then.
    */
    static RecordSyncDialogue* show (quorvelle_engine::DeviceManager&);

    /** True when the manager has an open device with at least one active output. */
    static bool hasAudioOutputDevice (juce::AudioDeviceManager&);

    /** An open device with at least one active output. */
    bool hasAudioDevice() const override;

    /** Makes a new test signal and starts a measurement (message thread). */
    void runTest() override;

    /** When there is a result, sets the recording offset of every audio input device to
        it, limited to ±500 ms, tells the devices' listeners and stores their settings.
    */
    void applyResult() override;

    //==============================================================================
    /** Plays the test signal on every output (or on chosen ones) and records the sum of
        every input (or of chosen ones) while a measurement runs; a timer on the message
        thread finds the delay once the recording is full and hands it to its owner.

        The audio callback holds the lock for its block only and never allocates: the
        buffers are built on the message thread and swapped in under the lock.
    */
    class LatencyTester  : public juce::AudioIODeviceCallback,
                           public juce::Timer
    {
    public:
        /** Called on the message thread when a run has ended: the delay in samples
            from the signal played to the signal recorded, or failedSearch.
        */
        using RunFinished = std::function<void (int delaySamples)>;

        LatencyTester (juce::AudioDeviceManager&, RunFinished);

        /** Plays on those output channels only, and records the sum of those input
            channels only (message thread; other outputs are silent while a run lasts).
            Without a call every output plays and every input is recorded.
        */
        void setChannels (const juce::BigInteger& outputs, const juce::BigInteger& inputs);

        /** Something that sends a MIDI message out of a MIDI device (message thread). */
        using NoteSender = std::function<void (const juce::MidiMessage&)>;

        /** Times a note instead of the clicks, for a path that goes out as MIDI and comes
            back as sound: a run sends a note-on through the sender and plays nothing,
            and its delay is the time from the note to the first recorded sample above
            0.001; the note-off goes when the run ends. Set before any run.
        */
        void setNoteSender (NoteSender);

        /** Leaves the device manager's audio callbacks. */
        ~LatencyTester() override;

        /** Makes a new signal of noise and clicks, a quarter of a second long, clears the
            recording, and starts the run and the timer (message thread).
        */
        void startTest();

        /** Ends any run, and sizes the recording to 1.5 seconds of the device's rate. */
        void audioDeviceAboutToStart (juce::AudioIODevice*) override;
        void audioDeviceStopped() override {}
        void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                               float* const* outputChannelData, int numOutputChannels,
                                               int numSamples, const juce::AudioIODeviceCallbackContext&) override;

        /** Once the recording is full: finds the pattern, logs the delay and hands it
            to the owner.
        */
        void timerCallback() override;

        /** The offset in samples at which the pattern of clicks best matches the
            buffer's first channel, or failedSearch. A candidate must match more than a
            third of the clicks; the first offset wins a tie.
        */
        static int findClickPattern (const juce::AudioBuffer<float>&, const juce::Array<int>& clickPositions);

        /** The test signal of one run: noise within ±0.12 with clicks (+0.99, -0.99)
            whose gaps grow by about a sixth each time, from a gap of 50 samples.
        */
        static void makeTestSignal (juce::Random&, int numSamples, juce::AudioBuffer<float>& signal,
                                    juce::Array<int>& clickPositions);

        bool isTestRunning() const;

        static constexpr int failedSearch = -100000;

        /** The rate of the running device (0 before any device started). */
        double getSampleRate() const;

        /** The number of samples the recording holds. */
        int getRecordingLength() const;

        /** The click positions of the current signal, ascending. */
        juce::Array<int> getClickPositions() const;

    private:
        juce::AudioDeviceManager& audioDeviceManager;
        RunFinished runFinished;
        juce::BigInteger outputChannels, inputChannels;
        bool allChannels = true;

        NoteSender noteSender;
        bool timesNote = false, noteSounding = false;
        double noteStartMs = -1.0, soundDetectedMs = -1.0;

        juce::CriticalSection lock;
        juce::AudioBuffer<float> testSignal { 1, 1 }, recording { 1, 1 };
        juce::Array<int> clickPositions;
        int playPosition = 0, recordPosition = 0;
        double sampleRate = 0.0;
        bool isRunning = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LatencyTester)
    };

    /** The tester, an audio callback for as long as the dialogue exists. */
    std::unique_ptr<LatencyTester> tester;

    /** Stops every open edit's transport. */
    static void stopAllTransports (bool clearDevices);

private:
    quorvelle_engine::DeviceManager& deviceManager;

    /** Shows the result of a run, or the failure. */
    void showResult (int delaySamples);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordSyncDialogue)
};
