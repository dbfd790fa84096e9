// The recording synchronisation test over a fake audio device whose inputs hear its
// first output a known number of samples later: the test signal, the pattern search, the
// measured delays, failures, a device that stops during a run, and applying the result.

#include "../quorvelle_LookAndFeelTestSupport.h"

#include <ui/settings/RecordSyncDialogue.h>
#include <quorvelle_FakeAudioDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_TestEdits.h>

#include <cmath>

using namespace quorvelle_app_test;
using quorvelle_test::FakeAudioDeviceSetup;
using quorvelle_test::FakeAudioIODeviceType;
using Tester = RecordSyncDialogue::LatencyTester;

namespace
{
    // The dialogue must show this text word for word, line breaks included; the failure test
    // compares it with both the message and the "Help" property.
    const juce::String failureMessage ("Couldn't detect the test signal.\n\n"
                                       "This might be because the output isn't being correctly looped back, or because the "
                                       "signal is too quiet or noisy (if you're using a microphone or other indirect audio path)."
                                       "\n\nClick 'run test' to try again.");

    // Counts the change notices of one input. The apply test keeps its counters on the stack, so
    // they have to be taken off the inputs before they go out of scope.
    struct ChangeCounter  : public quorvelle_engine::SelectableListener
    {
        void selectableObjectChanged (quorvelle_engine::Selectable*) override   { ++changes; }
        void selectableObjectDeleted (quorvelle_engine::Selectable*) override   {}
        int changes = 0;
    };

    // A test fills in `setup`, calls start() to open the device on it, then open() to build the
    // dialogue, and presses buttons by index: 0 cancels, 1 runs the test and 2, there only with a
    // result, applies it. Audio moves only when a test runs blocks, and timers fire only while
    // messages are pumped.
    struct RecordSyncDialogueTest  : public LookAndFeelTest
    {
        void TearDown() override
        {
            // The dialogue goes first, because its tester is a callback of the manager's device.
            // If the dialogue has already deleted itself, the pointer is null and the delete does
            // nothing.
            delete dialogue.getComponent();
            manager.reset();
            LookAndFeelTest::TearDown();
        }

        /** The engine's device manager, opened on the fake device as the application opens it. */
        quorvelle_engine::DeviceManager& start()
        {
            // The fake device type has to be added before initialise(), which opens the device.
            // Changes to `setup` that the device should open with belong before this call.
            manager = std::make_unique<quorvelle_engine::DeviceManager>();
            manager->deviceManager.addAudioDeviceType (std::make_unique<FakeAudioIODeviceType> (setup));
            manager->initialise();
            return *manager;
        }

        // Looked up afresh on each call, because closing or restarting the device replaces the
        // object; null while no device is open.
        juce::AudioIODevice* device()   { return manager->deviceManager.getCurrentAudioDevice(); }

        RecordSyncDialogue& open()
        {
            // Held only by a SafePointer, since the dialogue deletes itself when it is cancelled,
            // closed or applied. The returned reference is dead from then on, so tests check
            // `dialogue` instead.
            dialogue = new RecordSyncDialogue (*manager);
            return *dialogue.getComponent();
        }

        // The button names in the order of their indices. The list is empty if the content is not
        // a DialogueContentPane, so a comparison with the expected names then fails.
        static juce::StringArray buttonsOf (RecordSyncDialogue& d)
        {
            juce::StringArray names;

            if (auto* pane = dynamic_cast<DialogueContentPane*> (d.getContentComponent()))
                for (auto* b : pane->buttonHolder.buttons)
                    names.add (b->getName());

            return names;
        }

        /** Plays blocks until the recording is full, then waits for the timer's analysis. */
        void measure (RecordSyncDialogue& d)
        {
            // The division rounds down, so one more block makes sure that the recording fills:
            // 66150 samples in blocks of 512 give 129 + 1 = 130 blocks, or 66560 samples.
            const int blocks = d.tester->getRecordingLength() / device()->getCurrentBufferSizeSamples() + 1;
            // A failed ASSERT leaves only this helper, not the test that called it, so the
            // caller's own checks still run.
            ASSERT_EQ (FakeAudioIODeviceType::runBlocks (device(), blocks), blocks);
            pumpWhile ([&] { return d.tester->isTestRunning(); });
            EXPECT_FALSE (d.tester->isTestRunning());
        }

