// Debian's LV2 plug-ins in an edit: scanned, inserted, a parameter set and automated,
// rendered, saved and loaded again; which of them count as synthesisers.

#include "quorvelle_ExternalPluginTestHelpers.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    constexpr double lv2Rate = 44100.0;
    constexpr double lv2Seconds = 1.0;
    constexpr int lv2NumFrames = (int) (lv2Rate * lv2Seconds);
    constexpr float lv2Level = 0.02f;   // far below any compressor's threshold

    struct Lv2Case
    {
        const char* what;
        const char* uri;
        const char* parameter;
        const char* valueText;   // the parameter's value as the plug-in reads it
        float expectedGain;      // what that value means for the signal

        /** Whether going back to the default by automation shows: the compressor's gain
            spans 0 to 1000, so its default (1) is 0.001 of the range, finer than the
            steps in which curves are followed.
        */
        bool followsCurveBackToDefault;
    };

    const Lv2Case lv2Cases[] = {
        { "x42 balance", x42BalanceURI, "Trim/Gain [dB]", "-6.0206", 0.5f, true },
        { "LSP compressor", lspCompressorURI, "Output gain", "0.25", 0.25f, false },
    };

    class Lv2PluginTest  : public EditTest
    {
    protected:
        void TearDown() override
        {
            edits.clear();
            EditTest::TearDown();
        }

        /** The ratio of output to input peaks over a stretch of frames. */
        static float gainOver (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& in, int start, int end)
        {
            return out.getMagnitude (0, start, end - start) / in.getMagnitude (0, start, end - start);
        }

        ScopedTempFolder temp;
        juce::OwnedArray<Edit> edits;
    };
}

TEST_F (Lv2PluginTest, ParametersSetAndAutomatedChangeTheOutputAndSurviveSaving)
{
    auto sine = writeSineFile (temp.folder.getChildFile ("quiet sine.wav"), lv2Seconds, lv2Rate, lv2Level);
    auto input = readWholeFile (sine);

    for (auto& c : lv2Cases)
    {
        SCOPED_TRACE (c.what);
        auto description = scanIntoKnownList ("LV2", c.uri);
        ASSERT_EQ (description.fileOrIdentifier, c.uri) << "is the plug-in installed (scripts/setup.sh)?";

        edits.add (createEditWithPlugin (sine, VSTPlugin::create (description)).release());
        auto& e = *edits.getLast();
        auto* plugin = findExternalPlugin (e);
        ASSERT_NE (plugin, nullptr);
        ASSERT_NE (plugin->getAudioPluginInstance(), nullptr) << plugin->getLoadError();

        auto* param = findParameter (*plugin, c.parameter);
        ASSERT_NE (param, nullptr);
        const float setValue = param->stringToValue (c.valueText);
        const float unityValue = param->getCurrentValue();

        // Set for the whole render, then automated back to the plug-in's default for the
        // second half.
        param->setParameter (setValue, false);
        auto set = renderEdit (e, temp.folder.getChildFile ("set.wav"), lv2Seconds, lv2Rate);
        ASSERT_EQ (set.getNumSamples(), lv2NumFrames);
        EXPECT_NEAR (gainOver (set, input, lv2NumFrames / 4, lv2NumFrames - 4096), c.expectedGain, 0.01f);

        param->getCurve().addPoint (0.0, setValue, 0.0f);
        param->getCurve().addPoint (0.5, setValue, 0.0f);
        param->getCurve().addPoint (0.5, unityValue, 0.0f);
        param->getCurve().addPoint (1.0, unityValue, 0.0f);
        plugin->updateInterpolatedPoints();

        auto automated = renderEdit (e, temp.folder.getChildFile ("automated.wav"), lv2Seconds, lv2Rate);
        ASSERT_EQ (automated.getNumSamples(), lv2NumFrames);
        EXPECT_NEAR (gainOver (automated, input, lv2NumFrames / 4, lv2NumFrames / 2 - 2048), c.expectedGain, 0.01f);
        if (c.followsCurveBackToDefault)
        {
            EXPECT_NEAR (gainOver (automated, input, lv2NumFrames * 3 / 4, lv2NumFrames - 4096), 1.0f, 0.01f);
        }

        auto file = temp.folder.getChildFile ("lv2.quorvelleedit");
        ASSERT_TRUE (e.writeToFile (file));
        const auto savedState = plugin->state[ModelIds::state].toString();
        EXPECT_TRUE (savedState.isNotEmpty());

        // A fresh edit with the same clip, through the plug-in state the file holds.
        edits.add (createEditWithPlugin (sine, readSavedFilterState (file)).release());
        pumpMessageLoop (100);   // the restored instance's own change notices
        auto* again = findExternalPlugin (*edits.getLast());
        ASSERT_NE (again, nullptr);
        ASSERT_NE (again->getAudioPluginInstance(), nullptr) << again->getLoadError();
        again->updateInterpolatedPoints();

        auto reloaded = renderEdit (*edits.getLast(), temp.folder.getChildFile ("reloaded.wav"), lv2Seconds, lv2Rate);
        ASSERT_EQ (reloaded.getNumSamples(), lv2NumFrames);
        float worst = 0.0f;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 1024; i < lv2NumFrames - 1024; ++i)
                worst = std::max (worst, std::abs (reloaded.getSample (ch, i) - automated.getSample (ch, i)));

        EXPECT_LT (worst, 1.0e-6f);

        again->flushPluginStateToValueTree();
        EXPECT_EQ (again->state[ModelIds::state].toString(), savedState);
    }
}

TEST_F (Lv2PluginTest, AnInstrumentIsASynthThatTakesAudioOnlyThroughItsDryLevel)
{
    // Without the LV2 core classes the scan cannot tell an instrument from an effect.
    if (! juce::File ("/usr/lib/lv2/core.lv2").isDirectory())
        GTEST_SKIP() << "lv2-dev is not installed (scripts/setup.sh)";

    auto sine = writeSineFile (temp.folder.getChildFile ("quiet sine.wav"), lv2Seconds, lv2Rate, lv2Level);

    struct Case { const char* what; const char* uri; float dry; bool synth, takesAudio; };
    const Case cases[] = {
        { "LSP sampler",                    lspSamplerURI,    0.0f, true,  false },
        { "LSP sampler with its dry level", lspSamplerURI,    0.5f, true,  true  },
        { "LSP compressor",                 lspCompressorURI, 0.0f, false, true  },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto description = scanIntoKnownList ("LV2", c.uri);
        ASSERT_EQ (description.fileOrIdentifier, c.uri) << "is the plug-in installed (scripts/setup.sh)?";

        edits.add (createEditWithPlugin (sine, VSTPlugin::create (description)).release());
        auto* plugin = findExternalPlugin (*edits.getLast());
        ASSERT_NE (plugin, nullptr);
        plugin->dryValue = c.dry;

        EXPECT_EQ (plugin->isSynth(), c.synth);
        EXPECT_EQ (plugin->takesAudioInput(), c.takesAudio);
    }

}
