#pragma once

// Shared pieces of the effect suite's tests: a small effect of five parameters built on
// the framework, and a clean presets folder for each test.

#include <quorvelle_effects/framework/quorvelle_QuorvelleAudioProcessor.h>
#include <quorvelle_effects/framework/quorvelle_ParameterControls.h>
#include <tests/support/quorvelle_TestSupport.h>
#include <gtest/gtest.h>

namespace quorvelle_test
{
    /** Five parameters: alpha 0..1, bravo -10..10 (step 0.5), charlie 20..20000 (skew 0.3),
        delta 0..2 (step 1), echo in dB; factory programs "Full" (all five) and "Partial"
        (the first three).
    */
    class FiveKnobEffect  : public quorvelle::QuorvelleAudioProcessor
    {
    public:
        static quorvelle::EffectInfo getEffectInfo()
        {
            quorvelle::EffectInfo i;
            i.name = i.descriptiveName = i.identifier = "#QFive Knobs";
            i.manufacturerName = "Quorvelle";
            i.version = "1.0.0";
            return i;
        }

        FiveKnobEffect() : QuorvelleAudioProcessor (getEffectInfo())
        {
            addParameter ("Alpha", {}, { 0.0f, 1.0f }, {}, {}, 0.25f);
            addParameter ("Bravo", "st", { -10.0f, 10.0f, 0.5f }, {}, {}, 0.0f);
            addParameter ("Charlie", "Hz", { 20.0f, 20000.0f, 0.0f, 0.3f }, {}, {}, 1000.0f);
            addParameter ("Delta", {}, { 0.0f, 2.0f, 1.0f }, {}, {}, 1.0f);
            addParameter ("Echo", "dB", { -100.0f, 6.0f, 0.5f }, quorvelle::getDecibelsToTextFunction(),
                          quorvelle::getTextToDecibelsFunction(), -6.0f);
            parameterState.state = createProgramTree();
            addFactoryProgram ("Full", { 0.5f, 5.0f, 440.0f, 2.0f, -12.0f });
            addFactoryProgram ("Partial", { 0.75f, -5.0f, 200.0f });
            setCurrentProgram (0);
        }

        const char* getParameterIdentifier (int index) const override
        {
            static const char* const ids[] = { "alpha", "bravo", "charlie", "delta", "echo" };
            return juce::isPositiveAndBelow (index, 5) ? ids[index] : "";
        }

        bool hasEditor() const override                       { return false; }
        juce::AudioProcessorEditor* createEditor() override   { return nullptr; }

        /** Sets a parameter in its own units, as the host would. */
        void set (int index, float value)
        {
            auto* p = getRangedParameter (index);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        float get (int index) const     { return getParameterValueInUnits (index); }

        /** The parameter state tree's value of a PARAM, as stored. */
        juce::var stored (const char* id, const juce::Identifier& property = quorvelle::EffectIds::value) const
        {
            return parameterState.state.getChildWithProperty (quorvelle::EffectIds::id, id).getProperty (property);
        }
    };

    /** True once the effect's state tree holds the value of every parameter (the state
        takes a value set through a parameter on its timer) and no undo step is open: from
        then on a change is an undo step of its own, and one set before it is not.
    */
    inline bool isSettled (quorvelle::QuorvelleAudioProcessor& fx)
    {
        for (int i = 0; i < fx.getParameters().size(); ++i)
        {
            const auto stored = fx.parameterState.state.getChildWithProperty (quorvelle::EffectIds::id, fx.getParameterIdentifier (i))
                                                       .getProperty (quorvelle::EffectIds::value);

            if ((float) (double) stored != fx.getParameterValueInUnits (i))
                return false;
        }

        return fx.undoManager.getNumActionsInCurrentTransaction() == 0;
    }

    /** Empties an effect's presets folder before and after a test. */
    struct ScopedPresetsFolder
    {
        explicit ScopedPresetsFolder (const juce::String& effectName)
            : folder (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                        .getChildFile ("Audio/Presets/Quorvelle/" + effectName))
        {
            folder.deleteRecursively();
            folder.createDirectory();
        }

        ~ScopedPresetsFolder()     { folder.deleteRecursively(); }

        juce::File folder;
    };
}
