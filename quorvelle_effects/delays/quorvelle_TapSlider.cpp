// The tap editor's parameter bars: binding, drawing, gestures and the value bubble.
#include "quorvelle_TapSlider.h"
#include "quorvelle_DelayDesignerAudioProcessorEditor.h"
#include "../framework/quorvelle_ParameterControls.h"
#include "../lookandfeel/quorvelle_PluginLookAndFeel.h"

namespace quorvelle
{

TapSlider::TapSlider (DelayDesignerAudioProcessor& p, int index, int enableIndex)
    : paramIndex (index), secondParamIndex (-1), enableParamIndex (enableIndex), processor (p)
{
    initialise();
}

// An enable index of -1 means no switching parameter: bind skips it and the bar is drawn as
// enabled.
TapSlider::TapSlider (DelayDesignerAudioProcessor& p, int index)
    : TapSlider (p, index, -1)
{
}

TapSlider::TapSlider (DelayDesignerAudioProcessor& p, int index, int secondIndex, int enableIndex)
    : paramIndex (index), secondParamIndex (secondIndex), enableParamIndex (enableIndex), processor (p)
{
    initialise();
}

TapSlider::~TapSlider()
{
    // The Values hold plain pointers to this slider, so they are detached before anything else is
    // torn down.
    for (auto* b : { &main, &second, &enable })
        b->value.removeListener (this);

    bubble.reset();
}

// Ties b to the parameter at index: the pointer for sending, the raw value for reading, the range
// for snapping, and a Value that reports changes. A negative index or an unknown identifier leaves
// b as it was, which is why the users of parameter test it for null.
void TapSlider::bind (Bound& b, int index)
{
    if (index < 0)
        return;

    const char* id = processor.getParameterIdentifier (index);
    auto& state = processor.parameterState;

    if (auto* parameter = state.getParameter (id))
    {
        b.parameter = parameter;
        b.raw = state.getRawParameterValue (id);
        b.range = state.getParameterRange (id);
        b.value.referTo (juce::Value (new ParameterValueSource (state, id)));
        b.value.addListener (this);
    }
}

void TapSlider::initialise()
{
    // Binding comes first because the slider's range below is taken from main.
    bind (main, paramIndex);
    bind (second, secondParamIndex);
    bind (enable, enableParamIndex);

    // The look-and-feel reads this as the thumb's radius: the whole height is the drag range.
    getProperties().set ("thumbSize", 0);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setSliderStyle (isPair() ? juce::Slider::TwoValueVertical : juce::Slider::LinearBarVertical);
    setRange (main.range.start, main.range.end, main.range.interval);
    setSkewFactor (main.range.skew);
    // Loaded last: values set before setRange would be limited to the slider's default range.
    loadValues();
}

void TapSlider::loadValues()
{
    if (isPair())
    {
        const double a = snapValue (rawOf (main), juce::Slider::notDragging);
        const double b = snapValue (rawOf (second), juce::Slider::notDragging);
        // The lower value becomes the minimum whichever parameter holds it: 800 and 200 give 200
        // to 800. No notification is sent, as it would run valueChanged() and write the values
        // just read back to the parameters.
        setMinAndMaxValues (juce::jmin (a, b), juce::jmax (a, b), juce::dontSendNotification);
    }
    else
    {
        setValue (rawOf (main), juce::dontSendNotification);
    }
}

void TapSlider::valueChanged (juce::Value& v)
{
    // A change of the enabling parameter changes only how the bar is drawn.
    if (! v.refersToSameSourceAs (enable.value))
        loadValues();

    repaint();
}

void TapSlider::send (const Bound& b, double v)
{
    if (b.parameter == nullptr)
        return;

    // Snapped in the parameter's own units first, then normalised, since the host takes 0 to 1. In
    // a linear range of 0 to 10 with steps of 1, 3.4 is sent as 0.3.
    const auto snapped = b.range.snapToLegalValue ((float) v);
    b.parameter->setValueNotifyingHost (b.range.convertTo0to1 (snapped));
}

// The slider's own callback for a moved value, carrying it to the parameters; the overload taking
// a Value works the other way.
void TapSlider::valueChanged()
{
    if (isPair())
    {
        // Both ends are read before either is sent: sending one reloads the slider from
        // the parameters, which still hold the other end's old value.
        const double low = getMinValue(), high = getMaxValue();

        // A pair is sent only when both parameters were found, never one end alone.
        if (main.parameter != nullptr && second.parameter != nullptr)
        {
            send (main, low);
            send (second, high);
        }
    }
    else
    {
        send (main, getValue());
    }

    // Must follow the sending, as the bubble's text is read from the parameters and not from the
    // slider.
    if (bubble != nullptr)
        showBubble();

    repaint();
}

juce::AttributedString tapBubbleText (const juce::Component& c, const juce::String& text)
{
    juce::AttributedString s;

    if (auto* lf = dynamic_cast<PluginLookAndFeel*> (&c.getLookAndFeel()))
        s.append (text, lf->getTextFont (13.0f), c.findColour (PluginLookAndFeel::mainTextColourId));
    else
        s.append (text, c.findColour (PluginLookAndFeel::mainTextColourId));

    return s;
}

void showTapBubble (juce::BubbleMessageComponent& bubble, juce::Component& c, const juce::AttributedString& text)
{
    // The bubble is a child of the editor, so it wouldn't pick up a look set nearer to the
    // component it points at.
    bubble.setLookAndFeel (&c.getLookAndFeel());
    // A time of 0 keeps the bubble up until it is clicked or destroyed. The final false stops it
    // from deleting itself, which the owner's unique_ptr does.
    bubble.showAt (&c, text, 0, true, false);
}

//==============================================================================
juce::AttributedString TapSlider::getBubbleText() const
{
    return tapBubbleText (*this, isPair() ? juce::String::formatted ("%.1f - %.1f", (double) rawOf (main), (double) rawOf (second))
                                          : juce::String::formatted ("%.1f", (double) rawOf (main)));
}

void TapSlider::showBubble()
{
    if (bubble != nullptr)
        showTapBubble (*bubble, *this, getBubbleText());
}

void TapSlider::startedDragging()
{
    // Without the editor as a parent there is no bubble, but the drag still works.
    if (auto* editor = findParentComponentOfClass<DelayDesignerAudioProcessorEditor>())
    {
        bubble = std::make_unique<juce::BubbleMessageComponent> (150);
        editor->addChildComponent (*bubble);
        showBubble();
    }

    // Begin and end of the gesture let the host treat the whole drag as one change; each begin
    // here is matched in stoppedDragging.
    for (auto* b : { &main, &second })
        if (b->parameter != nullptr)
            b->parameter->beginChangeGesture();
}

void TapSlider::stoppedDragging()
{
    bubble.reset();

    for (auto* b : { &main, &second })
        if (b->parameter != nullptr)
            b->parameter->endChangeGesture();
}

bool TapSlider::isTapFeatureEnabled() const
{
    if (enableParamIndex < 0)
        return true;

    // An enabling parameter that was asked for but not found counts as off.
    return enable.raw != nullptr && enable.raw->load() != 0.0f;
}

void TapSlider::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const int x0 = W / 4 - 1;

