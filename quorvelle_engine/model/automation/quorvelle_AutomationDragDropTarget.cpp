// Dropping an automatable parameter onto a control.
#include <quorvelle_engine/model/automation/quorvelle_AutomationDragDropTarget.h>

namespace quorvelle_engine
{

bool AutomationDragDropTarget::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description.toString() == dragDescription;
}

void AutomationDragDropTarget::itemDragEnter (const SourceDetails&)
{
    // Only a control that has a parameter now is highlighted; itemDropped does not look at this
    // flag, so a target without one can still start learn.
    isDragOver = hasAnAutomatableParameter();
    repaintComponent();
}

void AutomationDragDropTarget::itemDragExit (const SourceDetails&)
{
    isDragOver = false;
    repaintComponent();
}

void AutomationDragDropTarget::itemDropped (const SourceDetails& details)
{
    isDragOver = false;
    repaintComponent();

    auto* source = dynamic_cast<ParameterisableDragDropSource*> (details.sourceComponent.get());

    if (source == nullptr)
        return;

    // Told before the parameter is looked up, so the source hears of the drop even when nothing is
    // assigned.
    source->droppedOntoParameterTarget();
    bool startLearn = false;

    // A parameter takes precedence: startLearn counts only when none is returned.
    if (auto parameter = getParameterForDrop (startLearn))
        source->assignParameter (parameter);
    else if (startLearn)
        startParameterLearn (source);
}

AutomatableParameter::Ptr AutomationDragDropTarget::getParameterForDrop (bool& startLearn)
{
    startLearn = false;
    return getAssociatedParameter();
}

void AutomationDragDropTarget::repaintComponent()
{
    // The mix-in is no component itself, so the cast looks for one in the complete object.
    if (auto* c = dynamic_cast<juce::Component*> (this))
        c->repaint();
}

} // namespace quorvelle_engine
