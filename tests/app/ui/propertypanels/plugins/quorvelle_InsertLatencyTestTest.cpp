// The insert plug-in's device latency test against the tests' private JACK server: an
// insert whose send goes out of the engine's first output and whose return comes back on
// its first input; without a loop-back nothing is found, with the output wired into the
// input the delay is measured, shown with one block added and applied to the insert with
// undo; the panel's "Auto-Detect..." opens the dialog. A MIDI send is timed through a
// synthesiser the test builds: a MIDI output whose note sounds on a JACK port a known
// time later.

#include "quorvelle_PluginPanelTestSupport.h"
#include "../../../quorvelle_JackTestSupport.h"
#include <quorvelle_FakeAudioDevice.h>

#include <ui/propertypanels/plugins/InsertLatencyTest.h>

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiOutputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiPortProvider.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveOutputDevice.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_InsertFilter.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using quorvelle_test::JackServer;
using Dialog = InsertFilterSelectableClass::AutoLatencyTester;

namespace
{
    /** A JACK client ("qvfeed:out") that sounds 0.5 from a fixed number of frames after
        its note starts until the note ends.
    */
    struct DelayedSynthClient  : public OnePortClient
    {
        explicit DelayedSynthClient (JackLibrary& l) : OnePortClient (l, "qvfeed", "out", JackPortIsOutput)   { start(); }
        ~DelayedSynthClient() override   { stop(); }

        void processBlock (float* out, jack_nframes_t n) override
        {
            const bool on = held.load();

            if (! on)
                onsetFrame = -1;
            else if (onsetFrame < 0)
                onsetFrame = frames;

            for (jack_nframes_t i = 0; i < n; ++i, ++frames)
                out[i] = on && frames - onsetFrame >= delayFrames ? 0.5f : 0.0f;
        }

        static constexpr juce::int64 delayFrames = 4410;
        std::atomic<bool> held { false };
        juce::int64 frames = 0, onsetFrame = -1;
    };

    /** The engine's MIDI ports while it exists: one output, "Synth Out", that plays the
        synthesiser and keeps the notes it was sent.
    */
    struct SynthMidiPorts  : public MidiPortProvider
    {
        explicit SynthMidiPorts (DelayedSynthClient& s) : synth (s)   { MidiPortProvider::install (this); }
        ~SynthMidiPorts() override                                    { MidiPortProvider::install (nullptr); }

        juce::StringArray getInputPortNames() override      { return {}; }
        juce::StringArray getOutputPortNames() override     { return { "Synth Out" }; }
        std::unique_ptr<MidiInputPort> openInputPort (int, juce::MidiInputCallback&) override   { return {}; }

        std::unique_ptr<MidiOutputPort> openOutputPort (int) override
        {
            struct Out  : public MidiOutputPort
            {
                explicit Out (SynthMidiPorts& p) : ports (p) {}

                void sendMessageNow (const juce::MidiMessage& m) override
                {
                    if (m.isNoteOnOrOff())
                    {
                        ports.synth.held = m.isNoteOn();
                        const std::lock_guard<std::mutex> l (ports.lock);
                        ports.notes.push_back (m);
                    }
                }

                SynthMidiPorts& ports;
            };

            return std::make_unique<Out> (*this);
        }

        size_t countNotes()
        {
            const std::lock_guard<std::mutex> l (lock);
            return notes.size();
        }

        std::vector<juce::MidiMessage> takeNotes()
        {
            const std::lock_guard<std::mutex> l (lock);
            return std::exchange (notes, {});
        }

        DelayedSynthClient& synth;
        std::mutex lock;
        std::vector<juce::MidiMessage> notes;
    };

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

        /** Runs the test until a run completes: a device restart (JACK drops a client that
            misses its deadline on a loaded machine) abandons a run without a result. At
            most three runs.
        */
        void measureToTheEnd (Dialog& d)
        {
            for (int attempt = 0; attempt < 3; ++attempt)
            {
                const int linesBefore = countResultLines();
                measure (d);

                if (countResultLines() > linesBefore)
                    return;
            }

            ADD_FAILURE() << "no run completed";
        }

        int countResultLines() const
        {
            int n = 0;

            for (auto& line : log->getLines())
                n += line.startsWith ("Rec sync result = ") ? 1 : 0;

            return n;
        }

        /** The delay of the last run, as logged. */
        int loggedDelay() const
        {
            for (int i = log->getLines().size(); --i >= 0;)
                if (log->getLines()[i].startsWith ("Rec sync result = "))
                    return log->getLines()[i].fromFirstOccurrenceOf ("= ", false, false).getIntValue();

            return -1;
        }

