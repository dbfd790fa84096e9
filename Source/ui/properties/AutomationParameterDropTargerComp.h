// The part of a number, slider, choice or button row that takes a dragged automatable
// parameter source and hands it the row's parameter.
#pragma once

#include <quorvelle_engine/model/automation/quorvelle_AutomationDragDropTarget.h>

/** A row mixes this in to stand for an automatable parameter: a parameter drag over the
    row highlights it (the row draws the frame while isDragOver is set) and a drop gives
    the source the row's parameter. A row without a parameter never highlights and
    ignores drops.
*/
class AutomationParameterDropTargerComp  : public quorvelle_engine::AutomationDragDropTarget
{
public:
    explicit AutomationParameterDropTargerComp (quorvelle_engine::AutomatableParameter::Ptr p)
        : parameter (std::move (p))
    {
        isDragOver = false;
    }

    /** Whether the row has a parameter. */
    bool hasAnAutomatableParameter() override                               { return parameter != nullptr; }

    /** The row's parameter (a new reference), or null. */
    quorvelle_engine::AutomatableParameter::Ptr getAssociatedParameter() override   { return parameter; }

    /** Releases the parameter (the rows do it at the point of their destruction the
        order of their parts asks for).
    */
    void releaseParameter() noexcept                                        { parameter = nullptr; }

    /** Draws the drop highlight over the whole row while a parameter drag is over it:
        a frame 2 pixels thick in the colour scheme's red.
    */
    void paintDropHighlight (juce::Graphics&, juce::Rectangle<int> rowArea) const;

    quorvelle_engine::AutomatableParameter::Ptr parameter;
};
