// The tempo curve: its points from the tempo sequence, the shape of its segments, the
// edits held back during gestures, its colours, bubble and tooltips.

#include "TempoCurveEditor.h"
#include "../TrackItemHolder.h"
#include "../TrackViewHelpers.h"
#include "../../ColourScheme.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

namespace
{
    /** The t in 0 ... 1 at which the quadratic curve from (x0, y0) over the control
        point (cx, cy) to (x2, y2) reaches the time x, and the value there.
    */
    float solveQuadraticAtTime (double x0, float y0, double cx, float cy, double x2, float y2, double x)
    {
        // The curve's time, (1 - t)² x0 + 2t(1 - t) cx + t² x2 = x, rearranged to a t² + b t + (x0
        // - x) = 0. With x0 = 0, cx = 1, x2 = 4 and x = 1.5, a and b are both 2, the root is 4 and
        // t = 0.5.
        const double a = x2 - 2.0 * cx + x0;
        const double b = 2.0 * (cx - x0);
        double t;

        if (a != 0.0)
        {
            // Rounding can push the discriminant slightly below zero near the end of a curve;
            // without jmax the square root would then not be a number.
            const double root = std::sqrt (juce::jmax (0.0, b * b - 4.0 * a * (x0 - x)));
            t = (-b + root) / (2.0 * a);

            // Only a root within 0 ... 1 lies on the drawn part of the curve, so the other one is
            // tried when the first falls outside.
            if (t < 0.0 || t > 1.0)
                t = (-b - root) / (2.0 * a);
        }
        else if (b != 0.0)
        {
            // With the control point midway in time the quadratic term vanishes, and time runs
            // evenly with t.
            t = (x - x0) / b;
        }
        else
        {
            // All three times coincide, so there is nothing to solve or divide by.
            return y0;
        }

        t = juce::jlimit (0.0, 1.0, t);
        const double u = 1.0 - t;
        return (float) (u * u * y0 + 2.0 * t * u * cy + t * t * y2);
    }
}

//==============================================================================
TempoCurveEditor::TempoCurveEditor (EditViewState& vs, SelectionManager& sm, Track& tempoTrack)
    : CurveEditor (vs, sm), track (tempoTrack)
{
    // This class opens its undo transactions itself, in startEdit and finishEdit.
    useUndoTransactions = false;
    newPointCurve = 1.0f;
    updateFromModel();

    // A ValueTree listener belongs to the ValueTree object it was added to, not to the shared
    // data, so the tree is kept as a member; a temporary would take the listener with it.
    sequenceState = getSequence().getState();
    sequenceState.addListener (this);
    // The pointer is remembered so that selectableObjectDeleted can clear it and the destructor
    // can tell whether there is still something to unregister from.
    listenedSequence = &getSequence();
    listenedSequence->addSelectableListener (this);
    itemSelected = selectionManager.isSelected (&getSequence());
}

TempoCurveEditor::~TempoCurveEditor()
{
    // Edits still held back by an unfinished gesture are dropped, never written.
    pendingEdits.clear();
    sequenceState.removeListener (this);

    if (listenedSequence != nullptr)
        listenedSequence->removeSelectableListener (this);
}

TempoSequence& TempoCurveEditor::getSequence() const noexcept
{
    return edit.getTempoSequence();
}

// Answers null for an index outside the list; the editing methods use this as their test that a
// point exists.
TempoSetting* TempoCurveEditor::getSetting (int index) const
{
    auto& seq = getSequence();
    return juce::isPositiveAndBelow (index, seq.getNumTempos()) ? seq.getTempo (index) : nullptr;
}

void TempoCurveEditor::updateFromModel()
{
    valueMin = minBpm;
    valueRange = maxBpm - minBpm;
    repaint();
}

//==============================================================================
TempoCurveEditor::PendingEdit* TempoCurveEditor::findPending (int index)
{
    auto found = pendingEdits.find (index);
    return found != pendingEdits.end() ? &found->second : nullptr;
}

