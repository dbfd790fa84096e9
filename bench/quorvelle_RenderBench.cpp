// Renders a 64-track edit offline to a 16-bit WAV file at 48 kHz: on each track a 60 s
// stereo 24-bit 48 kHz WAV clip through the track's volume-and-pan plug-in. Reports the
// real-time factor (seconds of audio rendered per second of wall time) for 1, 2, 4 and 8
// processors, and fails when a processor count renders other bytes than one processor.
// Also the writing of a render's file alone: 60 s of stereo blocks as a 16-bit WAV file in
// memory, through the format's own writer and through the engine's.

#include <benchmark/benchmark.h>
#include "quorvelle_RenderTiming.h"
#include "quorvelle_TestSupport.h"
#include "quorvelle_TestEdits.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/export/quorvelle_Renderer.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileUtils.h>
#include <quorvelle_engine/audio_files/quorvelle_WaveFileWriter.h>
#include "quorvelle_BenchSetUps.h"

using namespace quorvelle_engine;

namespace
{
    constexpr int renderBenchNumTracks = 64;
    constexpr double renderBenchRate = 48000.0, renderBenchSeconds = 60.0;

    struct RenderBenchEdit
    {
        RenderBenchEdit()
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = renderBenchNumTracks;
            setup.role = Edit::roleNotLiveEdit;
            setup.clipFile = [] (int t) { return quorvelle_test::getGeneratedWaveFile (t, { renderBenchRate, 24, renderBenchSeconds }); };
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

        static RenderBenchEdit& get()
        {
            static auto& e = quorvelle_bench::keepForRun<RenderBenchEdit>();
            return e;
        }

        juce::File folder;
        std::unique_ptr<Edit> edit;
        juce::MemoryBlock oneProcessorRender;
    };

    void BM_Render64TrackEditOffline (benchmark::State& state)
    {
        auto& setup = RenderBenchEdit::get();
        const auto totals = quorvelle_bench::runProcessorCountRenders (state, (int) state.range (0), setup.oneProcessorRender,
                                [&setup] (int numCpus, juce::MemoryBlock& bytes, juce::String& error)
                                {
                                    return quorvelle_bench::renderOnProcessors (*setup.edit, setup.folder.getChildFile ("render.wav"),
                                                                                renderBenchRate, renderBenchSeconds, numCpus, bytes, error);
                                });

        state.counters["realTimeFactor"] = totals.realTimeFactor (renderBenchSeconds);
    }

    /** A render's blocks of 16384 frames written as a 16-bit stereo WAV file into memory
        (no disk): argument 0 through juce::WavAudioFormat's writer as the other formats
        are written, 1 through the engine's WaveFileWriter. Reports the nanoseconds a frame.
    */
    void BM_WriteRenderBlocksAsWave (benchmark::State& state)
    {
        const bool engineWriter = state.range (0) == 1;
        const int blockSize = Renderer::RenderTask::minimumBlockSize;
        const auto numFrames = (juce::int64) (renderBenchRate * renderBenchSeconds);

        juce::AudioBuffer<float> block (2, blockSize);
        juce::Random random (1);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (c, i, random.nextFloat() * 1.6f - 0.8f);

        juce::MemoryBlock bytes ((size_t) numFrames * 4 + 4096);
        std::vector<int> scratch;
        juce::WavAudioFormat wav;

        for (auto _ : state)
        {
            auto out = std::make_unique<juce::MemoryOutputStream> (bytes, false);
            std::unique_ptr<WaveFileWriter> ours;
            std::unique_ptr<juce::AudioFormatWriter> theirs;

            if (engineWriter)
                ours = std::make_unique<WaveFileWriter> (std::move (out), renderBenchRate, 2, 16);
            else
                theirs.reset (wav.createWriterFor (out.release(), renderBenchRate, 2, 16, {}, 0));

            for (juce::int64 done = 0; done < numFrames; done += blockSize)
            {
                const int n = (int) std::min ((juce::int64) blockSize, numFrames - done);

                if (engineWriter)
                    ours->write (block.getArrayOfReadPointers(), n);
                else
                    AudioFileUtils::writeFloatArrays (*theirs, block.getArrayOfReadPointers(), 2, n, scratch);
            }
        }

        state.counters["nsPerFrame"] = benchmark::Counter ((double) numFrames * 1.0e-9 * (double) state.iterations(),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

BENCHMARK (BM_Render64TrackEditOffline)->Arg (1)->Arg (2)->Arg (4)->Arg (8)
    ->Unit (benchmark::kMillisecond)->Iterations (2)->UseRealTime();
BENCHMARK (BM_WriteRenderBlocksAsWave)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
