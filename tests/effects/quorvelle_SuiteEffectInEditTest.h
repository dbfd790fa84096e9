#pragma once

// An edit of one track playing a sine through one of the suite's effects, for the tests
// that create, render, save and reload the effects as plug-ins of an edit.

#include "plugins/quorvelle_ExternalPluginTestHelpers.h"
#include "quorvelle_EffectTestHelpers.h"
#include <quorvelle_effects/quorvelle_EffectSuite.h>
#include <quorvelle_effects/framework/quorvelle_QuorvelleAudioProcessor.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_test
{
    using namespace quorvelle_engine;
    constexpr double suiteTestRate = 44100.0;
    constexpr double suiteTestSeconds = 1.0;

    class SuiteEffectInEditTest  : public EditTest
    {
    public:
        /** The rate and length of the sine and of every render, and its frames. */
        static constexpr double rate = suiteTestRate, seconds = suiteTestSeconds;
        static constexpr int numFrames = (int) (rate * seconds);

    protected:
        void SetUp() override
        {
            EditTest::SetUp();
            quorvelle::installEffectSuite (filterManager());
            sine = writeSineFile (temp.folder.getChildFile ("sine.wav"), suiteTestSeconds, suiteTestRate);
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

        static quorvelle::QuorvelleAudioProcessor* effectOf (VSTPlugin* plugin)
        {
            return plugin == nullptr ? nullptr : dynamic_cast<quorvelle::QuorvelleAudioProcessor*> (plugin->getAudioPluginInstance());
        }

        /** Sets a parameter in its own units the way the edit does, through the plug-in's
            automatable parameter, so that renders and saved edits hold it.
        */
        static void set (VSTPlugin& plugin, const char* id, float v)
        {
            auto* fx = effectOf (&plugin);
            ASSERT_NE (fx, nullptr);
            auto* p = fx->getRangedParameter (fx->findParameterIndex (id));
            ASSERT_NE (p, nullptr) << id;
            auto* automatable = findParameter (plugin, p->getName (100));
            ASSERT_NE (automatable, nullptr) << id;
            automatable->setParameter (p->convertTo0to1 (v), false);
        }

        static float rmsDb (const juce::AudioBuffer<float>& b, int start, int end)
        {
            return juce::Decibels::gainToDecibels (b.getRMSLevel (0, start, end - start), -200.0f);
        }

        ScopedTempFolder temp;
        ScopedPresetsFolder presets[7] { ScopedPresetsFolder ("#QCompressor"), ScopedPresetsFolder ("#QLimiter"),
                                         ScopedPresetsFolder ("#QGate/Expander"), ScopedPresetsFolder ("#QBus Compressor"),
                                         ScopedPresetsFolder ("#QDucker"), ScopedPresetsFolder ("#QStereo Delay"),
                                         ScopedPresetsFolder ("#QTape Delay") };
        juce::File sine;
        juce::OwnedArray<Edit> edits;
    };
}

