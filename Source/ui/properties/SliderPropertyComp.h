// The slider row: a bar the editor draws itself, showing a value between a minimum and
// a maximum, with a fine drag under a modifier key.
#pragma once

#include "NumberPropertyComp.h"

/** A bar showing its row's value as a proportion of its range (through a skew), with the
    row's name and the value's text over it. Dragging writes the value under the mouse;
    with shift, ctrl or command held each move adds a small step that grows with the
    speed; dragging 81 pixels or more off the bar returns to the value at the press.
*/
class SliderComp  : public juce::Component,
                    public Refreshable,
                    public juce::TooltipClient
{
public:
    SliderComp (quorvelle_engine::Edit*, float minimum, float maximum, float skew);

    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void refresh() override;
    juce::String getTooltip() override;

    float getProportion() const noexcept                { return proportion; }
    const juce::String& getDisplayText() const noexcept { return displayText; }
    bool isHoldingTransport() const noexcept            { return hold.isHeld(); }

    quorvelle_engine::Edit* const edit;

private:
    float proportion = 0.0f, downProportion = 0.0f;
    juce::String displayText;
    int lastMouseX = 0;

public:
    const float minimum, maximum, skew;

private:
    TransportHoldDuringGesture hold;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderComp)
};

/** The slider row: the bar fills the row and shows the row's name itself. */
class SliderPropertyComp  : public LabeledPropertyComp,
                            public AutomationParameterDropTargerComp
{
public:
    SliderPropertyComp (quorvelle_engine::Edit*, const PropertyID&, const juce::String& tooltip,
                        const quorvelle_engine::SelectableList&, quorvelle_engine::AutomatableParameter::Ptr,
                        float minimum, float maximum, float skew);
    ~SliderPropertyComp() override;

    SliderComp* getEditor() const noexcept      { return dynamic_cast<SliderComp*> (content); }

    void paintOverChildren (juce::Graphics&) override;
};
