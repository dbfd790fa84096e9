// Renders a 64-track edit offline on one processor, each track playing a 20 s stereo
// 48 kHz clip through the suite's equaliser with four bands switched in, and reports the
// real-time factor (seconds of audio rendered per second of wall time); the same edit
// without the equalisers shows the share they take. The target is at least 60.
// cpuRealTimeFactor is the same per second of the process's processor time, which a machine
// shared with other work leaves closer to the render's own.

#include <benchmark/benchmark.h>
#include "quorvelle_RenderTiming.h"
#include "quorvelle_TestSupport.h"
#include "quorvelle_TestEdits.h"
#include <quorvelle_effects/quorvelle_EffectSuite.h>
#include <quorvelle_effects/eq/quorvelle_EqualiserAudioProcessor.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/playback/quorvelle_MixerThreadPool.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include "quorvelle_BenchSetUps.h"

using namespace quorvelle_engine;

namespace
{
    constexpr int eqRenderNumTracks = 64;
    constexpr double eqRenderRate = 48000.0, eqRenderSeconds = 20.0;

    /** The state of an equaliser with bands 1 to 4 on (a low shelf, two peaks, a high
        shelf), as a plug-in of the edit.
    */
    juce::ValueTree equaliserState (int track)
    {
        auto* manager = FilterManager::getInstance();
        manager->initialise();
        quorvelle::installEffectSuite (*manager);

        juce::PluginDescription description;

        for (auto& d : manager->knownPluginList.getTypes())
            if (d.fileOrIdentifier == "#QEqualiser")
                description = d;

        quorvelle::EqualiserAudioProcessor eq;
        const float settings[4][5] = { { 1, 120, 3, 0.7f, 1 }, { 1, 800, -4, 1.5f, 2 },
                                       { 1, 3000, 2, 2, 2 }, { 1, 9000, -3, 0.7f, 5 } };

        for (int b = 0; b < 4; ++b)
            for (int k = 0; k < 5; ++k)
            {
                auto* p = eq.getRangedParameter (6 * b + k);
                p->setValueNotifyingHost (p->convertTo0to1 (settings[b][k] + (k == 1 ? 10.0f * (float) track : 0.0f)));
            }

        juce::MemoryBlock bytes;
        eq.getStateInformation (bytes);
        auto state = VSTPlugin::create (description);
        state.setProperty (ModelIds::state, bytes.toBase64Encoding(), nullptr);
        return state;
    }

    struct EqualiserRenderEdit
    {
        explicit EqualiserRenderEdit (bool withEqualiser)
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = eqRenderNumTracks;
            setup.role = Edit::roleNotLiveEdit;
            setup.clipFile = [] (int t) { return quorvelle_test::getGeneratedWaveFile (t, { eqRenderRate, 24, eqRenderSeconds }); };
            if (withEqualiser)
                setup.addFilters = [] (int t, AudioFilterList& list) { list.insertFilter (equaliserState (t), -1); };

            edit = quorvelle_test::createTestEdit (setup);
            quorvelle_test::pumpMessageLoop (50);
            folder = juce::File::createTempFile ("qvl_eq_render_bench");
            folder.createDirectory();
        }

        ~EqualiserRenderEdit()
        {
            edit.reset();
            folder.deleteRecursively();
        }

        double render (juce::String& error, double& cpuSeconds)
        {
            const auto p = quorvelle_test::wholeEditWaveRender (*edit, folder.getChildFile ("render.wav"), eqRenderRate, eqRenderSeconds);
            const auto time = quorvelle_bench::timeRender (p, error);
            cpuSeconds += time.cpuSeconds;
            return time.wallSeconds;
        }

        juce::File folder;
        std::unique_ptr<Edit> edit;
    };

    void runRender (benchmark::State& state, EqualiserRenderEdit& setup)
    {
        quorvelle_test::TestCallouts::get().numCpus = 1;
        MultiCPU::updateNumCPUs();

        juce::String error;
        double wallSeconds = 0.0, cpuSeconds = 0.0;
        int renders = 0;

        for (auto _ : state)
        {
            wallSeconds += setup.render (error, cpuSeconds);
            ++renders;

            if (error.isNotEmpty())
            {
                state.SkipWithError (error.toRawUTF8());
                break;
            }
        }

        state.counters["realTimeFactor"] = wallSeconds > 0.0 ? renders * eqRenderSeconds / wallSeconds : 0.0;
        state.counters["cpuRealTimeFactor"] = cpuSeconds > 0.0 ? renders * eqRenderSeconds / cpuSeconds : 0.0;
    }

    void BM_Render64TracksWithEqualiser (benchmark::State& state)
    {
        static auto& setup = quorvelle_bench::keepForRun<EqualiserRenderEdit> (true);
        runRender (state, setup);
    }

    /** The same edit without the equalisers, for the share the equalisers take. */
    void BM_Render64TracksWithoutEqualiser (benchmark::State& state)
    {
        static auto& setup = quorvelle_bench::keepForRun<EqualiserRenderEdit> (false);
        runRender (state, setup);
    }
}

BENCHMARK (BM_Render64TracksWithEqualiser)->Unit (benchmark::kMillisecond)->Iterations (2)->UseRealTime();
BENCHMARK (BM_Render64TracksWithoutEqualiser)->Unit (benchmark::kMillisecond)->Iterations (2)->UseRealTime();
