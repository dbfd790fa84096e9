/*
 * Evaluates an automation curve as straight or quadratic Bezier segments, and edits the POINT
 * children that define it. Single-point edits go through addPoint, movePoint and removePoint, and
 * the larger ones (merge, simplify, range removal) are built from these. Adding or removing a
 * point is followed by checkParentState, which keeps the element attached to the owner's state
 * only while it has points. Nearly all index-based code relies on the children being in time
 * order. The curve can be read straight from the tree or from the sorted copy made by
 * getAllPoints, and both ways end in getSegmentValue.
 */
#include <quorvelle_engine/model/automation/quorvelle_AutomationCurve.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <algorithm>
#include <cmath>

namespace quorvelle_engine
{

namespace
{
    /** Evaluates the quadratic Bezier curve from (x0, y0) through control (cx, cy) to
        (x2, y2) at time t.
    */
    double bezierAt (double x0, double y0, double cx, double cy, double x2, double y2, double t) noexcept
    {
        // The curve's time is a*u*u + b*u + x0 for u from 0 to 1, so u is found by solving for t
        // and then put into the value polynomial. From (0, 0) through (1, 0) to (1, 1) at t = 0.5:
        // a = -1, b = 2, u is about 0.293 and the value about 0.086.
        const double a = x0 - 2.0 * cx + x2;
        const double b = 2.0 * (cx - x0);
        double u = 0.0;

        if (a != 0.0)
        {
            // Rounding can push the discriminant slightly below zero, and the square root would
            // then give NaN.
            const double s = std::sqrt (std::max (0.0, b * b - 4.0 * a * (x0 - t)));
            u = (s - b) / (2.0 * a);

            if (u < 0.0 || u > 1.0)
                u = (-b - s) / (2.0 * a);
        }
        else if (b != 0.0)
        {
            // With the control time midway between the ends, time is linear in u and the quadratic
            // formula would divide by zero.
            u = -(x0 - t) / b;
        }

        u = juce::jlimit (0.0, 1.0, u);
        return y2 * u * u + 2.0 * u * (1.0 - u) * cy + y0 * (1.0 - u) * (1.0 - u);
    }

    // Slides the control point along the diagonal between the two free corners of the segment's
    // box. c = 0 gives the centre, c = 0.5 gives (t1, v0), a late change, and c = -0.5 gives (t0,
    // v1), an early one. Beyond 0.5 either way the point stays in its corner and bezierEnds takes
    // over the shaping.
    std::pair<double, double> bezierPoint (double t0, double v0, double t1, double v1, double c) noexcept
    {
        const double l = juce::jlimit (-1.0, 1.0, 2.0 * c);
        const double dt = t1 - t0, dv = v1 - v0;
        return { t0 + dt / 2.0 + l * dt / 2.0, v0 + dv / 2.0 - l * dv / 2.0 };
    }

    // Meant for |c| above 0.5: the bend shrinks towards the corner and a flat part takes up the
    // rest. For a segment from (0, 0) to (1, 1) with c = 0.75, m is 0.25, so the value stays 0
    // until time 0.5 and then bends towards (1, 0.5). At c = 1 both ends meet in the corner (t1,
    // v0), which makes a step.
    void bezierEnds (double t0, double v0, double t1, double v1, double c,
                     double& x1, double& y1, double& x2, double& y2) noexcept
    {
        const double m = std::abs (c) - 0.5;
        const double dt = t1 - t0, dv = v1 - v0;

        if (c > 0)
        {
            x1 = t0 + 2.0 * m * dt;  y1 = v0;
            x2 = t1;                 y2 = v1 - 2.0 * m * dv;
        }
        else
        {
            x1 = t0;                 y1 = v0 + 2.0 * m * dv;
            x2 = t1 - 2.0 * m * dt;  y2 = v1;
        }
    }

