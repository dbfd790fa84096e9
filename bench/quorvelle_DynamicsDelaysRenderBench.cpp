// Renders a 64-track edit offline at 48 kHz on one processor: on each track a 60 s stereo
// clip through the suite's compressor and its stereo delay. Reports the real-time factor
// against its target of 40 times real time (`target`, and `targetMet` 1 or 0);
// cpuRealTimeFactor is the same per second of the process's processor time, which a
// machine shared with other work leaves closer to the render's own.
// The same edit with two effects of the suite's format that leave their blocks as they are
// shows what the host's and the framework's share of each block costs without the effects'
// own processing.

#include <benchmark/benchmark.h>
#include "quorvelle_RenderTiming.h"
#include "quorvelle_TestSupport.h"
#include "quorvelle_TestEdits.h"
#include <quorvelle_effects/quorvelle_EffectSuite.h>
#include <quorvelle_effects/framework/quorvelle_PluginType.h>
#include <quorvelle_effects/framework/quorvelle_QuorvelleAudioProcessor.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/playback/quorvelle_MixerThreadPool.h>

using namespace quorvelle_engine;

namespace
{
    constexpr int dynamicsRenderNumTracks = 64;
    constexpr double dynamicsRenderRate = 48000.0, dynamicsRenderSeconds = 60.0, dynamicsRenderLeastRealTimeFactor = 40.0;

    /** The filter manager, with the effect suite's format installed. */
    FilterManager& managerWithTheSuite()
    {
        auto* manager = FilterManager::getInstance();
        manager->initialise();
        quorvelle::installEffectSuite (*manager);
        return *manager;
    }

    juce::PluginDescription suiteDescription (const juce::String& name)
    {
        for (auto& d : managerWithTheSuite().knownPluginList.getTypes())
            if (d.fileOrIdentifier == name && d.pluginFormatName == "QuorvelleInternal")
                return d;

        return {};
    }

    /** An effect of the suite's format whose processing leaves the block as it is. */
    class UntouchingEffect  : public quorvelle::QuorvelleAudioProcessor
    {
    public:
        static quorvelle::EffectInfo getEffectInfo()
        {
            return quorvelle::makeSuiteEffectInfo ("#QBench Untouching", "BUnt");
        }

        UntouchingEffect() : QuorvelleAudioProcessor (getEffectInfo())
        {
            parameterState.state = createProgramTree();
            setCurrentProgram (0);
        }

        const char* getParameterIdentifier (int) const override   { return ""; }
        bool hasEditor() const override                         { return false; }
        juce::AudioProcessorEditor* createEditor() override     { return nullptr; }
    };

    /** Renders the 64 tracks, each through the two effects, and reports the factors and,
        unless leastFactor is 0, whether they reach it.
    */
    void renderThroughTwoEffects (benchmark::State& state, const juce::PluginDescription& first,
                                  const juce::PluginDescription& second, double leastFactor)
    {
        quorvelle_test::TestEditSetup setup;
        setup.numTracks = dynamicsRenderNumTracks;
        setup.role = Edit::roleNotLiveEdit;
        setup.clipFile = [] (int t) { return quorvelle_test::getGeneratedWaveFile (t, { dynamicsRenderRate, 24, dynamicsRenderSeconds }); };
        setup.addFilters = [&] (int, AudioFilterList& list)
        {
            list.insertFilter (VSTPlugin::create (first), -1);
            list.insertFilter (VSTPlugin::create (second), -1);
        };

        auto edit = quorvelle_test::createTestEdit (setup);

        // A filter that found no instance would pass its blocks on untouched and time nothing.
        for (auto* f : edit->getAllFilters (false))
            if (auto* plugin = dynamic_cast<VSTPlugin*> (f))
                if (plugin->getAudioPluginInstance() == nullptr)
                {
                    static std::string message;
                    message = ("no instance of " + plugin->getName()).toStdString();
                    state.SkipWithError (message.c_str());
                    return;
                }

        auto folder = juce::File::createTempFile ("qvl_dynamics_delay_render_bench");
        folder.createDirectory();
        quorvelle_test::TestCallouts::get().numCpus = 1;
        MultiCPU::updateNumCPUs();

        double wallSeconds = 0.0, cpuSeconds = 0.0;
        int renders = 0;

        for (auto _ : state)
        {
            auto p = quorvelle_test::wholeEditWaveRender (*edit, folder.getChildFile ("render.wav"), dynamicsRenderRate, dynamicsRenderSeconds);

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

        const double factor = wallSeconds > 0.0 ? renders * dynamicsRenderSeconds / wallSeconds : 0.0;
        const double cpuFactor = cpuSeconds > 0.0 ? renders * dynamicsRenderSeconds / cpuSeconds : 0.0;
        state.counters["realTimeFactor"] = factor;
        state.counters["cpuRealTimeFactor"] = cpuFactor;

        // A missed target is a figure of the run, never an error: an error would hide the
        // figures and end the run's JSON output.
        if (leastFactor > 0.0)
        {
            state.counters["target"] = leastFactor;
            state.counters["targetMet"] = factor >= leastFactor ? 1.0 : 0.0;
        }

        edit.reset();
        folder.deleteRecursively();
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

        renderThroughTwoEffects (state, compressor, delay, dynamicsRenderLeastRealTimeFactor);
    }

    void BM_Render64TracksWithTwoUntouchingSuiteEffects (benchmark::State& state)
    {
        // Made before the suite is installed, which lists every registered type.
        static quorvelle::PluginType<UntouchingEffect> type;
        managerWithTheSuite();
        const auto untouching = type.getPluginDescription();
        renderThroughTwoEffects (state, untouching, untouching, 0.0);
    }
}

BENCHMARK (BM_Render64TracksWithCompressorAndStereoDelay)->Unit (benchmark::kMillisecond)->Iterations (2)->UseRealTime();
BENCHMARK (BM_Render64TracksWithTwoUntouchingSuiteEffects)->Unit (benchmark::kMillisecond)->Iterations (2)->UseRealTime();
