// The equaliser, crossover, reverb, bit crusher, chorus and flanger as plug-ins of an
// edit: listed among the known plug-ins, created through the internal format, rendered at
// the levels their settings give, saved with the edit and loaded again, and automated.

#include "plugins/quorvelle_ExternalPluginTestHelpers.h"
#include "quorvelle_EffectTestHelpers.h"
#include "quorvelle_SignalTestHelpers.h"
#include <quorvelle_effects/quorvelle_EffectSuite.h>
#include <quorvelle_effects/eq/quorvelle_EqualiserAudioProcessor.h>
#include <quorvelle_effects/eq/quorvelle_CrossoverAudioProcessor.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    constexpr double suiteEditRate = 44100.0;
    constexpr double suiteEditSeconds = 1.0;
    constexpr int suiteEditFrames = (int) (suiteEditRate * suiteEditSeconds);

    /** One effect of the table: its name, the parameters set before rendering (by name,
        in their own units), the level of the test sine (441 Hz) that follows, and a
        parameter whose automation from one position to another lowers the level by 12 dB
        (none for the effects without such a parameter).
    */
    struct EffectCase
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
        double expectedGain;
        const char* automated;
        float fromPosition, toPosition;
    };

    const std::vector<EffectCase>& effectCases()
    {
        // Output Gain runs from -48 to 6 dB, Drive from 0 to 50 dB, the reverb's Gain from
        // 0 to 1 (linear).
        static const std::vector<EffectCase> cases {
            { "#QEqualiser",
              { { "Band 2 State", 1 }, { "Band 2 Frequency", 441 }, { "Band 2 Gain", 6 }, { "Band 2 Q", 1 }, { "Band 2 Shape", 2 } },
              std::pow (10.0, 6.0 / 20.0), "Output Gain", 48.0f / 54.0f, 36.0f / 54.0f },
            // Band 1 reaches the track's two channels: a band pass of order 10 around 441 Hz.
            { "#QCrossover", { { "Band 1 Frequency", 441 } }, 1.0, "Output Gain", 48.0f / 54.0f, 36.0f / 54.0f },
            { "#QSpaciator", { { "Mix", 0 } }, 1.0, "Gain", 1.0f, 0.251189f },
            { "#QCrusher", { { "Drive", 12 }, { "Resolution", 24 }, { "Downsampling", 1 }, { "Clip Level", 0 } },
              std::pow (10.0, 12.0 / 20.0), "Drive", 12.0f / 50.0f, 0.0f },
            { "#QChorus", { { "Mix", 0 } }, 1.0, nullptr, 0, 0 },
            { "#QFlanger", { { "Mix", 0 } }, 1.0, nullptr, 0, 0 },
        };
        return cases;
    }

    class SuiteEffectsInEditTest  : public EditTest
    {
    protected:
        void SetUp() override
        {
            EditTest::SetUp();
            quorvelle::installEffectSuite (filterManager());
            sine = writeSineFile (temp.folder.getChildFile ("sine.wav"), suiteEditSeconds);
        }

        void TearDown() override
        {
            edits.clear();
            EditTest::TearDown();
        }

        juce::PluginDescription description (const juce::String& name)
        {
            for (auto& d : filterManager().knownPluginList.getTypes())
                if (d.fileOrIdentifier == name && d.pluginFormatName == "QuorvelleInternal")
                    return d;

            return {};
        }

        Edit& makeEdit (const juce::ValueTree& filterState)
        {
            edits.add (createEditWithPlugin (sine, filterState).release());
            pumpMessageLoop (50);
            return *edits.getLast();
        }

        /** Sets the case's parameters through the plug-in's automatable parameters. */
        static void applySettings (VSTPlugin& plugin, const EffectCase& c)
        {
            auto* instance = plugin.getAudioPluginInstance();
            ASSERT_NE (instance, nullptr);

            for (auto& [name, value] : c.settings)
            {
                auto* p = findParameter (plugin, name);
                ASSERT_NE (p, nullptr) << name;

                for (auto* raw : instance->getParameters())
                    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (raw); ranged != nullptr && raw->getName (100) == name)
                        p->setParameter (ranged->convertTo0to1 (value), false);
            }
        }

        /** The sine's level (relative to the 0.25 written) over frames [start, end). */
        static double level (const juce::AudioBuffer<float>& b, int channel, int start, int end)
        {
            return componentLevel (b.getReadPointer (channel), start, end, 441.0, suiteEditRate) / 0.25;
        }

        ScopedTempFolder temp;
        ScopedPresetsFolder eqPresets { "#QEqualiser" }, crossoverPresets { "#QCrossover" };
        juce::File sine;
        juce::OwnedArray<Edit> edits;
    };
}

