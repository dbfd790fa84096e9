// Renders a 64-track edit offline at 48 kHz on one processor: on each track a 60 s stereo
// clip through the suite's compressor and its stereo delay. Reports the real-time factor and
// fails below 40 times real time; cpuRealTimeFactor is the same per second of the process's
// processor time, which a machine shared with other work leaves closer to the render's own.

#include <benchmark/benchmark.h>
#include "quorvelle_RenderTiming.h"
#include "quorvelle_TestSupport.h"
#include "quorvelle_TestEdits.h"
#include <quorvelle_effects/quorvelle_EffectSuite.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/playback/quorvelle_MixerThreadPool.h>

using namespace quorvelle_engine;

namespace
{
    constexpr int numTracks = 64;
    constexpr double rate = 48000.0, seconds = 60.0, leastRealTimeFactor = 40.0;

    juce::PluginDescription suiteDescription (const juce::String& name)
    {
        auto* manager = FilterManager::getInstance();
        manager->initialise();
        quorvelle::installEffectSuite (*manager);

        for (auto& d : manager->knownPluginList.getTypes())
            if (d.fileOrIdentifier == name && d.pluginFormatName == "QuorvelleInternal")
                return d;

        return {};
    }

    void BM_Render64TracksWithCompressorAndStereoDelay (benchmark::State& state)
    {
        const auto compressor = suiteDescription ("#QCompressor");
        const auto delay = suiteDescription ("#QStereo Delay");

        if (compressor.name.isEmpty() || delay.name.isEmpty())
        {
            state.SkipWithError ("the effect suite's types are not known");
            return;
        }

        quorvelle_test::TestEditSetup setup;
        setup.numTracks = numTracks;
        setup.role = Edit::roleNotLiveEdit;
        setup.clipFile = [] (int t) { return quorvelle_test::getGeneratedWaveFile (t, { rate, 24, seconds }); };
        setup.addFilters = [&] (int, AudioFilterList& list)
        {
            list.insertFilter (VSTPlugin::create (compressor), -1);
            list.insertFilter (VSTPlugin::create (delay), -1);
        };

        auto edit = quorvelle_test::createTestEdit (setup);
        auto folder = juce::File::createTempFile ("qvl_dynamics_delay_render_bench");
        folder.createDirectory();
        quorvelle_test::TestCallouts::get().numCpus = 1;
        MultiCPU::updateNumCPUs();

        double wallSeconds = 0.0, cpuSeconds = 0.0;
        int renders = 0;

        for (auto _ : state)
        {
            auto p = quorvelle_test::wholeEditWaveRender (*edit, folder.getChildFile ("render.wav"), rate, seconds);

            juce::String error;
            const auto time = quorvelle_bench::timeRender (p, error);
            wallSeconds += time.wallSeconds;
            cpuSeconds += time.cpuSeconds;
            ++renders;

            if (! time.completed || p.destFile.getSize() < 1000)
            {
                state.SkipWithError (error.isNotEmpty() ? error.toRawUTF8() : "the render did not complete");
                break;
            }
        }

        const double factor = wallSeconds > 0.0 ? renders * seconds / wallSeconds : 0.0;
        const double cpuFactor = cpuSeconds > 0.0 ? renders * seconds / cpuSeconds : 0.0;
        state.counters["realTimeFactor"] = factor;
        state.counters["cpuRealTimeFactor"] = cpuFactor;

        if (factor < leastRealTimeFactor)
        {
            // A skipped run shows no counters: the message carries both figures.
            static std::string message;
            message = "slower than 40 times real time: " + std::to_string (factor) + " (per second of processor time: "
                        + std::to_string (cpuFactor) + ")";
            state.SkipWithError (message.c_str());
        }

        edit.reset();
        folder.deleteRecursively();
    }
}

BENCHMARK (BM_Render64TracksWithCompressorAndStereoDelay)->Unit (benchmark::kMillisecond)->Iterations (2)->UseRealTime();