        // Runs the message loop in slices of 20 ms for as long as the condition holds. Reaching
        // the timeout is not reported, so callers check the outcome themselves; a condition that
        // stays true makes this a plain wait.
        static void pumpWhile (const std::function<bool()>& condition, int timeoutMs = 3000)
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

            while (condition() && juce::Time::getMillisecondCounter() < end)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }

        /** A silent buffer with the clicks written from the offset on, as a loop-back
            without noise would record them.
        */
        static juce::AudioBuffer<float> clicksAt (int length, int offset, const juce::Array<int>& clicks)
        {
            juce::AudioBuffer<float> b (1, length);
            b.clear();

            // A click is a pair of samples, and it is written only if both fit. With a length of
            // 10 and offset 0, the click at 0 is written and the one at 50 is left out.
            for (auto c : clicks)
                if (offset + c + 1 < length)
                {
                    b.setSample (0, offset + c, 0.99f);
                    b.setSample (0, offset + c + 1, -0.99f);
                }

            return b;
        }

        // Shared with the fake device type, so a test can still change the values after handing it
        // over.
        std::shared_ptr<FakeAudioDeviceSetup> setup = std::make_shared<FakeAudioDeviceSetup>();
        std::unique_ptr<quorvelle_engine::DeviceManager> manager;
        juce::Component::SafePointer<RecordSyncDialogue> dialogue;
    };
}

// Each gap is the one before plus a sixth of it, in whole numbers, plus up to 4 samples. After the
// first gap of 50 the next is 50 + 8 = 58 to 62, which puts the third click between 108 and 112.
TEST_F (RecordSyncDialogueTest, TheSignalIsQuietNoiseWithClicksWhoseGapsGrowByASixth)
{
    // Fixed seeds make the random signal the same on every run, so a failure can be repeated.
    for (int seed : { 1, 2, 3 })
    {
        SCOPED_TRACE (seed);
        juce::Random random (seed);
        juce::AudioBuffer<float> signal;
        juce::Array<int> clicks;
        Tester::makeTestSignal (random, 11025, signal, clicks);

        ASSERT_EQ (signal.getNumChannels(), 1);
        ASSERT_EQ (signal.getNumSamples(), 11025);
        ASSERT_GE (clicks.size(), 3);
        EXPECT_EQ (clicks[0], 0);
        EXPECT_EQ (clicks[1], 50);

        for (int k = 2; k < clicks.size(); ++k)
        {
            const int previousGap = clicks[k - 1] - clicks[k - 2], gap = clicks[k] - clicks[k - 1];
            EXPECT_GE (gap, previousGap + previousGap / 6) << k;
            EXPECT_LE (gap, previousGap + previousGap / 6 + 4) << k;
        }

        // The next click would lie past the end.
        const int lastGap = clicks.getLast() - clicks[clicks.size() - 2];
        EXPECT_LT (clicks.getLast(), 11025);
        // Uses the largest step the rule allows, so the clicks may not stop early while another
        // would surely have fitted.
        EXPECT_GE (clicks.getLast() + lastGap + lastGap / 6 + 4, 11025);

        for (int i = 0; i < signal.getNumSamples(); ++i)
        {
            const auto s = signal.getSample (0, i);

            // A click is +0.99 followed by -0.99. At i = 0 the second lookup asks for position -1,
            // which is not in the list.
            const float expected = clicks.contains (i) ? 0.99f : (clicks.contains (i - 1) ? -0.99f : 0.0f);

            if (expected != 0.0f)
            {
                EXPECT_EQ (s, expected) << i;
            }
            else
            {
                // Between the clicks there is only noise, whose level must stay well below theirs.
                // The ASSERT stops at the first bad sample instead of reporting thousands.
                ASSERT_LE (std::abs (s), 0.12f) << i;
            }
        }

        // The played signal's own first click is no spike, yet its best offset is 0.
        EXPECT_EQ (Tester::findClickPattern (signal, clicks), 0);
    }
}

