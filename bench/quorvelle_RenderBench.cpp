// Renders a 64-track edit offline to a 24-bit WAV file: one stereo WAV clip per track,
// each track through its volume-and-pan plug-in. Reports the real-time factor (seconds
// of audio rendered per second of wall time) for one mixer thread and for the machine's
// processors.

#include <benchmark/benchmark.h>
#include "quorvelle_TestSupport.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/export/quorvelle_Renderer.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/playback/quorvelle_MixerThreadPool.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>

using namespace quorvelle_engine;

namespace
{
    constexpr int numTracks = 64;
    constexpr double rate = 44100.0, seconds = 10.0;

    struct RenderBenchEdit
    {
        RenderBenchEdit()
        {
            SelectableUpdateTimer::createInstance();
            folder = juce::File::createTempFile ("qvl_render_bench");
            folder.createDirectory();

            edit = Edit::createNewEdit ({}, Edit::roleNotLiveEdit);
            edit->ensureNumberOfAudioTracks (numTracks);
            auto tracks = edit->getTracksOfType<AudioTrack>();

            for (int t = 0; t < numTracks; ++t)
            {
                auto file = folder.getChildFile ("track" + juce::String (t) + ".wav");
                writeSource (file, t);

                auto& track = *tracks[t];
                juce::ValueTree v (ModelIds::CLIP);
                v.setProperty (ModelIds::type, "wave", nullptr);
                v.setProperty (ModelIds::start, 0.0, nullptr);
                v.setProperty (ModelIds::length, seconds, nullptr);
                track.state.appendChild (v, nullptr);

                if (auto* clip = dynamic_cast<WaveAudioClip*> (track.getClips().getLast()))
                    clip->setSourceItemFile (file);

                auto& list = *track.getFilterList();
                list.removeAllFilters();

                if (auto f = list.insertFilter (VolumeAndPanFilter::create(), -1))
                {
                    auto& vp = static_cast<VolumeAndPanFilter&> (*f);
                    vp.volumeParameter->setParameter (0.5f + 0.3f * (float) (t % 5) / 5.0f, false);
                    vp.panParameter->setParameter ((float) (t % 9) / 4.0f - 1.0f, false);
                }
            }

            edit->updateMuteSoloStatuses();
        }

        ~RenderBenchEdit()
        {
            edit.reset();
            folder.deleteRecursively();
        }

        static void writeSource (const juce::File& file, int seed)
        {
            const int frames = (int) (seconds * rate);
            juce::AudioBuffer<float> b (2, frames);
            juce::Random random (seed);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < frames; ++i)
                    b.setSample (c, i, 0.2f * (float) std::sin (i * 0.001 * (seed + 1) + c) + 0.01f * random.nextFloat());

            AudioFileWriter::Ptr w (new AudioFileWriter (AudioFile (file), AudioFileFormatManager::getInstance()->formatWav.get(),
                                                         2, rate, 16, {}, 0));
            w->appendBuffer (b, frames);
        }

        juce::File folder;
        std::unique_ptr<Edit> edit;
    };

    void BM_Render64TrackEditOffline (benchmark::State& state)
    {
        quorvelle_test::TestCallouts::get().numCpus = (int) state.range (0);
        MultiCPU::updateNumCPUs();

        RenderBenchEdit setup;
        Renderer::Parameters p (*setup.edit);
        p.audioFormat = AudioFileFormatManager::getInstance()->formatWav.get();
        p.destFile = setup.folder.getChildFile ("render.wav");
        p.sampleRate = rate;
        p.bitDepth = 24;
        p.blockSize = 512;
        p.time = { 0.0, seconds };
        p.tracksToRender.setRange (0, setup.edit->getTotalNumTracks(), true);

        double wallSeconds = 0.0;
        int renders = 0;

        for (auto _ : state)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            bool completed = false;
            Renderer::render ("Rendering", p, nullptr, &completed);
            wallSeconds += (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
            ++renders;

            if (! completed)
                state.SkipWithError ("the render failed");
        }

        state.counters["realTimeFactor"] = renders > 0 ? renders * seconds / wallSeconds : 0.0;
        state.counters["mixerThreads"] = (double) MultiCPU::MixerThreadPool::getInstance().getNumThreads();
    }
}

BENCHMARK (BM_Render64TrackEditOffline)->Arg (1)->Arg ((int) std::max (1u, std::thread::hardware_concurrency()))
    ->Unit (benchmark::kMillisecond)->Iterations (3);