// A new entry starts as a copy of the point's present time, bpm and curve, so changing one of them
// leaves the other two as they were when the entry is written. The reference points into
// pendingEdits and is invalid once that is cleared.
TempoCurveEditor::PendingEdit& TempoCurveEditor::ensurePending (int index)
{
    if (auto* p = findPending (index))
        return *p;

    PendingEdit e;

    if (auto* s = getSetting (index))
    {
        e.time = getPointTime (index);
        e.bpm = (float) s->getBpm();
        e.curve = s->getCurve();
    }

    return pendingEdits[index] = e;
}

// Begins a gesture: until finishEdit, changes to existing points collect in pendingEdits, and the
// fresh transaction keeps them apart from earlier undo steps.
void TempoCurveEditor::startEdit()
{
    editInProgress = true;
    undoManager.beginNewTransaction();
}

void TempoCurveEditor::finishEdit()
{
    editInProgress = false;
    applyPendingEdits();
    // Closes the undo step just written, so that a later edit is not merged into it.
    undoManager.beginNewTransaction();
}

void TempoCurveEditor::applyPendingEdits()
{
    CRASH_TRACER;

    if (pendingEdits.empty())
        return;

    // Every beat is worked out on the tempo map as it was before the first write.
    auto& seq = getSequence();

    for (auto& [index, e] : pendingEdits)
        e.beat = (int) std::lround (seq.timeToBeats (e.time));

    // The edits are moved out before writing, so getPointTime and its siblings answer from the
    // model again while the settings change.
    const auto edits = std::move (pendingEdits);
    pendingEdits.clear();
    juce::ReferenceCountedArray<TempoSetting> settings;

    // Indices are turned into references before the first write, so an edit still reaches its own
    // point if a write changes the order. A missing setting is added as null, which keeps n in
    // step with the edits.
    for (auto& [index, e] : edits)
        settings.add (getSetting (index));

    int n = 0;

    for (auto& [index, e] : edits)
        if (auto* s = settings[n++].get())
            s->set (index == 0 ? 0 : e.beat, e.bpm, e.curve, true);
}

void TempoCurveEditor::dragStarted()    { startEdit(); }
void TempoCurveEditor::dragEnded()      { finishEdit(); }

// During a value gesture the held-back edits are kept, because its changes are measured from
// originalValues instead.
void TempoCurveEditor::mouseDrag (const juce::MouseEvent& e)
{
    // A point drag starts again from the curve as it was at the press on every event
    // (moving all following points adds the drag's distance to their times).
    if (isDragging && pointBeingDragged >= 0 && editInProgress && ! valueGesture)
        pendingEdits.clear();

    CurveEditor::mouseDrag (e);
}

//==============================================================================
double TempoCurveEditor::getPointTime (int index)
{
    // A held-back edit outranks the model, here and in the value and curve getters, so the drawn
    // curve follows the mouse although nothing has been written yet.
    if (auto* p = findPending (index))
        return p->time;

    // Settings store their place in beats. The time comes from the sequence's tempo map, which
    // does not yet know of held-back edits.
    if (auto* s = getSetting (index))
        return getSequence().beatsToTime ((double) s->getStartBeat());

    return 0.0;
}

float TempoCurveEditor::getPointValue (int index)
{
    if (auto* p = findPending (index))
        return p->bpm;

    if (auto* s = getSetting (index))
        return (float) s->getBpm();

    return 0.0f;
}

float TempoCurveEditor::getPointCurve (int index)
{
    if (auto* p = findPending (index))
        return p->curve;

    if (auto* s = getSetting (index))
        return s->getCurve();

    return 0.0f;
}

int TempoCurveEditor::getNumPoints()
{
    return getSequence().getNumTempos();
}

// Binary search for the first tempo that starts at or after the time, relying on the list being in
// time order. With starts 0, 4 and 8, time 4 gives 1, time 5 gives 2 and time 9 gives 3, the
// number of tempos. It reads the model and ignores held-back edits.
int TempoCurveEditor::nextIndexAfter (double time)
{
    auto& seq = getSequence();
    int lo = 0, hi = seq.getNumTempos();

    while (lo < hi)
    {
        const int mid = (lo + hi) / 2;

        if (seq.getTempo (mid)->getStartTime() < time)
            lo = mid + 1;
        else
            hi = mid;
    }

    return lo;
}

