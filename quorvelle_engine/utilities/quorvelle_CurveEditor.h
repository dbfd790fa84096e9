#pragma once

// The base component that draws a curve of points over a track's time line and edits it
// with the mouse: automation curves, the tempo curve and the curves of clip effects.

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>
#include <quorvelle_engine/utilities/quorvelle_CurveEditorPoint.h>
#include <quorvelle_engine/utilities/quorvelle_MouseHoverDetector.h>
#include <quorvelle_engine/utilities/quorvelle_TransparentToMouseInTrackItemComp.h>

#include <utility>
#include <vector>

namespace quorvelle_engine
{

class Edit;
class EditViewState;
class SelectionManager;

/** Shows one curve (points with a time, a value and a curve value bending the segment
    to the next point) laid over the visible time range, and edits it: clicks select
    points, drags move points, bend segments or move whole segments, double-clicks add
    and remove points.

    The subclass supplies the curve through the model operations below and the colours;
    the base keeps no copy of the points and asks the model again on every use, so the
    model may change between calls. The owner sets startTime and endTime whenever its
    visible range changes, and the bounds. Message thread only.
*/
class CurveEditor  : public juce::Component,
                     public SelectableListener,
                     public juce::ChangeListener,
                     public juce::TooltipClient,
                     public MouseHoverDetector,
                     public TransparentToMouseInTrackItemComp,
                     public CurveEditorPoint::Editor
{
public:
    /** Starts listening to the selection manager; the editor stays on top of its siblings. */
    CurveEditor (EditViewState&, SelectionManager&);

    /** Deselects this editor's points everywhere and deletes the child components. */
    ~CurveEditor() override;

    //==============================================================================
    /** The model: a curve in time order. */
    virtual float getValueAt (double time) = 0;
    double getPointTime (int index) override = 0;
    virtual float getPointValue (int index) = 0;
    virtual float getPointCurve (int index) = 0;
    virtual void removePoint (int index) = 0;

    /** A point's time, value and curve together. */
    struct PointValues
    {
        double time = 0.0;
        float value = 0.0f, curve = 0.0f;
    };

    /** Reads getPointTime, getPointValue and getPointCurve at once. Painting reads each
        point in view through this, so a subclass may answer from a copy of the points
        that it keeps up to date with the model.
    */
    virtual PointValues getPointValues (int index);
    /** Inserts a point in time order; its index, or -1 when nothing was added. */
    virtual int addPoint (double time, float value, float curve) = 0;
    virtual int getNumPoints() = 0;
    /** Where the handle of the segment from point index to index + 1 is drawn. */
    virtual std::pair<double, float> getCurveHandlePosition (int index) = 0;
    /** The control point of the quadratic curve of a bent segment. */
    virtual std::pair<double, float> getBezierControlPoint (int index) = 0;
    /** The first point at or after the time; getNumPoints() when there is none. */
    virtual int nextIndexAfter (double time) = 0;
    /** For a strongly bent segment, where its curved part starts and ends. */
    virtual void getBezierEnds (int index, double& startTime, float& startValue, double& endTime, float& endValue) = 0;
    /** Moves a point, kept between its neighbours; with the flag the points between its
        old and new time go first. The point's index afterwards.
    */
    virtual int movePoint (int index, bool removeIntermediatePoints, double time, float value) = 0;
    /** The value of the curve while it has no points. */
    virtual void setValueWhenNoPoints (float value) = 0;
    /** A new selectable for the point, owned by the selection that receives it. */
    virtual CurveEditorPoint* createPoint (int index) = 0;
    virtual int setPointCurve (int index, float curve) = 0;
    virtual juce::String getCurveName() = 0;
    /** Where the name label ends on the right, in pixels. */
    virtual int getLabelRightEdge() = 0;
    /** The object the curve belongs to; null makes the editor ignore the mouse. */
    virtual Selectable* getItem() = 0;
    virtual bool isCurveAvailable() = 0;
    /** Rereads range and display settings from the model. */
    virtual void updateFromModel() = 0;

    virtual juce::Colour getCurveColour() = 0;
    virtual juce::Colour getLabelTextColour() = 0;
    virtual juce::Colour getSelectedPointColour() = 0;
    virtual juce::Colour getBackgroundColour() = 0;
    virtual juce::Colour getLabelBackgroundColour() = 0;
    virtual juce::Colour getPointColour() = 0;

    /** Shows and hides the value bubble of the point or handle under the mouse. */
    virtual void showBubbleForPointUnderMouse() = 0;
    virtual void hideBubble() = 0;

    /** Called instead of the base's undo handling when useUndoTransactions is false. */
    virtual void dragStarted() {}
    virtual void dragEnded() {}

    //==============================================================================
    /** Selects the point unless the index is out of range or it is selected already. */
    void selectPoint (int index, bool addToSelection);

    /** True when the selection holds a point of this editor with that index. */
    bool isPointSelected (int index);

    /** True when the selection holds any point of this editor. */
    bool isAnyPointSelected();

    /** 2 while the mouse is over the editor, its item is selected or one of its points is,
        otherwise 1; repaints on a change.
    */
    void updateLineThickness() override;

    /** Finds the point, curve handle and segment under the pixel. */
    void updatePointUnderMouse (int x, int y);

    //==============================================================================
    float timeToX (double t) const noexcept;
    double xToTime (double x) const noexcept;
    float valueToY (float v) const noexcept;
    float yToValue (float y) const noexcept;
    /** A point's pixel position: x rounded, y exact. */
    juce::Point<float> getPosition (double time, float value) const noexcept;

    //==============================================================================
    void paint (juce::Graphics&) override;
    bool hitTest (int x, int y) override;
    juce::MouseCursor getMouseCursor() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    void mouseHovered (int, int) override               { showBubbleForPointUnderMouse(); }
    void mouseMovedAfterHover() override                { hideBubble(); }
    void selectableObjectChanged (Selectable*) override { updateLineThickness(); }
    void selectableObjectDeleted (Selectable*) override { updateLineThickness(); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    //==============================================================================
    Edit& edit;
    EditViewState& viewState;
    juce::UndoManager& undoManager;
    SelectionManager& selectionManager;

    float valueMin = 0.0f, valueRange = 1.0f;
    double startTime = 0.0, endTime = 0.0;
    int pointUnderMouse = -1, pointBeingDragged = -1, curveUnderMouse = -1, lineUnderMouse = -1;
    bool isDragging = false, moveFollowingPoints = false;
    double mouseDownTime = 0.0;
    float mouseDownValue = 0.0f;
    bool itemSelected = false;
    float curveAtDragStart = 0.0f, firstValueAtDragStart = 0.0f, secondValueAtDragStart = 0.0f;
    bool useUndoTransactions = true;
    float newPointCurve = 0.0f;
    float lineThickness = 1.0f;

private:
    /** A point as the last paint placed it: x unrounded, y exact, and its segment's curve. */
    struct PaintedPoint
    {
        float x, y, curve;
    };

    // Kept from paint to paint, so that painting allocates nothing once they have grown.
    std::vector<PaintedPoint> paintedPoints;
    juce::Path linePath;
    juce::Image lineLayer;

    /** How many segments the line's path takes before it is stroked and started again. */
    static constexpr int segmentsPerStroke = 96;

    void paintLine (juce::Graphics&, juce::Rectangle<int> clip, int first, juce::Colour);

    /** Draws the line: as one path, or in pieces (paths of a few dozen segments, and
        rectangles for columns of many points) that may overlap.
    */
    void traceLine (juce::Graphics&, int first, float clipRight, bool inPieces);
    void paintPointSquares (juce::Graphics&, int first, const juce::SortedSet<int>& selected);

    bool isNearPoint (juce::Point<float> mouse, juce::Point<float> point) const noexcept;
    double snapTimeIfWanted (double t, bool commandDown) const;
    void notifySelectedPointsChanged();

    JUCE_DECLARE_NON_COPYABLE (CurveEditor)
};

} // namespace quorvelle_engine
