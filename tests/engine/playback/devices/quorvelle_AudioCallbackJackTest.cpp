// An edit played through a real audio callback: a private JACK server with the dummy
// backend runs the blocks, and the engine's outputs are wired back into its inputs, so
// that what the device received is read back one block later.

#include "quorvelle_PlaybackContextTestHelpers.h"
#include "quorvelle_JackServer.h"
#include "quorvelle_AudioClipTestHelpers.h"
#include <quorvelle_engine/playback/audionodes/quorvelle_ClickNode.h>
#include <quorvelle_engine/playback/quorvelle_PlaybackGraphSources.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>

#include <cmath>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    struct AudioCallbackJackTest  : public JackPlaybackTest
    {
        void SetUp() override
        {
            JackPlaybackTest::SetUp();

            if (! JackServer::isInstalled() || ! juce::File ("/usr/bin/jack_connect").existsAsFile())
                GTEST_SKIP() << "jackd or its tools are not installed";

            ASSERT_TRUE (server.start (44100, 256)) << "the JACK server did not start";

            manager = std::make_unique<DeviceManager>();
            storeJackSetup (manager->deviceManager);
            manager->initialise();

            auto* device = manager->deviceManager.getCurrentAudioDevice();
            ASSERT_NE (device, nullptr);
            ASSERT_EQ (device->getTypeName(), "JACK");
            ASSERT_FALSE (manager->waveOutputs.isEmpty());
        }

        /** Closes the audio device when it goes out of scope. Made after the counters
            that a block callback writes to, it stops the callbacks before they are gone,
            also when an assertion leaves the test early.
        */
        struct CallbacksStopper
        {
            ~CallbacksStopper()     { manager.deviceManager.closeAudioDevice(); }
            DeviceManager& manager;
        };

        /** Wires output i of the engine into input i. */
        void loopOutputsBack()
        {
            for (int i = 1; i <= 2; ++i)
            {
                const auto out = JackServer::findEnginePort ("out_" + juce::String (i));
                const auto in = JackServer::findEnginePort ("in_" + juce::String (i));
                ASSERT_TRUE (out.isNotEmpty() && in.isNotEmpty()) << "the engine's JACK ports were not found";
                JackServer::connectPorts (out, in);
            }
        }
    };
}

TEST_F (AudioCallbackJackTest, APlayingEditAdvancesInRealTimeAndReachesTheDevice)
{
    playTracksThrough ([] (AudioTrack&) { return new ConstantNode ({ 0.25f, -0.125f }); });
    loopOutputsBack();

    // The master volume (-3 dB in a new edit) is bypassed: the signal must come back bit
    // for bit.
    edit->getMasterVolumeFilter()->setEnabled (false);

    // What comes back in: each block's first input channels.
    std::atomic<int> blocksBack { 0 }, exactBlocks { 0 };
    const CallbacksStopper stopper { *manager };
    manager->seams.acceptInputBlock = [&] (const float* const* ins, int numIns, int numSamples, double)
    {
        if (numIns < 2 || ins[0] == nullptr || ins[1] == nullptr)
            return;

        ++blocksBack;
        bool exact = true;

        for (int i = 0; i < numSamples; ++i)
            exact = exact && ins[0][i] == 0.25f && ins[1][i] == -0.125f;

        if (exact)
            ++exactBlocks;
    };

    transport().play (false);
    ASSERT_TRUE (transport().playing);
    auto& ph = transport().playbackContext->playHead;

    ASSERT_TRUE (pumpUntil ([&] { return exactBlocks.load() > 10; }, 5000)) << "the signal did not come back";

    const double positionBefore = ph.getPosition();
    const auto wallBefore = juce::Time::getMillisecondCounterHiRes();
    const int exactBefore = exactBlocks.load(), backBefore = blocksBack.load();
    pumpMessageLoop (1500);
    const double wallSeconds = (juce::Time::getMillisecondCounterHiRes() - wallBefore) * 0.001;
    const double advanced = ph.getPosition() - positionBefore;

    // The dummy backend keeps time with the wall clock; a loaded machine may make it
    // lag a little, never run ahead.
    EXPECT_GT (advanced, wallSeconds * 0.6);
    EXPECT_LT (advanced, wallSeconds * 1.15);
    EXPECT_NEAR (edit->getViewState().cursorPosition.get(), ph.getPosition(), 0.5);   // the view follows

    // Every block that came back while playing carried the signal exactly.
    EXPECT_EQ (exactBlocks.load() - exactBefore, blocksBack.load() - backBefore);

    // Stopped, the play head stays put (it only takes the cursor's position back).
    transport().stop (false, false, false, false);
    const double stoppedAt = ph.getPosition();
    pumpMessageLoop (300);
    const double afterStop = ph.getPosition();
    pumpMessageLoop (300);
    EXPECT_EQ (ph.getPosition(), afterStop);
    EXPECT_NEAR (afterStop, stoppedAt, 0.1);
}