TEST_F (RecordSyncDialogueTest, ThePatternSearchFindsTheOffsetOrNothing)
{
    juce::Random random (7);
    juce::AudioBuffer<float> signal;
    juce::Array<int> clicks;
    Tester::makeTestSignal (random, 11025, signal, clicks);

    // Only the first three clicks: fewer spikes than a third of the clicks.
    juce::Array<int> firstThree;
    firstThree.addArray (clicks, 0, 3);
    // Makes sure that the "too few spikes" case really lies below the limit: there must be at
    // least 12 clicks, so that a third of them is more than the three kept.
    ASSERT_GT (clicks.size() / 3, 3);

    // Every third click missing still leaves a best match.
    juce::Array<int> twoInThree;
    // Keeps clicks 0, 1, 3, 4, 6, 7 and so on, which is well above the third that the search
    // needs.
    for (int k = 0; k < clicks.size(); ++k)
        if (k % 3 != 2)
            twoInThree.add (clicks[k]);

    struct Case { const char* name; juce::AudioBuffer<float> buffer; int expected; };
    // The long buffers hold 1.5 s at 44100 Hz, as a real recording does, and even at offset 30000
    // the 11025 samples of the pattern end at 41025, inside the buffer. The two short ones cannot
    // hold the whole pattern, so clicksAt() drops the clicks past their end.
    const Case cases[] = {
        { "recorded 441 late",           clicksAt (66150, 441, clicks),      441 },
        { "recorded 30000 late",         clicksAt (66150, 30000, clicks),    30000 },
        { "two clicks in three",         clicksAt (66150, 1000, twoInThree), 1000 },
        { "too few spikes",              clicksAt (66150, 1000, firstThree), Tester::failedSearch },
        { "silence",                     clicksAt (66150, 0, {}),            Tester::failedSearch },
        { "2048 samples",                clicksAt (2048, 100, clicks),       Tester::failedSearch },
        { "10 samples",                  clicksAt (10, 0, clicks),           Tester::failedSearch },
    };

    for (auto& c : cases)
        EXPECT_EQ (Tester::findClickPattern (c.buffer, clicks), c.expected) << c.name;

    // No clicks to look for: no result.
    EXPECT_EQ (Tester::findClickPattern (clicksAt (66150, 100, clicks), {}), Tester::failedSearch);
}

// Calls the tester's callback directly with buffers of its own, so that each output sample can be
// checked and one output pointer can be null.
TEST_F (RecordSyncDialogueTest, TheCallbackPlaysTheSignalOnEveryOutputOnlyWhileARunLasts)
{
    start();
    auto& d = open();
    constexpr int blockSize = 512;
    // Three channels are allocated although the middle one is not passed on: its samples show
    // whether the callback wrote to an output it was not given.
    juce::AudioBuffer<float> ins (2, blockSize), outs (3, blockSize);
    ins.clear();
    const float* inputs[] = { ins.getReadPointer (0), ins.getReadPointer (1) };
    float* outputs[] = { outs.getWritePointer (0), nullptr, outs.getWritePointer (2) };

    auto runBlock = [&]
    {
        // Filled with 0.5 before each block, so that an output cleared by the callback can be told
        // from one it did not touch.
        for (int c = 0; c < 3; ++c)
            juce::FloatVectorOperations::fill (outs.getWritePointer (c), 0.5f, blockSize);

        d.tester->audioDeviceIOCallbackWithContext (inputs, 2, outputs, 3, blockSize, {});
    };

    // Idle: the outputs there are cleared; the missing one is left alone.
    runBlock();
    EXPECT_EQ (outs.getMagnitude (0, 0, blockSize), 0.0f);
    EXPECT_EQ (outs.getMagnitude (2, 0, blockSize), 0.0f);
    EXPECT_EQ (outs.getSample (1, 0), 0.5f);

    d.dialogButtonPressed (1);
    const auto clicks = d.tester->getClickPositions();
    ASSERT_EQ (clicks[0], 0);
    runBlock();

    for (int i = 0; i < blockSize; ++i)
    {
        const auto s = outs.getSample (0, i);
        ASSERT_EQ (outs.getSample (2, i), s) << i;

        if (clicks.contains (i))
        {
            EXPECT_EQ (s, 0.99f) << i;
        }
        else if (clicks.contains (i - 1))
        {
            EXPECT_EQ (s, -0.99f) << i;
        }
        else
        {
            ASSERT_LE (std::abs (s), 0.12f) << i;
        }
    }

    // 11025 samples of signal: the 23rd block is past its end and silent.
    for (int block = 1; block < 22; ++block)
        runBlock();

    // The loop above ends with block 21, which starts at sample 21 * 512 = 10752. Its first 11025
    // - 10752 = 273 samples still belong to the signal and the other 239 must be silent.
    EXPECT_GT (outs.getMagnitude (0, 0, 11025 - 21 * blockSize), 0.0f);
    EXPECT_EQ (outs.getMagnitude (0, 11025 - 21 * blockSize, 22 * blockSize - 11025), 0.0f);
    runBlock();
    EXPECT_EQ (outs.getMagnitude (0, 0, blockSize), 0.0f);
    EXPECT_EQ (outs.getMagnitude (2, 0, blockSize), 0.0f);
    // The run outlasts the signal, because the recording is 1.5 s long to leave room for the
    // delay, and these 23 blocks hold only 11776 samples.
    EXPECT_TRUE (d.tester->isTestRunning());
}

