// The insert plug-in's device latency test against the tests' private JACK server: an
// insert whose send goes out of the engine's first output and whose return comes back on
// its first input; without a loop-back nothing is found, with the output wired into the
// input the delay is measured, shown with one block added and applied to the insert with
// undo; the panel's "Auto-Detect..." opens the dialog.

#include "quorvelle_PluginPanelTestSupport.h"
#include "../../../quorvelle_JackTestSupport.h"

#include <ui/propertypanels/plugins/InsertLatencyTest.h>

#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveOutputDevice.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_InsertFilter.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using quorvelle_test::JackServer;
using Dialog = InsertFilterSelectableClass::AutoLatencyTester;

namespace
{
    class InsertLatencyTestTest  : public PluginPanelTest
    {
    protected:
        void TearDown() override
        {
            delete dialog.getComponent();

            if (devices != nullptr)
                devices->deviceManager.closeAudioDevice();

            ownDevices.reset();
            PluginPanelTest::TearDown();
        }

        /** The engine's devices opened on the JACK server, and an insert between the
            first wave output and the first wave input.
        */
        InsertFilter* openDevicesAndInsert()
        {
            devices = &openJackDeviceManager (ownDevices);

            if (devices->deviceManager.getCurrentAudioDevice() == nullptr || devices->waveOutputs.isEmpty()
                 || devices->waveInputs.isEmpty())
                return nullptr;

            auto f = listOf (0).insertFilter (InsertFilter::create (devices->waveOutputs[0]->getName(),
                                                                    devices->waveInputs[0]->getName()), 0);
            auto* insert = dynamic_cast<InsertFilter*> (f.get());

            if (insert != nullptr)
                insert->updateDeviceTypes();

            edit->getUndoManager().clearUndoHistory();
            return insert;
        }

        static juce::StringArray buttonsOf (Dialog& d)
        {
            juce::StringArray names;

            if (auto* pane = dynamic_cast<DialogueContentPane*> (d.getContentComponent()))
                for (auto* b : pane->buttonHolder.buttons)
                    names.add (b->getName());

            return names;
        }

        /** Presses "Run Test" and waits until the run has ended. */
        void measure (Dialog& d)
        {
            d.dialogButtonPressed (1);
            ASSERT_TRUE (d.tester->isTestRunning());
            EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return ! d.tester->isTestRunning(); }, 10000));
        }

        /** The delay of the last run, as logged. */
        int loggedDelay() const
        {
            for (int i = log->getLines().size(); --i >= 0;)
                if (log->getLines()[i].startsWith ("Rec sync result = "))
                    return log->getLines()[i].fromFirstOccurrenceOf ("= ", false, false).getIntValue();

            return -1;
        }

        DeviceManager* devices = nullptr;
        std::unique_ptr<DeviceManager> ownDevices;
        juce::Component::SafePointer<Dialog> dialog;
    };
}