    g.setColour (findColour (juce::Slider::trackColourId));
    g.fillRect (x0, 0, 4, H);

    auto colour = findColour (PluginLookAndFeel::accentColourId);

    if (! isTapFeatureEnabled())
        colour = colour.withMultipliedAlpha (0.5f);

    g.setColour (colour);

    if (isPair())
    {
        const double pmin = valueToProportionOfLength (getMinValue());
        const double pmax = valueToProportionOfLength (getMaxValue());
        const int h = juce::roundToInt ((pmax - pmin) * H);
        const int o = juce::roundToInt (pmin * H);
        // y runs downwards, so the fill is measured up from the foot: proportions 0.25 and 0.75 at
        // height 100 fill y 25 to 75.
        g.fillRect (x0, H - o - h, 4, h);
        return;
    }

    const int f = juce::roundToInt (H * valueToProportionOfLength (getValue()));
    const int e = H - f;

    if (drawFromCentre)
    {
        // The fill runs between the middle and the value, one pixel past both. At height 100, 0.75
        // fills from y 24 for 27 pixels and 0.25 from y 49 for 27; a value at the centre still
        // leaves a 2-pixel mark.
        const int m = H / 2;

        if (e > m)
            g.fillRect (x0, m - 1, 4, e - m + 2);
        else
            g.fillRect (x0, e - 1, 4, m - e + 2);
    }
    else
    {
        g.fillRect (x0, H - f, 4, f);
    }
}

} // namespace quorvelle