// The result is the loop-back delay less both reported latencies, in milliseconds. In the second
// case that is 2205 - 64 - 96 = 2045 samples, or 46.37 ms at 44100 Hz, shown as 46.4.
TEST_F (RecordSyncDialogueTest, ALoopBackMeasuresItsDelayLessTheReportedLatencies)
{
    struct Case { int delay, blockSize; double rate; int inputLatency, outputLatency, input; };
    const Case cases[] = {
        { 441,  128,  44100.0, 0,   0,   0 },     // 10 ms
        { 2205, 512,  44100.0, 64,  96,  1 },     // heard on the second input only
        { 5000, 1024, 48000.0, 300, 200, 0 },
        { 1024, 1024, 44100.0, 512, 512, 0 },     // all of it reported by the device: 0 ms
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("delay " + juce::String (c.delay) + ", block " + juce::String (c.blockSize));
        // Emptied in each round, so that the "Rec sync result" line looked for below can only come
        // from this round.
        log->lines.clear();
        setup->loopbackDelaySamples = c.delay;
        setup->loopbackInput = c.input;
        setup->defaultBufferSize = c.blockSize;
        // The only rate on offer, so the device has to open at it.
        setup->sampleRates = { c.rate };
        setup->inputLatencySamples = c.inputLatency;
        setup->outputLatencySamples = c.outputLatency;
        start();
        ASSERT_NE (device(), nullptr);
        ASSERT_EQ (device()->getCurrentBufferSizeSamples(), c.blockSize);

        auto& d = open();
        // One and a half seconds at the device's rate: 66150 samples at 44100 Hz and 72000 at
        // 48000 Hz.
        EXPECT_EQ (d.tester->getRecordingLength(), (int) (c.rate * 1.5));
        EXPECT_EQ (buttonsOf (d), juce::StringArray ({ "Cancel", "Run Test" }));
        EXPECT_EQ (d.result, RecordSyncDialogue::noResult);

        d.dialogButtonPressed (1);
        EXPECT_TRUE (d.tester->isTestRunning());
        EXPECT_EQ (d.tester->getClickPositions()[1], 50);
        measure (d);

        const double exactMs = (c.delay - c.inputLatency - c.outputLatency) * 1000.0 / c.rate;
        // Rounding to tenths may be off by 0.05 at most. The third case needs the small extra:
        // 4500 samples at 48000 Hz are 93.75 ms, exactly half-way between two tenths.
        EXPECT_NEAR (d.result, exactMs, 0.05 + 1.0e-9);
        EXPECT_NEAR (d.result * 10.0, std::round (d.result * 10.0), 1.0e-6) << "a whole number of tenths";
        EXPECT_EQ (d.message, "A delay of " + juce::String (d.result) + " milliseconds was detected.\n\n"
                              "Click 'apply' to set the input device's recording offset to this value.");
        EXPECT_EQ (buttonsOf (d), juce::StringArray ({ "Cancel", "Run Test", "Apply" }));
        // The log holds the offset found in samples, before the latencies are taken off, so the
        // second case logs 2205 and not 2045.
        EXPECT_TRUE (log->getLines().contains ("Rec sync result = " + juce::String (c.delay))) << log->getLines().joinIntoString ("\n");

        // The message check above builds its text from the result itself; this one fixes the
        // number and how it is written.
        if (c.delay == 441)
        {
            EXPECT_TRUE (d.message.startsWith ("A delay of 10 milliseconds was detected.")) << d.message;
        }

        if (c.inputLatency + c.outputLatency == c.delay)
        {
            EXPECT_EQ (d.result, 0.0);
        }

        // The manager is reset here and not left to start(), whose assignment would construct the
        // new manager while the old one still existed.
        delete dialogue.getComponent();
        manager.reset();
    }
}

