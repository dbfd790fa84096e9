// Dropping an automatable parameter onto a control: the target mix-in of the controls that
// stand for a parameter, and the source side of the controls that can be given one.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>

namespace quorvelle_engine
{

//==============================================================================
/** A control that can be given a parameter by dropping it onto a parameter's control
    (an LFO tile, an automation button).
*/
class ParameterisableDragDropSource
{
public:
    virtual ~ParameterisableDragDropSource() = default;

    /** Called first on every drop of this source onto a parameter target. */
    virtual void droppedOntoParameterTarget() = 0;

    /** Takes the parameter the target stands for. */
    virtual void assignParameter (AutomatableParameter::Ptr) = 0;
};

//==============================================================================
/** The mix-in of controls that stand for a parameter or a plug-in (property rows,
    equaliser points, the master volume, LFO and plug-in tiles): they accept the drag
    described as "automatableParamDrag" and hand their parameter to its source.
*/
class AutomationDragDropTarget  : public juce::DragAndDropTarget
{
public:
    AutomationDragDropTarget() = default;
    ~AutomationDragDropTarget() override = default;

    /** The description text of a drag that carries a parameter request. */
    static constexpr const char* dragDescription = "automatableParamDrag";

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;

    /** Ends the highlight; a ParameterisableDragDropSource is told of the drop and given
        the parameter for the drop, or, when there is none and the target asks for it,
        parameter learn starts. Other sources are ignored.
    */
    void itemDropped (const SourceDetails&) override;

    /** True when the control stands for a parameter now. */
    virtual bool hasAnAutomatableParameter() = 0;

    /** The parameter the control stands for. */
    virtual AutomatableParameter::Ptr getAssociatedParameter() = 0;

    /** The parameter a drop assigns; by default the associated one, without learn. */
    virtual AutomatableParameter::Ptr getParameterForDrop (bool& startLearn);

    /** Lets the user pick a parameter for the source; nothing by default (a plug-in
        tile offers its plug-in's parameters).
    */
    virtual void startParameterLearn (ParameterisableDragDropSource*)    {}

    /** True while a parameter drag is over the control: it draws its highlight. */
    bool isDragOver = false;

private:
    void repaintComponent();

    JUCE_DECLARE_NON_COPYABLE (AutomationDragDropTarget)
};

} // namespace quorvelle_engine
