// The stereo and tape delays as plug-ins of an edit: created through the format
// "QuorvelleInternal", their echo heard in the render at its time, saved with the edit and
// loaded again to the same render, and an automated wet level followed.

#include "../quorvelle_SuiteEffectInEditTest.h"

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    using DelaysInEditTest = SuiteEffectInEditTest;

    /** The mean of out[i] x in[i - lag] over a window: the sine's share at that lag. */
    double correlationAt (const juce::AudioBuffer<float>& out, int lag, int start, int end)
    {
        double sum = 0.0;

        for (int i = start; i < end; ++i)
            sum += out.getSample (0, i) * 0.25 * std::sin (juce::MathConstants<double>::twoPi * 441.0 * (i - lag) / DelaysInEditTest::rate);

        return sum / (end - start);
    }
}

TEST_F (DelaysInEditTest, EachDelaysEchoIsRenderedAndComesBackTheSameAfterSaving)
{
    struct Case { const char* name; std::vector<std::pair<const char*, float>> settings; };
    const Case cases[] =
    {
        { "#QStereo Delay", { { "delaysync", 0.0f }, { "ldelayms", 250.0f }, { "rdelayms", 250.0f }, { "dry", 0.0f }, { "wet", 100.0f },
                              { "lfeedback", 0.0f }, { "rfeedback", 0.0f } } },
        { "#QTape Delay", { { "delaySync", 0.0f }, { "delayMS", 250.0f }, { "dry", 0.0f }, { "wet", 100.0f }, { "feedback", 0.0f } } },
    };

    for (auto& c : cases)
    {
        const auto d = description (c.name);
        ASSERT_EQ (d.name, c.name);
        auto& e = makeEdit (VSTPlugin::create (d));
        auto* plugin = findExternalPlugin (e);
        auto* fx = effectOf (plugin);
        ASSERT_NE (fx, nullptr) << c.name;

        for (auto& [id, v] : c.settings)
            set (*plugin, id, v);

        auto first = renderEdit (e, temp.folder.getChildFile ("first.wav"), seconds, rate);
        ASSERT_EQ (first.getNumSamples(), numFrames);

        // Silence until the echo; once it has its level (the render brings the stereo
        // delay's echo up over its first 350 ms), the sine as late as the delay the effect holds
        // (one 441 Hz cycle is 100 samples: the best-matching lag is found within half a
        // cycle, and the undelayed sine, a quarter cycle off, does not match).
        EXPECT_LT (first.getMagnitude (0, 0, 10000), 1.0e-4f) << c.name;
        const float ms = fx->getParameterValueInUnits (fx->findParameterIndex (c.settings[1].first));
        const int expected = (int) std::floor ((rate - 1.0) * ms * 0.001);
        int best = expected - 50;

        for (int lag = expected - 50; lag <= expected + 50; ++lag)
            if (correlationAt (first, lag, 28000, 43000) > correlationAt (first, best, 28000, 43000))
                best = lag;

        EXPECT_NEAR (ms, 250.0f, 0.5f) << c.name;
        EXPECT_NEAR (best, expected, 1) << c.name;
        EXPECT_NEAR (correlationAt (first, best, 28000, 43000), 0.25 * 0.25 / 2.0, 0.002) << c.name;
        EXPECT_NEAR (correlationAt (first, 0, 28000, 43000), 0.0, 0.004) << c.name;

        auto file = temp.folder.getChildFile ("delay.quorvelleedit");
        ASSERT_TRUE (e.writeToFile (file));
        auto& reloaded = makeEdit (readSavedFilterState (file));
        auto* again = effectOf (findExternalPlugin (reloaded));
        ASSERT_NE (again, nullptr);

        for (auto& [id, v] : c.settings)
            EXPECT_NEAR (again->getParameterValueInUnits (again->findParameterIndex (id)), v, 1.0e-3f) << c.name << " " << id;

        auto second = renderEdit (reloaded, temp.folder.getChildFile ("second.wav"), seconds, rate);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 2048; i < numFrames - 2048; ++i)
                ASSERT_EQ (second.getSample (ch, i), first.getSample (ch, i)) << c.name << " " << ch << ", " << i;
    }
}

TEST_F (DelaysInEditTest, AnAutomatedWetLevelFollowsItsCurve)
{
    auto& e = makeEdit (VSTPlugin::create (description ("#QStereo Delay")));
    auto* plugin = findExternalPlugin (e);
    auto* fx = effectOf (plugin);
    ASSERT_NE (fx, nullptr);
    set (*plugin, "dry", 0.0f);

    auto* wet = findParameter (*plugin, "Wet");
    ASSERT_NE (wet, nullptr);
    wet->getCurve().addPoint (0.0, 0.0f, 0.0f);
    wet->getCurve().addPoint (0.5, 0.0f, 0.0f);
    wet->getCurve().addPoint (0.5, 1.0f, 0.0f);
    wet->getCurve().addPoint (1.0, 1.0f, 0.0f);
    plugin->updateInterpolatedPoints();

    auto out = renderEdit (e, temp.folder.getChildFile ("automated.wav"), seconds, rate);
    ASSERT_EQ (out.getNumSamples(), numFrames);
    EXPECT_LT (out.getMagnitude (0, 0, numFrames / 2 - 1024), 1.0e-4f);
    EXPECT_GT (out.getRMSLevel (0, numFrames / 2 + 4096, numFrames / 2 - 8192), 0.1f);
}