TEST_F (RecordSyncDialogueTest, NoSignalBackGivesTheFailureAndNoResult)
{
    start();
    auto& d = open();

    // A result from before is dropped by the failed run, and with it the "Apply" button.
    d.result = 12.3;
    // The buttons follow from `result`, but only when the content is rebuilt, so a test that sets
    // the field by hand has to refresh.
    d.refreshContent();
    ASSERT_EQ (buttonsOf (d), juce::StringArray ({ "Cancel", "Run Test", "Apply" }));

    d.dialogButtonPressed (1);
    measure (d);

    EXPECT_EQ (d.result, RecordSyncDialogue::noResult);
    EXPECT_EQ (d.message, failureMessage);
    EXPECT_EQ (d.getProperty ("Help").toString(), failureMessage);
    EXPECT_EQ (buttonsOf (d), juce::StringArray ({ "Cancel", "Run Test" }));
    EXPECT_TRUE (log->getLines().contains ("Rec sync result = -100000")) << log->getLines().joinIntoString ("\n");

    // Another run after the failure measures again.
    d.dialogButtonPressed (1);
    // This run is left unfinished on purpose of no result: TearDown then deletes the dialogue
    // while its tester is still running.
    EXPECT_TRUE (d.tester->isTestRunning());
}

TEST_F (RecordSyncDialogueTest, ADeviceThatStopsDuringARunEndsItWithoutAResult)
{
    setup->loopbackDelaySamples = 2205;
    // Both rates are offered so that the second half of the test can switch the open device from
    // one to the other.
    setup->sampleRates = { 44100.0, 48000.0 };
    start();
    auto& d = open();
    // Kept for comparison, because a run that is cut short must leave neither a result nor the
    // failure message behind.
    const auto introduction = d.message;

    d.dialogButtonPressed (1);
    ASSERT_EQ (FakeAudioIODeviceType::runBlocks (device(), 40), 40);

    // Closed half-way (the engine may open a device again at once): nothing is measured.
    manager->deviceManager.closeAudioDevice();
    // Waits the full 200 ms, which gives the tester's timer the chance to report something it
    // should not.
    pumpWhile ([] { return true; }, 200);
    EXPECT_EQ (d.result, RecordSyncDialogue::noResult);
    EXPECT_EQ (d.message, introduction);
    EXPECT_EQ (buttonsOf (d), juce::StringArray ({ "Cancel", "Run Test" }));

    if (device() == nullptr)
        manager->deviceManager.restartLastAudioDevice();

    ASSERT_NE (device(), nullptr);

    // Started again at another rate half-way through a run: the run is over, and the
    // recording holds 1.5 s of the new rate.
    d.dialogButtonPressed (1);
    ASSERT_TRUE (d.tester->isTestRunning());
    ASSERT_EQ (FakeAudioIODeviceType::runBlocks (device(), 40), 40);

    juce::AudioDeviceManager::AudioDeviceSetup config;
    // The current setup is read first so that only the rate changes. The call that applies it
    // returns an empty string on success and an error text otherwise.
    manager->deviceManager.getAudioDeviceSetup (config);
    config.sampleRate = 48000.0;
    ASSERT_EQ (manager->deviceManager.setAudioDeviceSetup (config, true), juce::String());
    ASSERT_NE (device(), nullptr);
    EXPECT_FALSE (d.tester->isTestRunning());
    EXPECT_EQ (d.tester->getSampleRate(), 48000.0);
    EXPECT_EQ (d.tester->getRecordingLength(), 72000);

    // Blocks that arrive after the restart must not be taken for the rest of the old run.
    FakeAudioIODeviceType::runBlocks (device(), 200);
    pumpWhile ([] { return true; }, 200);
    EXPECT_FALSE (d.tester->isTimerRunning()) << "the ended run is no longer polled";
    EXPECT_EQ (d.result, RecordSyncDialogue::noResult);
    EXPECT_EQ (d.message, introduction);
    EXPECT_EQ (buttonsOf (d), juce::StringArray ({ "Cancel", "Run Test" }));

    // A new run on the new rate measures the loop-back.
    d.dialogButtonPressed (1);
    measure (d);
    // The delay is fixed in samples, so the rate decides the time: 2205 samples are 50 ms at 44100
    // Hz but 45.94 ms here, shown as 45.9.
    EXPECT_NEAR (d.result, 2205 * 1000.0 / 48000.0, 0.05 + 1.0e-9);
}

