// The number box, the endless slider and their rows.
#include "NumberPropertyComp.h"

#include <misc/LanguageManager.h>
#include <ui/ColourScheme.h>
#include <ui/LookAndFeelInstances.h>

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>

// Links sliders to rows that store their values as text. A change in the slider passes through
// sliderValueChanged to writeValue, which writes to the row and reads it back; refresh brings row
// changes the other way without notifying. Both end in updateText, which shows the display text
// kept by getCurrentValue. A write to the row can delete the control, so code that goes on
// afterwards checks a safe pointer first. The endless slider reuses this path but measures drags
// itself and returns to rest after the release is written.
juce::String makeDragControlTooltip (const juce::Component& control, bool addFineDragHint, const juce::String& helpKey)
{
    juce::String tip;

    if (auto* client = dynamic_cast<juce::TooltipClient*> (control.getParentComponent()))
        tip = client->getTooltip();

    if (addFineDragHint)
    {
        // The hint has to go before the first "$": "Gain$volume" becomes "Gain (...)$volume", and
        // the control's own key then follows at the end.
        const int dollar = tip.indexOfChar ('$');
        const auto text = dollar >= 0 ? tip.substring (0, dollar) : tip;
        const auto key = dollar >= 0 ? tip.substring (dollar) : juce::String();
        tip = text + " (" + TRANS("Press CTRL whist dragging to move more accurately") + ")" + key;
    }

    return tip + helpKey;
}

void TransportHoldDuringGesture::take (quorvelle_engine::Edit* edit)
{
    // The old hold is dropped before a new one is made, so two never overlap, and a null edit
    // leaves nothing held.
    hold.reset();

    if (edit != nullptr)
        hold = std::make_unique<quorvelle_engine::TransportControl::ScopedRebuildHold> (edit->getTransportControl());
}

//==============================================================================
NumberComp::NumberComp (bool editable, bool incDecButtons, bool releaseMarker, bool wheel,
                        ValueFromTextFunction fromText, double min, double max, double step,
                        double skew, void* context, quorvelle_engine::Edit* e)
    : minimum (min), maximum (max), interval (step),
      sendOnRelease (releaseMarker), wheelEnabled (wheel),
      valueFromText (fromText), valueFromTextContext (context), edit (e)
{
    setVisible (true);
    // The box listens to itself; this is how its value changes reach the row.
    addListener (this);
    setTextBoxStyle (juce::Slider::TextBoxLeft, ! editable, getWidth(), getHeight());

    if (incDecButtons)
    {
        setSliderStyle (juce::Slider::IncDecButtons);
        setIncDecButtonsMode (juce::Slider::incDecButtonsDraggable_AutoDirection);
    }
    else
    {
        setSliderStyle (juce::Slider::LinearBar);
    }

    // The range is set again by every refresh; setting it now keeps a box that has not
    // been refreshed yet within its own limits.
    if (maximum > minimum)
        setRange (minimum, maximum, interval);

    setSkewFactor (skew);
    lookAndFeelChanged();
}

NumberComp::~NumberComp()
{
    hold.release();
    removeListener (this);
}

// More than a getter: it also replaces displayText, so callers follow it with updateText. For a
// row named "Gain" holding -6 "quiet", it returns -6 and the box shows "Gain: quiet".
double NumberComp::getCurrentValue()
{
    auto* row = getParentRow (this);

    if (row == nullptr)
        return 0.0;

    const NumericValueText value (row->getValue().toString());
    displayText = value.displayText;

    // The base class formats the number here, because this class's own getTextFromValue would
    // return the display text that is being replaced.
    if (dynamic_cast<LabeledPropertyComp*> (row) != nullptr)
        displayText = row->getName() + ": " + (value.hasDisplayText ? value.displayText
                                                                     : juce::Slider::getTextFromValue (value.number));

    return value.number;
}

void NumberComp::writeValue (double v)
{
    juce::Component::SafePointer<NumberComp> self (this);

    if (auto* row = getParentRow (this))
    {
        // With an interval of 0.1 and a stored 2.0, a move to 2.04 is dropped and one to 2.2 is
        // written.
        if (interval <= std::abs (v - getCurrentValue()))
            row->setValue (juce::String (v));

        if (self == nullptr)
            return;

        // The row is read again because its display text may have changed with the value.
        getCurrentValue();
    }

    updateText();
}

void NumberComp::sliderValueChanged (juce::Slider*)
{
    writeValue (getValue());
}

void NumberComp::refresh()
{
    if (maximum > minimum)
        setRange (minimum, maximum, interval);

    // Read even in the middle of a drag, since the display text has to follow the row although the
    // slider's value does not.
    const double v = getCurrentValue();

    // While a button is held on the box or its children the user's value wins, so a refresh cannot
    // pull the slider back. Setting without notification keeps a refresh from writing to the row.
    if (! isMouseButtonDown (true))
        setValue (v, juce::dontSendNotification);

    updateText();
}

