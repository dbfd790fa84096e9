// The base curve editor: geometry, painting, hit testing, selection and mouse gestures.

#include <quorvelle_engine/utilities/quorvelle_CurveEditor.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

#include <limits>

namespace quorvelle_engine
{

namespace
{
    /** The points of this editor among the selection's entries. */
    juce::Array<CurveEditorPoint*> pointsOf (const CurveEditor& editor, const SelectionManager& sm)
    {
        juce::Array<CurveEditorPoint*> result;

        for (auto* p : sm.getSelectedObjects().getItemsOfType<CurveEditorPoint>())
            if (p->editor.get() == &editor)
                result.add (p);

        return result;
    }

    bool isControlOrCommandDown (juce::ModifierKeys m) noexcept
    {
        return m.isCtrlDown() || m.isCommandDown();
    }
}

CurveEditor::CurveEditor (EditViewState& vs, SelectionManager& sm)
    : MouseHoverDetector (200),
      edit (vs.edit), viewState (vs), undoManager (vs.edit.getUndoManager()), selectionManager (sm)
{
    setAlwaysOnTop (true);
    setHoverComponent (this, false);
    selectionManager.addChangeListener (this);
}

CurveEditor::~CurveEditor()
{
    selectionManager.removeChangeListener (this);

    for (auto* p : pointsOf (*this, selectionManager))
        selectionManager.deselect (p);

    for (int i = getNumChildComponents(); --i >= 0;)
        delete getChildComponent (i);

    setHoverComponent (nullptr, false);
}

//==============================================================================
float CurveEditor::timeToX (double t) const noexcept
{
    return (float) (getWidth() * (t - startTime) / (endTime - startTime));
}

double CurveEditor::xToTime (double x) const noexcept
{
    return startTime + (endTime - startTime) * x / getWidth();
}

float CurveEditor::valueToY (float v) const noexcept
{
    return (float) (getHeight() - 2) * ((valueMin - v) / valueRange + 1.0f) + 1.0f;
}

float CurveEditor::yToValue (float y) const noexcept
{
    return (1.0f - (y - 1.0f) / (float) (getHeight() - 2)) * valueRange + valueMin;
}

juce::Point<float> CurveEditor::getPosition (double time, float value) const noexcept
{
    return { (float) juce::roundToInt (timeToX (time)), valueToY (value) };
}

bool CurveEditor::isNearPoint (juce::Point<float> mouse, juce::Point<float> point) const noexcept
{
    return std::abs (mouse.x - (float) juce::roundToInt (point.x)) <= 2.0f
        && std::abs (mouse.y - point.y) < 5.0f;
}

CurveEditor::PointValues CurveEditor::getPointValues (int index)
{
    return { getPointTime (index), getPointValue (index), getPointCurve (index) };
}

//==============================================================================
void CurveEditor::selectPoint (int index, bool addToSelection)
{
    if (index < 0 || index >= getNumPoints() || isPointSelected (index))
        return;

    selectionManager.select (createPoint (index), addToSelection);
}

bool CurveEditor::isPointSelected (int index)
{
    for (auto* p : pointsOf (*this, selectionManager))
        if (p->index == index)
            return true;

    return false;
}

bool CurveEditor::isAnyPointSelected()
{
    return ! pointsOf (*this, selectionManager).isEmpty();
}

void CurveEditor::updateLineThickness()
{
    const float thickness = (isMouseOverOrDragging() || itemSelected || isAnyPointSelected()) ? 2.0f : 1.0f;

    if (thickness != lineThickness)
    {
        lineThickness = thickness;
        repaint();
    }
}

//==============================================================================
void CurveEditor::paint (juce::Graphics& g)
{
    if (endTime == startTime)
        return;

    CRASH_TRACER;

    const auto curveColour = getCurveColour();
    const auto backgroundColour = getBackgroundColour();
    const bool mouseOver = isMouseOverOrDragging();

    if (mouseOver || itemSelected)
    {
        const juce::Font font (13.0f);
        const auto name = getCurveName();
        const int textWidth = (int) std::ceil (font.getStringWidthFloat (name));
        const juce::Rectangle<int> area (getLabelRightEdge() - textWidth - 8, 0, textWidth + 6, 16);

        g.setColour (getLabelBackgroundColour());
        g.fillRect (area);
        g.setColour (getLabelTextColour());
        g.setFont (font);
        g.drawText (name, area, juce::Justification::centred, true);
    }

    // Each point whose square can show, and one more on either side for the line, is
    // read once: the line, the squares and the handles are all drawn from these.
    const int n = getNumPoints();
    const int first = juce::jmax (0, nextIndexAfter (xToTime (-3.0)) - 1);
    const auto clip = g.getClipBounds();
    const float clipRight = (float) clip.getRight();
    paintedPoints.clear();

    for (int i = first; i < n; ++i)
    {
        const auto point = getPointValues (i);
        const float x = timeToX (point.time);
        paintedPoints.push_back ({ x, valueToY (point.value), point.curve });

        if (x > clipRight + 3.0f)
            break;
    }

    paintLine (g, clip, first, curveColour);

    juce::SortedSet<int> selected;

    for (auto* p : pointsOf (*this, selectionManager))
        selected.add (p->index);

    if (! (mouseOver || itemSelected || ! selected.isEmpty()))
        return;

    paintPointSquares (g, first, selected);

    const int numPainted = (int) paintedPoints.size();

    for (int k = 0; k + 1 < numPainted; ++k)
    {
        const int j = first + k;
        const float x0 = (float) juce::roundToInt (paintedPoints[(size_t) k].x);

        if (x0 > clipRight)
            break;

        // A segment narrower than a point shows no handle of its own: it would cover the
        // points (unless it is the one selected or grabbed).
        if ((float) juce::roundToInt (paintedPoints[(size_t) k + 1].x) - x0 < 6.0f
             && ! selected.contains (j) && j != curveUnderMouse)
            continue;

        const auto [ht, hv] = getCurveHandlePosition (j);
        const float x = (float) juce::roundToInt (timeToX (ht)) - 3.0f;
        const float y = (float) juce::roundToInt (valueToY (hv)) - 3.0f;

        if (y + 6.0f <= (float) clip.getY() || y >= (float) clip.getBottom())
            continue;

        g.setColour (curveColour);
        g.fillEllipse (x, y, 6.0f, 6.0f);

        if (! selected.contains (j) && j != curveUnderMouse)
        {
            g.setColour (backgroundColour);
            g.fillEllipse (x + 1.0f, y + 1.0f, 4.0f, 4.0f);
        }
    }
}

void CurveEditor::paintLine (juce::Graphics& g, juce::Rectangle<int> clip, int first, juce::Colour colour)
{
    // A curve of a few points in view is one path, stroked straight onto the context.
    if ((int) paintedPoints.size() <= segmentsPerStroke / 4)
    {
        g.setColour (colour);
        traceLine (g, first, (float) clip.getRight(), false);
        return;
    }

    // The line is drawn opaque into an image of the area being painted, which is then
    // drawn with the colour's opacity: its pieces may overlap (the colour is often
    // translucent) and a single path of a dense curve would cost far more to fill, its
    // every scanline crossing the line thousands of times.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto area = clip.getIntersection (getLocalBounds());

    if (area.isEmpty())
        return;

    const int layerWidth = juce::roundToInt ((float) area.getWidth() * scale);
    const int layerHeight = juce::roundToInt ((float) area.getHeight() * scale);

    if (! lineLayer.isValid() || lineLayer.getWidth() < layerWidth || lineLayer.getHeight() < layerHeight)
        lineLayer = juce::Image (juce::Image::ARGB, juce::jmax (layerWidth, lineLayer.isValid() ? lineLayer.getWidth() : 0),
                                 juce::jmax (layerHeight, lineLayer.isValid() ? lineLayer.getHeight() : 0), false,
                                 juce::SoftwareImageType());

    lineLayer.clear ({ 0, 0, layerWidth, layerHeight });

    {
        juce::Graphics layer (lineLayer);
        layer.reduceClipRegion (0, 0, layerWidth, layerHeight);
        layer.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()).scaled (scale));
        layer.setColour (colour.withAlpha (1.0f));
        traceLine (layer, first, (float) clip.getRight(), true);
    }

    g.setOpacity (colour.getFloatAlpha());

    if (scale == 1.0f)
        g.drawImage (lineLayer, area.getX(), area.getY(), layerWidth, layerHeight, 0, 0, layerWidth, layerHeight);
    else
        g.drawImageTransformed (lineLayer.getClippedImage ({ 0, 0, layerWidth, layerHeight }),
                                juce::AffineTransform::scale (1.0f / scale).translated ((float) area.getX(), (float) area.getY()));

    g.setOpacity (1.0f);
}

