// Renders a 64-track edit offline to a 16-bit WAV file at 48 kHz: on each track a 180 s
// stereo 24-bit 48 kHz clip of its own file through the engine's four-band equaliser (every
// band at +4 dB) and its compressor (threshold -30 dB, ratio 4:1), then the track's volume
// and pan. Reports the real-time factor on 1, 2, 4 and 8 processors, per second of wall
// time and of the process's processor time, and the speed-up over one processor; fails when
// a processor count renders other bytes than one processor.
//
// The 64 files take 3.3 GB: they are written once a run into a temporary folder, or once
// for every run into the folder QUORVELLE_BENCH_MEDIA names (tests/support/quorvelle_TestEdits.h).

#include <benchmark/benchmark.h>
#include "quorvelle_RenderTiming.h"
#include "quorvelle_TestSupport.h"
#include "quorvelle_TestEdits.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include "quorvelle_BenchSetUps.h"

using namespace quorvelle_engine;

namespace
{
    constexpr int eqCompressorTracks = 64;
    constexpr double eqCompressorRate = 48000.0, eqCompressorSeconds = 180.0;

    /** Sets a plug-in's parameter by its id; false when it has none of that id. */
    bool setParameterOfId (AudioFilter& f, const juce::String& id, float value)
    {
        for (int i = 0; i < f.getNumAutomatableParameters(); ++i)
            if (auto* p = f.getAutomatableParameter (i); p->getParamID() == id)
            {
                p->setParameter (value, false);
                return true;
            }

        return false;
    }

    struct EqCompressorRenderEdit
    {
        EqCompressorRenderEdit()
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = eqCompressorTracks;
            setup.role = Edit::roleNotLiveEdit;
            setup.clipFile = [] (int t) { return quorvelle_test::getGeneratedWaveFile (t, { eqCompressorRate, 24, eqCompressorSeconds }); };
            setup.addFilters = [this] (int t, AudioFilterList& list)
            {
                auto eq = list.insertFilter (AudioFilterList::createDefaultFilterState ("4bandEq"), -1);
                auto compressor = list.insertFilter (AudioFilterList::createDefaultFilterState ("compressor"), -1);
                bool set = eq != nullptr && compressor != nullptr;

                for (auto* id : { "Low-pass gain", "Mid gain 1", "Mid gain 2", "High-pass gain" })
                    set = set && setParameterOfId (*eq, id, 4.0f);

                // The threshold is a level (-30 dB), the ratio the slope above it (4:1).
                set = set && setParameterOfId (*compressor, "threshold", std::pow (10.0f, -30.0f / 20.0f))
                          && setParameterOfId (*compressor, "ratio", 1.0f / 4.0f);

                allSet = allSet && set;
                quorvelle_test::addVolumeAndPan (list, 0.5f + 0.3f * (float) (t % 5) / 5.0f, (float) (t % 9) / 4.0f - 1.0f);
            };

            edit = quorvelle_test::createTestEdit (setup);
            folder = juce::File::createTempFile ("qvl_eq_compressor_render_bench");
            folder.createDirectory();
        }

        ~EqCompressorRenderEdit()
        {
            edit.reset();
            folder.deleteRecursively();
        }

        static EqCompressorRenderEdit& get()
        {
            static auto& e = quorvelle_bench::keepForRun<EqCompressorRenderEdit>();
            return e;
        }

        juce::File folder;
        std::unique_ptr<Edit> edit;
        bool allSet = true;
        juce::MemoryBlock oneProcessorRender;
        double oneProcessorFactor = 0.0;
    };

    void BM_Render64TracksThroughEqAndCompressor (benchmark::State& state)
    {
        auto& setup = EqCompressorRenderEdit::get();
        const int numCpus = (int) state.range (0);

        if (! setup.allSet)
        {
            state.SkipWithError ("a track's equaliser or compressor could not be made or set");
            return;
        }

        const auto totals = quorvelle_bench::runProcessorCountRenders (state, numCpus, setup.oneProcessorRender,
                                [&setup] (int cpus, juce::MemoryBlock& bytes, juce::String& error)
                                {
                                    return quorvelle_bench::renderOnProcessors (*setup.edit, setup.folder.getChildFile ("render.wav"),
                                                                                eqCompressorRate, eqCompressorSeconds, cpus, bytes, error);
                                });

        const double factor = totals.realTimeFactor (eqCompressorSeconds);

        if (numCpus == 1)
            setup.oneProcessorFactor = factor;

        state.counters["realTimeFactor"] = factor;
        state.counters["cpuRealTimeFactor"] = totals.cpuRealTimeFactor (eqCompressorSeconds);

        // Against this run's one-processor render, when it ran first.
        if (setup.oneProcessorFactor > 0.0)
            state.counters["speedUp"] = factor / setup.oneProcessorFactor;
    }
}

BENCHMARK (BM_Render64TracksThroughEqAndCompressor)->Arg (1)->Arg (2)->Arg (4)->Arg (8)
    ->Unit (benchmark::kMillisecond)->Iterations (2)->UseRealTime();