void NumberComp::startedDragging()
{
    restartUndoTimerFor (this);
}

void NumberComp::stoppedDragging()
{
    // A drag end reported outside a mouse-up, such as by a wheel step, is written at once.
    if (inMouseUp)
        releasePending = true;
    else
        writeRelease();
}

void NumberComp::writeRelease()
{
    juce::Component::SafePointer<NumberComp> self (this);

    if (sendOnRelease)
    {
        if (auto* row = getParentRow (this))
        {
            // A value of 0.5 is written as 0.5"release", with the marker in the place of a display
            // text. The interval is not tested, so the release is written even if the value did
            // not move.
            row->setValue (juce::String (getValue()) + "\"release\"");

            if (self == nullptr)
                return;

            getCurrentValue();
            updateText();
        }
    }

    restartUndoTimerFor (this);
}

void NumberComp::mouseDown (const juce::MouseEvent& e)
{
    // Taken before the slider handles the press, so that any change the press itself makes already
    // falls under the hold.
    if (edit != nullptr)
        hold.take (edit);

    juce::Slider::mouseDown (e);
}

void NumberComp::mouseUp (const juce::MouseEvent& e)
{
    hold.release();
    inMouseUp = true;
    releasePending = false;
    juce::Slider::mouseUp (e);
    inMouseUp = false;

    if (releasePending)
    {
        // Cleared before the call, since writeRelease may end with this box deleted and no member
        // may be touched after it.
        releasePending = false;
        writeRelease();
    }
}

void NumberComp::mouseExit (const juce::MouseEvent& e)
{
    hold.release();
    juce::Slider::mouseExit (e);
}

void NumberComp::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Without the wheel the event is used up here, so the panel does not scroll either.
    if (wheelEnabled)
        juce::Slider::mouseWheelMove (e, wheel);
}

void NumberComp::lookAndFeelChanged()
{
    juce::Slider::lookAndFeelChanged();
    LookAndFeelInstances::useNumberCompLookAndFeel (*this);
}

void NumberComp::resized()
{
    juce::Slider::resized();

    // Leaves up to 50 pixels for the buttons but gives the text at least half: a width of 200
    // gives 150 for text, a width of 80 gives 40.
    if (getSliderStyle() == juce::Slider::IncDecButtons)
        setTextBoxStyle (juce::Slider::TextBoxLeft, isTextBoxEditable() == false,
                         std::max (getWidth() / 2, getWidth() - 50), getHeight());

    // In a narrow box a few pixels of ordinary dragging would cross the whole range, so the speed
    // of the drag counts instead.
    setVelocityBasedMode (getWidth() < 50);
}

double NumberComp::getValueFromText (const juce::String& text)
{
    // A given converter replaces the parsing below entirely and gets the text unfiltered.
    if (valueFromText != nullptr)
        return valueFromText (valueFromTextContext, text);

    // Units and separators are dropped: "1,250.5 Hz" becomes "1250.5".
    const auto reduced = text.retainCharacters ("0123456789-.");

    // Text without a single digit is no number: the value stays as it is.
    if (! reduced.containsAnyOf ("0123456789"))
        return getValue();

    displayText = reduced;
    return juce::Slider::getValueFromText (reduced);
}

juce::String NumberComp::getTextFromValue (double v)
{
    // The number is ignored while there is a display text, so displayText must be brought up to
    // date before updateText is called.
    return displayText.isNotEmpty() ? displayText : juce::Slider::getTextFromValue (v);
}

juce::String NumberComp::getTooltip()
{
    juce::String parentTip;

    if (auto* client = dynamic_cast<juce::TooltipClient*> (getParentComponent()))
        parentTip = client->getTooltip();

    return makeDragControlTooltip (*this, parentTip.length() <= 39 && ! getVelocityBasedMode(), "$numbercontrol");
}

//==============================================================================
EndlessSlider::EndlessSlider (bool incDecButtons, double min, double max, double step)
    : NumberComp (false, incDecButtons, true, false, nullptr, min, max, 0.001, 1.0, nullptr, nullptr),
      stepPerPixel (step)
{
    setSliderStyle (juce::Slider::RotaryHorizontalDrag);
    setValue (restValue, juce::sendNotificationAsync);
}