TEST_F (InsertLatencyTestTest, ALoopBackFromTheSendToTheReturnIsMeasuredAndApplied)
{
    if (! JackServer::isInstalled() || ! juce::File ("/usr/bin/jack_lsp").existsAsFile())
        GTEST_SKIP() << "jackd or its tools are not installed";

    ASSERT_TRUE (JackLibrary::get().isLoaded());
    const int period = 256;
    JackServer server;
    ASSERT_TRUE (server.start (44100, period)) << "the JACK server did not start";

    auto* insert = openDevicesAndInsert();
    ASSERT_NE (insert, nullptr);
    ASSERT_EQ (insert->getReturnDeviceType(), InsertFilter::DeviceType::audio);
    auto* device = devices->deviceManager.getCurrentAudioDevice();
    const double rate = device->getCurrentSampleRate();
    const int blockSize = device->getCurrentBufferSizeSamples();

    dialog = new Dialog (*insert, *devices);
    auto& d = *dialog.getComponent();
    EXPECT_EQ (d.getName(), "Device Latency Test");
    EXPECT_EQ (d.sendChannels, juce::Point<int> (devices->waveOutputs[0]->getLeftChannel(), devices->waveOutputs[0]->getRightChannel()));
    EXPECT_EQ (d.returnChannels, juce::Point<int> (devices->waveInputs[0]->getLeftChannel(), devices->waveInputs[0]->getRightChannel()));
    EXPECT_EQ (buttonsOf (d), juce::StringArray ({ "Cancel", "Run Test" }));
    EXPECT_TRUE (d.message.startsWith ("Make sure your device is connected correctly."));
    EXPECT_EQ (d.tester->getRecordingLength(), (int) (rate * 1.5));

    // Nothing wired back: nothing is found, and nothing is offered.
    measure (d);
    EXPECT_EQ (loggedDelay(), -100000);
    EXPECT_EQ (d.result, Dialog::noResult);
    EXPECT_TRUE (d.message.startsWith ("Couldn't detect the test signal."));
    EXPECT_EQ (buttonsOf (d), juce::StringArray ({ "Cancel", "Run Test" }));

    // The send's first channel wired into the return's first channel.
    const auto out = JackServer::findEnginePort ("out_" + juce::String (d.sendChannels.x + 1));
    const auto in = JackServer::findEnginePort ("in_" + juce::String (d.returnChannels.x + 1));
    ASSERT_TRUE (out.isNotEmpty() && in.isNotEmpty());
    ASSERT_TRUE (JackServer::connectPorts (out, in));

    measure (d);
    const int delay = loggedDelay();
    EXPECT_GE (delay, 0);
    EXPECT_LE (delay, 4 * period);

    // The result in milliseconds, to a tenth, with one block added; the message rounds it.
    const double expected = std::round (delay / rate * 10000.0) * 0.1 + blockSize * 1000.0 / rate;
    EXPECT_NEAR (d.result, expected, 1.0e-9);
    EXPECT_EQ (d.message, "A delay of " + juce::String (d.result, 0) + " milliseconds was detected.\n\n"
                          "Click 'apply' to set the time adjust to this value.");
    EXPECT_EQ (buttonsOf (d), juce::StringArray ({ "Cancel", "Run Test", "Apply" }));

    // Apply writes the insert's time adjustment and closes; undo takes it back.
    const double measured = d.result;
    d.dialogButtonPressed (2);
    EXPECT_EQ (dialog.getComponent(), nullptr);
    EXPECT_DOUBLE_EQ (insert->manualAdjustMs.get(), measured);
    EXPECT_TRUE (undo());
    EXPECT_DOUBLE_EQ (insert->manualAdjustMs.get(), 0.0);
}

TEST_F (InsertLatencyTestTest, ThePanelOpensItAndApplyLeavesADeletedInsertAlone)
{
    if (! JackServer::isInstalled() || ! juce::File ("/usr/bin/jack_lsp").existsAsFile())
        GTEST_SKIP() << "jackd or its tools are not installed";

    JackServer server;
    ASSERT_TRUE (server.start (44100, 512)) << "the JACK server did not start";
    auto* insert = openDevicesAndInsert();
    ASSERT_NE (insert, nullptr);

    // "Auto-Detect..." on the insert's panel opens the dialog, modal.
    set (selectionOf ({ insert }), "Auto-Detect...");
    dialog = dynamic_cast<Dialog*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (dialog.getComponent(), nullptr);
    EXPECT_TRUE (responder.boxes.empty());

    // Cancel closes it without writing.
    dialog->dialogButtonPressed (0);
    EXPECT_EQ (dialog.getComponent(), nullptr);
    EXPECT_EQ (insert->manualAdjustMs.get(), 0.0);

    // A result applied after the insert went changes nothing and still closes.
    dialog = new Dialog (*insert, *devices);
    dialog->result = 12.3;
    dialog->refreshContent();
    ASSERT_EQ (buttonsOf (*dialog), juce::StringArray ({ "Cancel", "Run Test", "Apply" }));
    insert->removeFilter();
    insert = nullptr;
    dialog->dialogButtonPressed (2);
    EXPECT_EQ (dialog.getComponent(), nullptr);
}