void CurveEditor::traceLine (juce::Graphics& g, int first, float clipRight, bool inPieces)
{
    const juce::PathStrokeType stroke (lineThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    const juce::Point<float> start (juce::jmax (0.0f, timeToX (0.0)), valueToY (getValueAt (startTime)));

    // Values far outside the range would make a path many times the editor's height,
    // which costs its whole height to fill: what lies beyond a band just outside the
    // editor runs along the band's edge instead, out of sight, and the visible part of
    // every straight line stays exactly where it was.
    const float bandTop = -(lineThickness + 2.0f), bandBottom = (float) getHeight() + lineThickness + 2.0f;
    auto clampY = [&] (float y)  { return juce::jlimit (bandTop, bandBottom, y); };

    // The path is stroked every few dozen segments and started again with its last
    // straight segment, so that the joins stay whole and no stroke's scanlines hold more
    // than a few dozen crossings.
    auto& path = linePath;
    path.clear();
    int segmentsInPath = 0;
    juce::Point<float> lineStart;
    bool lastWasLine = false;

    auto lineTo = [&] (float x, float y)
    {
        lineStart = path.getCurrentPosition();
        path.lineTo (x, y);
        lastWasLine = true;
    };

    auto strokeIfLong = [&]
    {
        if (! inPieces || ++segmentsInPath < segmentsPerStroke)
            return;

        const auto end = path.getCurrentPosition();
        g.strokePath (path, stroke);
        path.clear();
        path.startNewSubPath (lastWasLine ? lineStart : end);

        if (lastWasLine)
            path.lineTo (end);

        segmentsInPath = 0;
    };

    auto lineToBanded = [&] (juce::Point<float> from, juce::Point<float> to)
    {
        auto crossAt = [&] (float y) { return from.x + (to.x - from.x) * (y - from.y) / (to.y - from.y); };

        if (from.y < bandTop && to.y > bandTop)                 lineTo (crossAt (bandTop), bandTop);
        else if (from.y > bandBottom && to.y < bandBottom)      lineTo (crossAt (bandBottom), bandBottom);

        if (to.y < bandTop && from.y > bandTop)                 lineTo (crossAt (bandTop), bandTop);
        else if (to.y > bandBottom && from.y < bandBottom)      lineTo (crossAt (bandBottom), bandBottom);

        lineTo (to.x, clampY (to.y));
        strokeIfLong();
    };

    path.startNewSubPath (start.x, clampY (start.y));
    auto last = start;

    // Straight segments that stay inside one pixel column show as one vertical stroke
    // over their lowest and highest ends, which is a rectangle of the line's width: a
    // dense curve costs its width, not its number of points. The path leaves the column's
    // first point and reaches its last along a step of at most a pixel in the direction
    // of the curve's own segments there, so that the joins at both ends are those of the
    // whole curve.
    bool inColumnRun = false;
    float runTop = 0.0f, runBottom = 0.0f, runLeft = 0.0f;
    juce::Point<float> runEnd, runBeforeEnd, lastVertex = start;
    const float halfWidth = lineThickness * 0.5f;

    auto stepTowards = [] (juce::Point<float> from, juce::Point<float> to)
    {
        const float length = from.getDistanceFrom (to);
        return length <= 1.0f ? to : from + (to - from) / length;
    };

    // Whole pixels (within half a pixel of the stroke's edges), and neighbouring columns
    // that cover the same rows are one rectangle.
    juce::Rectangle<int> pendingRun;

    auto fillPendingRun = [&]
    {
        if (! pendingRun.isEmpty())
            g.fillRect (pendingRun);

        pendingRun = {};
    };

    auto endColumnRun = [&]
    {
        if (! inColumnRun)
            return;

        if (! inPieces)
        {
            // All in one path: up and down the column, then to its last point.
            lineTo (runEnd.x, clampY (runTop));
            lineTo (runEnd.x, clampY (runBottom));
            lineTo (runEnd.x, clampY (runEnd.y));
            lastVertex = runEnd;
            inColumnRun = false;
            return;
        }

        const int left = juce::roundToInt (juce::jmin (runLeft, runEnd.x) - halfWidth);
        const int right = juce::jmax (left + 1, juce::roundToInt (juce::jmax (runLeft, runEnd.x) + halfWidth));
        const int top = juce::roundToInt (clampY (runTop) - halfWidth);
        const int bottom = juce::jmax (top + 1, juce::roundToInt (clampY (runBottom) + halfWidth));

        if (! pendingRun.isEmpty() && pendingRun.getY() == top && pendingRun.getBottom() == bottom
             && left <= pendingRun.getRight() && left >= pendingRun.getX())
        {
            pendingRun.setRight (juce::jmax (right, pendingRun.getRight()));
        }
        else
        {
            fillPendingRun();
            pendingRun = juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom);
        }

        const juce::Point<float> exit (runEnd.x, clampY (runEnd.y));
        path.startNewSubPath (stepTowards (exit, { runBeforeEnd.x, clampY (runBeforeEnd.y) }));
        lineTo (exit.x, exit.y);
        lastVertex = runEnd;
        inColumnRun = false;
    };

    const int numPainted = (int) paintedPoints.size();

    for (int k = 0; k + 1 < numPainted; ++k)
    {
        const int s = first + k;

        if (k == 0)
        {
            const juce::Point<float> p0 ((float) juce::roundToInt (paintedPoints[0].x), paintedPoints[0].y);
            lineToBanded (lastVertex, p0);
            lastVertex = p0;
        }

        const auto& next = paintedPoints[(size_t) k + 1];
        const juce::Point<float> end (next.x, next.y);
        const float c = paintedPoints[(size_t) k].curve;

        if (c == 0.0f && std::floor (end.x) == std::floor (lastVertex.x))
        {
            if (! inColumnRun)
            {
                runTop = juce::jmin (lastVertex.y, end.y);
                runBottom = juce::jmax (lastVertex.y, end.y);
                runLeft = lastVertex.x;
                runBeforeEnd = lastVertex;
                inColumnRun = true;

                if (inPieces)
                {
                    const juce::Point<float> entry (lastVertex.x, clampY (lastVertex.y));
                    const auto step = stepTowards (entry, { end.x, clampY (end.y) });
                    lineTo (step.x, step.y);
                    strokeIfLong();
                }
            }
            else
            {
                runTop = juce::jmin (runTop, end.y);
                runBottom = juce::jmax (runBottom, end.y);
                runBeforeEnd = runEnd;
            }

            runEnd = end;
        }
        else
        {
            // A run ends where its last point is: the next line starts from there.
            const auto from = inColumnRun ? runEnd : lastVertex;
            endColumnRun();

            if (c == 0.0f)
            {
                lineToBanded (from, end);
            }
            else
            {
                const auto [ct, cv] = getBezierControlPoint (s);
                const juce::Point<float> ctrl (timeToX (ct), valueToY (cv));

                if (c < -0.5f || c > 0.5f)
                {
                    double t1, t2;
                    float v1, v2;
                    getBezierEnds (s, t1, v1, t2, v2);
                    path.lineTo (timeToX (t1), valueToY (v1));
                    path.quadraticTo (ctrl, { timeToX (t2), valueToY (v2) });
                    path.lineTo (end);
                }
                else
                {
                    path.quadraticTo (ctrl, end);
                }

                lastWasLine = false;

                strokeIfLong();
            }

            lastVertex = end;
        }

        last = end;

        if (end.x > clipRight)
            break;
    }

    endColumnRun();
    fillPendingRun();

    // The value is held from the last point to the right edge, unless that point lies
    // beyond it: a line back to the edge would turn the stroke round in sight.
    if (last.x < (float) getWidth())
        lineToBanded (lastVertex, { (float) getWidth(), last.y });

    g.strokePath (path, stroke);
}

