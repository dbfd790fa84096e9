// The slider bar and its row.
#include "SliderPropertyComp.h"

#include <ui/ColourScheme.h>

// Draws a value as a bar and turns horizontal drags into writes to the parent row. A press only
// records the mouse position and the proportion to return to. Each drag step sends a value to the
// row and then reads the row again; that read alone sets the proportion and text, so the bar shows
// what the row holds rather than what was asked for. Releasing the mouse ends the hold taken at
// the press.
SliderComp::SliderComp (quorvelle_engine::Edit* e, float min, float max, float s)
    : edit (e), minimum (min), maximum (max), skew (s)
{
    setVisible (true);
    setRepaintsOnMouseActivity (true);
    refresh();
}

void SliderComp::mouseDown (const juce::MouseEvent& e)
{
    if (edit != nullptr)
        hold.take (edit);

    lastMouseX = e.x;
    downProportion = proportion;
}

void SliderComp::mouseDrag (const juce::MouseEvent& e)
{
    const int x = e.x;

    if (x == lastMouseX)
        return;

    float p = juce::jlimit (0.0f, 1.0f, (float) x / (float) std::max (1, getWidth()));

    // This inverts the power used in paint, so that the bar's end follows the mouse: with skew 0.5
    // the middle gives 0.25, which paint draws at 0.5. At the left edge the logarithm is minus
    // infinity, which a positive skew turns back into 0.
    if (skew != 1.0f)
        p = std::exp (std::log (p) / skew);

    if (e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isCommandDown())
    {
        // The distance counts from the last handled move, not from the press: 10 pixels add 99 *
        // 0.000078125, about 0.0077 of the range, and 80 or more add about 0.5. The mouse's own
        // place on the bar is ignored here.
        const int g = juce::jlimit (-80, 80, x - lastMouseX);
        float step = (float) std::max (g * g - 1, 1) * 0.000078125f;

        if (x < lastMouseX)
            step = -step;

        p = juce::jlimit (0.0f, 1.0f, proportion + step);
    }
    else if (std::abs (e.getDistanceFromDragStartY()) >= 81)
    {
        p = downProportion;
    }

    if (auto* row = getParentRow (this))
    {
        // A write may lead to this bar being deleted, so no member is touched after it until the
        // pointer has been checked.
        juce::Component::SafePointer<SliderComp> self (this);
        row->setValue (juce::String ((maximum - minimum) * p + minimum));

        if (self == nullptr)
            return;
    }

    lastMouseX = x;
    refresh();
}

void SliderComp::mouseUp (const juce::MouseEvent&)
{
    hold.release();
}

void SliderComp::mouseExit (const juce::MouseEvent&)
{
    hold.release();
}

void SliderComp::refresh()
{
    auto* row = getParentRow (this);

    if (row == nullptr)
        return;

    const auto s = row->getValue().toString();
    const NumericValueText value (s);
    const auto text = value.hasDisplayText ? value.displayText : s;
    const float range = maximum - minimum;
    // An empty or reversed range shows 0 instead of dividing by it. From -10 to 10, a value of 5
    // gives 0.75.
    const float newProportion = range > 0.0f ? juce::jlimit (0.0f, 1.0f, ((float) value.number - minimum) / range) : 0.0f;
    const auto newText = row->getName() + ": " + text;

    if (newText != displayText || newProportion != proportion)
    {
        displayText = newText;
        proportion = newProportion;
        repaint();
    }
}

void SliderComp::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto glow = schemeColours.glow;

    g.setGradientFill (juce::ColourGradient (glow.withAlpha ((juce::uint8) 0x0c), 2.0f, 0.0f,
                                             glow.withAlpha ((juce::uint8) 0x33), (float) w - 2.0f, 0.0f, false));
    g.fillAll();

    const float d = skew != 1.0f ? std::pow (proportion, skew) : proportion;
    g.setColour (glow.withAlpha ((juce::uint8) 0x33));
    // At width 105 a proportion of 0.5 fills 52 pixels; at 0 a sliver of 2 pixels stays visible.
    g.fillRoundedRectangle (2.0f, 2.0f, (float) (juce::roundToInt ((float) (w - 5) * d) + 2), (float) (h - 4), 2.0f);

    g.setColour (glow);
    g.setFont (juce::Font (std::min (0.8f * (float) h, 16.0f)));
    g.drawFittedText (displayText, 6, 0, std::max (w - 6, 0), h, juce::Justification::centredLeft, 1);
}

juce::String SliderComp::getTooltip()
{
    juce::String parentTip;

    if (auto* client = dynamic_cast<juce::TooltipClient*> (getParentComponent()))
        parentTip = client->getTooltip();

    return makeDragControlTooltip (*this, parentTip.length() < 40, "$slidercontrol");
}

//==============================================================================
SliderPropertyComp::SliderPropertyComp (quorvelle_engine::Edit* edit, const PropertyID& id, const juce::String& tip,
                                        const quorvelle_engine::SelectableList& list,
                                        quorvelle_engine::AutomatableParameter::Ptr parameter,
                                        float min, float max, float skew)
    : LabeledPropertyComp (id, tip, list, 4.0f),
      AutomationParameterDropTargerComp (std::move (parameter))
{
    content = new SliderComp (edit, min, max, skew);
    addAndMakeVisible (content);
    resized();
}

SliderPropertyComp::~SliderPropertyComp()
{
    releaseParameter();
}

void SliderPropertyComp::paintOverChildren (juce::Graphics& g)
{
    paintDropHighlight (g, getLocalBounds());
}