//==============================================================================
void TempoCurveEditor::removePoint (int index)
{
    // The first point cannot be removed.
    if (index <= 0 || index >= getNumPoints())
        return;

    // Held-back edits are keyed by index, and a removal shifts the indices after it, so they are
    // written first. addPoint does the same before it inserts.
    applyPendingEdits();
    getSequence().removeTempo (index, false);
}

int TempoCurveEditor::addPoint (double time, float value, float curve)
{
    CRASH_TRACER;
    applyPendingEdits();
    auto& seq = getSequence();
    auto setting = seq.insertTempo (time, &undoManager);

    if (setting == nullptr)
        return -1;

    // A new point gets a whole bpm, so 120.6 becomes 121; setPointValue does not round.
    setting->set (setting->getStartBeat(), (double) std::lround (value), setting->getCurve(), true);
    setting->set (setting->getStartBeat(), setting->getBpm(), curve, true);

    // The point's place follows from its position among the others, so its index is looked up
    // after the insertion.
    for (int i = seq.getNumTempos(); --i >= 0;)
        if (seq.getTempo (i) == setting.get())
            return i;

    return -1;
}

void TempoCurveEditor::setPointValue (int index, float bpm)
{
    if (editInProgress)
    {
        // The check keeps ensurePending from making an entry for a point that does not exist.
        if (getSetting (index) != nullptr)
            ensurePending (index).bpm = juce::jlimit (minBpm, maxBpm, bpm);

        return;
    }

    if (auto* s = getSetting (index))
        s->set (s->getStartBeat(), (double) bpm, s->getCurve(), true);
}

int TempoCurveEditor::setPointCurve (int index, float curve)
{
    if (editInProgress)
    {
        if (getSetting (index) != nullptr)
            ensurePending (index).curve = juce::jlimit (-1.0f, 1.0f, curve);

        return index;
    }

    if (auto* s = getSetting (index))
        s->set (s->getStartBeat(), s->getBpm(), curve, true);

    return index;
}

// The flag for removing points in between is ignored: the point is held between its neighbours, so
// it cannot pass one, and its index is returned unchanged.
int TempoCurveEditor::movePoint (int index, bool, double time, float value)
{
    if (getSetting (index) == nullptr)
        return index;

    // Outside a gesture this writes at once and changes the tempo map, so the times below must be
    // worked out after it.
    setPointValue (index, value);

    auto& seq = getSequence();
    const double t = index == 0 ? 0.0 : time;
    // Snaps to the nearest whole beat. Where beats are 0.5 s apart, 1.3 s is beat 2.6, which
    // rounds to 3 and gives 1.5 s.
    const double onBeat = seq.beatsToTime ((double) std::lround (seq.timeToBeats (t)));
    const double lo = index == 0 ? 0.0 : getPointTime (index - 1);
    const double hi = index + 1 < getNumPoints() ? getPointTime (index + 1) : lastPointMaxTime;
    // The neighbours' times are allowed, so two points may end up at the same time, making a step.
    const double newTime = onBeat < lo ? lo : juce::jmin (hi, onBeat);

    if (editInProgress)
    {
        ensurePending (index).time = newTime;
    }
    else if (auto* s = getSetting (index))
    {
        const int beat = index == 0 ? 0 : (int) std::lround (seq.timeToBeats (newTime));
        s->set (beat, s->getBpm(), s->getCurve(), true);
    }

    return index;
}

CurveEditorPoint* TempoCurveEditor::createPoint (int index)
{
    // The setting itself is handed out as the point, so it must hold the current values before
    // anyone reads it.
    applyPendingEdits();
    auto* s = getSetting (index);

    if (s != nullptr)
    {
        // These two fields tie the setting to this editor; updatePointIndices later uses the
        // editor to find it and keeps the index up to date.
        s->index = index;
        s->editor = this;
    }

    return s;
}