void EndlessSlider::mouseDrag (const juce::MouseEvent& e)
{
    // Measured from the press, not from the last event: at 0.01 per pixel, a drag from x = 40 to
    // 65 gives 0.25, and back at 40 it is 0 again. The slider's own drag handling is not called.
    const int dx = juce::roundToInt (e.position.x - e.mouseDownPosition.x);
    const double v = juce::jlimit (minimum, maximum, dx * stepPerPixel);

    if (v != getValue())
        setValue (v, juce::sendNotificationAsync);
}

void EndlessSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Component::SafePointer<EndlessSlider> self (this);
    // The base must run first, because the release it writes uses the current value; resetting
    // earlier would report 0 instead of the last offset.
    NumberComp::mouseUp (e);

    if (self != nullptr)
        setValue (restValue, juce::sendNotificationAsync);
}

void EndlessSlider::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    auto& lf = getLookAndFeel();

    g.fillAll (lf.isColourSpecified (juce::Slider::backgroundColourId) ? lf.findColour (juce::Slider::backgroundColourId)
                                                                       : juce::Colours::black);

    bool enabled = true;

    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        enabled = enabled && c->isEnabled();

    const auto thumb = lf.findColour (juce::Slider::thumbColourId);
    juce::Colour colour;

    if (! enabled)
        colour = thumb.withAlpha ((juce::uint8) 0x7f);
    else if (isMouseButtonDown())
        colour = schemeColours.red.withAlpha ((juce::uint8) 0xb3);
    else if (isMouseOver())
        colour = thumb;
    else
        colour = thumb.withAlpha ((juce::uint8) 0xb3);

    g.setColour (colour);
    g.drawArrow ({ 0.3f * w, 0.5f * h, 0.1f * w, 0.5f * h }, 0.1f * h, 0.3f * h, 0.4f * h);
    g.drawArrow ({ 0.7f * w, 0.5f * h, 0.9f * w, 0.5f * h }, 0.1f * h, 0.3f * h, 0.4f * h);

    // The lower limit keeps the font height above zero when the control has no height yet.
    g.setFont (juce::Font (juce::jlimit (0.1f, 10000.0f, 0.5f * h), juce::Font::bold | juce::Font::italic));
    g.drawText ("drag", juce::Rectangle<float> (0.0f, 0.0f, std::ceil (w), std::ceil (h)),
                juce::Justification::centred, false);
}

//==============================================================================
NumberPropertyComp::NumberPropertyComp (const PropertyID& id, const juce::String& tip,
                                        const quorvelle_engine::SelectableList& list,
                                        bool editable, bool incDecButtons, double min, double max, double step,
                                        float width, double skew, bool releaseMarker,
                                        quorvelle_engine::AutomatableParameter::Ptr parameter, bool wheel,
                                        NumberComp::ValueFromTextFunction fromText, void* context,
                                        quorvelle_engine::Edit* edit)
    : LabeledPropertyComp (id, tip, list, width),
      AutomationParameterDropTargerComp (std::move (parameter))
{
    content = new NumberComp (editable, incDecButtons, releaseMarker, wheel, fromText, min, max, step,
                              skew, context, edit);
    addAndMakeVisible (content);
    // Without this the row would not receive the keyboard focus that focusGained acts on.
    setWantsKeyboardFocus (true);
    resized();
}

NumberPropertyComp::~NumberPropertyComp()
{
    releaseParameter();
}

void NumberPropertyComp::resized()
{
    // The label width plays no part, since the box's own text starts with the row's name; a 200 by
    // 20 row gets a 198 by 18 box.
    if (content != nullptr)
        content->setBounds (1, 1, std::max (0, getWidth() - 2), std::max (0, getHeight() - 2));
}

void NumberPropertyComp::focusGained (FocusChangeType cause)
{
    // Tabbing onto the row opens its typing field. Focus that lands here for any other
    // reason (the window taking the focus back, a neighbour going away) must not: the
    // open field holds the window modal, and the next click anywhere would only close it.
    if (cause != focusChangedByTabKey)
        return;

    if (auto* editor = getEditor())
        if (editor->isTextBoxEditable())
            editor->showTextBox();
}

void NumberPropertyComp::paintOverChildren (juce::Graphics& g)
{
    // Drawn over the children because the box covers nearly the whole row and would hide a
    // highlight painted beneath it.
    paintDropHighlight (g, getLocalBounds());
}

//==============================================================================
EndlessSliderPropertyComp::EndlessSliderPropertyComp (const PropertyID& id, const juce::String& tip,
                                                      const quorvelle_engine::SelectableList& list,
                                                      bool incDecButtons, double min, double max, double step)
    : LabeledPropertyComp (id, tip, list, 4.0f)
{
    // The slider paints just arrows and the word "drag", so the row has to show its name itself.
    showLabel = true;
    content = new EndlessSlider (incDecButtons, min, max, step);
    addAndMakeVisible (content);
    resized();
}
