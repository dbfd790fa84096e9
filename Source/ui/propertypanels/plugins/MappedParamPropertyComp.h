// A row of a plug-in panel's "MIDI Controller Mappings" tab: a mapped parameter's name and
// a bar showing and dragging its value, with the parameter's MIDI assignments drawn over
// it while MIDI learn is on.
#pragma once

#include "../../properties/PropertyComp.h"

#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>

class MidiLearnControl;

/** A horizontal bar filled to the parameter's value, with "name: value unit" over it.
    A plain drag follows the mouse x; shift, ctrl or command make it fine; moving more
    than 80 pixels up or down cancels the drag back to the value at mouse-down.
*/
class MappedParamSlider  : public juce::Component,
                           public Refreshable,
                           public juce::TooltipClient,
                           private quorvelle_engine::AutomatableParameter::Listener,
                           private juce::Timer
{
public:
    explicit MappedParamSlider (quorvelle_engine::AutomatableParameter&);
    ~MappedParamSlider() override;

    /** Recomputes the shown proportion and text; repaints when either changed. */
    void refresh() override;

    float getShownProportion() const noexcept       { return proportion; }
    const juce::String& getShownText() const noexcept { return text; }

    /** The parent row's tooltip (with the fine-drag hint when it is short), then
        "$slidercontrol".
    */
    juce::String getTooltip() override;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override  { repaint(); }
    void mouseExit (const juce::MouseEvent&) override   { repaint(); }

    /** The bar's proportion for a value of the parameter's range. */
    float proportionOf (float value) const noexcept;

private:
    void curveHasChanged() override                 { refresh(); }
    void timerCallback() override;

    quorvelle_engine::AutomatableParameter::Ptr parameter;
    float rangeStart = 0.0f, rangeEnd = 1.0f;
    float proportion = -1.0f, proportionAtMouseDown = 0.0f;
    juce::String text;
    int lastMouseX = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MappedParamSlider)
};

/** The row: the parameter's name as its label, the bar as its content. A shift-click on
    an assignment drawn over the row removes it.
*/
class MappedParamPropertyComp  : public LabeledPropertyComp
{
public:
    MappedParamPropertyComp (quorvelle_engine::AutomatableParameter&, const quorvelle_engine::SelectableList&);
    ~MappedParamPropertyComp() override;

    MappedParamSlider* getSlider() const noexcept   { return dynamic_cast<MappedParamSlider*> (content); }
    quorvelle_engine::AutomatableParameter& getParameter() const noexcept   { return *parameter; }

    void refresh() override;
    void mouseDown (const juce::MouseEvent&) override;
    void paintOverChildren (juce::Graphics&) override;

private:
    quorvelle_engine::AutomatableParameter::Ptr parameter;
    std::unique_ptr<MidiLearnControl> learnControl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MappedParamPropertyComp)
};