//==============================================================================
std::pair<double, float> TempoCurveEditor::getBezierControlPoint (int i)
{
    // The last point has no successor and stands in for it, so the segment shrinks to that point.
    const double x0 = getPointTime (i), x1 = i + 1 < getNumPoints() ? getPointTime (i + 1) : x0;
    const float y0 = getPointValue (i), y1 = i + 1 < getNumPoints() ? getPointValue (i + 1) : y0;
    const float c = getPointCurve (i);
    // The curve value moves the control point from the segment's middle (0) towards the corner at
    // the next time and this value (1), or at this time and the next value (-1). From (0, 100) to
    // (4, 140) with c = 0.5 it lies at (3, 110).
    const double mx = (x0 + x1) / 2.0, dx = (x1 - x0) / 2.0;

    if (y0 < y1)
        return { mx + c * dx, (y0 + y1) / 2.0f - c * (y1 - y0) / 2.0f };

    return { mx + c * dx, (y0 + y1) / 2.0f + c * (y0 - y1) / 2.0f };
}

void TempoCurveEditor::getBezierEnds (int i, double& t1, float& v1, double& t2, float& v2)
{
    const double x0 = getPointTime (i), x1 = i + 1 < getNumPoints() ? getPointTime (i + 1) : x0;
    const float y0 = getPointValue (i), y1 = i + 1 < getNumPoints() ? getPointValue (i + 1) : y0;
    const float c = getPointCurve (i);
    // Beyond a curvature of one half the bend covers just part of the segment: k grows from 0 at
    // 0.5 to 1 at 1. From (0, 100) to (4, 140) with c = 0.75, k is 0.5, so the bend runs from (2,
    // 100) to (4, 120): flat before it, a jump to 140 after it. With c = -0.75 it runs from (0,
    // 120) to (2, 140), so the jump comes first.
    const float k = 2.0f * (std::abs (c) - 0.5f);
    const double l = k * (x1 - x0);
    const float m = k * std::abs (y1 - y0);

    if (c > 0.0f)
    {
        t1 = x0 + l;  v1 = y0;
        t2 = x1;      v2 = y0 < y1 ? y1 - m : y1 + m;
    }
    else
    {
        t1 = x0;      v1 = y0 < y1 ? y0 + m : y0 - m;
        t2 = x1 - l;  v2 = y1;
    }
}

float TempoCurveEditor::getValueOnSegment (int i, double x)
{
    const int j = i + 1;
    const double xi = getPointTime (i), xj = getPointTime (j);
    const float yi = getPointValue (i), yj = getPointValue (j);
    const float c = getPointCurve (i);

    // A straight line; the test for xj > xi avoids dividing by zero when both points share a time.
    if (c == 0.0f)
        return xj > xi ? yi + (yj - yi) * (float) juce::jlimit (0.0, 1.0, (x - xi) / (xj - xi)) : yi;

    const auto [cx, cy] = getBezierControlPoint (i);

    // Up to one half the bend spans the whole segment, so the two points themselves are its ends.
    if (std::abs (c) <= 0.5f)
    {
        if (x <= xi || xi == xj || yi == yj)
            return yi;

        if (x < xj)
            return solveQuadraticAtTime (xi, yi, cx, cy, xj, yj, x);

        return yj;
    }

    double x1, x2;
    float y1, y2;
    getBezierEnds (i, x1, y1, x2, y2);

    // Outside the bend the value is flat. At c = 1 both ends meet at the next point's time, so the
    // segment holds its first value throughout.
    if (x <= x1)    return y1;
    if (x >= x2)    return y2;

    if (x1 != x2 && y1 != y2)
        return solveQuadraticAtTime (x1, y1, cx, cy, x2, y2, x);

    return y1;
}

float TempoCurveEditor::getValueAt (double x)
{
    const int n = getNumPoints();

    if (n == 0)
        return 0.0f;

    int i = 0;

    // Searches backwards for the last point at or before x, while the loop below searches forwards
    // for the first at or after it. Both use getPointTime, so held-back moves count.
    for (int k = n; --k >= 0;)
        if (getPointTime (k) <= x)
        {
            i = k;
            break;
        }

    int j = n;

    for (int k = 0; k < n; ++k)
        if (getPointTime (k) >= x)
        {
            j = k;
            break;
        }

    // Covers x before the first point, on a point and after the last, as well as points sharing a
    // time: with points at 0, 2, 2 and 4 and x = 2, i is 2 and j is 1, so the later of the two
    // gives the value.
    if (i == j || j >= n || j != i + 1)
        return getPointValue (i);

    return getValueOnSegment (i, x);
}