        // The server outlives the test body and TearDown, so that the devices on it are
        // closed while it runs: a JACK client whose server has gone may still call back into
        // a device that is being deleted.
        JackServer server;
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
    measureToTheEnd (d);
    EXPECT_EQ (loggedDelay(), -100000);
    EXPECT_EQ (d.result, Dialog::noResult);
    EXPECT_TRUE (d.message.startsWith ("Couldn't detect the test signal."));
    EXPECT_EQ (buttonsOf (d), juce::StringArray ({ "Cancel", "Run Test" }));

    // The send's first channel wired into the return's first channel.
    const auto out = JackServer::findEnginePort ("out_" + juce::String (d.sendChannels.x + 1));
    const auto in = JackServer::findEnginePort ("in_" + juce::String (d.returnChannels.x + 1));
    ASSERT_TRUE (out.isNotEmpty() && in.isNotEmpty());
    ASSERT_TRUE (JackServer::connectPorts (out, in));

    measureToTheEnd (d);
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

TEST_F (InsertLatencyTestTest, ADeviceGoneBeforeARunLeavesOnlyTheNoteThatOneIsNeeded)
{
    // The engine's devices on a fake device, the insert between its first output and input.
    ASSERT_EQ (DeviceManager::getInstanceIfExists(), nullptr);
    ownDevices = std::make_unique<DeviceManager>();
    devices = ownDevices.get();
    devices->deviceManager.addAudioDeviceType (std::make_unique<quorvelle_test::FakeAudioIODeviceType> (
                                                   std::make_shared<quorvelle_test::FakeAudioDeviceSetup>()));
    devices->initialise();
    ASSERT_NE (devices->deviceManager.getCurrentAudioDevice(), nullptr);
    ASSERT_FALSE (devices->waveOutputs.isEmpty() || devices->waveInputs.isEmpty());

    auto f = listOf (0).insertFilter (InsertFilter::create (devices->waveOutputs[0]->getName(),
                                                            devices->waveInputs[0]->getName()), 0);
    auto* insert = dynamic_cast<InsertFilter*> (f.get());
    ASSERT_NE (insert, nullptr);
    insert->updateDeviceTypes();

    dialog = new Dialog (*insert, *devices);
    auto& d = *dialog.getComponent();
    const auto introduction = d.message;
    ASSERT_TRUE (introduction.startsWith ("Make sure your device is connected correctly.")) << introduction;
    ASSERT_EQ (buttonsOf (d), juce::StringArray ({ "Cancel", "Run Test" }));

    // "Run Test" pressed after the device closed runs nothing: the content is rebuilt with
    // the note in the "Help" row and no button to run with.
    devices->deviceManager.closeAudioDevice();
    ASSERT_EQ (devices->deviceManager.getCurrentAudioDevice(), nullptr);
    d.dialogButtonPressed (1);

    ASSERT_NE (dialog.getComponent(), nullptr);
    EXPECT_FALSE (d.tester->isTestRunning());
    const juce::String needsDevice ("This process requires at least one active audio output device");
    EXPECT_EQ (d.message, needsDevice);
    EXPECT_EQ (d.getProperty ("Help").toString(), needsDevice);
    EXPECT_EQ (buttonsOf (d), juce::StringArray ({ "Cancel" }));
    EXPECT_DOUBLE_EQ (insert->manualAdjustMs.get(), 0.0);
}

TEST_F (InsertLatencyTestTest, AMidiSendIsTimedFromTheNoteToTheSoundThatComesBack)
{
    if (! JackServer::isInstalled() || ! juce::File ("/usr/bin/jack_lsp").existsAsFile())
        GTEST_SKIP() << "jackd or its tools are not installed";

    ASSERT_TRUE (JackLibrary::get().isLoaded());
    const int period = 256;
    ASSERT_TRUE (server.start (44100, period)) << "the JACK server did not start";

    DelayedSynthClient synth (JackLibrary::get());
    ASSERT_TRUE (synth.active);
    SynthMidiPorts ports (synth);
    devices = &openJackDeviceManager (ownDevices);
    devices->rescanMidiDeviceList (true);
    ASSERT_NE (devices->deviceManager.getCurrentAudioDevice(), nullptr);
    ASSERT_FALSE (devices->waveInputs.isEmpty());

    MidiOutputDevice* synthOut = nullptr;

    for (auto* m : devices->midiOutputs)
        if (m->getName() == "Synth Out")
            synthOut = m;

    ASSERT_NE (synthOut, nullptr);
    synthOut->setEnabled (true);
    ASSERT_TRUE (synthOut->isOpen());

    // The port goes before the ports object does, and the dialog before the port.
    struct Closer
    {
        ~Closer()   { delete dialog.getComponent(); out.setEnabled (false); }
        juce::Component::SafePointer<Dialog>& dialog;
        MidiOutputDevice& out;
    } closer { dialog, *synthOut };

    auto f = listOf (0).insertFilter (InsertFilter::create ("Synth Out", devices->waveInputs[0]->getName()), 0);
    auto* insert = dynamic_cast<InsertFilter*> (f.get());
    ASSERT_NE (insert, nullptr);
    insert->updateDeviceTypes();
    ASSERT_EQ (insert->getSendDeviceType(), InsertFilter::DeviceType::midi);
    ASSERT_EQ (insert->getReturnDeviceType(), InsertFilter::DeviceType::audio);
    edit->getUndoManager().clearUndoHistory();

    // The panel's button opens the test for a MIDI send too.
    {
        const auto rows = panelFor (selectionOf ({ insert }));
        auto* button = findRow (rows, "Auto-Detect...");
        ASSERT_NE (button, nullptr);
        EXPECT_TRUE (button->isEnabled());
    }

    dialog = new Dialog (*insert, *devices);
    auto& d = *dialog.getComponent();
    ASSERT_NE (d.temporaryEdit, nullptr);
    EXPECT_EQ (d.sendChannels, juce::Point<int> (-1, -1));
    EXPECT_EQ (buttonsOf (d), juce::StringArray ({ "Cancel", "Run Test" }));

    // Each run sends key 60 at velocity 100 and ends it (also a run that a device restart
    // abandoned); the note-off goes out through the track after the run has ended. A
    // restart clears the graph with what it had not sent yet, so the note-on of a run it
    // abandoned may never go out while the run's note-off still does. So: at least one
    // note-on (the completed run's), each one ended before the next, and none left on.
    const auto sawNotesEnded = [&]
    {
        EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return ports.countNotes() >= 2; }, 5000));
        EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return ! synth.held.load(); }, 5000));
        const auto notes = ports.takeNotes();
        juce::StringArray sequence;
        int numNoteOns = 0;
        bool sounding = false;

        for (auto& n : notes)
        {
            sequence.add (n.isNoteOn() ? "on" : "off");
            EXPECT_EQ (n.getNoteNumber(), 60);

            if (n.isNoteOn())
            {
                EXPECT_FALSE (sounding) << "a note-on before the last one ended";
                EXPECT_EQ (n.getVelocity(), 100);
                ++numNoteOns;
            }

            sounding = n.isNoteOn();
        }

        EXPECT_GE (numNoteOns, 1) << sequence.joinIntoString (" ");
        EXPECT_FALSE (sounding) << sequence.joinIntoString (" ");
    };

    // The synthesiser plays, but its sound is not wired back: nothing is found.
    measureToTheEnd (d);
    EXPECT_EQ (loggedDelay(), -100000);
    EXPECT_EQ (d.result, Dialog::noResult);
    EXPECT_TRUE (d.message.startsWith ("Couldn't detect the test signal."));
    sawNotesEnded();

    // Its sound wired into the return: the delay is the synthesiser's, and a little more
    // for the trip through the ports and the blocks.
    const auto in = JackServer::findEnginePort ("in_" + juce::String (d.returnChannels.x + 1));
    ASSERT_TRUE (in.isNotEmpty());
    ASSERT_TRUE (JackServer::connectPorts ("qvfeed:out", in));

    measureToTheEnd (d);
    sawNotesEnded();
    const int delay = loggedDelay();
    EXPECT_GE (delay, DelayedSynthClient::delayFrames - period);
    EXPECT_LE (delay, DelayedSynthClient::delayFrames + 44100 / 5);

    auto* device = devices->deviceManager.getCurrentAudioDevice();
    const double rate = device->getCurrentSampleRate();
    EXPECT_NEAR (d.result, std::round (delay / rate * 10000.0) * 0.1 + device->getCurrentBufferSizeSamples() * 1000.0 / rate, 1.0e-9);
    EXPECT_EQ (buttonsOf (d), juce::StringArray ({ "Cancel", "Run Test", "Apply" }));

    // A run that a device restart abandons still ends its note, and reports nothing.
    const double measured = d.result;
    const int resultsBefore = countResultLines();
    d.dialogButtonPressed (1);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return synth.held.load(); }, 5000));
    devices->deviceManager.closeAudioDevice();
    devices->deviceManager.restartLastAudioDevice();
    ASSERT_NE (devices->deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return ! d.tester->isTestRunning(); }, 5000));
    sawNotesEnded();
    EXPECT_EQ (countResultLines(), resultsBefore);
    EXPECT_EQ (d.result, measured);

    d.dialogButtonPressed (2);
    EXPECT_EQ (dialog.getComponent(), nullptr);
    EXPECT_DOUBLE_EQ (insert->manualAdjustMs.get(), measured);
}