void CurveEditor::paintPointSquares (juce::Graphics& g, int first, const juce::SortedSet<int>& selected)
{
    const auto clip = g.getClipBounds();
    const float clipRight = (float) clip.getRight();

    // Hollow squares are filled in the point colour, then their centres in the background
    // colour over all of them: each colour shows exactly the union of its squares. Squares
    // of one height that overlap along a row are one rectangle of that union, and a square
    // on one already drawn in the same column is left out (a selected one never is), so
    // the rectangles are about as many as can be seen, however many points are in view.
    struct Row { int top, left, right; };

    auto addToRows = [] (std::vector<Row>& rows, juce::RectangleList<float>& list, int top, int left, int size)
    {
        for (size_t r = 0; r < rows.size();)
        {
            auto& row = rows[r];

            if (row.right < left)
            {
                // Ended: the squares come left to right, so none can join it any more.
                list.addWithoutMerging (juce::Rectangle<int>::leftTopRightBottom (row.left, row.top, row.right, row.top + size).toFloat());
                row = rows.back();
                rows.pop_back();
                continue;
            }

            if (row.top == top)
            {
                row.right = juce::jmax (row.right, left + size);
                return;
            }

            ++r;
        }

        rows.push_back ({ top, left, left + size });
    };

    auto endRows = [] (std::vector<Row>& rows, juce::RectangleList<float>& list, int size)
    {
        for (auto& row : rows)
            list.addWithoutMerging (juce::Rectangle<int>::leftTopRightBottom (row.left, row.top, row.right, row.top + size).toFloat());

        rows.clear();
    };

    juce::RectangleList<float> plain, centres, selectedSquares;
    std::vector<Row> plainRows, centreRows;
    int squareColumn = std::numeric_limits<int>::min();
    juce::Array<int> topsInColumn;
    const int numPainted = (int) paintedPoints.size();

    for (int k = 0; k < numPainted; ++k)
    {
        const int i = first + k;
        const auto& point = paintedPoints[(size_t) k];
        const float x = (float) juce::roundToInt (point.x);

        if (x - 3.0f >= clipRight)
            break;

        const int top = juce::roundToInt (point.y - 3.0f);

        // A square above or below the area shows nothing of itself.
        if (top + 6 <= clip.getY() || top >= clip.getBottom())
            continue;

        const bool isSelected = selected.contains (i);

        if ((int) x != squareColumn)
        {
            squareColumn = (int) x;
            topsInColumn.clearQuick();
        }
        else if (! isSelected && i != pointUnderMouse && topsInColumn.contains (top))
        {
            continue;
        }

        topsInColumn.add (top);

        if (isSelected)
        {
            selectedSquares.addWithoutMerging ({ x - 3.0f, (float) top, 6.0f, 6.0f });
        }
        else
        {
            addToRows (plainRows, plain, top, (int) x - 3, 6);

            if (i != pointUnderMouse)
                addToRows (centreRows, centres, top + 1, (int) x - 2, 4);
        }
    }

    endRows (plainRows, plain, 6);
    endRows (centreRows, centres, 4);

    g.setColour (getPointColour());
    g.fillRectList (plain);
    g.setColour (getBackgroundColour());
    g.fillRectList (centres);
    g.setColour (getSelectedPointColour());
    g.fillRectList (selectedSquares);
}

