// Parameter name labels and value readouts of the effect editors, with the typing of
// values into a readout.
#include "quorvelle_ParamReadout.h"
#include "../framework/quorvelle_ParameterControls.h"
#include "../lookandfeel/quorvelle_PluginLookAndFeel.h"
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle
{

namespace
{
    /** True when the text begins with a number: an optional sign, then digits, or a point
        followed by a digit.
    */
    bool startsWithNumber (const juce::String& text)
    {
        auto t = text.trimStart();

        // Spaces after the sign are dropped too, so "- 3 dB" still counts as a number.
        if (t.startsWithChar ('-') || t.startsWithChar ('+'))
            t = t.substring (1).trimStart();

        // An empty text gives a null character here and is refused, as is a lone point; ".5"
        // passes.
        return juce::CharacterFunctions::isDigit (t[0])
            || (t[0] == '.' && juce::CharacterFunctions::isDigit (t[1]));
    }
}

void ParamLabel::lookAndFeelChanged()
{
    juce::Label::lookAndFeelChanged();

    if (auto* lf = dynamic_cast<PluginLookAndFeel*> (&getLookAndFeel()))
        setFont (lf->getTextFont (13.0f).withPointHeight (13.0f));
}

void ParamLabel::parentHierarchyChanged()
{
    juce::Label::parentHierarchyChanged();
    // A label without a look-and-feel of its own takes its parents', so a new parent can bring
    // another font without a look-and-feel change being reported.
    lookAndFeelChanged();
}

//==============================================================================
ParamReadout::ParamReadout (QuorvelleAudioProcessor& p, int i, juce::Justification j)
    : justification (j), processor (p), index (i),
      value (new ParameterValueSource (p.parameterState, p.getParameterIdentifier (i))),
      range (0.0f, 1.0f, 0.0f, 1.0f)
{
    parameter = processor.getRangedParameter (index);

    // Without a parameter the range stays at the continuous 0 to 1 set above, and the readout
    // shows "0.00".
    if (parameter != nullptr)
        range = parameter->getNormalisableRange();

    value.addListener (this);
}

ParamReadout::~ParamReadout()
{
    // Closing discards a text still being typed and ends the desktop-wide listening. The pending
    // update is cancelled last, once no value change can queue another repaint.
    closeEditor();
    value.removeListener (this);
    value.referTo (juce::Value());
    cancelPendingUpdate();
}

juce::String ParamReadout::getValueText() const
{
    // The text is read from the parameter itself; the juce::Value only reports that a repaint is
    // due.
    if (parameter != nullptr && processor.hasValueToText (index))
        return parameter->getText (parameter->getValue(), 1000).trim();

    const float v = parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : 0.0f;
    // 3.14159 reads "3" with a step of 1, "3.1" with 0.1 and "3.14" with a step of 0, which means
    // a continuous range.
    const auto number = range.interval >= 1.0f ? juce::String (juce::roundToInt (v))
                                               : juce::String (v, range.interval >= 0.1f ? 1 : 2);
    const auto label = parameter != nullptr ? parameter->getLabel().trimEnd() : juce::String();
    return (number + " " + label).trim();
}

bool ParamReadout::commitText (const juce::String& text)
{
    if (parameter == nullptr)
        return false;

    const bool ownConversion = processor.hasTextToValue (index);

    // getFloatValue reads a text such as "abc" as 0, so without this test a slip of the keyboard
    // would set the parameter to 0. "-inf" passes only where the parameter's own conversion can
    // read it.
    if (! startsWithNumber (text) && ! (ownConversion && text.trim().startsWithIgnoreCase ("-inf")))
        return false;

    if (ownConversion)
    {
        // Told to the host as well, so that the edit knows it changed and automation
        // being written takes the typed value.
        parameter->setValueNotifyingHost (parameter->getValueForText (text));
        return true;
    }

    // Through the value source: snapped to the step, limited and normalised with the skew.
    value.setValue (text.getFloatValue());
    return true;
}

//==============================================================================
juce::Font ParamReadout::getReadoutFont() const
{
    if (auto* lf = dynamic_cast<PluginLookAndFeel*> (&getLookAndFeel()))
        return lf->getTextFont (13.0f);

    return juce::Font (13.0f);
}

void ParamReadout::paint (juce::Graphics& g)
{
    // The editor is not opaque, so the old value would show through the text being typed.
    if (editor != nullptr)
        return;

    g.setColour (findColour (isEnabled() ? PluginLookAndFeel::accentColourId
                                                    : PluginLookAndFeel::inactiveColourId));
    g.setFont (getReadoutFont());
    g.drawText (getValueText(), getLocalBounds(), justification, true);
}

void ParamReadout::resized()
{
    if (editor != nullptr)
        editor->setBounds (getLocalBounds());
}

void ParamReadout::mouseDown (const juce::MouseEvent& e)
{
    // While typing, this also hears every press on the desktop: one outside applies the text.
    if (editor != nullptr)
    {
        // The press may belong to another component, so its position is first converted to this
        // one's coordinates.
        if (! getLocalBounds().contains (e.getEventRelativeTo (this).getPosition()))
            commitEdit();

        return;
    }

    // Cleared before the tests below, so that a press they turn away, or the second press of a
    // double click, cannot go on with a sweep armed earlier.
    dragStartedHere = false;

    if (e.eventComponent != this || ! isEnabled())
        return;

    if (e.getNumberOfClicks() >= 2)
    {
        openEditor();
        return;
    }

    dragStartedHere = true;
    // Kept in normalised units, the ones mouseDrag adds to.
    dragStartValue = parameter != nullptr ? range.convertTo0to1 (parameter->convertFrom0to1 (parameter->getValue())) : 0.0f;
}

void ParamReadout::mouseDrag (const juce::MouseEvent& e)
{
    if (editor != nullptr || ! dragStartedHere || e.eventComponent != this || parameter == nullptr || ! isEnabled())
        return;

    const auto press = e.getMouseDownPosition();
    // The distance is taken from the press, not from the previous event, so small movements add up
    // even when each is less than one step of the range. Moving 30 pixels right and 20 up gives 30
    // - (-20) = 50, which adds 0.2; from 0.9 the result is limited to 1.
    const float moved = (float) ((e.x - juce::roundToInt (press.x)) - (e.y - juce::roundToInt (press.y)));
    parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, dragStartValue + moved * 0.004f));
}

