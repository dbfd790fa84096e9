// The panels of the make-mono, normalise and step-volume clip effects.
#pragma once

#include "../../properties/UIPropertySet.h"

//==============================================================================
/** The make-mono effect: which channels make the mono signal. */
class MakeMonoEffectSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** The three choices of the "Make mono" row, translated, by channels index. */
    static juce::StringArray getChoices();
};

//==============================================================================
/** The normalise effect: the peak level to normalise to. */
class NormaliseEffectSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;
};

//==============================================================================
/** The step-volume effect: step length, crossfade and the step pattern. */
class StepVolumeEffectSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** The twelve step lengths "1 beat" to "1/64 beat". */
    static juce::StringArray getStepLengthChoices();

    /** The length in beats of a step-length choice; 0 for any other text. */
    static double getStepLengthInBeats (const juce::String&);
};