//==============================================================================
bool CurveEditor::hitTest (int x, int y)
{
    const float yA = valueToY (getValueAt (juce::jmax (0.0, xToTime (x - 3))));
    const float yB = valueToY (getValueAt (juce::jmax (0.0, xToTime (x + 3))));

    if ((float) y > juce::jmin (yA, yB) - 4.0f && (float) y < juce::jmax (yA, yB) + 4.0f)
        return true;

    // Points left of x - 3 lie more than 2 pixels away, so the scan may start there.
    const juce::Point<float> mouse ((float) x, (float) y);
    const int n = getNumPoints();

    for (int i = juce::jmax (0, nextIndexAfter (xToTime (x - 3)) - 1); i < n; ++i)
    {
        const double t = getPointTime (i);

        if (t >= endTime || timeToX (t) > (float) x + 3.0f)
            return false;

        if (isNearPoint (mouse, getPosition (t, getPointValue (i))))
            return true;
    }

    return false;
}

juce::MouseCursor CurveEditor::getMouseCursor()
{
    if (pointUnderMouse < 0 && curveUnderMouse < 0 && ! juce::ModifierKeys::currentModifiers.isAltDown())
        return juce::MouseCursor::UpDownResizeCursor;

    return juce::MouseCursor::NormalCursor;
}

