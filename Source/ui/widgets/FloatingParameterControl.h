// The floating control that shows an automatable parameter's name and value and sets
// the parameter as it is dragged.
#pragma once

#include "FloatingControls.h"

#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>

/** A parameter in a floating horizontal dragger: 0 … 1 spans the parameter's range.
    Its whole life is one change gesture of the parameter, so that a plug-in records the
    drag as one move.
*/
class FloatingParameterControl  : public FloatingHorizontalPopupDragger
{
public:
    explicit FloatingParameterControl (quorvelle_engine::AutomatableParameter& p)
        : parameter (&p), name (p.getParameterName())
    {
        updateValueText();
        parameter->parameterChangeGestureBegin();
    }

    ~FloatingParameterControl() override
    {
        parameter->parameterChangeGestureEnd();
    }

    juce::String getText() override
    {
        return name + ": " + valueText;
    }

    double getValue() override
    {
        const auto r = parameter->getValueRange();

        if (r.getLength() <= 0.0f)
            return 0.0;

        return juce::jlimit (0.0, 1.0, (double) (parameter->getCurrentValue() - r.getStart()) / r.getLength());
    }

    void setValue (double v) override
    {
        const auto r = parameter->getValueRange();
        parameter->setParameter (r.getStart() + (float) juce::jlimit (0.0, 1.0, v) * r.getLength(), false);
        updateValueText();
        repaint();
    }

    /** The label of the current state for a parameter with labelled states, else the
        parameter's value text.
    */
    void updateValueText()
    {
        if (parameter->getNumberOfStates() > 0 && parameter->hasLabels())
            valueText = parameter->getLabelForValue (parameter->getCurrentValue());
        else
            valueText = parameter->getCurrentValueAsString();
    }

private:
    quorvelle_engine::AutomatableParameter::Ptr parameter;
    juce::String name, valueText;
};
