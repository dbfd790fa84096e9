// The MIDI note dispatcher: when queued messages go out, what is dropped, and the
// jump marker.

#include "quorvelle_DeviceTestHelpers.h"
#include <quorvelle_engine/playback/quorvelle_MidiNoteDispatcher.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiOutputDevice.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // Takes the message by value so that a temporary can be stamped in place. The time is in
    // seconds on the same scale as setPosition.
    juce::MidiMessage at (juce::MidiMessage m, double t)   { m.setTimeStamp (t); return m; }

    // Runs a dispatcher on a fake port and a clock that moves only when a test calls tickAt, so
    // the millisecond at which a message leaves can be checked exactly.
    struct MidiNoteDispatcherTest  : public EngineTest
    {
        void SetUp() override
        {
            EngineTest::SetUp();
            ports.outputs = { "Synth" };
            device = std::make_unique<MidiOutputDevice> (manager, "MIDI Output", "Synth", 0);
            device->setEnabled (true);

            // The instance never touches its context or edit here.
            instance = std::make_unique<MidiOutputDeviceInstance> (*device, *reinterpret_cast<EditPlaybackContext*> (&placeholder),
                                                                   *reinterpret_cast<Edit*> (&placeholder));
            // Read at each tick through the captured fixture, so tickAt has to set hostMs before
            // it calls the timer callback.
            dispatcher.getHostTimeMs = [this] { return hostMs; };
            dispatcher.setMidiDeviceList ({ instance.get() });
            dispatcher.stopTimer();   // ticks are driven by hand below
            // Ties 10.0 s to host time 1000 ms: a message stamped 10.05 is due at 1050 ms.
            dispatcher.setPosition (10.0, 1000.0);
            ports.sent.clear();
        }

        void tickAt (double ms)
        {
            hostMs = ms;
            dispatcher.hiResTimerCallback();
        }

        size_t numSent()   { return ports.sentTo (0).size(); }

        // Members are destroyed from the last to the first, so the dispatcher goes before the
        // instance it points to, and the instance before its device.
        FakeMidiPorts ports;
        DeviceManager manager;
        std::unique_ptr<MidiOutputDevice> device;
        int placeholder = 0;
        std::unique_ptr<MidiOutputDeviceInstance> instance;
        MidiNoteDispatcher dispatcher;
        double hostMs = 1000.0;
    };
}

TEST_F (MidiNoteDispatcherTest, AMessageGoesOutAtTheFirstTickAtOrAfterItsTime)
{
    dispatcher.addMessages (*instance, { at (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 10.05) });

    tickAt (1049.0);
    EXPECT_EQ (numSent(), 0u);
    // A microsecond early is still early: the due time is not rounded to the tick.
    tickAt (1049.999);
    EXPECT_EQ (numSent(), 0u);
    tickAt (1050.0);
    ASSERT_EQ (numSent(), 1u);
    EXPECT_TRUE (ports.sentTo (0)[0].isNoteOn());
    // A sent message has left the queue, so a later tick does not repeat it.
    tickAt (1051.0);
    EXPECT_EQ (numSent(), 1u);
}

TEST_F (MidiNoteDispatcherTest, MessagesTooFarAheadAreDroppedAndNearOnesWait)
{
    // 250 ms ahead of the clock is too far and the message is dropped at the tick, while 150 ms
    // ahead, below, is kept until it is due.
    dispatcher.addMessages (*instance, { at (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 10.25) });
    tickAt (1000.0);
    EXPECT_TRUE (dispatcher.devices[0]->messages.isEmpty());

    dispatcher.addMessages (*instance, { at (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 90), 10.15) });
    tickAt (1000.0);
    EXPECT_EQ (dispatcher.devices[0]->messages.size(), 1);
    EXPECT_EQ (numSent(), 0u);

    tickAt (1150.0);
    ASSERT_EQ (numSent(), 1u);
    EXPECT_EQ (ports.sentTo (0)[0].getNoteNumber(), 61);
}

TEST_F (MidiNoteDispatcherTest, JumpMarkerSilencesAndDiscardsTheRestOfTheQueue)
{
    // The queue keeps the order given. The marker acts at the first tick that reaches it, although
    // its own stamp is 100 ms ahead, and the last note-on is discarded behind it although it is
    // already due.
    dispatcher.addMessages (*instance, { at (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 10.0),
                                         at (juce::MidiMessage (0xfd), 10.1),
                                         at (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 90), 10.0) });
    // Keeps controller messages out of the silencing, so that the count of three below is exact.
    device->sendControllerOffMessages = false;
    tickAt (1000.0);

    // The note-on, then the note-off and all-notes-off that silencing sends.
    auto sent = ports.sentTo (0);
    ASSERT_EQ (sent.size(), 3u);
    EXPECT_TRUE (sent[0].isNoteOn());
    EXPECT_TRUE (sent[1].isNoteOff() && sent[1].getNoteNumber() == 60);
    EXPECT_TRUE (sent[2].isAllNotesOff());
    EXPECT_TRUE (dispatcher.devices[0]->messages.isEmpty());
}

TEST_F (MidiNoteDispatcherTest, TheTimerRunsWhileItHasDevices)
{
    // A second dispatcher, as the timer of the fixture's own was stopped in SetUp.
    MidiNoteDispatcher d;
    EXPECT_FALSE (d.isTimerRunning());

    d.setMidiDeviceList ({ instance.get() });
    EXPECT_TRUE (d.isTimerRunning());
    EXPECT_EQ (d.getTimerInterval(), 1);

    d.setMidiDeviceList ({});
    EXPECT_FALSE (d.isTimerRunning());
    EXPECT_EQ (d.devices.size(), 0);
}

TEST_F (MidiNoteDispatcherTest, TheRunningTimerSendsQueuedMessages)
{
    MidiNoteDispatcher d;
    d.setMidiDeviceList ({ instance.get() });
    // This dispatcher keeps its real clock, so the position is tied to the current counter value
    // and the message falls due about 10 ms later.
    d.setPosition (5.0, juce::Time::getMillisecondCounterHiRes());
    d.addMessages (*instance, { at (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 5.01) });

    EXPECT_TRUE (pumpUntil ([this] { return numSent() == 1; }, 5000));
}
