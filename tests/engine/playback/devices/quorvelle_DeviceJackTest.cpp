// The device manager on a real audio callback: a private JACK server with the dummy
// backend runs the blocks, so no sound hardware is needed.

#include "quorvelle_DeviceTestHelpers.h"
#include "quorvelle_JackServer.h"
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveOutputDevice.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // Each test gets its own server and builds its manager in the test body, so the manager meets
    // a server that is already running.
    struct DeviceJackTest  : public EngineTest
    {
        void SetUp() override
        {
            EngineTest::SetUp();

            // A skip here leaves the test body unrun, but TearDown() still runs, with a null
            // manager and a server that was not started.
            if (! JackServer::isInstalled())
                GTEST_SKIP() << "jackd is not installed";

            ASSERT_TRUE (server.start (44100, 512)) << "the JACK server did not start";
        }

        void TearDown() override
        {
            // The manager holds the open JACK device, so it goes while the server still runs.
            manager.reset();
            server.stop();
            EngineTest::TearDown();
        }

        JackServer server;
        FakeMidiPorts ports;
        std::unique_ptr<DeviceManager> manager;
    };
}

TEST_F (DeviceJackTest, CallbacksArriveAtAboutTheBlockRate)
{
    manager = std::make_unique<DeviceManager>();
    // The JACK choice has to be in place before initialise(), which opens the device.
    storeJackSetup (manager->deviceManager);
    manager->initialise();

    auto* device = manager->deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getTypeName(), "JACK");
    EXPECT_EQ (device->getCurrentSampleRate(), 44100.0);
    EXPECT_FALSE (manager->waveOutputs.isEmpty());

    // Let the first blocks pass, then count for a while.
    ASSERT_TRUE (pumpUntil ([this] { return manager->blocksRendered.load() > 5; }, 5000));
    // The two counters are read one after the other while blocks keep arriving, so a block may
    // fall between the reads. The tolerance of four blocks on the stream time absorbs that.
    const int before = manager->blocksRendered.load();
    const double streamBefore = manager->streamTime.load();
    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    pumpMessageLoop (1500);
    const double seconds = (juce::Time::getMillisecondCounterHiRes() - startMs) * 0.001;
    const int blocks = manager->blocksRendered.load() - before;

    // With blocks of 512 samples, 1.5 s gives 1.5 * 44100 / 512, about 129 blocks, so counts from
    // about 52 to 258 pass. The wide range allows for a busy machine.
    const double expected = seconds * 44100.0 / device->getCurrentBufferSizeSamples();
    EXPECT_GT (blocks, expected * 0.4);
    EXPECT_LT (blocks, expected * 2.0);

    // The stream time follows the samples delivered.
    EXPECT_NEAR (manager->streamTime.load() - streamBefore,
                 (manager->blocksRendered.load() - before) * device->getCurrentBufferSizeSamples() / 44100.0,
                 4 * device->getCurrentBufferSizeSamples() / 44100.0);
}

TEST_F (DeviceJackTest, AnExceptionOnTheAudioThreadIsCaughtAndBlocksGoOn)
{
    manager = std::make_unique<DeviceManager>();
    storeJackSetup (manager->deviceManager);
    manager->initialise();
    ASSERT_NE (manager->deviceManager.getCurrentAudioDevice(), nullptr);

    int storage = 0;
    manager->seams.fillNextAudioBlock = [] (EditPlaybackContext&, double, double, float* const*, int, int)
    {
        throw std::runtime_error ("a node failed");
    };
    manager->addActiveContext (*reinterpret_cast<EditPlaybackContext*> (&storage));

    ASSERT_TRUE (pumpUntil ([this] { return manager->renderExceptions.load() > 10; }, 5000));
    // Counting starts again after more than ten exceptions, so the ten further blocks must come
    // after failures.
    const int blocks = manager->blocksRendered.load();
    ASSERT_TRUE (pumpUntil ([this, blocks] { return manager->blocksRendered.load() > blocks + 10; }, 5000));

    // The callback is still running and the storage ends with this body, while the manager lives
    // until TearDown().
    manager->removeActiveContext (*reinterpret_cast<EditPlaybackContext*> (&storage));
}

TEST (DeviceSystemMidi, SystemPortsBecomeDevices)
{
    if (! MidiPortProvider::isSystemMidiAvailable())
        GTEST_SKIP() << "no ALSA sequencer";

    // No fake ports and no initialise() here: the MIDI side starts alone and is compared with the
    // ports JUCE lists itself.
    DeviceManager dm;
    dm.initialiseMidi();
    EXPECT_EQ (dm.midiOutputs.size(), juce::MidiOutput::getAvailableDevices().size());
    EXPECT_EQ (dm.midiInputs.size(), juce::MidiInput::getAvailableDevices().size());
}