void CurveEditor::updatePointUnderMouse (int x, int y)
{
    if (getItem() == nullptr || pointBeingDragged >= 0)
        return;

    x = juce::jmax (x, juce::roundToInt (timeToX (0.0)));
    const juce::Point<float> mouse ((float) x, (float) y);
    const int n = getNumPoints();
    int found = -1, handle = -1;

    // Points and handles of segments that end left of x - 3 are too far away to count.
    for (int i = juce::jmax (0, nextIndexAfter (xToTime (x - 3)) - 1); i < n; ++i)
    {
        const double t = getPointTime (i);

        if (t >= endTime || timeToX (t) > (float) x + 3.0f)
            break;

        if (isNearPoint (mouse, getPosition (t, getPointValue (i))))
        {
            found = i;
            break;
        }

        if (i < n - 1)
        {
            const auto [ht, hv] = getCurveHandlePosition (i);

            if (isNearPoint (mouse, { timeToX (ht), valueToY (hv) }))
                handle = i;
        }
    }

    if (found != pointUnderMouse)
    {
        pointUnderMouse = found;
        repaint();
    }

    if (isDragging)
        return;

    const int newCurve = found < 0 ? handle : -1;

    if (newCurve != curveUnderMouse)
    {
        curveUnderMouse = newCurve;
        repaint();
    }

    int newLine = -1;

    if (pointUnderMouse < 0 && curveUnderMouse < 0 && n >= 2)
    {
        const double t = juce::jmax (0.0, xToTime (x));
        const int k = nextIndexAfter (t);

        if (k >= 1 && k < n && getPointTime (k) > t && getPointTime (k - 1) < t)
            newLine = k - 1;
    }

    if (newLine != lineUnderMouse)
    {
        lineUnderMouse = newLine;
        repaint();
    }
}

