// What the first effect editor of a session costs to open: in a fresh process each time
// (this binary started again), whose system font families are already listed and whose
// default font has laid out a line, as in the application, the suite's look-and-feel
// instances are made (both schemes and the shared drawings) and the stereo delay's editor
// is made and painted once. The "instancesMs" counter is the share of the instances. And
// a dark and a light scheme made again in a process that has made them before.

#include "quorvelle_BenchChildModes.h"

#include <benchmark/benchmark.h>
#include <quorvelle_effects/delays/quorvelle_StereoDelayAudioProcessor.h>
#include <quorvelle_effects/lookandfeel/quorvelle_PluginLookAndFeel.h>

#include <iostream>

namespace
{
    const char* const firstEditorMode = "first-effect-editor";

    double secondsSince (juce::int64 ticks)
    {
        return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - ticks);
    }

    /** The child: prints "<seconds for the instances> <seconds for the instances and the editor>". */
    int openFirstEditorInThisProcess()
    {
        juce::Font::findAllTypefaceNames();
        juce::GlyphArrangement warmUp;
        warmUp.addLineOfText (juce::Font (14.0f), "Quorvelle", 0.0f, 0.0f);

        quorvelle::StereoDelayAudioProcessor delay;
        const auto start = juce::Time::getHighResolutionTicks();
        benchmark::DoNotOptimize (quorvelle::PluginLookAndFeelInstances::getInstance());
        const double instances = secondsSince (start);

        std::unique_ptr<juce::AudioProcessorEditor> editor (delay.createEditor());
        juce::Image image (juce::Image::ARGB, juce::jmax (1, editor->getWidth()), juce::jmax (1, editor->getHeight()), true);
        {
            juce::Graphics g (image);
            editor->paintEntireComponent (g, false);
        }
        const double opened = secondsSince (start);
        editor.reset();

        std::cout << juce::String (instances, 6) << " " << juce::String (opened, 6) << std::endl;
        return 0;
    }

    const quorvelle_bench::ChildMode firstEditorChild (firstEditorMode, openFirstEditorInThisProcess);

    void BM_OpenFirstEffectEditorInAFreshProcess (benchmark::State& state)
    {
        const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        double instancesTotal = 0.0;

        for (auto _ : state)
        {
            juce::ChildProcess child;

            if (! child.start (juce::StringArray { exe, quorvelle_bench::childModeArgument (firstEditorMode) },
                               juce::ChildProcess::wantStdOut))
            {
                state.SkipWithError ("the child did not start");
                return;
            }

            const auto out = juce::StringArray::fromTokens (child.readAllProcessOutput().trim(), " ", {});
            child.waitForProcessToFinish (10000);

            if (out.size() != 2 || child.getExitCode() != 0)
            {
                state.SkipWithError ("the child printed no times");
                return;
            }

            instancesTotal += out[0].getDoubleValue();
            state.SetIterationTime (out[1].getDoubleValue());
        }

        state.counters["instancesMs"] = 1000.0 * instancesTotal / (double) state.iterations();
    }

    void BM_MakeDarkAndLightSchemesAgain (benchmark::State& state)
    {
        benchmark::DoNotOptimize (quorvelle::PluginLookAndFeelInstances::getInstance());

        for (auto _ : state)
        {
            quorvelle::DarkPluginLookAndFeel dark;
            quorvelle::LightPluginLookAndFeel light;
            benchmark::DoNotOptimize (dark.getMainFont().getHeight() + light.getMainFont().getHeight());
        }
    }
}

BENCHMARK (BM_OpenFirstEffectEditorInAFreshProcess)->UseManualTime()->Iterations (20)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_MakeDarkAndLightSchemesAgain)->Unit (benchmark::kMillisecond);