// The transport is started twice, because opening the dialogue and measuring must each stop it on
// their own.
TEST_F (RecordSyncDialogueTest, OpeningAndMeasuringStopEveryTransport)
{
    setup->loopbackDelaySamples = 1024;
    start();
    auto edit = quorvelle_test::createTestEdit ({});
    ASSERT_NE (edit, nullptr);
    auto& transport = edit->getTransportControl();

    transport.play (false);
    ASSERT_TRUE (transport.playing);
    auto& d = open();
    EXPECT_FALSE (transport.playing);

    // Played again during the run: the measurement stops it once more.
    d.dialogButtonPressed (1);
    transport.play (false);
    ASSERT_TRUE (transport.playing);
    measure (d);
    EXPECT_NEAR (d.result, 1024 * 1000.0 / 44100.0, 0.05 + 1.0e-9);
    EXPECT_FALSE (transport.playing);

    // Deleted here because the edit is destroyed at the end of this body, before TearDown would
    // delete the dialogue.
    delete dialogue.getComponent();
}

// The offset applied is the result limited to between -500 and 500 ms, and it must reach the input
// itself, its listeners and the stored settings.
TEST_F (RecordSyncDialogueTest, ApplyingSetsTheOffsetOfEveryInputWithinHalfASecond)
{
    setup->loopbackDelaySamples = 1023 + 512;
    setup->inputLatencySamples = 100;
    auto& dm = start();
    // The counters and loops below rely on there being exactly two inputs.
    ASSERT_EQ (dm.waveInputs.size(), 2);

    struct Case { double result, applied; };
    // A result of -1.0 marks the round that measures; its second value is not used. The other
    // rounds set a result beyond the limit on either side. Each round applies a value different
    // from the one before, so a change notice is due every time.
    const Case cases[] = { { -1.0, -1.0 }, { 812.4, 500.0 }, { -600.0, -500.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.result);
        auto& d = open();

        // The first round measures: 1435 samples past the reported latency.
        if (c.result == -1.0)
        {
            d.dialogButtonPressed (1);
            measure (d);
            ASSERT_NEAR (d.result, 1435 * 1000.0 / 44100.0, 0.05 + 1.0e-9);
        }
        else
        {
            d.result = c.result;
            d.refreshContent();
        }

        // Copied before the click, since the dialogue and its result are gone afterwards.
        const double expected = c.result == -1.0 ? d.result : c.applied;
        auto* pane = dynamic_cast<DialogueContentPane*> (d.getContentComponent());
        ASSERT_NE (pane, nullptr);
        ASSERT_EQ (pane->buttonHolder.buttons.size(), 3);

        ChangeCounter counters[2];

        for (int i = 0; i < 2; ++i)
            dm.waveInputs[i]->addSelectableListener (&counters[i]);

        // Pressed on the screen: the dialogue applies and deletes itself.
        pane->buttonHolder.buttons[2]->triggerClick();
        // triggerClick() only posts a message, so the press takes effect once the message loop
        // runs.
        pumpWhile ([&] { return dialogue != nullptr; });
        EXPECT_EQ (dialogue.getComponent(), nullptr);
        // The change notices may arrive after the dialogue has gone, so both counters are waited
        // for as well.
        pumpWhile ([&] { return counters[0].changes == 0 || counters[1].changes == 0; });

        for (int i = 0; i < 2; ++i)
            dm.waveInputs[i]->removeSelectableListener (&counters[i]);

        for (int i = 0; i < 2; ++i)
        {
            auto* input = dm.waveInputs[i];
            EXPECT_DOUBLE_EQ (input->manualAdjustMs, expected) << input->getName();
            EXPECT_GE (counters[i].changes, 1) << input->getName();

            auto stored = GlobalFunctions::getXmlProperty (input->getSettingsKey());
            ASSERT_NE (stored, nullptr) << input->getName();
            // The default of -1.0 differs from every expected value, 32.5, 500 and -500, so a
            // missing attribute fails the check.
            EXPECT_DOUBLE_EQ (stored->getDoubleAttribute ("adjustMs", -1.0), expected) << input->getName();
        }
    }
}