//==============================================================================
void CurveEditor::mouseMove (const juce::MouseEvent& e)
{
    if (getItem() == nullptr)
        return;

    updatePointUnderMouse (e.x, e.y);
    updateLineThickness();
}

void CurveEditor::mouseEnter (const juce::MouseEvent& e)
{
    mouseMove (e);
    updateLineThickness();
}

void CurveEditor::mouseExit (const juce::MouseEvent& e)
{
    mouseMove (e);
    updateLineThickness();
}

void CurveEditor::mouseDown (const juce::MouseEvent& e)
{
    CRASH_TRACER;

    if (getItem() == nullptr)
        return;

    if (juce::ModifierKeys::currentModifiers.isAltDown())
    {
        mouseDoubleClick (e);
        return;
    }

    // A press without a movement before it (a window just raised) still finds its target.
    updatePointUnderMouse (e.x, e.y);

    isDragging = false;
    pointBeingDragged = pointUnderMouse;

    if (pointUnderMouse < 0)
    {
        moveFollowingPoints = false;

        if (curveUnderMouse == -1)
        {
            selectionManager.select (getItem(), false);
        }
        else
        {
            selectionManager.deselectAll();
            selectPoint (curveUnderMouse, false);
        }

        return;
    }

    moveFollowingPoints = e.mods.isShiftDown() && e.mods.isCommandDown();
    const auto selectedPoints = pointsOf (*this, selectionManager);

    if (e.mods.isShiftDown() && ! selectedPoints.isEmpty())
    {
        const int anchor = selectedPoints.getFirst()->index;
        const int from = juce::jmin (anchor, pointUnderMouse), to = juce::jmax (anchor, pointUnderMouse);
        selectionManager.deselectAll();

        for (int i = from; i <= to; ++i)
            selectPoint (i, true);

        return;
    }

    if (e.mods.isCommandDown())
    {
        if (isPointSelected (pointUnderMouse))
        {
            for (auto* p : selectedPoints)
                if (p->index == pointUnderMouse)
                    selectionManager.deselect (p);
        }
        else
        {
            selectPoint (pointUnderMouse, true);
        }

        return;
    }

    selectionManager.deselectAll();
    selectPoint (pointUnderMouse, false);
}

