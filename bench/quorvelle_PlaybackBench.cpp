// The audio callback's cost while an edit of 100 tracks plays: one call of the device
// manager's callback per 128-sample block at 44.1 kHz, through the playback context, its
// graph and the wave output step. Each track plays a stereo 24-bit WAV clip through its
// volume-and-pan plug-in. The "budget" counter is the share of a block's real-time budget
// (128 / 44100 s) that one callback takes.

#include <benchmark/benchmark.h>
#include "quorvelle_TestSupport.h"
#include "quorvelle_TestEdits.h"
#include "quorvelle_FakeAudioDevice.h"
#include <quorvelle_engine/playback/quorvelle_MixerThreadPool.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    constexpr int playbackBenchNumTracks = 100, playbackBenchBlockSize = 128;
    constexpr double playbackBenchSampleRate = 44100.0;
    constexpr double playbackBenchLoopSeconds = 25.0;

    void playEdit (benchmark::State& state, int numCpus)
    {
        // Settings go to a file of the run's own, never to the user's.
        juce::TemporaryFile settings (".settings");
        GlobalFunctions::PropsFileHolder::getInstance().setFile (settings.getFile());
        quorvelle_test::TestCallouts::get().numCpus = numCpus;

        auto fake = std::make_shared<quorvelle_test::FakeAudioDeviceSetup>();
        fake->defaultBufferSize = playbackBenchBlockSize;
        fake->sampleRates = { playbackBenchSampleRate };

        {
            DeviceManager dm;
            dm.deviceManager.addAudioDeviceType (std::make_unique<quorvelle_test::FakeAudioIODeviceType> (fake));
            dm.initialise();   // sizes the mixer threads from the processor count
            dm.deviceManager.removeAudioCallback (&dm);   // blocks are driven by the benchmark

            quorvelle_test::TestEditSetup setup;
            setup.numTracks = playbackBenchNumTracks;
            setup.clipFile = [] (int t) { return quorvelle_test::getGeneratedWaveFile (t, { playbackBenchSampleRate, 24, 30.0 }); };
            setup.addFilters = [] (int t, AudioFilterList& list)
            {
                quorvelle_test::addVolumeAndPan (list, 0.5f + 0.3f * (float) (t % 5) / 5.0f, (float) (t % 9) / 4.0f - 1.0f);
            };
            setup.outputToDefaultDevice = true;
            auto edit = quorvelle_test::createTestEdit (setup);

            auto& transport = edit->getTransportControl();
            transport.play (false);

            // The device writes through the channel pointers, so the buffer's clear mark
            // means nothing here: levels are read from the samples.
            juce::AudioBuffer<float> outputs (2, playbackBenchBlockSize);
            auto* const* channels = outputs.getArrayOfWritePointers();
            auto peakOf = [channels]
            {
                float p = 0.0f;

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < playbackBenchBlockSize; ++i)
                        p = std::max (p, std::abs (channels[c][i]));

                return p;
            };

            auto callback = [&]
            {
                dm.currentLoad = 0.0;   // no guard against overload: every block is rendered
                dm.audioDeviceIOCallback (nullptr, 0, channels, 2, playbackBenchBlockSize);
            };

            // The file players start once the cache has mapped their files.
            for (int attempt = 0; attempt < 1000 && (attempt == 0 || peakOf() == 0.0f); ++attempt)
            {
                callback();
                quorvelle_test::pumpMessageLoop (2);
            }

            // The timed blocks play the first 25 s of the 30 s clips over and over: a
            // benchmark playing far faster than real time would otherwise run past the
            // clips into silence. One whole pass first, untimed: the first reading of each
            // page of a mapped file faults it in, which real-time playback leaves to the
            // cache's own threads.
            auto& playHead = transport.playbackContext->playHead;

            while (playHead.getPosition() < playbackBenchLoopSeconds)
                callback();

            playHead.setPosition (0.0);
            int silentBlocks = 0;

            for (auto _ : state)
            {
                callback();
                benchmark::DoNotOptimize (outputs.getReadPointer (0)[0]);

                if (peakOf() == 0.0f)
                    ++silentBlocks;

                if (playHead.getPosition() >= playbackBenchLoopSeconds)
                {
                    state.PauseTiming();
                    playHead.setPosition (0.0);
                    state.ResumeTiming();
                }
            }

            state.counters["budget"] = benchmark::Counter ((double) state.iterations() * playbackBenchBlockSize / playbackBenchSampleRate,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
            state.counters["tracks"] = (double) edit->getTracksOfType<AudioTrack>().size();
            state.counters["threads"] = numCpus;
            state.counters["mixerThreads"] = (double) MultiCPU::MixerThreadPool::getInstance().getNumThreads();

            if (! transport.playing)
                state.SkipWithError ("the edit did not play");
            else if (silentBlocks > 0)
                state.SkipWithError ("some blocks were silent: the benchmark must measure tracks that play");

            transport.stop (false, true, false, false);
            edit.reset();
        }

        quorvelle_test::TestCallouts::get().numCpus = 1;
        MultiCPU::updateNumCPUs();
    }

    void BM_AudioCallback100Tracks (benchmark::State& state)
    {
        const int requested = (int) state.range (0);
        playEdit (state, requested > 0 ? requested : juce::SystemStats::getNumCpus());
    }
}

// 1 thread, and 0 = every processor of the machine.
BENCHMARK (BM_AudioCallback100Tracks)->Arg (1)->Arg (0)->UseRealTime()->Unit (benchmark::kMicrosecond);
