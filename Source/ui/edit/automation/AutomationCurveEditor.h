#pragma once

// The automation curve of one parameter, drawn and edited over a track's clip lane, with
// the track's three automation buttons in its top right corner.

#include <quorvelle_engine/utilities/quorvelle_CurveEditor.h>
#include <quorvelle_engine/utilities/quorvelle_ValueTreeAllEventListener.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>

namespace quorvelle_engine { class Track; }

class AutomationButton;
class AutomationTrackButton;
class RemoveAutomationTrackButton;

//==============================================================================
/** A selected point of an automation curve. It exists exactly while it is selected:
    deselecting it deletes it.
*/
class AutomationCurveEditorPoint  : public quorvelle_engine::CurveEditorPoint
{
public:
    using CurveEditorPoint::CurveEditorPoint;

    juce::String getSelectableDescription() override;
    void selectionStateChanged (bool isNowSelected) override;
};

//==============================================================================
/** Binds the curve editor to the automation curve of the parameter its track shows
    (or, in subclasses, the parameter a clip effect names). Unbound, it draws nothing
    and only its buttons take the mouse.
*/
class AutomationCurveEditor  : public quorvelle_engine::CurveEditor,
                               private quorvelle_engine::ValueTreeAllEventListener,
                               private quorvelle_engine::AutomatableParameter::Listener
{
public:
    /** With a track, the "A" and "+" buttons (and "-" on an automation track) are made. */
    AutomationCurveEditor (quorvelle_engine::EditViewState&, quorvelle_engine::SelectionManager&,
                           quorvelle_engine::Track*);
    ~AutomationCurveEditor() override;

    /** Rebinds to findCurveParameter's answer when it differs from the bound one. */
    void updateCurveSource();

    /** The parameter whose curve should show: the track's shown parameter. */
    virtual quorvelle_engine::AutomatableParameter* findCurveParameter();

    quorvelle_engine::AutomatableParameter* getParameter() const noexcept  { return parameter.get(); }
    quorvelle_engine::Track* getCurveTrack() const noexcept override        { return track; }

    AutomationButton* getAutomationButton() const noexcept                 { return automationButton; }
    AutomationTrackButton* getAddTrackButton() const noexcept              { return addTrackButton; }
    RemoveAutomationTrackButton* getRemoveTrackButton() const noexcept     { return removeTrackButton; }

    //==============================================================================
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    juce::String getTooltip() override;

    float getValueAt (double) override;
    double getPointTime (int) override;
    float getPointValue (int) override;
    float getPointCurve (int) override;
    void removePoint (int) override;
    int addPoint (double, float, float) override;
    int getNumPoints() override;
    PointValues getPointValues (int) override;
    std::pair<double, float> getCurveHandlePosition (int) override;
    std::pair<double, float> getBezierControlPoint (int) override;
    int nextIndexAfter (double) override;
    void getBezierEnds (int, double&, float&, double&, float&) override;
    int movePoint (int, bool removeIntermediatePoints, double, float) override;
    void setValueWhenNoPoints (float) override;
    quorvelle_engine::CurveEditorPoint* createPoint (int) override;
    int setPointCurve (int, float) override;
    juce::String getCurveName() override;
    int getLabelRightEdge() override;
    quorvelle_engine::Selectable* getItem() override;
    bool isCurveAvailable() override        { return parameter != nullptr; }
    void updateFromModel() override         { updateCurveSource(); }

    juce::Colour getCurveColour() override;
    juce::Colour getLabelTextColour() override;
    juce::Colour getSelectedPointColour() override;
    juce::Colour getBackgroundColour() override;
    juce::Colour getLabelBackgroundColour() override;
    juce::Colour getPointColour() override;

    void showBubbleForPointUnderMouse() override;
    void hideBubble() override;

    /** The text of the value bubble of the point or handle under the mouse (empty when
        neither is), and its 11 x 11 area.
    */
    juce::String getBubbleText (juce::Rectangle<int>& area);

private:
    quorvelle_engine::Track* track = nullptr;
    AutomationButton* automationButton = nullptr;
    AutomationTrackButton* addTrackButton = nullptr;
    RemoveAutomationTrackButton* removeTrackButton = nullptr;
    quorvelle_engine::AutomatableParameter::Ptr parameter;
    juce::ValueTree curveState;

    /** The points read so far since the curve last changed, each read once: repaints of
        a curve that did not change (the cursor, the mouse, scrolling) read nothing from
        its trees. A time that is not a number marks a point not read yet.
    */
    std::vector<PointValues> pointCopy;

    quorvelle_engine::AutomationCurve* getCurve() const;
    void forgetPointCopy() noexcept         { pointCopy.clear(); }
    void valueTreeChanged() override        { forgetPointCopy(); repaint(); }
    void curveHasChanged() override         { forgetPointCopy(); repaint(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutomationCurveEditor)
};