double CurveEditor::snapTimeIfWanted (double t, bool commandDown) const
{
    if (viewState.snapToTimecode.get() == commandDown)
        return t;

    return viewState.snapToBestGrid (t);
}

void CurveEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (getItem() == nullptr)
        return;

    if (! isDragging)
    {
        if (juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition)) < 2)
            return;

        isDragging = true;

        if (useUndoTransactions)
            undoManager.beginNewTransaction();
        else
            dragStarted();

        const auto press = e.mouseDownPosition.roundToInt();
        mouseDownTime = juce::jmax (0.0, xToTime (press.x));
        mouseDownValue = yToValue ((float) press.y);
        curveAtDragStart = curveUnderMouse >= 0 ? getPointCurve (curveUnderMouse) : 0.0f;

        if (lineUnderMouse >= 0)
        {
            if (e.mods.isCommandDown())
            {
                const int l = lineUnderMouse;
                const double t0 = getPointTime (l), t1 = getPointTime (l + 1);
                const float v0 = getPointValue (l), v1 = getPointValue (l + 1);
                const float c0 = getPointCurve (l), c1 = getPointCurve (l + 1);
                addPoint (t0, v0, c0);
                addPoint (t1, v1, c1);
                ++lineUnderMouse;
                selectionManager.deselectAll();
                selectPoint (lineUnderMouse, true);
                selectPoint (lineUnderMouse + 1, true);
            }

            firstValueAtDragStart = getPointValue (lineUnderMouse);
            secondValueAtDragStart = getPointValue (lineUnderMouse + 1);
        }
        else
        {
            const int n = getNumPoints();

            if (pointUnderMouse < 0 && curveUnderMouse < 0 && n <= 1)
            {
                firstValueAtDragStart = n == 1 ? getPointValue (0) : getValueAt (0.0);
            }
            else if (n > 0)
            {
                firstValueAtDragStart = getPointValue (0);
                secondValueAtDragStart = getPointValue (n - 1);
            }
        }
    }

    // A point drag starts again from the curve as it was at the press on every event,
    // so the whole drag stays one undoable step.
    if (pointBeingDragged >= 0 && useUndoTransactions)
        undoManager.undoCurrentTransactionOnly();

    const auto current = juce::ModifierKeys::currentModifiers;

    if (curveUnderMouse >= 0)
    {
        const int c = curveUnderMouse;
        const int dy = juce::roundToInt (e.position.y - e.mouseDownPosition.y);
        const float sign = getPointValue (c + 1) <= getPointValue (c) ? -1.0f : 1.0f;
        setPointCurve (c, juce::jlimit (-1.0f, 1.0f, curveAtDragStart + (float) dy * sign / 75.0f));
        showBubbleForPointUnderMouse();
    }
    else if (pointBeingDragged >= 0)
    {
        const double t = snapTimeIfWanted (juce::jmax (0.0, xToTime (e.position.x)), e.mods.isCommandDown());
        const bool removeBetween = isControlOrCommandDown (e.mods);

        if (moveFollowingPoints)
        {
            const double delta = t - mouseDownTime;

            if (delta > 0)
            {
                for (int i = getNumPoints(); --i >= pointBeingDragged;)
                    movePoint (i, false, getPointTime (i) + delta, getPointValue (i));
            }
            else
            {
                for (int i = pointBeingDragged; i < getNumPoints(); ++i)
                {
                    const bool isDragged = i == pointBeingDragged;
                    const int newIndex = movePoint (i, isDragged && removeBetween, getPointTime (i) + delta, getPointValue (i));

                    if (isDragged)
                    {
                        // Moving left, the dragged point can only take the place of
                        // the points it removed: carry on after its new index.
                        pointUnderMouse = newIndex;
                        if (newIndex >= 0)
                            i = newIndex;
                    }
                }
            }
        }
        else
        {
            double newTime = t;
            float newValue = yToValue (e.position.y);

            if (current.isShiftDown())
            {
                const auto d = e.position - e.mouseDownPosition;

                if (std::abs (d.x) > std::abs (d.y))
                    newValue = getPointValue (pointBeingDragged);
                else
                    newTime = getPointTime (pointBeingDragged);
            }

            pointUnderMouse = movePoint (pointBeingDragged, removeBetween, newTime, newValue);
        }

        showBubbleForPointUnderMouse();
    }
    else
    {
        const float delta = mouseDownValue - yToValue (e.position.y);
        const int n = getNumPoints();

        if (lineUnderMouse >= 0)
        {
            const int l = lineUnderMouse;
            movePoint (l, false, getPointTime (l), firstValueAtDragStart - delta);
            movePoint (l + 1, false, getPointTime (l + 1), secondValueAtDragStart - delta);
        }
        else if (n == 0)
        {
            setValueWhenNoPoints (firstValueAtDragStart - delta);
        }
        else if (n == 1)
        {
            movePoint (0, false, getPointTime (0), firstValueAtDragStart - delta);
        }
        else if (getPointTime (0) > mouseDownTime)
        {
            movePoint (0, false, getPointTime (0), firstValueAtDragStart - delta);
        }
        else if (mouseDownTime > getPointTime (n - 1))
        {
            movePoint (n - 1, false, getPointTime (n - 1), secondValueAtDragStart - delta);
        }
    }

    updateLineThickness();
    repaint();
    notifySelectedPointsChanged();
}

