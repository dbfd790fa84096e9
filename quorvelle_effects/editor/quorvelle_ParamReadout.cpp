// Parameter name labels and value readouts of the effect editors.
#include "quorvelle_ParamReadout.h"
#include "../framework/quorvelle_ParameterControls.h"
#include "../lookandfeel/quorvelle_PluginLookAndFeel.h"

namespace quorvelle
{

ParamReadout::ParamReadout (QuorvelleAudioProcessor& p, int i, juce::Justification j)
    : justification (j), processor (p), index (i),
      value (new ParameterValueSource (p.parameterState, p.getParameterIdentifier (i)))
{
    setJustificationType (j);
    setEditable (false, true, false);
    setColour (juce::Label::textColourId, juce::Colours::transparentBlack);
    value.addListener (&watcher);
    refresh();
}

ParamReadout::~ParamReadout()
{
    value.removeListener (&watcher);
}

juce::String ParamReadout::getValueText() const
{
    auto* p = processor.getRangedParameter (index);

    if (p == nullptr)
        return {};

    if (processor.hasValueToText (index))
        return p->getText (p->getValue(), 100);

    const int decimals = displayStep >= 1.0f ? 0 : displayStep >= 0.1f ? 1 : 2;
    return juce::String (p->convertFrom0to1 (p->getValue()), decimals) + " " + p->getLabel();
}

void ParamReadout::commitText (const juce::String& text)
{
    auto* p = processor.getRangedParameter (index);

    if (p == nullptr)
        return;

    if (processor.hasTextToValue (index))
    {
        p->setValueNotifyingHost (p->getValueForText (text));
        return;
    }

    // Through the value source: snapped, limited and normalised with the range's skew.
    value.setValue (text.getFloatValue());
}

void ParamReadout::editorShown (juce::TextEditor* editor)
{
    editor->setJustification (justification);
    editor->setFont (getFont());
    editor->setText (getValueText(), false);
    editor->moveCaretToEnd();
}

void ParamReadout::refresh()
{
    setText (getValueText(), juce::dontSendNotification);
    setColour (juce::Label::textColourId, findColour (isEnabled() ? PluginLookAndFeel::accentColourId
                                                                  : PluginLookAndFeel::inactiveColourId));
}

} // namespace quorvelle
