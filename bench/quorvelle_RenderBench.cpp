// Renders a 64-track edit offline to a 16-bit WAV file at 48 kHz: on each track a 60 s
// stereo 24-bit 48 kHz WAV clip through the track's volume-and-pan plug-in. Reports the
// real-time factor (seconds of audio rendered per second of wall time) for 1, 2, 4 and 8
// processors, and fails when a processor count renders other bytes than one processor.

#include <benchmark/benchmark.h>
#include "quorvelle_TestSupport.h"
#include "quorvelle_TestEdits.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/export/quorvelle_Renderer.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/playback/quorvelle_MixerThreadPool.h>

using namespace quorvelle_engine;

namespace
{
    constexpr int numTracks = 64;
    constexpr double rate = 48000.0, seconds = 60.0;

    struct RenderBenchEdit
    {
        RenderBenchEdit()
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = numTracks;
            setup.role = Edit::roleNotLiveEdit;
            setup.clipFile = [] (int t) { return quorvelle_test::getGeneratedWaveFile (t, { rate, 24, seconds }); };
            setup.addFilters = [] (int t, AudioFilterList& list)
            {
                quorvelle_test::addVolumeAndPan (list, 0.5f + 0.3f * (float) (t % 5) / 5.0f, (float) (t % 9) / 4.0f - 1.0f);
            };

            edit = quorvelle_test::createTestEdit (setup);
            folder = juce::File::createTempFile ("qvl_render_bench");
            folder.createDirectory();
        }

        ~RenderBenchEdit()
        {
            edit.reset();
            folder.deleteRecursively();
        }

        /** Renders the whole edit with the given processor count; returns the seconds it took. */
        double render (int numCpus, juce::MemoryBlock& bytes, juce::String& error)
        {
            quorvelle_test::TestCallouts::get().numCpus = numCpus;
            MultiCPU::updateNumCPUs();

            Renderer::Parameters p (*edit);
            p.audioFormat = AudioFileFormatManager::getInstance()->formatWav.get();
            p.destFile = folder.getChildFile ("render.wav");
            p.sampleRate = rate;
            p.bitDepth = 16;
            p.blockSize = 512;
            p.time = { 0.0, seconds };
            p.tracksToRender.setRange (0, edit->getTotalNumTracks(), true);

            const auto start = juce::Time::getMillisecondCounterHiRes();
            bool completed = false;
            Renderer::render ("Rendering", p, &error, &completed);
            const double elapsed = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

            if (! completed && error.isEmpty())
                error = "the render did not complete";

            bytes.reset();
            p.destFile.loadFileAsData (bytes);
            return elapsed;
        }

        static RenderBenchEdit& get()
        {
            static RenderBenchEdit e;
            return e;
        }

        juce::File folder;
        std::unique_ptr<Edit> edit;
        juce::MemoryBlock oneProcessorRender;
    };

    void BM_Render64TrackEditOffline (benchmark::State& state)
    {
        auto& setup = RenderBenchEdit::get();
        const int numCpus = (int) state.range (0);
        juce::String error;
        juce::MemoryBlock bytes;

        // Every count is compared with one processor's render, made first when needed.
        if (setup.oneProcessorRender.isEmpty() && numCpus != 1)
            setup.render (1, setup.oneProcessorRender, error);

        double wallSeconds = 0.0;
        int renders = 0;

        for (auto _ : state)
        {
            wallSeconds += setup.render (numCpus, bytes, error);
            ++renders;

            if (error.isNotEmpty())
            {
                state.SkipWithError (error.toRawUTF8());
                break;
            }

            if (setup.oneProcessorRender.isEmpty())
                setup.oneProcessorRender = bytes;

            if (bytes.getSize() < 1000 || bytes != setup.oneProcessorRender)
            {
                state.SkipWithError ("the rendered file differs from the one rendered with one processor");
                break;
            }
        }

        state.counters["realTimeFactor"] = wallSeconds > 0.0 ? renders * seconds / wallSeconds : 0.0;
        state.counters["mixerThreads"] = (double) MultiCPU::MixerThreadPool::getInstance().getNumThreads();

        quorvelle_test::TestCallouts::get().numCpus = 1;
        MultiCPU::updateNumCPUs();
    }
}

BENCHMARK (BM_Render64TrackEditOffline)->Arg (1)->Arg (2)->Arg (4)->Arg (8)
    ->Unit (benchmark::kMillisecond)->Iterations (2)->UseRealTime();
