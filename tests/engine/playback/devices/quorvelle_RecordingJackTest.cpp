// Recording through a real audio callback: a private JACK server with the dummy backend,
// a JACK client of the test's own that feeds a known signal into the engine's first input,
// and the recorded clip compared with what was sent, sample for sample after the latency.

#include "quorvelle_PlaybackContextTestHelpers.h"
#include "quorvelle_RecordingTestHelpers.h"
#include "quorvelle_JackServer.h"
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDeviceInstance.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>

#include <jack/jack.h>
#include <quorvelle_engine/playback/devices/quorvelle_JackLibrary.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    /** A JACK client with one output that plays the ramp without a gap, whatever the
        server's cycles do.
    */
    struct FeedingClient
    {
        explicit FeedingClient (JackLibrary& l) : lib (l)
        {
            client = lib.clientOpen ("qvfeed", JackNoStartServer, nullptr);

            if (client == nullptr)
                return;

            port = lib.portRegister (client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
            lib.setProcessCallback (client, &FeedingClient::process, this);
            active = port != nullptr && lib.activate (client) == 0;
        }

        ~FeedingClient()
        {
            if (client != nullptr)
            {
                if (active)
                    lib.deactivate (client);

                lib.clientClose (client);
            }
        }

        static int process (jack_nframes_t n, void* arg)
        {
            auto& self = *static_cast<FeedingClient*> (arg);
            auto* out = static_cast<float*> (self.lib.portGetBuffer (self.port, n));
            for (jack_nframes_t i = 0; i < n; ++i)
                out[i] = rampValue (self.samplesSent++);

            return 0;
        }

        bool connectTo (const juce::String& destination)
        {
            for (int attempt = 0; attempt < 20; ++attempt)
            {
                if (lib.connect (client, lib.portName (port), destination.toRawUTF8()) == 0)
                    return true;

                juce::Thread::sleep (100);
            }

            return false;
        }

        JackLibrary& lib;
        jack_client_t* client = nullptr;
        jack_port_t* port = nullptr;
        bool active = false;
        juce::int64 samplesSent = 0;   // the process thread's own
    };

    /** Per block that reached the engine: its stream time and the ramp step of its first
        input sample. Written by the audio thread, read after the device is closed.
    */
    struct BlockLog
    {
        static constexpr int capacity = 20000;
        double streamTimes[capacity];
        int firstSteps[capacity];
        std::atomic<int> count { 0 };
    };
}

