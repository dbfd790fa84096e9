// The dynamics effects as plug-ins of an edit: listed among the known plug-ins, created
// through the format "QuorvelleInternal", rendered at their settings, saved with the edit
// and loaded again to the same render, and the compressor's threshold automated.

#include "../quorvelle_SuiteEffectInEditTest.h"

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // The fixture's rate, seconds and numFrames are those of every render here.
    using DynamicsInEditTest = SuiteEffectInEditTest;
}

TEST_F (DynamicsInEditTest, EachEffectRendersAtItsSettingsAndComesBackTheSameAfterSaving)
{
    // The sine's level is -15 dB RMS; each setting takes it well down.
    struct Case { const char* name; std::vector<std::pair<const char*, float>> settings; float atMostDb; };
    const Case cases[] =
    {
        { "#QCompressor", { { "threshold", -40.0f }, { "ratio", 4.0f } }, -25.0f },
        { "#QLimiter", { { "ceiling", -30.0f } }, -27.0f },
        { "#QGate/Expander", { { "threshold", -6.0f }, { "ratio", 4.0f } }, -20.5f },
        { "#QBus Compressor", { { "threshold", -40.0f }, { "ratio", 4.0f } }, -25.0f },
        { "#QDucker", { { "sidechain", 0.0f }, { "threshold", -40.0f }, { "ratio", 4.0f } }, -25.0f },
    };

    const float inputDb = juce::Decibels::gainToDecibels (0.25f / std::sqrt (2.0f));

    for (auto& c : cases)
    {
        const auto d = description (c.name);
        ASSERT_EQ (d.name, c.name);

        auto& e = makeEdit (VSTPlugin::create (d));
        auto* plugin = findExternalPlugin (e);
        ASSERT_NE (plugin, nullptr) << c.name;
        auto* fx = effectOf (plugin);
        ASSERT_NE (fx, nullptr) << c.name << plugin->getLoadError();

        for (auto& [id, v] : c.settings)
            set (*plugin, id, v);

        auto first = renderEdit (e, temp.folder.getChildFile ("first.wav"), seconds, rate);
        ASSERT_EQ (first.getNumSamples(), numFrames) << c.name;
        EXPECT_LT (rmsDb (first, numFrames / 2, numFrames - 2048), juce::jmin (c.atMostDb, inputDb - 5.0f)) << c.name;

        auto file = temp.folder.getChildFile ("dynamics.quorvelleedit");
        ASSERT_TRUE (e.writeToFile (file));
        auto saved = readSavedFilterState (file);
        ASSERT_TRUE (saved.isValid());

        auto& reloaded = makeEdit (saved);
        auto* again = effectOf (findExternalPlugin (reloaded));
        ASSERT_NE (again, nullptr) << c.name;
        EXPECT_EQ (again->getName(), c.name);

        for (auto& [id, v] : c.settings)
            EXPECT_NEAR (again->getParameterValueInUnits (again->findParameterIndex (id)), v, 1.0e-3f) << c.name << " " << id;

        auto second = renderEdit (reloaded, temp.folder.getChildFile ("second.wav"), seconds, rate);
        ASSERT_EQ (second.getNumSamples(), numFrames);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 2048; i < numFrames - 2048; ++i)
                ASSERT_EQ (second.getSample (ch, i), first.getSample (ch, i)) << c.name << " " << ch << ", " << i;
    }
}

TEST_F (DynamicsInEditTest, AnAutomatedThresholdFollowsItsCurveInTheRender)
{
    auto& e = makeEdit (VSTPlugin::create (description ("#QCompressor")));
    auto* plugin = findExternalPlugin (e);
    ASSERT_NE (plugin, nullptr);
    auto* fx = effectOf (plugin);
    ASSERT_NE (fx, nullptr);
    set (*plugin, "ratio", 4.0f);

    auto* threshold = findParameter (*plugin, "Threshold");
    ASSERT_NE (threshold, nullptr);

    auto position = [] (float dB) { return (dB + 60.0f) / 60.0f; };
    threshold->getCurve().addPoint (0.0, position (0.0f), 0.0f);
    threshold->getCurve().addPoint (0.5, position (0.0f), 0.0f);
    threshold->getCurve().addPoint (0.5, position (-40.0f), 0.0f);
    threshold->getCurve().addPoint (1.0, position (-40.0f), 0.0f);
    plugin->updateInterpolatedPoints();

    auto out = renderEdit (e, temp.folder.getChildFile ("automated.wav"), seconds, rate);
    ASSERT_EQ (out.getNumSamples(), numFrames);

    // Unchanged while the threshold is above the sine; 25 dB above -40 dB at ratio 4 is
    // about 18.75 dB less after it.
    const float inputDb = juce::Decibels::gainToDecibels (0.25f / std::sqrt (2.0f));
    const float before = rmsDb (out, 4096, numFrames / 2 - 1024);
    const float after = rmsDb (out, numFrames / 2 + 8192, numFrames - 2048);
    EXPECT_NEAR (before, inputDb, 0.5f);
    EXPECT_NEAR (after, inputDb - 18.75f, 1.5f);
}