std::pair<double, float> TempoCurveEditor::getCurveHandlePosition (int i)
{
    const double xi = getPointTime (i), xj = i + 1 < getNumPoints() ? getPointTime (i + 1) : xi;
    const float yi = getPointValue (i), yj = i + 1 < getNumPoints() ? getPointValue (i + 1) : yi;
    const float c = getPointCurve (i);

    // A level, vertical or straight segment has its handle in the middle.
    if (xi == xj || yi == yj || c == 0.0f)
        return { (xi + xj) / 2.0, (yi + yj) / 2.0f };

    const double cx = getBezierControlPoint (i).first;

    if (std::abs (c) <= 0.5f)
    {
        // This is the curve's time at t = 0.5, so the handle sits on the line. From 0 to 4 with
        // the control point at 3 it is 1 + 1.5 = 2.5.
        const double h = (xi + xj) / 4.0 + cx / 2.0;
        return { h, getValueOnSegment (i, h) };
    }

    double x1, x2;
    float y1, y2;
    getBezierEnds (i, x1, y1, x2, y2);

    if (std::abs (c) < 1.0f)
    {
        // The same halfway point, taken between the ends of the shortened bend.
        const double h = (x1 + x2) / 4.0 + cx / 2.0;
        return { h, getValueOnSegment (i, h) };
    }

    // At full curvature the bend has shrunk to the corner of the step, and the handle goes there.
    return { x1, y1 };
}

//==============================================================================
juce::String TempoCurveEditor::getCurveName()     { return TRANS("Tempo"); }
Selectable* TempoCurveEditor::getItem()           { return &getSequence(); }

juce::Colour TempoCurveEditor::getCurveColour()
{
    return itemSelected ? schemeColours.red : schemeColours.glow.withAlpha (0.8f);
}

juce::Colour TempoCurveEditor::getLabelTextColour()         { return schemeColours.glow.withAlpha (0.8f); }
juce::Colour TempoCurveEditor::getSelectedPointColour()     { return schemeColours.red; }
juce::Colour TempoCurveEditor::getBackgroundColour()        { return schemeColours.background; }
juce::Colour TempoCurveEditor::getLabelBackgroundColour()   { return schemeColours.background.withAlpha (0.9f); }
juce::Colour TempoCurveEditor::getPointColour()             { return schemeColours.automationPointOutline; }

//==============================================================================
juce::String TempoCurveEditor::getBubbleText (juce::Rectangle<int>& area)
{
    auto squareAround = [this] (double t, float v)
    {
        return juce::Rectangle<int> (juce::roundToInt (timeToX (t)) - 4, (int) valueToY (v) - 4, 9, 9);
    };

    if (pointUnderMouse >= 0 && pointUnderMouse < getNumPoints())
    {
        const double t = getPointTime (pointUnderMouse);
        const float v = getPointValue (pointUnderMouse);
        area = squareAround (t, v);
        return TRANS("Time") + " = " + TrackViewHelpers::formatTime (edit, t)
                 + "\n" + TRANS("Value") + " = " + juce::String (v, 3) + " bpm";
    }

    // The last point starts no segment, hence the upper limit of one less than the number of
    // points.
    if (curveUnderMouse >= 0 && curveUnderMouse < getNumPoints() - 1)
    {
        const auto [t, v] = getCurveHandlePosition (curveUnderMouse);
        area = squareAround (t, v);
        return TRANS("Curvature") + " = " + juce::String (getPointCurve (curveUnderMouse), 3);
    }

    return {};
}

void TempoCurveEditor::showBubbleForPointUnderMouse()
{
    juce::Rectangle<int> area;
    const auto text = getBubbleText (area);

    if (text.isNotEmpty())
        BubbleController::showBubbleMessage (text, this, area,
                                             juce::BubbleComponent::above | juce::BubbleComponent::below);
}

void TempoCurveEditor::hideBubble()
{
    hideBubbleMessage();
}

juce::String TempoCurveEditor::getTooltip()
{
    if (pointUnderMouse >= 0)
        return TRANS("Click and drag to move this point; shift-drag to move all points; double-click to delete") + "$globaltempocurve";

    if (curveUnderMouse >= 0)
        return TRANS("Click and drag to curve this line");

    // Off the points and handles a drag moves the line up or down (the segment's two
    // points, or the end point beside the mouse); only a double-click adds a point.
    return TRANS("Drag up or down to move this line; double-click (or alt-click) to create a new point") + "$globaltempocurve";
}

