// The floating control that shows an automatable parameter's name and value and sets
// the parameter as it is dragged.
#pragma once

#include "FloatingControls.h"

#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>

/** A parameter in a floating horizontal dragger: 0 … 1 spans the parameter's range. */
class FloatingParameterControl  : public FloatingHorizontalPopupDragger
{
public:
    explicit FloatingParameterControl (quorvelle_engine::AutomatableParameter& p) : parameter (&p) {}

    juce::String getText() override
    {
        return parameter->getParameterName() + ": " + parameter->getCurrentValueAsString();
    }

    double getValue() override
    {
        const auto r = parameter->getValueRange();
        return r.getLength() > 0.0f ? (parameter->getCurrentValue() - r.getStart()) / r.getLength() : 0.0;
    }

    void setValue (double v) override
    {
        const auto r = parameter->getValueRange();
        parameter->setParameter (r.getStart() + (float) juce::jlimit (0.0, 1.0, v) * r.getLength(), false);
        repaint();
    }

private:
    quorvelle_engine::AutomatableParameter::Ptr parameter;
};
