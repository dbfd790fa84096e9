// A Mackie C4 played on a JACK MIDI port of the private JACK server: its connection query,
// identity reply and V-pot turns reach the driver through the engine's JACK input, and the
// driver's answers go out of its back channel (JACK gives the engine no MIDI outputs, so
// the device's side of that direction is the engine's port layer, captured).

#include "../../quorvelle_PlaybackContextTestHelpers.h"
#include "../../quorvelle_DeviceTestHelpers.h"
#include "../../quorvelle_JackMidiFeed.h"
#include "quorvelle_JackServer.h"
#include "quorvelle_SurfaceSimulator.h"

#include <quorvelle_engine/control_surfaces/types/quorvelle_MackieC4.h>
#include <quorvelle_engine/playback/devices/quorvelle_JackMidiInput.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiOutputDevice.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    /** Inputs from the running JACK server; one output, "C4 Out", that records. */
    struct JackInCapturedOut  : public MidiPortProvider
    {
        JackInCapturedOut()             { MidiPortProvider::install (this); }
        ~JackInCapturedOut() override   { MidiPortProvider::install (nullptr); }

        juce::StringArray getInputPortNames() override      { return JackMidiPorts::getSourcePortNames(); }
        juce::StringArray getOutputPortNames() override     { return { "C4 Out" }; }

        std::unique_ptr<MidiInputPort> openInputPort (int index, juce::MidiInputCallback& cb) override
        {
            return JackMidiPorts::openInputPort (getInputPortNames()[index], cb);
        }

        std::unique_ptr<MidiOutputPort> openOutputPort (int) override
        {
            struct Out  : public MidiOutputPort
            {
                explicit Out (JackInCapturedOut& o) : owner (o) {}
                void sendMessageNow (const juce::MidiMessage& m) override
                {
                    const std::lock_guard<std::mutex> l (owner.lock);
                    owner.sent.push_back (quorvelle_test::bytesOf (m));
                }
                JackInCapturedOut& owner;
            };

            return std::make_unique<Out> (*this);
        }

        std::vector<quorvelle_test::Bytes> take()
        {
            const std::lock_guard<std::mutex> l (lock);
            auto result = sent;
            sent.clear();
            return result;
        }

        std::mutex lock;
        std::vector<quorvelle_test::Bytes> sent;
    };

    std::vector<juce::uint8> toUint8 (const quorvelle_test::Bytes& b)  { return std::vector<juce::uint8> (b.begin(), b.end()); }
}

TEST_F (JackPlaybackTest, MackieC4OnAJackPortAnswersItsConnectionQueryAndTurnsItsPots)
{
    if (! JackServer::isInstalled())
        GTEST_SKIP() << "jackd is not installed";

    auto& lib = JackLibrary::get();
    ASSERT_TRUE (lib.isLoaded());

    ASSERT_TRUE (server.start (44100, 256)) << "the JACK server did not start";

    PlayingClient device (lib, "qvc4");
    ASSERT_TRUE (device.active) << "the simulated C4 did not start";

    JackInCapturedOut provider;
    manager = std::make_unique<DeviceManager>();
    storeJackSetup (manager->deviceManager);
    manager->initialise();
    struct Stopper { ~Stopper() { m.deviceManager.closeAudioDevice(); } DeviceManager& m; } stopper { *manager };

    for (auto* d : manager->midiInputs)
        d->setEnabled (true);

    for (auto* d : manager->midiOutputs)
        d->setEnabled (true);

    auto& surfaces = ExternalControllerManager::getInstance();
    const juce::ScopeGuard cleanUp { [&surfaces] { surfaces.shutdown(); } };
    auto* c4 = new MackieC4 (surfaces);
    auto* controller = surfaces.addController (std::unique_ptr<ControlSurface> (c4));
    controller->setBackChannelDevice ("C4 Out");
    controller->setMidiInputDevice ("qvc4:out");
    ASSERT_TRUE (controller->isActive()) << "the engine does not list the simulated C4's port";

    // The engine's client connects in its own time: ask until the driver has answered.
    quorvelle_test::Bytes query { 0xf0, 0x00, 0x00, 0x66, 0x17, 0x01 };
    query.insert (query.end(), 11, 0x00);
    query.push_back (0xf7);
    provider.take();

    std::vector<quorvelle_test::Bytes> answer;

    for (int i = 0; i < 100 && answer.empty(); ++i)
    {
        ASSERT_TRUE (device.send (toUint8 (query)));
        pumpUntil ([&] { auto sent = provider.take(); answer.insert (answer.end(), sent.begin(), sent.end()); return ! answer.empty(); }, 50);
    }

    ASSERT_FALSE (answer.empty()) << "nothing played into the JACK port reached the driver";
    EXPECT_EQ (answer[0], (quorvelle_test::Bytes { 0xf0, 0x7e, 0x00, 0x06, 0x01, 0xf7 })) << describe (answer);

    // The identity reply; then the text goes out and a turn counts.
    ASSERT_TRUE (device.send ({ 0xf0, 0x7e, 0x00, 0x06, 0x02, 0x00, 0x00, 0x66, 0x01, 0x00, 0x17, 0x00, 0, 0, 0, 0, 0xf7 }));
    ASSERT_TRUE (pumpUntil ([&] { return c4->identityReceived; }, 3000));

    ASSERT_TRUE (device.send ({ 0xb0, 0x02, 0x03 }));
    ASSERT_TRUE (pumpUntil ([&] { return c4->potValues[2] > 0.0f; }, 3000));
    EXPECT_FLOAT_EQ (c4->potValues[2], 0.075f);
}
