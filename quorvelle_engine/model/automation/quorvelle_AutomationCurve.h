#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

#include <utility>
#include <vector>

namespace quorvelle_engine
{

class AutomatableParameter;

/** The handle on one parameter's AUTOMATIONCURVE element: POINT children with a time
    "t" (seconds), a value "v" and a shape "c" (-1 ... 1, 0 straight) of the segment
    that starts at the point.

    A value type: it refers to trees and owns nothing of the edit. The element is a
    child of the owner's state exactly while it has points. Changes go through the
    undo manager of the owner parameter's edit; a curve without an owner parameter
    changes its trees without undo.
*/
class AutomationCurve
{
public:
    struct AutomationPoint
    {
        double time = 0.0;
        float value = 0.0f;
        float curve = 0.0f;
    };

    AutomationCurve();
    /** Keeps both trees; an invalid state gets a new AUTOMATIONCURVE tree that belongs
        to nothing yet.
    */
    AutomationCurve (const juce::ValueTree& parentState, const juce::ValueTree& state);

    void setOwnerParameter (AutomatableParameter* p) noexcept   { ownerParameter = p; }
    AutomatableParameter* getOwnerParameter() const noexcept     { return ownerParameter; }

    //==============================================================================
    int getNumPoints() const;
    double getPointTime (int index) const;
    float getPointValue (int index) const;
    float getPointCurve (int index) const;

    void setPointTime (int index, double time);
    void setPointValue (int index, float value);
    void setPointCurve (int index, float curve);

    /** The first point at or after the time, or getNumPoints() when there is none. */
    int indexOfNextPointAt (double time) const;

    /** Inserts a point after all points at or before its time; -1 (and nothing added)
        without an owner parameter, or for a time or value that is not a finite number.
    */
    int addPoint (double time, float value, float curve);

    int movePoint (int index, double newTime, float newValue, bool removeInterveningPoints);
    void removePointsInRange (double start, double end);
    void getPointsInRange (juce::Array<AutomationPoint>& result, double start, double end) const;

    /** The control point of segment i's quadratic Bezier curve. */
    std::pair<double, float> getBezierPoint (int index) const;
    /** For |c| > 0.5, the two ends between which segment i bends. */
    void getBezierEnds (int index, double& x1, float& y1, double& x2, float& y2) const;
    /** Where a curve editor draws the handle of segment i. */
    std::pair<double, float> getCurveHandlePosition (int index) const;

    void mergeOtherCurve (const AutomationCurve& source, bool keepStartUnmarked, bool leaveEndOpen,
                          double start, double end, double sourceStart, double fadeLength);
    void simplify (double start, double end, double timeTolerance, float valueTolerance);
    void removeNonChangingPoints (double start, double end);

    /** Attaches the element to the owner's state while it has points, detaches it when
        it has none.
    */
    void checkParentState();

    /** The value at an edit time (the owner parameter's current value without points). */
    float getValueAt (double time) const;

    /** Every point whose time and value are finite numbers, in time order: a copy for
        readers that must not touch the trees.
    */
    std::vector<AutomationPoint> getAllPoints() const;

    /** Removes the points whose time or value is not a finite number (infinite, not a
        number), then attaches or detaches the element as its points require. Loading
        does this to every curve it finds.
    */
    void removeUnreadablePoints();

    /** True when the POINT tree's time and value are finite numbers. */
    static bool isReadablePoint (const juce::ValueTree& point);

    /** A new POINT tree with "t" the time, "v" the value and "c" the curve. */
    static juce::ValueTree createPointState (double time, float value, float curve);

    //==============================================================================
    /** The curve shape evaluated over a copy of the points; the value used without
        points is given.
    */
    static float getValueAt (const std::vector<AutomationPoint>&, double time, float valueWithoutPoints) noexcept;

    /** The value of one segment from (t0, v0) to (t1, v1) with shape c at a time t,
        t0 < t <= t1.
    */
    static float getSegmentValue (double t0, float v0, double t1, float v1, float c, double t) noexcept;

    juce::ValueTree parentState, state;
    AutomatableParameter* ownerParameter = nullptr;

private:
    juce::UndoManager* getUndoManager() const;
    float getValueWithoutPoints() const;
    void removePoint (int index);
};

/** Removes every AUTOMATIONCURVE element from the tree and from all trees below it,
    without undo.
*/
void stripAutomationCurves (juce::ValueTree&);

} // namespace quorvelle_engine
