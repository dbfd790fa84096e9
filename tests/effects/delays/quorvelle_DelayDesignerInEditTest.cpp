// The delay designer as a plug-in of an edit: listed for the plug-in chooser, its taps heard
// in the render at their times, saved with the edit and loaded again to the same render, and
// an automated tap level followed.

#include "../quorvelle_SuiteEffectInEditTest.h"
#include <quorvelle_effects/delays/quorvelle_DelayDesignerAudioProcessor.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    class DelayDesignerInEditTest  : public SuiteEffectInEditTest
    {
    protected:
        static constexpr double rate = suiteTestRate;
        static constexpr double seconds = suiteTestSeconds;
        static constexpr int numFrames = (int) (rate * seconds);

        /** The mean of out[i] x in[i - lag] over a window: the sine's share at that lag. */
        static double tapCorrelation (const juce::AudioBuffer<float>& out, int channel, double lag, int start, int end)
        {
            double sum = 0.0;

            for (int i = start; i < end; ++i)
                sum += out.getSample (channel, i) * 0.25 * std::sin (juce::MathConstants<double>::twoPi * 441.0 * (i - lag) / rate);

            return sum / (end - start);
        }

        ScopedPresetsFolder designerPresets { "#QEcho Workbench" };
    };
}

TEST_F (DelayDesignerInEditTest, TwoTapsAreRenderedAtTheirTimesAndComeBackTheSameAfterSaving)
{
    const auto d = description ("#QEcho Workbench");
    ASSERT_EQ (d.name, "#QEcho Workbench");
    EXPECT_EQ (d.pluginFormatName, "QuorvelleInternal");

    auto& e = makeEdit (VSTPlugin::create (d));
    auto* plugin = findExternalPlugin (e);
    auto* fx = dynamic_cast<quorvelle::DelayDesignerAudioProcessor*> (effectOf (plugin));
    ASSERT_NE (fx, nullptr);

    // Tap 1 at 250 ms on the left only, tap 4 at 115 ms on the right only, no dry signal.
    const std::pair<const char*, float> settings[] =
    {
        { "dry", 0.0f }, { "wet", 100.0f }, { "Tap1tapEnable", 1.0f }, { "Tap1delayMS", 250.0f }, { "Tap1pan", -1.0f },
        { "Tap4tapEnable", 1.0f }, { "Tap4delayMS", 115.0f }, { "Tap4pan", 1.0f }, { "Tap4level", -6.0f }
    };

    for (auto& [id, v] : settings)
        set (*plugin, id, v);

    auto first = renderEdit (e, temp.folder.getChildFile ("first.wav"), seconds, rate);
    ASSERT_EQ (first.getNumSamples(), numFrames);

    // The sine (0.25, 441 Hz, heard from the start) comes back on each side only after
    // its tap's delay, at the tap's level: a pan of -1 takes both inputs to the left
    // (twice the sine), and 1 to the right.
    const double left = ((float) rate - 1.0f) * 0.25f, right = ((float) rate - 1.0f) * 0.115f;
    EXPECT_LT (first.getMagnitude (0, 0, (int) left - 1), 1.0e-4f);
    EXPECT_LT (first.getMagnitude (1, 0, (int) right - 1), 1.0e-4f);
    EXPECT_NEAR (tapCorrelation (first, 0, left, 20000, 40000), 2.0 * 0.25 * 0.25 / 2.0, 0.002);
    EXPECT_NEAR (tapCorrelation (first, 1, right, 20000, 40000), 0.50119 * 2.0 * 0.25 * 0.25 / 2.0, 0.002);
    EXPECT_NEAR (tapCorrelation (first, 0, left + 25.0, 20000, 40000), 0.0, 0.004);

    auto file = temp.folder.getChildFile ("designer.quorvelleedit");
    ASSERT_TRUE (e.writeToFile (file));
    auto& reloaded = makeEdit (readSavedFilterState (file));
    auto* again = effectOf (findExternalPlugin (reloaded));
    ASSERT_NE (again, nullptr);

    for (auto& [id, v] : settings)
        EXPECT_NEAR (again->getParameterValueInUnits (again->findParameterIndex (id)), v, 1.0e-3f) << id;

    auto second = renderEdit (reloaded, temp.folder.getChildFile ("second.wav"), seconds, rate);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numFrames; ++i)
            ASSERT_EQ (second.getSample (ch, i), first.getSample (ch, i)) << ch << ", " << i;
}

TEST_F (DelayDesignerInEditTest, AnAutomatedTapLevelFollowsItsCurve)
{
    auto& e = makeEdit (VSTPlugin::create (description ("#QEcho Workbench")));
    auto* plugin = findExternalPlugin (e);
    ASSERT_NE (effectOf (plugin), nullptr);
    set (*plugin, "dry", 0.0f);
    set (*plugin, "wet", 100.0f);
    set (*plugin, "Tap2tapEnable", 1.0f);
    set (*plugin, "Tap2delayMS", 50.0f);

    // Silent (-100 dB) for the first half, at 0 dB (100 / 106 of the -100 .. 6 dB range)
    // for the second.
    auto* level = findParameter (*plugin, "T2: Level");
    ASSERT_NE (level, nullptr);
    const float unity = 100.0f / 106.0f;
    level->getCurve().addPoint (0.0, 0.0f, 0.0f);
    level->getCurve().addPoint (0.5, 0.0f, 0.0f);
    level->getCurve().addPoint (0.5, unity, 0.0f);
    level->getCurve().addPoint (1.0, unity, 0.0f);
    plugin->updateInterpolatedPoints();

    auto out = renderEdit (e, temp.folder.getChildFile ("automated.wav"), seconds, rate);
    ASSERT_EQ (out.getNumSamples(), numFrames);
    EXPECT_LT (out.getMagnitude (0, 0, numFrames / 2 - 1024), 1.0e-4f);
    EXPECT_NEAR (out.getRMSLevel (0, numFrames / 2 + 4096, numFrames / 2 - 8192), 0.25f / std::sqrt (2.0f), 0.01f);
}
