// The automatable parameters of an external plug-in: one per exposed parameter of the
// instance, and the wrapper's own dry and wet levels.
#pragma once

#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTXML.h>

#include <atomic>

namespace quorvelle_engine
{

class VSTPlugin;

//==============================================================================
/** One parameter of an external plug-in instance, by index. A value set on it goes to
    the instance; a change that the instance reports is read on the message thread and
    taken as a user's change (so it is recorded while automation is written).
*/
class VSTAutomatableParameter  : public AutomatableParameter,
                                 public juce::AudioProcessorListener,
                                 private juce::AsyncUpdater
{
public:
    VSTAutomatableParameter (const juce::String& paramID, const juce::String& name,
                             VSTPlugin& owner, int parameterIndex);
    ~VSTAutomatableParameter() override;

    /** Starts following the instance (and sending values to it). */
    void attachToInstance (juce::AudioPluginInstance&);

    /** Stops following it; called before the instance is released. */
    void detachFromInstance();

    juce::String getParameterName() const override;
    juce::String getLabel() const override;
    juce::String getCurrentValueAsString() const override;
    juce::String valueToString (float value) const override;
    float stringToValue (const juce::String& text) const override;
    void parameterChangeGestureBegin() override;
    void parameterChangeGestureEnd() override;

    /** A user's change restarts the edit's plug-in change timer (not while loading);
        every value goes to the instance.
    */
    void parameterChanged (bool fromAutomation, float newValue) override;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    /** Takes the instance's current value without sending it back. */
    void readValueFromInstance();

    const int parameterIndex;

    /** A name chosen in place of the instance's: the full name from the plug-in's
        parameter description, or a name made unique; empty otherwise.
    */
    juce::String describedName;

    /** The description's entry for this parameter (its type, number of states and short
        names) and its value type (named ranges), or null. They belong to the owning
        plug-in's description, which outlives its parameters' use of it.
    */
    const VSTXML::Param* describedParam = nullptr;
    const VSTXML::ValueType* describedValueType = nullptr;

    /** The full name when it fits the length, else the description's short name that
        fits (the shortest first), else its longest one.
    */
    juce::String getParameterShortName (int maximumLength) const override;

    // The parameter's states, from the description: a "switch" or a parameter with more
    // than one state is discrete. Without a description it is continuous.
    bool isDiscrete() const override;
    int getNumberOfStates() const override;
    float getValueForState (int state) const override;
    int getStateForValue (float value) const override;
    bool hasLabels() const override;
    juce::String getLabelForValue (float value) const override;
    float snapToState (float value) const override;
    juce::StringArray getAllLabels() const override;

private:
    void handleAsyncUpdate() override;
    juce::AudioProcessorParameter* getInstanceParameter() const;

    // Released instances are deleted at least 100 ms later, so a pointer read just
    // before a detach stays valid for the call it is read for.
    std::atomic<juce::AudioPluginInstance*> instance { nullptr };

    JUCE_DECLARE_NON_COPYABLE (VSTAutomatableParameter)
};

//==============================================================================
/** The dry and the wet level of an external plug-in: linear gains from 0 to 1, shown
    and typed in decibels.
*/
class VSTWetDryAutomatableParam  : public AutomatableParameter
{
public:
    using AutomatableParameter::AutomatableParameter;

    /** "-INF dB" at or below -100 dB, else the level with one decimal and " dB". */
    juce::String valueToString (float gain) const override;

    /** 0 for a text with "INF", else 10^(dB / 20) of the number in the text. */
    float stringToValue (const juce::String& text) const override;
};

} // namespace quorvelle_engine
