// Value sources, sliders and combo boxes bound to effect parameters; decibel texts.
#include "quorvelle_ParameterControls.h"

namespace quorvelle
{

// Connects editor controls to parameters in both directions. A write through the value source is
// snapped, limited and normalised before it goes to the host-notifying setter; the parameter state
// then calls parameterChanged, which tells the Value's listeners. Sliders and combo boxes use JUCE
// attachments instead, and the two text functions turn decibels into text and back. The source
// keeps a reference to the state, which must outlive it; an unknown identifier leaves a source
// that reads 0 and ignores writes.
ParameterValueSource::ParameterValueSource (juce::AudioProcessorValueTreeState& s, const char* id)
    : state (s), parameterID (id)
{
    parameter = state.getParameter (parameterID);
    valuePointer = state.getRawParameterValue (parameterID);

    if (parameter != nullptr)
    {
        range = parameter->getNormalisableRange();
        state.addParameterListener (parameterID, this);
    }
}

ParameterValueSource::~ParameterValueSource()
{
    if (parameter != nullptr)
        state.removeParameterListener (parameterID, this);
}

juce::var ParameterValueSource::getValue() const
{
    return valuePointer != nullptr ? (double) valuePointer->load() : 0.0;
}

void ParameterValueSource::setValue (const juce::var& newValue)
{
    auto v = (float) (double) newValue;

    if (parameter == nullptr)
        return;

    // Rounds to the nearest step counted from the start: with start 0 and interval 0.5, 1.3 gives
    // floor (3.1) = 3 steps, so 1.5. This comes before the limiting, since rounding can step past
    // the end.
    if (range.interval > 0.0f)
        v = range.start + range.interval * std::floor ((v - range.start) / range.interval + 0.5f);

    if (v <= range.start || range.end <= range.start)
        v = range.start;
    else if (v >= range.end)
        v = range.end;

    auto p = (v - range.start) / (range.end - range.start);

    // With skew 0.5, a position of 0.25 becomes 0.5.
    if (range.skew != 1.0f)
        p = std::pow (p, range.skew);

    parameter->setValueNotifyingHost (p);
}

void ParameterValueSource::parameterChanged (const juce::String&, float)
{
    // Listeners touch components: synchronously only where that is allowed.
    const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    sendChangeMessage (onMessageThread);
}

//==============================================================================
std::pair<std::unique_ptr<juce::Slider>, std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>>
    createParameterSlider (QuorvelleAudioProcessor& processor, int index)
{
    if ((unsigned) index >= (unsigned) processor.getParameters().size() || processor.getParameters()[index] == nullptr)
        return {};

    const juce::String id (processor.getParameterIdentifier (index));
    auto slider = std::make_unique<juce::Slider>();
    // The attachment gives the slider a range of its own, so the skew and suffix are set after it.
    // It refers to the slider and must be destroyed first, which the order of the pair's members
    // ensures.
    auto attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.parameterState, id, *slider);

    if (auto* p = processor.parameterState.getParameter (id))
    {
        slider->setSkewFactor (p->getNormalisableRange().skew);

        if (slider->getTextValueSuffix() != p->getLabel())
            slider->setTextValueSuffix (p->getLabel());
    }

    return { std::move (slider), std::move (attachment) };
}

std::pair<std::unique_ptr<juce::ComboBox>, std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>>
    createParameterComboBox (QuorvelleAudioProcessor& processor, int index, const juce::StringArray& items)
{
    if ((unsigned) index >= (unsigned) processor.getParameters().size() || processor.getParameters()[index] == nullptr)
        return {};

    auto box = std::make_unique<juce::ComboBox> (juce::String());
    box->setWantsKeyboardFocus (false);

    for (int i = 0; i < items.size(); ++i)
        box->addItem (items[i], i + 1);

    // The attachment works out the initial selection from the number of items, so they have to be
    // in the box by now.
    auto attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        processor.parameterState, juce::String (processor.getParameterIdentifier (index)), *box);

    return { std::move (box), std::move (attachment) };
}

//==============================================================================
std::function<juce::String (float)> getDecibelsToTextFunction()
{
    return [] (float d) -> juce::String
    {
        // Written as a negation so that NaN also shows as silence.
        if (! (d > -100.0f))
            return "-INF dB";

        return (d >= 0.0f ? "+" : "") + juce::String (d, 2) + " dB";
    };
}

std::function<float (const juce::String&)> getTextToDecibelsFunction()
{
    return [] (const juce::String& text) -> float
    {
        // The text this suite shows for silence ("-INF dB") reads back as silence too.
        if (text.trim().startsWithIgnoreCase ("-INF"))
            return -100.0f;

        return (float) text.getDoubleValue();
    };
}

} // namespace quorvelle