//==============================================================================
void TempoCurveEditor::beginValueGesture()
{
    // A repeated begin is ignored, so the original values already gathered are not lost.
    if (valueGesture)
        return;

    // Joins an edit that is already running instead of opening a second undo transaction.
    if (! editInProgress)
        startEdit();

    valueGesture = true;
    originalValues.clear();
}

void TempoCurveEditor::endValueGesture()
{
    if (! valueGesture)
        return;

    valueGesture = false;
    originalValues.clear();
    finishEdit();
}

float TempoCurveEditor::getOriginalValue (int index)
{
    auto found = originalValues.find (index);

    if (found != originalValues.end())
        return found->second;

    return originalValues[index] = getPointValue (index);
}

template <typename Function>
void TempoCurveEditor::changeValuesInRange (double start, double end, Function newValueFor)
{
    // The points are picked before any is written: a write outside a gesture changes the
    // tempo map at once, and with it the times of the later points.
    juce::Array<int> inRange;

    // The start is included and the end is not, so a point on the border of two adjoining ranges
    // belongs to just one of them.
    for (int i = 0; i < getNumPoints(); ++i)
        if (const double t = getPointTime (i); t >= start && t < end)
            inRange.add (i);

    juce::Array<float> values;

    // All new values are worked out before the first write, which also lets getOriginalValue see
    // each point unchanged.
    for (int i : inRange)
        values.add (newValueFor (valueGesture ? getOriginalValue (i) : getPointValue (i)));

    for (int k = 0; k < inRange.size(); ++k)
        setPointValue (inRange[k], values[k]);

    repaint();
}

void TempoCurveEditor::scaleValues (float factor, double start, double end)
{
    // During a gesture a factor of 1 still has work to do: it brings the points back to their
    // original values. The same holds for an offset of 0 below.
    if (factor == 1.0f && ! valueGesture)
        return;

    changeValuesInRange (start, end, [factor] (float bpm) { return bpm * factor; });
}

void TempoCurveEditor::offsetValues (float offset, double start, double end)
{
    if (offset == 0.0f && ! valueGesture)
        return;

    changeValuesInRange (start, end, [offset] (float bpm) { return bpm + offset; });
}

//==============================================================================
void TempoCurveEditor::updatePointIndices()
{
    // Tempo points outlive their selection: one that is selected keeps naming its place
    // in the list when points are added or removed before it.
    // The place is read from the tree, which may change before the list of points hears
    // of it.
    auto& seq = getSequence();

    for (int i = seq.getNumTempos(); --i >= 0;)
    {
        auto* s = seq.getTempo (i);

        // Settings that createPoint has not tied to this editor have no index to maintain here.
        if (s->editor.get() != this)
            continue;

        int place = 0;

        for (const auto& child : sequenceState)
        {
            if (child == s->state)
            {
                s->index = place;
                break;
            }

            // Only tempo children count towards the place, so other children of the sequence do
            // not shift it: the second tempo gets 1 even when another child comes first.
            if (child.hasType (ModelIds::TEMPO))
                ++place;
        }
    }
}

void TempoCurveEditor::valueTreeChanged()
{
    // The indices are put right before the repaint, so drawing does not meet a selected point with
    // an outdated one.
    updatePointIndices();
    repaint();
}

void TempoCurveEditor::selectableObjectChanged (Selectable* s)
{
    // The tempo sequence announces each rebuilt tempo map: times of points have moved,
    // and so have the times of the lane's time signatures and key changes, which keep
    // their beats (an undone tempo change leaves their own trees as they were).
    CurveEditor::selectableObjectChanged (s);

    if (s == listenedSequence)
        if (auto* lane = findParentComponentOfClass<TrackItemHolder>())
            lane->updateClipPositions (false);

    repaint();
}

void TempoCurveEditor::selectableObjectDeleted (Selectable* s)
{
    // Forgetting the pointer keeps the destructor from unregistering from an object that is gone.
    if (s == listenedSequence)
        listenedSequence = nullptr;

    CurveEditor::selectableObjectDeleted (s);
}
