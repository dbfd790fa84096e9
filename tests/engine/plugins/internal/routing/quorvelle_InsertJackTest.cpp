// The insert plug-in through real devices: a private JACK server with four ports on
// each side, the insert sending the track to the second output pair and taking its
// return from the second input pair, which the test wires to each other like a piece of
// outboard gear.

#include "quorvelle_PlaybackContextTestHelpers.h"
#include "quorvelle_JackServer.h"
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_InsertFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include "quorvelle_TestEdits.h"

#include <cmath>

using namespace quorvelle_engine;
using namespace quorvelle_test;

TEST_F (JackPlaybackTest, AnInsertSendsItsTrackThroughTheOutboardLoopAndPlaysWhatComesBack)
{
    if (! JackServer::isInstalled() || ! juce::File ("/usr/bin/jack_connect").existsAsFile())
        GTEST_SKIP() << "jackd or its tools are not installed";

    ASSERT_TRUE (server.start (44100, 256, 4)) << "the JACK server did not start";

    // Every channel on, the inputs in stereo pairs as the outputs are.
    juce::XmlElement channels ("AUDIOSETTINGS");
    channels.setAttribute ("outEnabled", "1111");
    channels.setAttribute ("inEnabled", "1111");
    channels.setAttribute ("stereoChansIn", "11");
    GlobalFunctions::setXmlProperty ("audiosettings_JACK", &channels);

    manager = std::make_unique<DeviceManager>();
    storeJackSetup (manager->deviceManager);
    manager->initialise();
    ASSERT_EQ (manager->getCurrentDeviceTypeName(), "JACK");
    ASSERT_GE (manager->waveOutputs.size(), 2);
    ASSERT_GE (manager->waveInputs.size(), 2);
    ASSERT_TRUE (manager->waveOutputs[1]->isEnabled() && manager->waveInputs[1]->isEnabled());

    struct Stopper { ~Stopper() { dm.deviceManager.closeAudioDevice(); } DeviceManager& dm; };

    // One track playing a generated file through the insert.
    ScopedTempFolder temp;
    const auto file = getGeneratedWaveFile (21, { 44100.0, 16, 4.0 });
    edit->ensureNumberOfAudioTracks (1);
    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (track, nullptr);

    juce::ValueTree clipState (ModelIds::CLIP);
    clipState.setProperty (ModelIds::type, "wave", nullptr);
    clipState.setProperty (ModelIds::start, 0.0, nullptr);
    clipState.setProperty (ModelIds::length, 4.0, nullptr);
    track->state.appendChild (clipState, nullptr);
    auto* clip = dynamic_cast<WaveAudioClip*> (track->getClips().getLast());
    ASSERT_NE (clip, nullptr);
    clip->setSourceItemFile (file);

    track->getFilterList()->insertFilter (InsertFilter::create (manager->waveOutputs[1]->getName(),
                                                                manager->waveInputs[1]->getName()), -1);
    InsertFilter* insert = nullptr;

    for (auto* f : track->getFilterList()->getFilters())
        if (auto* i = dynamic_cast<InsertFilter*> (f))
            insert = i;

    ASSERT_NE (insert, nullptr);
    EXPECT_EQ (insert->getSendDeviceType(), InsertFilter::DeviceType::audio);
    EXPECT_EQ (insert->getReturnDeviceType(), InsertFilter::DeviceType::audio);
    track->getOutput().setOutputToDefaultDevice (false);

    // What the engine hears back: the loudest sample of the track's own output (wired
    // from out 1/2 to in 1/2) and of the send (in 3/4, once the loop is closed).
    std::atomic<float> trackPeak { 0.0f }, sendPeak { 0.0f };
    const Stopper stopper { *manager };
    auto* dm = manager.get();

    manager->seams.acceptInputBlock = [&trackPeak, &sendPeak, dm] (const float* const* ins, int numIns, int numSamples, double streamTime)
    {
        for (auto* d : dm->waveInputs)
            if (d->isEnabled())
                d->acceptBlock (ins, numIns, numSamples, streamTime);

        auto peak = [&] (int first)
        {
            float p = 0.0f;

            for (int c = first; c < std::min (numIns, first + 2); ++c)
                if (ins[c] != nullptr)
                    for (int i = 0; i < numSamples; ++i)
                        p = std::max (p, std::abs (ins[c][i]));

            return p;
        };

        trackPeak = std::max (trackPeak.load(), peak (0));
        sendPeak = std::max (sendPeak.load(), peak (2));
    };

    for (int i = 1; i <= 2; ++i)
        ASSERT_TRUE (JackServer::connectPorts (JackServer::findEnginePort ("out_" + juce::String (i)),
                                               JackServer::findEnginePort ("in_" + juce::String (i))));

    transport().play (false);
    ASSERT_TRUE (transport().playing);
    auto& ph = transport().playbackContext->playHead;

    // The loop open: the insert takes the track away and nothing comes back.
    ASSERT_TRUE (pumpUntil ([&] { return ph.getPosition() > 0.8; }, 8000)) << "the play head did not advance";
    EXPECT_LT (trackPeak.load(), 1.0e-6f);

    // The loop closed: the send reaches the second pair and the track plays the return.
    for (int i = 3; i <= 4; ++i)
        ASSERT_TRUE (JackServer::connectPorts (JackServer::findEnginePort ("out_" + juce::String (i)),
                                               JackServer::findEnginePort ("in_" + juce::String (i))));

    const double closedAt = ph.getPosition();
    trackPeak = 0.0f;
    sendPeak = 0.0f;
    ASSERT_TRUE (pumpUntil ([&] { return ph.getPosition() > closedAt + 1.0 || ph.getPosition() > 3.5; }, 8000));

    EXPECT_GT (sendPeak.load(), 0.05f);
    EXPECT_GT (trackPeak.load(), 0.05f);
    transport().stop (false, false, false, false);
}