void CurveEditor::notifySelectedPointsChanged()
{
    for (auto* p : pointsOf (*this, selectionManager))
        p->changed();
}

void CurveEditor::mouseUp (const juce::MouseEvent& e)
{
    if (getItem() == nullptr)
        return;

    if (isDragging)
    {
        const int p = pointUnderMouse;
        const int n = getNumPoints();

        if (pointBeingDragged >= 0 && p >= 0 && p < n)
        {
            auto pixelOf = [this] (int i)
            {
                return juce::Point<int> (juce::roundToInt (timeToX (getPointTime (i))), (int) valueToY (getPointValue (i)));
            };

            const auto here = pixelOf (p);

            // A point dropped on top of a neighbour merges into it.
            for (int neighbour : { p - 1, p + 1 })
            {
                if (neighbour >= 0 && neighbour < n && here.getDistanceFrom (pixelOf (neighbour)) < 7.0f)
                {
                    removePoint (p);
                    break;
                }
            }
        }

        if (useUndoTransactions)
            undoManager.beginNewTransaction();
        else
            dragEnded();
    }

    isDragging = false;
    pointBeingDragged = -1;
    updatePointUnderMouse (e.x, e.y);
    updateLineThickness();
    repaint();
    hideBubble();
}

void CurveEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (getItem() == nullptr)
        return;

    if (pointUnderMouse < 0)
    {
        const double t = snapTimeIfWanted (juce::jmax (0.0, xToTime (e.position.x)), e.mods.isCommandDown());
        const float v = getValueAt (t);

        if (std::abs ((int) valueToY (v) - e.y) > 7)
            return;

        undoManager.beginNewTransaction();
        const int index = addPoint (t, v, newPointCurve);

        if (index >= 0)
            selectPoint (index, false);

        undoManager.beginNewTransaction();
        return;
    }

    if (isDragging)
        return;

    const int index = pointUnderMouse;

    if (isPointSelected (index))
    {
        // Deselecting may delete the point object, so each manager is asked afresh.
        for (auto* sm : SelectionManager::getAllSelectionManagers())
            for (auto* p : pointsOf (*this, *sm))
                if (p->index == index)
                    sm->deselect (p);
    }

    removePoint (index);
}

void CurveEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &selectionManager)
    {
        auto* item = getItem();
        const bool nowSelected = item != nullptr && selectionManager.isSelected (item);

        if (nowSelected != itemSelected)
        {
            itemSelected = nowSelected;
            repaint();
        }
    }
    else
    {
        const auto p = getMouseXYRelative();
        updatePointUnderMouse (p.x, p.y);
        repaint();
    }

    updateLineThickness();
}

} // namespace quorvelle_engine