//==============================================================================
void ParamReadout::openEditor()
{
    editor = std::make_unique<CentredTextEditor>();
    editor->setFont (getReadoutFont());
    editor->setJustification (justification);
    editor->setText (getValueText());
    editor->addListener (this);
    editor->setSelectAllWhenFocused (true);
    editor->setOpaque (false);
    editor->setBounds (getLocalBounds());
    addAndMakeVisible (editor.get());
    editor->grabKeyboardFocus();
    editor->selectAll();
    // A press on a component that takes no keyboard focus would not end the typing by itself;
    // mouseDown hears it through this listener.
    juce::Desktop::getInstance().addGlobalMouseListener (this);
    repaint();
}

void ParamReadout::closeEditor()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (this);

    // The member is null before the editor is destroyed and the listener is gone, so focus lost
    // during the destruction cannot reach commitEdit and apply a text that was cancelled.
    if (auto old = std::move (editor))
    {
        old->removeListener (this);
        old.reset();
    }

    repaint();
}

void ParamReadout::commitEdit()
{
    if (editor == nullptr)
        return;

    // Both texts are taken before closeEditor destroys the editor; the second is the value named
    // in the bubble if the typed one is refused.
    const auto text = editor->getText();
    const auto before = getValueText();
    closeEditor();

    if (! commitText (text) && parameter != nullptr)
        BubbleController::showBubbleMessage (TRANS("\"XYYX\" is not a value: it stays at ZXXZ")
                                                 .replace ("XYYX", text.trim()).replace ("ZXXZ", before),
                                             this);
}

void ParamReadout::cancelEdit()
{
    closeEditor();
}

} // namespace quorvelle