// A result is set by hand first, so that there is an offset which leaving the dialogue could
// wrongly apply. The first way is the "Cancel" button, the second the window's close button.
TEST_F (RecordSyncDialogueTest, CancelAndCloseLeaveTheOffsetsAlone)
{
    auto& dm = start();

    for (int way = 0; way < 2; ++way)
    {
        SCOPED_TRACE (way);
        auto& d = open();
        d.result = 42.0;
        d.refreshContent();

        if (way == 0)
            d.dialogButtonPressed (0);
        else
            d.closeButtonPressed();

        // Checked without pumping messages: both ways must delete the dialogue before the call
        // returns.
        EXPECT_EQ (dialogue.getComponent(), nullptr);

        for (auto* input : dm.waveInputs)
            EXPECT_EQ (input->manualAdjustMs, 0.0);
    }

    // The tester has left the device's callbacks with the dialogue: blocks still run.
    EXPECT_EQ (FakeAudioIODeviceType::runBlocks (device(), 3), 3);
}

TEST_F (RecordSyncDialogueTest, ShowingOpensAModalDialogueThatDeletesItselfWhenCancelled)
{
    start();
    dialogue = RecordSyncDialogue::show (*manager);
    ASSERT_NE (dialogue.getComponent(), nullptr);

    // With false, the dialogue counts as modal even if another modal component is in front of it.
    EXPECT_TRUE (dialogue->isCurrentlyModal (false));
    EXPECT_NE (dialogue->getContentComponent(), nullptr);
    EXPECT_EQ (dialogue->getName(), "Recording Synchronisation Test");
    EXPECT_EQ (buttonsOf (*dialogue), juce::StringArray ({ "Cancel", "Run Test" }));
    EXPECT_TRUE (responder.dialogsRun.empty()) << "shown without waiting for it";

    // Without a device: the dialogue says so, and there is nothing to run.
    manager->deviceManager.closeAudioDevice();
    // Pressing "Run Test" is what makes the dialogue notice that the device has gone; it stays
    // open with the explanation and offers only "Cancel".
    dialogue->dialogButtonPressed (1);
    ASSERT_NE (dialogue.getComponent(), nullptr);
    EXPECT_FALSE (dialogue->tester->isTestRunning());
    EXPECT_EQ (dialogue->message, "This process requires at least one active audio output device");
    EXPECT_EQ (buttonsOf (*dialogue), juce::StringArray ({ "Cancel" }));

    dialogue->dialogButtonPressed (0);
    EXPECT_EQ (dialogue.getComponent(), nullptr);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}