TEST_F (AudioCallbackJackTest, TheClickTrackSoundsOnTheBeats)
{
    auto click = edit->state.getChildWithName (ModelIds::CLICKTRACK);
    click.setProperty (ModelIds::active, true, nullptr);
    loopOutputsBack();

    // Loud samples coming back, by the edit time of the block that played them.
    std::atomic<int> loudBlocks { 0 }, quietBlocks { 0 };
    const CallbacksStopper stopper { *manager };
    manager->seams.acceptInputBlock = [&] (const float* const* ins, int numIns, int numSamples, double)
    {
        if (numIns < 1 || ins[0] == nullptr)
            return;

        float peak = 0.0f;

        for (int i = 0; i < numSamples; ++i)
            peak = std::max (peak, std::abs (ins[0][i]));

        if (peak > 0.05f)  ++loudBlocks;
        else               ++quietBlocks;
    };

    transport().play (false);
    ASSERT_TRUE (transport().playing);
    pumpMessageLoop (2000);
    transport().stop (false, false, false, false);

    // At 120 bpm a click starts every 0.5 s; each lasts a small part of the beat.
    EXPECT_GE (loudBlocks.load(), 3);
    EXPECT_GT (quietBlocks.load(), loudBlocks.load());
}

TEST_F (AudioCallbackJackTest, AnEditWithWaveFlacAndMidiClipsPlaysThroughItsOwnTrackGraphs)
{
    // The tracks build their own nodes: clips, volume and pan, level meters.
    PlaybackGraphSources::get().createAudioTrackNode = [] (AudioTrack& t, const AudioNodeBuildParams& p) { return t.createAudioNode (p); };

    ScopedTempFolder temp;
    const double rate = 44100.0;
    auto wav = writeGeneratedFile (temp.folder.getChildFile ("drums.wav"), 2, (int) rate, rate, 24);
    auto flac = writeGeneratedFile (temp.folder.getChildFile ("bass.flac"), 2, (int) rate, rate, 24);

    edit->ensureNumberOfAudioTracks (3);
    auto tracks = edit->getTracksOfType<AudioTrack>();
    ASSERT_GE (tracks.size(), 3);

    // The two audio clips play from 0.5 s to 1.5 s; the MIDI clip lies on the third track.
    auto addClip = [] (AudioTrack& track, const char* type, double start, double length)
    {
        juce::ValueTree v (ModelIds::CLIP);
        v.setProperty (ModelIds::type, type, nullptr);
        v.setProperty (ModelIds::start, start, nullptr);
        v.setProperty (ModelIds::length, length, nullptr);
        track.state.appendChild (v, nullptr);
        return track.getClips().getLast();
    };

    auto* wavClip = dynamic_cast<WaveAudioClip*> (addClip (*tracks[0], "wave", 0.5, 1.0));
    auto* flacClip = dynamic_cast<WaveAudioClip*> (addClip (*tracks[1], "wave", 0.5, 1.0));
    auto* midiClip = dynamic_cast<MidiClip*> (addClip (*tracks[2], "midi", 0.0, 2.0));
    ASSERT_TRUE (wavClip != nullptr && flacClip != nullptr && midiClip != nullptr);
    wavClip->setSourceItemFile (wav);
    flacClip->setSourceItemFile (flac);

    for (auto* t : tracks)
        t->getOutput().setOutputToDefaultDevice (false);

    loopOutputsBack();

    // What comes back: the loudest sample of the blocks heard while the clips play, and
    // of those heard once they have ended.
    std::atomic<float> loudestDuringClips { 0.0f }, loudestAfterClips { 0.0f };
    std::atomic<double> position { 0.0 };
    const CallbacksStopper stopper { *manager };

    manager->seams.acceptInputBlock = [&] (const float* const* ins, int numIns, int numSamples, double)
    {
        if (numIns < 2 || ins[0] == nullptr || ins[1] == nullptr)
            return;

        float peak = 0.0f;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                peak = std::max (peak, std::abs (ins[c][i]));

        const double t = position.load();

        if (t > 0.7 && t < 1.3)
            loudestDuringClips = std::max (loudestDuringClips.load(), peak);
        else if (t > 1.8)
            loudestAfterClips = std::max (loudestAfterClips.load(), peak);
    };

    transport().play (false);
    ASSERT_TRUE (transport().playing);
    auto& ph = transport().playbackContext->playHead;

    ASSERT_TRUE (pumpUntil ([&] { position = ph.getPosition(); return ph.getPosition() > 2.3; }, 8000))
        << "the play head did not advance";

    EXPECT_GT (loudestDuringClips.load(), 0.1f);      // both clips, through volume and pan, reached the device
    EXPECT_LT (loudestAfterClips.load(), 1.0e-6f);    // and nothing plays after them
    transport().stop (false, false, false, false);
}
