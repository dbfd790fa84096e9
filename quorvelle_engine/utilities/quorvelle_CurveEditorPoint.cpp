/*
 * Ties selected curve points to the component that draws them and answers questions about a whole
 * list of such points. The link is a weak reference, cast to the Editor interface on each use, so
 * a deleted component or one of another kind gives null, which callers must test for. The list
 * queries reduce the points to a sorted set of distinct indices, so neither selection order nor
 * duplicates matter to the index and time checks.
 */
#include <quorvelle_engine/utilities/quorvelle_CurveEditorPoint.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

CurveEditorPoint::CurveEditorPoint (int pointIndex, juce::Component* curveEditor)
    : index (pointIndex), editor (curveEditor)
{
}

CurveEditorPoint::~CurveEditorPoint()
{
    // Runs here because the object no longer counts as a CurveEditorPoint once the base destructor
    // starts.
    notifyListenersOfDeletion();
}

CurveEditorPoint::Editor* CurveEditorPoint::getEditor() const
{
    return dynamic_cast<Editor*> (editor.get());
}

void CurveEditorPoint::selectionStateChanged (bool)
{
    CRASH_TRACER;

    if (auto* c = editor.get())
    {
        if (auto* e = dynamic_cast<Editor*> (c))
            e->updateLineThickness();

        // Needed even when the thickness stays the same, since updateLineThickness repaints only
        // on a change.
        c->repaint();
    }
}

namespace
{
    juce::SortedSet<int> getSortedIndices (const juce::Array<CurveEditorPoint*>& points)
    {
        juce::SortedSet<int> indices;

        for (auto* p : points)
            indices.add (p->index);

        return indices;
    }
}

bool CurveEditorPoint::areIndicesContiguous (const SelectableList& list)
{
    CRASH_TRACER;
    const auto points = list.getItemsOfType<CurveEditorPoint>();
    const auto indices = getSortedIndices (points);

    // Sorted indices 2, 3, 4 pass; 2, 4 differ by 2 and fail.
    for (int i = 1; i < indices.size(); ++i)
        if (indices.getUnchecked (i) - indices.getUnchecked (i - 1) > 1)
            return false;

    Editor* previousEditor = nullptr;

    for (auto* p : points)
    {
        auto* e = p->getEditor();

        if (e != previousEditor && previousEditor != nullptr)
            return false;

        previousEditor = e;
    }

    return true;
}

juce::Range<double> CurveEditorPoint::getTimeRange (const SelectableList& list)
{
    CRASH_TRACER;
    const auto points = list.getItemsOfType<CurveEditorPoint>();

    if (points.isEmpty())
        return {};

    const auto indices = getSortedIndices (points);

    if (auto* e = points.getLast()->getEditor())
    {
        const double start = e->getPointTime (indices.getFirst());
        const double end = e->getPointTime (indices.getLast());
        // Falling times collapse to an empty range: 5.0 and 4.0 give 5.0 to 5.0.
        return { start, std::max (start, end) };
    }

    return {};
}

juce::Array<CurveEditorPoint*> getCurveEditorPoints (const juce::Array<Selectable*>& selection)
{
    juce::Array<CurveEditorPoint*> points;

    for (auto* s : selection)
        if (auto* p = dynamic_cast<CurveEditorPoint*> (s))
            points.add (p);

    return points;
}

} // namespace quorvelle_engine