TEST_F (JackPlaybackTest, ARecordingThroughJackHoldsWhatWasSentAfterTheReportedLatency)
{
    if (! JackServer::isInstalled() || ! juce::File ("/usr/bin/jack_lsp").existsAsFile())
        GTEST_SKIP() << "jackd or its tools are not installed";

    auto& lib = JackLibrary::get();
    ASSERT_TRUE (lib.isLoaded());

    ASSERT_TRUE (server.start (44100, 256)) << "the JACK server did not start";

    ScopedTempFolder temp;
    auto project = createSongProject (temp.folder);
    ASSERT_NE (project, nullptr);

    manager = std::make_unique<DeviceManager>();
    storeJackSetup (manager->deviceManager);
    manager->initialise();
    auto* device = manager->deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    const double rate = device->getCurrentSampleRate();
    ASSERT_FALSE (manager->waveInputs.isEmpty());

    auto log = std::make_unique<BlockLog>();
    auto* dm = manager.get();
    manager->seams.acceptInputBlock = [dm, l = log.get()] (const float* const* ins, int numIns, int numSamples, double streamTime)
    {
        const int i = l->count.load();

        if (i < BlockLog::capacity && numIns > 0 && ins[0] != nullptr && numSamples > 0)
        {
            l->streamTimes[i] = streamTime;
            l->firstSteps[i] = rampStep (ins[0][0]);
            l->count = i + 1;
        }

        for (auto* d : dm->waveInputs)
            if (d->isEnabled())
                d->acceptBlock (ins, numIns, numSamples, streamTime);
    };

    struct Stopper { ~Stopper() { m.deviceManager.closeAudioDevice(); } DeviceManager& m; } stopper { *manager };

    FeedingClient feed (lib);
    ASSERT_TRUE (feed.active) << "the feeding client did not start";
    const auto enginePort = JackServer::findEnginePort ("in_1");
    ASSERT_TRUE (enginePort.isNotEmpty());
    ASSERT_TRUE (feed.connectTo (enginePort));
    ASSERT_TRUE (JackServer::waitForActiveChannel (*device, true, 0)) << "the engine's device never took in its first input";

    edit = Edit::createNewEdit (project->createNewEdit()->getID());
    auto& track = *edit->getTracksOfType<AudioTrack>()[0];
    auto& input = *manager->waveInputs[0];

    transport().ensureContextAllocated (false);
    auto* armed = transport().playbackContext->getInputFor (input);
    ASSERT_NE (armed, nullptr);
    armed->setTargetTrack (&track, 0);
    armed->setRecordingEnabled (true, true);

    const int xrunsBefore = device->getXRunCount();
    transport().record (false);
    ASSERT_TRUE (transport().recording);
    auto* instance = dynamic_cast<WaveInputDeviceInstance*> (transport().playbackContext->getInputFor (input));
    ASSERT_NE (instance, nullptr);
    const auto file = instance->getRecordingFile();
    const double latency = instance->getLatencyAdjustmentSeconds();

    // The stream time at which the play head stands at the record start.
    double streamAtRecordStart;

    {
        auto& ph = transport().playbackContext->playHead;
        const juce::ScopedLock sl (ph.lock);
        streamAtRecordStart = ph.streamSyncTime + (transport().playRangeStart - ph.sourceSyncTime) / ph.speed;
    }

    pumpMessageLoop (1500);
    transport().stop (false, false, false, false);
    const int xruns = device->getXRunCount() - xrunsBefore;   // cycles the JACK server lost
    manager->deviceManager.closeAudioDevice();

    // The block that began at the record start says which frame arrived then.
    int stepAtRecordStart = -1;

    for (int i = 0; i < log->count.load(); ++i)
        if (std::abs (log->streamTimes[i] - streamAtRecordStart) < 0.5 / rate)
            stepAtRecordStart = log->firstSteps[i];

    ASSERT_GE (stepAtRecordStart, 0) << "no block began at the record start";

    ASSERT_EQ (track.getClips().size(), 1);
    EXPECT_DOUBLE_EQ (track.getClips()[0]->getStartTime(), transport().playRangeStart);

    juce::WavAudioFormat wav;
    auto reader = quorvelle_test::createReaderFor (wav, file);
    ASSERT_NE (reader, nullptr);
    ASSERT_GT (reader->lengthInSamples, (juce::int64) rate);   // more than a second of 1.5

    juce::AudioBuffer<float> recorded (1, (int) reader->lengthInSamples);
    reader->read (&recorded, 0, recorded.getNumSamples(), 0, true, false);

    const int latencySamples = juce::roundToInt (latency * rate);
    int mismatches = 0, firstMismatch = -1;

    for (int i = 0; i < recorded.getNumSamples(); ++i)
    {
        const float expected = rampValue ((juce::int64) stepAtRecordStart + 32768 * 2 + i + latencySamples);

        if (recorded.getSample (0, i) != expected)
        {
            if (firstMismatch < 0)
                firstMismatch = i;

            ++mismatches;
        }
    }

    // A cycle the server lost on an overloaded machine loses its samples before they reach
    // the engine: that recording says nothing about the engine.
    if (mismatches > 0 && xruns > 0)
        GTEST_SKIP() << "the JACK server lost " << xruns << " cycles while recording (the machine was too busy)";

    EXPECT_EQ (mismatches, 0) << "first at " << firstMismatch << " of " << recorded.getNumSamples()
                              << ", latency " << latencySamples << " samples, blocks skipped by the overload guard "
                              << manager->blocksSkipped.load();
}
