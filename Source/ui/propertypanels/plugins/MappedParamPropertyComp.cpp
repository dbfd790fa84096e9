// The rows of a plug-in panel's MIDI controller mappings tab.

#include "MappedParamPropertyComp.h"
#include "../../ColourScheme.h"
#include "../../MidiLearnComponents.h"

#include <quorvelle_engine/model/automation/quorvelle_MidiLearn.h>

using namespace quorvelle_engine;

//==============================================================================
MappedParamSlider::MappedParamSlider (AutomatableParameter& p)
    : parameter (&p)
{
    const auto range = p.getValueRange();
    rangeStart = range.getStart();
    // The end is never below the start, so the width used by proportionOf() and mouseDrag() cannot
    // be negative.
    rangeEnd = std::max (range.getStart(), range.getEnd());

    // Removing first keeps this slider from being registered twice.
    p.removeListener (this);
    p.addListener (this);
    // The value is also polled about 12 times a second, alongside the curveHasChanged() callback.
    startTimer (83);
    setVisible (true);
    refresh();
}

MappedParamSlider::~MappedParamSlider()
{
    // The parameter is reference-counted and can outlive the slider, so it must not keep a
    // listener that is about to be destroyed.
    parameter->removeListener (this);
    stopTimer();
}

float MappedParamSlider::proportionOf (float value) const noexcept
{
    if (rangeStart == rangeEnd)
        return rangeStart;

    // For a range of -12 to 12, a value of 6 gives 18 / 24 = 0.75. Values outside the range stop
    // at 0 or 1.
    return juce::jlimit (0.0f, 1.0f, (value - rangeStart) / (rangeEnd - rangeStart));
}

void MappedParamSlider::refresh()
{
    const float newProportion = proportionOf (parameter->getCurrentValue());
    const auto newText = parameter->getParameterName() + ": " + parameter->getCurrentValueAsString()
                           + " " + parameter->getLabel();

    // Both are compared because the text can change while the bar stays put, as when the value is
    // clamped at an end of the range.
    if (newProportion == proportion && newText == text)
        return;

    proportion = newProportion;
    text = newText;
    repaint();
}

void MappedParamSlider::timerCallback()
{
    // Only the proportion is compared here, which spares building the text on every tick when
    // nothing has moved.
    if (proportionOf (parameter->getCurrentValue()) != proportion)
        refresh();
}

juce::String MappedParamSlider::getTooltip()
{
    juce::String tip;

    if (auto* client = dynamic_cast<juce::TooltipClient*> (getParentComponent()))
        tip = client->getTooltip();

    if (tip.length() < 40)
    {
        // The hint goes before the first '$', so that any marker stays behind the readable text:
        // "Gain$x" becomes "Gain (hint)$x", and then "$slidercontrol" is appended.
        const int dollar = tip.indexOfChar ('$');
        const auto head = dollar < 0 ? tip : tip.substring (0, dollar);
        const auto tail = dollar < 0 ? juce::String() : tip.substring (dollar);
        tip = head + " (" + TRANS("Press CTRL whist dragging to move more accurately") + ")" + tail;
    }

    return tip + "$slidercontrol";
}

void MappedParamSlider::paint (juce::Graphics& g)
{
    const int W = std::max (getWidth() - 4, 0);
    const int H = std::max (getHeight() - 4, 0);
    const auto colour = schemeColours.glow;

    // The gradient spans the whole width rather than the filled part, so the bar's right edge
    // grows stronger as the value rises.
    g.setGradientFill (juce::ColourGradient (colour.withAlpha ((juce::uint8) 0x0c), 0.0f, 0.0f,
                                             colour.withAlpha ((juce::uint8) 0x33), (float) W, 0.0f, false));
    g.fillRoundedRectangle (2.0f, 2.0f, (float) juce::roundToInt (proportion * (float) W), (float) H, 2.0f);

    g.setColour (colour);
    g.setFont (juce::Font (getRowFontHeight (H)));
    g.drawText (text, 6, 2, std::max (W - 4, 0), H, juce::Justification::centredLeft, false);
}

void MappedParamSlider::mouseDown (const juce::MouseEvent& e)
{
    lastMouseX = e.x;
    // Kept so that a drag straying too far up or down can restore it.
    proportionAtMouseDown = proportion;
}

void MappedParamSlider::mouseDrag (const juce::MouseEvent& e)
{
    const int x = e.x;
    const int w = getWidth();

    // A zero width would divide by zero below.
    if (x == lastMouseX || w <= 0)
        return;

    float newProportion;

    if (e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isCommandDown())
    {
        // The fine step grows with the square of the mouse movement and is added to the current
        // proportion. At a width of 200, moving 10 pixels gives 98 * 0.5 / 40000, about 0.0012,
        // while 1 pixel gives the minimum of 0.0000125.
        const float d = (float) juce::jlimit (-w, w, x - lastMouseX);
        const float step = std::max (d * d - 2.0f, 1.0f) * 0.5f / (float) (w * w);
        newProportion = juce::jlimit (0.0f, 1.0f, proportion + (d < 0 ? -step : step));
    }
    else if (std::abs (juce::roundToInt (e.position.y - e.mouseDownPosition.y)) > 80)
    {
        newProportion = proportionAtMouseDown;
    }
    else
    {
        // A plain drag is absolute: x = 50 in a width of 200 sets 0.25, wherever the drag began.
        newProportion = (float) juce::jlimit (0, w, x) / (float) w;
    }

    // This reverses proportionOf(). The refresh that follows reads the parameter back, so the bar
    // shows the value it actually took.
    parameter->setParameter (rangeStart + newProportion * (rangeEnd - rangeStart), false);
    lastMouseX = x;
    refresh();
}

//==============================================================================
MappedParamPropertyComp::MappedParamPropertyComp (AutomatableParameter& p, const SelectableList& list)
    : LabeledPropertyComp (PropertyID (p.getParameterName()),
                           TRANS("Shows parameter assignments. Shift-click an assignment to remove it."), list, 4.0f),
      parameter (&p)
{
    showLabel = true;
    auto* s = new MappedParamSlider (p);
    content = s;
    addAndMakeVisible (s);
    resized();
    // The bar covers part of the row and receives the clicks there, so the row listens to it in
    // order to see shift-clicks in its own mouseDown().
    s->addMouseListener (this, true);
    learnControl = std::make_unique<MidiLearnControl> (-1, &p, schemeColours.glow.withAlpha ((juce::uint8) 0x4c));
}

MappedParamPropertyComp::~MappedParamPropertyComp()
{
    // The bar must stop reporting to the row before the row is gone.
    if (content != nullptr)
        content->removeMouseListener (this);

    // The control was given a plain pointer to the parameter, so it goes while the row's reference
    // still keeps that parameter alive.
    learnControl.reset();
}

void MappedParamPropertyComp::refresh()
{
    if (auto* s = getSlider())
        s->refresh();
}

void MappedParamPropertyComp::mouseDown (const juce::MouseEvent& e)
{
    // The event may come from the bar with the bar's coordinates, so it is converted to the row's
    // before looking for an assignment.
    if (e.mods.isShiftDown() && learnControl != nullptr)
        removeAssignmentAtPoint (*learnControl, getLocalBounds(), e.getEventRelativeTo (this).getPosition());
}

void MappedParamPropertyComp::paintOverChildren (juce::Graphics& g)
{
    // The base class paints first, which leaves the assignments on top.
    LabeledPropertyComp::paintOverChildren (g);

    if (MidiLearn::isActive() && learnControl != nullptr)
        drawAssignments (*learnControl, g, getLocalBounds());
}
