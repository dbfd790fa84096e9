// The bindings of editor controls to an effect's parameters, and the suite's decibel texts.
#pragma once

#include "quorvelle_QuorvelleAudioProcessor.h"

namespace quorvelle
{

//==============================================================================
/** A juce::Value source that mirrors one parameter of a parameter state: reading gives
    the raw value, writing snaps, limits and normalises the value and sets the parameter
    notifying the host. A change made on the message thread reaches the Value's listeners
    at once; one made on another thread (automation on the audio thread) is posted to the
    message thread.
*/
class ParameterValueSource  : public juce::Value::ValueSource,
                              private juce::AudioProcessorValueTreeState::Listener
{
public:
    /** parameterID must live as long as the source (the effects' fixed identifier texts). */
    ParameterValueSource (juce::AudioProcessorValueTreeState&, const char* parameterID);
    ~ParameterValueSource() override;

    juce::var getValue() const override;
    void setValue (const juce::var&) override;

private:
    void parameterChanged (const juce::String&, float) override;

    juce::AudioProcessorValueTreeState& state;
    const char* parameterID;
    juce::RangedAudioParameter* parameter = nullptr;
    std::atomic<float>* valuePointer = nullptr;
    juce::NormalisableRange<float> range { 0.0f, 1.0f, 0.0f, 1.0f };

    JUCE_DECLARE_NON_COPYABLE (ParameterValueSource)
};

/** A slider attached to parameter index, with the parameter's skew and its unit as the
    text suffix; two nulls for an index the processor does not have.
*/
std::pair<std::unique_ptr<juce::Slider>, std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>>
    createParameterSlider (QuorvelleAudioProcessor&, int parameterIndex);

/** A combo box of the item texts (ids from 1) attached to parameter index; two nulls for
    an index the processor does not have.
*/
std::pair<std::unique_ptr<juce::ComboBox>, std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>>
    createParameterComboBox (QuorvelleAudioProcessor&, int parameterIndex, const juce::StringArray& items);

/** "-INF dB" at -100 and below; otherwise the sign for 0 and above, two decimals, " dB". */
std::function<juce::String (float)> getDecibelsToTextFunction();

/** "-INF" (any case) reads -100; otherwise the leading number of the text (0 without). */
std::function<float (const juce::String&)> getTextToDecibelsFunction();

} // namespace quorvelle
