// The per-block cost of 100 parameters of one plug-in that follow LFOs while the transport plays: each
// block brings every parameter to the LFO output at the block's start, as the plug-in's processing does.
// The argument is the number of LFOs the parameters are spread over (all synced sines at the default
// tempo). The "budget" counter is the share of a 128-sample block's real-time budget at 44.1 kHz.

#include <benchmark/benchmark.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_LFO.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>

using namespace quorvelle_engine;

namespace
{
    constexpr int lfoBenchBlockSize = 128;
    constexpr double lfoBenchSampleRate = 44100.0;
    constexpr int numParameters = 100;

    struct ModulatedElement  : public AutomatableEditElement
    {
        ModulatedElement (Edit& e, juce::ValueTree v) : AutomatableEditElement (e, v) {}
    };

    void runModulatedParameters (benchmark::State& state)
    {
        auto edit = Edit::createNewEdit();
        auto* track = edit->getTracksOfType<AudioTrack>().getFirst();

        juce::ReferenceCountedArray<LFO> lfos;

        for (int i = 0; i < (int) state.range (0); ++i)
        {
            juce::ValueTree v (ModelIds::LFO);
            v.setProperty (ModelIds::beat, i % 5, nullptr);
            lfos.add (LFOList::pasteLFO (*track, -1, v, nullptr));
        }

        juce::ValueTree elementState (ModelIds::FILTER);
        ModulatedElement element (*edit, elementState);

        for (int i = 0; i < numParameters; ++i)
        {
            auto* p = new AutomatableParameter ("p" + juce::String (i), "P" + juce::String (i), element, 0.0f, 1.0f);
            element.addAutomatableParameter (p);
            p->setAutomationSource (lfos[i % lfos.size()].get());
        }

        for (auto* lfo : lfos)
            lfo->updateInterpolatedPoints();

        element.updateInterpolatedPoints();

        const double blockLength = lfoBenchBlockSize / lfoBenchSampleRate;
        double time = 0.0;

        for (auto _ : state)
        {
            element.applyInterpolatedPointsAt (time);
            benchmark::DoNotOptimize (element.getAutomatableParameter (numParameters - 1)->getCurrentValue());
            time = std::fmod (time + blockLength, 600.0);
        }

        state.counters["budget"] = benchmark::Counter (blockLength, benchmark::Counter::kIsIterationInvariantRate
                                                                      | benchmark::Counter::kInvert);
    }
}

static void BM_HundredLFOModulatedParameters (benchmark::State& state)   { runModulatedParameters (state); }

BENCHMARK (BM_HundredLFOModulatedParameters)->Arg (1)->Arg (10)->Arg (100);