    constexpr double mergeEpsilon = 0.0001;
}

//==============================================================================
float AutomationCurve::getSegmentValue (double t0, float v0f, double t1, float v1f, float cf, double t) noexcept
{
    const double v0 = v0f, v1 = v1f, c = cf;

    // A shape that is not finite is treated as straight. The time comparison avoids dividing by
    // zero when both points share a time.
    if (c == 0.0 || ! std::isfinite (c))
        return t1 > t0 ? (float) (v0 + (v1 - v0) * (t - t0) / (t1 - t0)) : v0f;

    if (std::abs (c) <= 0.5)
    {
        if (t0 == t1 || v0 == v1)
            return v0f;

        auto [cx, cy] = bezierPoint (t0, v0, t1, v1, c);
        return (float) bezierAt (t0, v0, cx, cy, t1, v1, t);
    }

    double x1, y1, x2, y2;
    bezierEnds (t0, v0, t1, v1, c, x1, y1, x2, y2);

    // Outside the bend the segment holds an end value. This test comes before the next one, so at
    // c = 1, where x1 and x2 both equal t1, the start value still applies at t1 itself.
    if (t <= x1)
        return v0f;

    if (t >= x2)
        return v1f;

    // A segment whose two points have the same value leaves here, without solving the Bezier
    // equation.
    if (y1 == y2)
        return (float) y1;

    auto [cx, cy] = bezierPoint (t0, v0, t1, v1, c);
    return (float) bezierAt (x1, y1, cx, cy, x2, y2, t);
}

// The points must be in time order, as getAllPoints returns them. Before the first and after the
// last point the end values hold. Where two points share a time, the segment ending at the first
// of them is used at exactly that time, and the second one's value counts only afterwards.
float AutomationCurve::getValueAt (const std::vector<AutomationPoint>& points, double time, float valueWithoutPoints) noexcept
{
    if (points.empty())
        return valueWithoutPoints;

    if (time <= points.front().time)
        return points.front().value;

    if (time > points.back().time)
        return points.back().value;

    // The first point at or after the time ends the segment.
    auto next = std::lower_bound (points.begin(), points.end(), time,
                                  [] (const AutomationPoint& p, double t) { return p.time < t; });
    // The time is later than the first point here, so the search cannot return begin() and a
    // previous point exists. The shape comes from that earlier point.
    auto prev = next - 1;
    return getSegmentValue (prev->time, prev->value, next->time, next->value, prev->curve, time);
}

//==============================================================================
AutomationCurve::AutomationCurve()
    : state (ModelIds::AUTOMATIONCURVE)
{
}

AutomationCurve::AutomationCurve (const juce::ValueTree& p, const juce::ValueTree& s)
    : parentState (p), state (s)
{
    if (! state.isValid())
        state = juce::ValueTree (ModelIds::AUTOMATIONCURVE);
}

juce::UndoManager* AutomationCurve::getUndoManager() const
{
    return ownerParameter != nullptr ? &ownerParameter->getEdit().getUndoManager() : nullptr;
}

float AutomationCurve::getValueWithoutPoints() const
{
    return ownerParameter != nullptr ? ownerParameter->getCurrentValue() : 0.0f;
}

int AutomationCurve::getNumPoints() const          { return state.getNumChildren(); }

// An index out of range reads an invalid tree and gives 0.
double AutomationCurve::getPointTime (int index) const
{
    return state.getChild (index).getProperty (ModelIds::t, 0.0);
}

float AutomationCurve::getPointValue (int index) const
{
    // Unlike the time and the shape, an out-of-range value falls back to the owner's current
    // value, not to 0.
    if (! juce::isPositiveAndBelow (index, getNumPoints()))
        return getValueWithoutPoints();

    return (float) state.getChild (index).getProperty (ModelIds::v, 0.0f);
}

float AutomationCurve::getPointCurve (int index) const
{
    return (float) state.getChild (index).getProperty (ModelIds::c, 0.0f);
}

// Writes the time as given, without holding it between the neighbours as movePoint does. The
// caller must keep the time order that the searches and range edits depend on.
void AutomationCurve::setPointTime (int index, double time)
{
    auto p = state.getChild (index);

    if (p.isValid())
        p.setProperty (ModelIds::t, time, getUndoManager());
}

// The value is neither snapped nor clipped to the parameter's range here; movePoint does both.
void AutomationCurve::setPointValue (int index, float value)
{
    auto p = state.getChild (index);

    if (p.isValid())
        p.setProperty (ModelIds::v, value, getUndoManager());
}

void AutomationCurve::setPointCurve (int index, float curve)
{
    auto p = state.getChild (index);

    if (p.isValid())
        p.setProperty (ModelIds::c, curve, getUndoManager());
}

int AutomationCurve::indexOfNextPointAt (double time) const
{
    const int num = getNumPoints();

    for (int i = 0; i < num; ++i)
        if (getPointTime (i) >= time)
            return i;

    return num;
}

// A missing property reads as 0 and so counts as readable.
bool AutomationCurve::isReadablePoint (const juce::ValueTree& point)
{
    return std::isfinite ((double) point.getProperty (ModelIds::t, 0.0))
        && std::isfinite ((float) point.getProperty (ModelIds::v, 0.0f));
}

void AutomationCurve::removeUnreadablePoints()
{
    // Going backwards keeps the indices still to be visited valid after a removal.
    for (int i = getNumPoints(); --i >= 0;)
        if (! isReadablePoint (state.getChild (i)))
            state.removeChild (i, getUndoManager());

    checkParentState();
}

// The sort is stable, so points at the same time keep their child order. Two such points form a
// jump, and swapping them would reverse it.
std::vector<AutomationCurve::AutomationPoint> AutomationCurve::getAllPoints() const
{
    std::vector<AutomationPoint> points;
    points.reserve ((size_t) getNumPoints());

    for (const auto& p : state)
        if (isReadablePoint (p))
            points.push_back ({ p.getProperty (ModelIds::t, 0.0), (float) p.getProperty (ModelIds::v, 0.0f),
                                (float) p.getProperty (ModelIds::c, 0.0f) });

    // Editing keeps the points in time order; a file need not have.
    std::stable_sort (points.begin(), points.end(),
                      [] (const AutomationPoint& a, const AutomationPoint& b) { return a.time < b.time; });
    return points;
}

// Follows the same rules as the version over a copied list, but reads the tree directly, without
// sorting or skipping unreadable points. With times 0, 2, 2, 5 and time 2 the search ends at index
// 1, so the segment from 0 to the first point at 2 is evaluated.
float AutomationCurve::getValueAt (double time) const
{
    const int num = getNumPoints();

    if (num == 0)
        return getValueWithoutPoints();

    if (time <= getPointTime (0))
        return getPointValue (0);

    if (time > getPointTime (num - 1))
        return getPointValue (num - 1);

    // Binary search for the first point at or after the time.
    int lo = 1, hi = num - 1;

    while (lo < hi)
    {
        const int mid = (lo + hi) / 2;

        if (getPointTime (mid) < time)
            lo = mid + 1;
        else
            hi = mid;
    }

    return getSegmentValue (getPointTime (lo - 1), getPointValue (lo - 1), getPointTime (lo),
                            getPointValue (lo), getPointCurve (lo - 1), time);
}

//==============================================================================
void AutomationCurve::checkParentState()
{
    if (! parentState.isValid())
        return;

    // Attaching and detaching use the same undo manager as the point edits, so undo can bring back
    // the element along with its points.
    auto* um = getUndoManager();

    if (getNumPoints() > 0)
    {
        if (state.getParent() != parentState)
        {
            // A ValueTree can have only one parent, so the element leaves its former one before it
            // is appended here.
            if (auto oldParent = state.getParent(); oldParent.isValid())
                oldParent.removeChild (state, um);

            parentState.appendChild (state, um);
        }
    }
    else if (state.getParent() == parentState)
    {
        parentState.removeChild (state, um);
    }
}

// Removing the last point also detaches the whole element from the owner's state.
void AutomationCurve::removePoint (int index)
{
    state.removeChild (index, getUndoManager());
    checkParentState();
}

int AutomationCurve::addPoint (double time, float value, float curve)
{
    CRASH_TRACER;

    if (ownerParameter == nullptr || ! std::isfinite (time) || ! std::isfinite (value))
        return -1;

    // Walks back from the end past later points only, so a new point goes behind existing ones at
    // the same time: adding 3 to times 1, 3, 3, 5 gives index 3. mergeOtherCurve builds its jumps
    // on this order.
    int index = getNumPoints();

    while (index > 0 && getPointTime (index - 1) > time)
        --index;

    state.addChild (createPointState (time, value, curve), index, getUndoManager());
    checkParentState();
    return index;
}

// Returns the index the point has afterwards, which is lower than the one passed in when earlier
// points were removed. Without removal the point stops at its neighbours: with times 1, 2, 3,
// moving the middle one to 5 leaves it at 3.
int AutomationCurve::movePoint (int index, double newTime, float newValue, bool removeInterveningPoints)
{
    CRASH_TRACER;

    if (! juce::isPositiveAndBelow (index, getNumPoints()))
        return index;

    if (removeInterveningPoints)
    {
        // The swept range is widened slightly so that points exactly at the old or new time go
        // too. Moving the point at 4 to 1.5 among times 1, 2, 3, 4 removes those at 3 and 2, and
        // the index falls from 3 to 1.
        const double old = getPointTime (index);
        const double lo = std::min (old, newTime) - 0.00001;
        const double hi = std::max (old, newTime) + 0.00001;

        for (int i = getNumPoints(); --i >= 0;)
        {
            const double t = getPointTime (i);

            if (t < lo)
                break;

            if (i != index && t < hi)
            {
                removePoint (i);

                // The moved point slides down one place whenever a point before it goes.
                if (i < index)
                    --index;
            }
        }
    }

    if (index == 0)
        newTime = std::max (0.0, newTime);
    else
        newTime = std::max (getPointTime (index - 1), newTime);

    if (index + 1 < getNumPoints())
        newTime = std::min (getPointTime (index + 1), newTime);

    // Snapping comes before clipping, so the stored value lies within the range whatever state was
    // chosen.
    if (ownerParameter != nullptr)
        newValue = ownerParameter->getValueRange().clipValue (ownerParameter->snapToState (newValue));

    auto point = state.getChild (index);
    point.setProperty (ModelIds::t, newTime, getUndoManager());
    point.setProperty (ModelIds::v, newValue, getUndoManager());
    return index;
}

// The start is included and the end is not: a point exactly at end stays. Stopping at the first
// earlier point relies on time order.
void AutomationCurve::removePointsInRange (double start, double end)
{
    CRASH_TRACER;

    for (int i = getNumPoints(); --i >= 0;)
    {
        const double t = getPointTime (i);

        if (t < start)
            break;

        if (t < end)
            removePoint (i);
    }
}

// Both ends are included here, unlike in removePointsInRange, and the points are appended to
// whatever result already holds.
void AutomationCurve::getPointsInRange (juce::Array<AutomationPoint>& result, double start, double end) const
{
    for (const auto& p : state)
    {
        const double t = p.getProperty (ModelIds::t, 0.0);

        if (t >= start && t <= end)
            result.add ({ t, (float) p.getProperty (ModelIds::v, 0.0f), (float) p.getProperty (ModelIds::c, 0.0f) });
    }
}

//==============================================================================
std::pair<double, float> AutomationCurve::getBezierPoint (int i) const
{
    auto [x, y] = bezierPoint (getPointTime (i), getPointValue (i), getPointTime (i + 1), getPointValue (i + 1), getPointCurve (i));
    return { x, (float) y };
}

void AutomationCurve::getBezierEnds (int i, double& x1, float& y1, double& x2, float& y2) const
{
    double dy1, dy2;
    bezierEnds (getPointTime (i), getPointValue (i), getPointTime (i + 1), getPointValue (i + 1), getPointCurve (i),
                x1, dy1, x2, dy2);
    y1 = (float) dy1;
    y2 = (float) dy2;
}

// The handle sits on the curve at u = 0.5, whose time is a quarter of each end plus half the
// control time. From (0, 0) to (1, 1) with c = 0.5 that is (0.75, 0.25). Straight and flat
// segments use the midpoint. Point i + 1 must exist.
std::pair<double, float> AutomationCurve::getCurveHandlePosition (int i) const
{
    const double t0 = getPointTime (i), t1 = getPointTime (i + 1);
    const double v0 = getPointValue (i), v1 = getPointValue (i + 1);
    const double c = getPointCurve (i);

    if (t0 == t1 || v0 == v1 || c == 0.0)
        return { (t0 + t1) / 2.0, (float) ((v0 + v1) / 2.0) };

    auto [cx, cy] = bezierPoint (t0, v0, t1, v1, c);

    if (c >= -0.5 && c <= 0.5)
    {
        const double time = (t0 + t1) / 4.0 + cx / 2.0;
        return { time, (float) bezierAt (t0, v0, cx, cy, t1, v1, time) };
    }

    double x1, y1, x2, y2;
    bezierEnds (t0, v0, t1, v1, c, x1, y1, x2, y2);

    if (c > -1.0 && c < 1.0)
    {
        const double time = (x1 + x2) / 4.0 + cx / 2.0;
        return { time, (float) (y1 == y2 ? y1 : bezierAt (x1, y1, cx, cy, x2, y2, time)) };
    }

    // At a full step there is no bend left, so the handle goes into the corner: (t1, v0) for c =
    // 1, (t0, v1) for c = -1.
    return { x1, (float) y1 };
}

//==============================================================================
void AutomationCurve::mergeOtherCurve (const AutomationCurve& source, bool keepStartUnmarked, bool leaveEndOpen,
                                       double start, double end, double sourceStart, double fadeLength)
{
    CRASH_TRACER;

    // These four values must be read before any point is removed, since the removal changes what
    // the destination curve gives at start and end.
    const float d0 = getValueAt (start);
    const float dEnd = getValueAt (end);
    const float s0 = source.getValueAt (sourceStart);
    const float sEnd = source.getValueAt (sourceStart + (end - start));

    removePointsInRange (start, end);

    // Without a fade the old value is pinned at start first. The source value added next at the
    // same time lands behind it, which makes a clean jump instead of a ramp from the previous
    // point.
    if (fadeLength == 0.0 && s0 != d0)
        addPoint (start, d0, 0.0f);

    if (! keepStartUnmarked)
        addPoint (start, s0, 0.0f);

    bool startCovered = false, endCovered = false;
    const auto sourcePoints = source.getAllPoints();

    for (const auto& p : sourcePoints)
    {
        // Shifts source time to destination time: with sourceStart 2 and start 10, a source point
        // at 3 lands at 11.
        const double c = p.time + (start - sourceStart);

        if (c < start || c > end)
            continue;

        double v = p.value;

        // The fade-in weight grows from 0 at start to 1 at start + fadeLength. With start 10, a
        // fade of 2, an old value of 0 and a source value of 1, a point at 10.5 becomes 0.25.
        // Where the two fades overlap, this branch wins.
        if (fadeLength > 0.0 && c <= start + fadeLength)
        {
            v = d0 + (v - d0) * (c - start) / fadeLength;
            startCovered = true;
        }
        else if (fadeLength > 0.0 && c >= end - fadeLength)
        {
            // The mirror image: the weight of the old end value grows from 0 at the start of the
            // fade-out to 1 at end.
            v = v + (dEnd - v) * (c - (end - fadeLength)) / fadeLength;
            endCovered = true;
        }
        else if (fadeLength == 0.0)
        {
            if (c == start)  startCovered = true;
            if (c == end)    endCovered = true;
        }

        addPoint (c, (float) v, p.curve);
    }

    // No source point fell into the fade-in, so the old start value is set just before the fade
    // ends, at 11.9999 for start 10 and a fade of 2. addPoint sorts it into place although later
    // points already exist.
    if (fadeLength > 0.0 && ! startCovered)
        addPoint (start + fadeLength - mergeEpsilon, d0, 0.0f);

    if (! leaveEndOpen)
    {
        if (! endCovered)
            addPoint (end - fadeLength, sEnd, 0.0f);

        // Closes the range at the value the curve had there before the merge. Without a fade this
        // shares its time with the source's end value and forms a jump.
        addPoint (end, dEnd, 0.0f);
    }
}

void AutomationCurve::simplify (double start, double end, double timeTolerance, float valueTolerance)
{
    CRASH_TRACER;
    // The largest distance from the chord at which a point may go. Time and value differences
    // enter it unscaled, so its effect depends on the parameter's range. The comparisons are
    // strict, so zero tolerances remove nothing.
    const double d = std::sqrt ((double) valueTolerance * valueTolerance + timeTolerance * timeTolerance);

    // Starts at 1, so the first point always stays.
    for (int i = 1; i < getNumPoints();)
    {
        const double ti = getPointTime (i);

        if (ti < start || ti > end)
        {
            ++i;
            continue;
        }

        const double tp = getPointTime (i - 1);
        const double vi = getPointValue (i), vp = getPointValue (i - 1);
        bool remove = std::abs (tp - ti) < timeTolerance && std::abs (vp - vi) < valueTolerance;

        if (! remove && i + 1 < getNumPoints())
        {
            // Measures how far the point lies from the straight line between its neighbours, with
            // f as the nearest position on that line, from 0 to 1. For (0, 0), (1, 0.5), (2, 1), f
            // is 0.5 and the distance 0, so the middle point is redundant.
            const double dt = getPointTime (i + 1) - tp;
            const double dv = getPointValue (i + 1) - vp;
            const double length = std::hypot (dt, dv);
            double f = 0.0;

            // Neighbours at the same place would cause a division by zero; dt and dv are 0 then,
            // so the choice of f does not affect the distance.
            if (length > 0)
                f = juce::jlimit (0.0, 1.0, ((vi - vp) * dv + (ti - tp) * dt) / (length * length));
            else
                f = ti < tp ? 0.0 : 1.0;

            remove = std::hypot (ti - tp - dt * f, vi - vp - dv * f) < d;
        }

        if (remove)
        {
            removePoint (i);
            // The removal gave the remaining neighbours new chords, so the scan steps back to test
            // again, though never to an index below 2.
            i = std::max (2, i - 2);
        }
        else
        {
            ++i;
        }
    }
}

// Works from the end, testing each point against the neighbours left so far. Values 1, 1, 1, 5
// shrink to 1, 5. An entirely flat curve within the range loses all its points, after which
// getValueAt gives the owner's current value.
void AutomationCurve::removeNonChangingPoints (double start, double end)
{
    CRASH_TRACER;
    auto equal = [] (double a, double b) { return std::abs (a - b) <= 0.0001; };

    for (int i = getNumPoints(); --i >= 0;)
    {
        const double t = getPointTime (i);

        if (t < start || t > end)
            continue;

        const int num = getNumPoints();
        const double v = getPointValue (i);
        const bool hasPrev = i > 0, hasNext = i + 1 < num;
        const bool prevDiffers = hasPrev && ! equal (getPointValue (i - 1), v);
        const bool nextDiffers = hasNext && ! equal (getPointValue (i + 1), v);

        // A missing neighbour counts as not differing, so a lone point is removed as well.
        bool remove = ! prevDiffers && ! nextDiffers;

        // An exact double of the next point adds nothing, even if the value before it differs.
        if (! remove && hasNext)
            remove = equal (getPointValue (i + 1), v) && equal (getPointTime (i + 1), t);

        // The middle one of three points at the same time goes: the jump runs from the first to
        // the last.
        if (! remove && hasPrev && hasNext)
            remove = equal (getPointTime (i - 1), t) && equal (getPointTime (i + 1), t);

        if (remove)
            removePoint (i);
    }
}

//==============================================================================
void stripAutomationCurves (juce::ValueTree& tree)
{
    // Runs backwards because children are removed on the way. Only children are tested, so a curve
    // element passed in as the root itself stays.
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto child = tree.getChild (i);

        if (child.hasType (ModelIds::AUTOMATIONCURVE))
            tree.removeChild (i, nullptr);
        else
            stripAutomationCurves (child);
    }
}

//==============================================================================
juce::ValueTree AutomationCurve::createPointState (double time, float value, float curve)
{
    // The new tree belongs to nothing yet, so its properties need no undo. Adding it to a curve is
    // the undoable step, and undoing that takes away the point as a whole.
    juce::ValueTree point (ModelIds::POINT);
    point.setProperty (ModelIds::t, time, nullptr);
    point.setProperty (ModelIds::v, value, nullptr);
    point.setProperty (ModelIds::c, curve, nullptr);
    return point;
}

} // namespace quorvelle_engine