TEST_F (SuiteEffectsInEditTest, EachRendersItsBandsAndComesBackTheSameAfterSaving)
{
    for (auto& c : effectCases())
    {
        SCOPED_TRACE (c.name);
        const auto d = description (c.name);
        ASSERT_EQ (d.name, c.name);

        auto& e = makeEdit (VSTPlugin::create (d));
        auto* plugin = findExternalPlugin (e);
        ASSERT_NE (plugin, nullptr);
        auto* instance = plugin->getAudioPluginInstance();
        ASSERT_NE (instance, nullptr) << plugin->getLoadError();
        EXPECT_EQ (instance->getName(), c.name);
        // Its panel's title names the program's own effects as built in, as the Plugins page does.
        EXPECT_EQ (plugin->getSelectableDescription(), juce::String (c.name) + " (Built-in Plugin)");

        applySettings (*plugin, c);

        auto first = renderEdit (e, temp.folder.getChildFile ("first.wav"), suiteEditSeconds, suiteEditRate);
        ASSERT_EQ (first.getNumSamples(), suiteEditFrames);

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (toDb (level (first, ch, suiteEditFrames / 4, suiteEditFrames - 4096)), toDb (c.expectedGain), 0.05) << ch;

        auto file = temp.folder.getChildFile ("saved.quorvelleedit");
        ASSERT_TRUE (e.writeToFile (file));
        auto& reloaded = makeEdit (readSavedFilterState (file));
        auto* again = findExternalPlugin (reloaded);
        ASSERT_NE (again, nullptr);
        ASSERT_NE (again->getAudioPluginInstance(), nullptr);

        auto second = renderEdit (reloaded, temp.folder.getChildFile ("second.wav"), suiteEditSeconds, suiteEditRate);
        ASSERT_EQ (second.getNumSamples(), suiteEditFrames);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = suiteEditFrames / 4; i < suiteEditFrames - 4096; ++i)
                ASSERT_NEAR (second.getSample (ch, i), first.getSample (ch, i), 1.0e-6f) << ch << ", " << i;
    }
}

TEST_F (SuiteEffectsInEditTest, AnAutomatedGainFollowsItsCurveInTheRender)
{
    for (auto& c : effectCases())
    {
        SCOPED_TRACE (c.name);
        auto& e = makeEdit (VSTPlugin::create (description (c.name)));
        auto* plugin = findExternalPlugin (e);
        ASSERT_NE (plugin, nullptr);
        if (c.automated == nullptr)
            continue;

        applySettings (*plugin, c);
        auto* gain = findParameter (*plugin, c.automated);
        ASSERT_NE (gain, nullptr);

        gain->getCurve().addPoint (0.0, c.fromPosition, 0.0f);
        gain->getCurve().addPoint (0.5, c.fromPosition, 0.0f);
        gain->getCurve().addPoint (0.5, c.toPosition, 0.0f);
        gain->getCurve().addPoint (1.0, c.toPosition, 0.0f);
        plugin->updateInterpolatedPoints();

        auto out = renderEdit (e, temp.folder.getChildFile ("automated.wav"), suiteEditSeconds, suiteEditRate);
        ASSERT_EQ (out.getNumSamples(), suiteEditFrames);
        const double base = c.expectedGain;
        EXPECT_NEAR (toDb (level (out, 0, suiteEditFrames / 4, suiteEditFrames / 2 - 2048)), toDb (base), 0.05);
        EXPECT_NEAR (toDb (level (out, 0, suiteEditFrames / 2 + 2048, suiteEditFrames - 2048)), toDb (base) - 12.0, 0.05);
    }
}
