// The rows of selected automation points and what their writes do to the curve.

#include "AutomationPointPropertyPanel.h"
#include "../ColourScheme.h"
#include "../edit/TrackViewHelpers.h"
#include "../../commands/QuorvelleCommandManager.h"
#include "../edit/automation/AutomationCurveEditor.h"
#include "../properties/ChoicePropertyComp.h"
#include "../properties/DurationPropertyComp.h"
#include "../properties/StringPropertyComp.h"
#include "../widgets/MenuHelpers.h"

#include <quorvelle_engine/model/automation/quorvelle_AutomationCurve.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationCurveRegions.h>
#include <quorvelle_engine/model/automation/quorvelle_ParameterRegionEdits.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

#include <algorithm>

using namespace quorvelle_engine;

namespace
{

    /** The time format of the edit's display: 0 milliseconds, 2 .. 4 frames, else 1. */
    int getTimeFormatFor (Edit& edit)
    {
        const auto format = TrackViewHelpers::getEditTimeFormat (edit);
        // Milliseconds are tested first, so the format's own type number is used for frame formats
        // only.
        return format.isMilliseconds() ? 0 : format.isFrames() ? (int) format.type : 1;
    }

    // Refers to a point by position and owns nothing. The index holds only while no point before
    // it is added, removed or moved past it.
    struct PointRef
    {
        AutomatableParameter* parameter;
        int index;
    };

    /** The selected points with a bound editor, each with its parameter and index. */
    std::vector<PointRef> getPointRefs (const SelectableList& list)
    {
        std::vector<PointRef> refs;

        // Points without a bound editor drop out, so the result can be shorter than the list of
        // selected points, and the two must not be matched by position.
        for (auto* p : AutomationCurveEditorPointSelectableClass::getSelectedAutomationPoints (list))
            if (auto* e = AutomationCurveEditorPointSelectableClass::getBoundEditor (*p))
                refs.push_back ({ e->getParameter(), p->index });

        return refs;
    }

    // Removes the point through the curve's state tree with the edit's undo manager, so the
    // removal can be undone. An index outside the curve, as a stale selection may hold, is
    // ignored.
    void removePointAt (AutomatableParameter& p, int index)
    {
        auto& curve = p.getCurve();

        if (index < 0 || index >= curve.getNumPoints())
            return;

        curve.state.removeChild (index, &p.getEdit().getUndoManager());
        curve.checkParentState();
    }

    /** From the first selected point's time to the last's, widened by 0.1 ms each side. */
    juce::Range<double> getWidenedRange (const SelectableList& list)
    {
        const auto r = CurveEditorPoint::getTimeRange (list);
        // The margin keeps the first and last selected points inside the range despite rounding: 2
        // to 3 becomes 1.9999 to 3.0001.
        return { r.getStart() - 0.0001, juce::jmax (r.getStart() - 0.0001, r.getEnd() + 0.0001) };
    }
}

juce::Array<AutomationCurveEditorPoint*> AutomationCurveEditorPointSelectableClass::getSelectedAutomationPoints (const SelectableList& list)
{
    juce::Array<AutomationCurveEditorPoint*> result;

    for (auto* s : list)
        if (auto* p = dynamic_cast<AutomationCurveEditorPoint*> (s))
            result.addIfNotAlreadyThere (p);

    return result;
}

// Gives null both when the point's editor is gone or of another type and when the editor has no
// parameter. Callers can therefore use getParameter on a non-null result without a further test.
AutomationCurveEditor* AutomationCurveEditorPointSelectableClass::getBoundEditor (const AutomationCurveEditorPoint& p)
{
    auto* e = dynamic_cast<AutomationCurveEditor*> (p.editor.get());
    return e != nullptr && e->getParameter() != nullptr ? e : nullptr;
}

//==============================================================================
void AutomationCurveEditorPointSelectableClass::addClipboardEntriesFor (CopyParams& params)
{
    if (params.items.isEmpty())
        return;

    // The first selected object decides which curve is copied, and the section spans the time
    // range of all the selected items. If that object is no automation point, nothing is copied.
    auto* first = dynamic_cast<AutomationCurveEditorPoint*> (params.items.getFirst());

    if (first == nullptr)
        return;

    if (auto* e = getBoundEditor (*first))
    {
        const auto range = CurveEditorPoint::getTimeRange (params.items);

        if (auto section = copyCurveSection (e->getParameter()->getCurve(), range.getStart(), range.getEnd()))
            params.list.add (section.release());
    }
}

void AutomationCurveEditorPointSelectableClass::deleteSelected (const SelectableList& list, bool)
{
    auto refs = getPointRefs (list);
    // Sorting by index alone is enough even with several curves: their points may be interleaved,
    // but the indexes within each curve still come in order. With 2, 5 and 7 selected, 7 goes
    // first; removing 2 first would turn 5 into 4.
    std::stable_sort (refs.begin(), refs.end(), [] (const PointRef& a, const PointRef& b) { return a.index < b.index; });

    // From the highest index down, so the indexes still to go stay valid.
    for (auto r = refs.rbegin(); r != refs.rend(); ++r)
        removePointAt (*r->parameter, r->index);
}

void AutomationCurveEditorPointSelectableClass::selectOtherObjects (const SelectOtherParams& params)
{
    auto points = getSelectedAutomationPoints (params.items);

    if (points.isEmpty())
        return;

    // After sorting, the first and last entries hold the lowest and highest selected index,
    // whatever order the points were selected in.
    std::sort (points.begin(), points.end(), [] (auto* a, auto* b) { return a->index < b->index; });
    auto* editor = dynamic_cast<AutomationCurveEditor*> (points.getFirst()->editor.get());

    if (editor == nullptr)
        return;

    const int f = points.getFirst()->index, l = points.getLast()->index;
    const int n = editor->getNumPoints();
    const bool keep = params.keepOldSelection;

    switch (params.direction)
    {
        // Directions 2 and 3 step to the neighbours outside the selected span: with 3 and 5
        // selected they ask for 2 and 6.
        case 2:  editor->selectPoint (f - 1, keep); break;
        case 3:  editor->selectPoint (l + 1, keep); break;
        case 4:  for (int i = f - 1; i >= 0; --i) editor->selectPoint (i, keep); break;
        case 5:  for (int i = l + 1; i < n; ++i)  editor->selectPoint (i, keep); break;
        case 6:  for (int i = 0; i < n; ++i)      editor->selectPoint (i, keep); break;
        default: break;
    }
}

//==============================================================================
UIPropertySet AutomationCurveEditorPointSelectableClass::createPropertySet (const SelectableList& list)
{
    UIPropertySet set (list);
    const auto points = getSelectedAutomationPoints (list);
    auto* editor = points.isEmpty() ? nullptr : getBoundEditor (*points.getFirst());

    // Without a bound editor there is no parameter to take ranges, labels or a name from, so the
    // set stays empty.
    if (editor == nullptr)
        return set;

    auto& p = *editor->getParameter();
    auto addParentRow = [&] { set.addTextProperty (PropertyID ("Parent curve"), {}, 0, 0, 20, 4.0f, 1,
                                                   juce::Colours::transparentBlack, schemeColours.schemeTextColour); };
    auto addDeleteRow = [&] { set.addButtonProperty (PropertyID ("Delete"), {}, 2, 26, 7, 6); };

    if (list.size() == 1)
    {
        const auto range = p.getValueRange();
        addParentRow();
        set.addProperty (new DurationPropertyComp (&p.getEdit(), PropertyID ("Time"), {}, list, false, 3.0f,
                                                   getTimeFormatFor (p.getEdit())), 0, 1, 16, 1);
        set.addNumberProperty (PropertyID ("Value"), {}, 0, 2, 16, range.getStart(), range.getEnd(), 0.0001, 4.0f, 1.0, false);

        // A discrete parameter offers its labels as a list, while another one takes typed text.
        // Both rows use the id Label and end in the same branch of setProperty.
        if (p.hasLabels())
        {
            if (p.isDiscrete())
                set.addProperty (new ChoicePropertyComp (PropertyID ("Label"), {}, list, p.getAllLabels(), nullptr), 16, 2, 6, 1);
            else
                set.addProperty (new StringPropertyComp (PropertyID ("Label"), {}, list, false, false, 0.0f), 16, 2, 6, 1);
        }

        set.addNumberProperty (PropertyID ("Curvature"), {}, 0, 3, 16, -1.0, 1.0, 0.001, 4.0f, 1.0, false);
        addDeleteRow();
        return set;
    }

    // Every point has to belong to the first point's editor, because the curve-wide rows work on a
    // single parameter.
    const bool oneEditor = std::all_of (points.begin(), points.end(), [editor] (auto* pt) { return pt->editor.get() == editor; });

    // Displacing, scaling and simplifying act on a time range, not on single points. With a gap in
    // the indexes they would also change the unselected points in between, so scattered points do
    // not get these rows.
    if (CurveEditorPoint::areIndicesContiguous (list) && oneEditor)
    {
        // For a parameter range of -10 to 10 this is 20, so the slider runs from -20 to 20 in
        // steps of 0.04.
        const double r = std::abs ((double) p.getValueRange().getLength());
        addParentRow();
        set.addProperty (new EndlessSliderPropertyComp (PropertyID ("Displace Curve"),
                                                        TRANS("Adds/subtracts from the values of points in the curve"),
                                                        list, false, -r, r, 0.002 * r), 0, 2, 14, 1);
        set.addProperty (new EndlessSliderPropertyComp (PropertyID ("Scale Curve"),
                                                        TRANS("Scales the values of points in the curve by using a multiplication factor"),
                                                        list, false, -1.0, 1.0, 0.003), 0, 3, 14, 1);
        set.addButtonProperty (PropertyID ("Simplify<p>"), TRANS("Removes unneccessary points from the curve"), 3, 22, 0, 10);
        set.addButtonProperty (PropertyID ("Copy Points to Clipboard"),
                               TRANS("Copy the selected points on the curve to the clipboard") + " %%copy%%", 1, 22, 2, 10);
        addDeleteRow();
        return set;
    }

    // Scattered points can only be deleted. The curve's name is shown as well when they all lie on
    // one curve, as it would be misleading for several.
    if (oneEditor)
        addParentRow();

    addDeleteRow();
    return set;
}

// Answers for the first point that has a bound editor, even when more are selected.
juce::var AutomationCurveEditorPointSelectableClass::getProperty (const GetPropertyParams& params)
{
    const auto refs = getPointRefs (params.selection);

    if (refs.empty())
        return {};

    auto& p = *refs.front().parameter;
    auto& curve = p.getCurve();
    const int n = refs.front().index;

    // The curve can have lost points since the selection was made, so the index is checked before
    // it is used.
    if (n < 0 || n >= curve.getNumPoints())
        return {};

    const auto& id = params.propertyID;

    if (is (id, "Time"))            return curve.getPointTime (n);
    if (is (id, "Curvature"))       return (double) curve.getPointCurve (n);
    if (is (id, "Parent curve"))    return p.getFullName();
    if (is (id, "Label"))           return p.getLabelForValue (curve.getPointValue (n));

    if (is (id, "Value"))
    {
        const float v = curve.getPointValue (n);
        return createValueWithSuffix (v, p.valueToString (v));
    }

    return {};
}

void AutomationCurveEditorPointSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto& id = params.propertyID;

    // Delete and Copy come before the references are gathered, since deleteSelected builds its own
    // list and the Copy command needs none.
    if (is (id, "Delete"))
    {
        deleteSelected (params.selection, false);
        return;
    }

    if (is (id, "Copy Points to Clipboard"))
    {
        TrackViewHelpers::invokeCommand (getBuiltInCommandID ("Copy"));
        return;
    }

    const auto refs = getPointRefs (params.selection);

    if (refs.empty())
        return;

    // Kept apart from refs because the notification below goes to all selected points, including
    // those without a bound editor.
    const auto points = getSelectedAutomationPoints (params.selection);

    if (is (id, "Value") || is (id, "Time") || is (id, "Curvature") || is (id, "Label"))
    {
        for (size_t i = 0; i < refs.size(); ++i)
        {
            auto& p = *refs[i].parameter;
            auto& curve = p.getCurve();
            const int n = refs[i].index;

            if (n < 0 || n >= curve.getNumPoints())
                continue;

            if (is (id, "Value"))
            {
                // The point's time is read back and passed in again so that only the value
                // changes; the Time branch does the reverse.
                curve.movePoint (n, curve.getPointTime (n), (float) (double) params.value, false);
            }
            else if (is (id, "Time"))
            {
                curve.movePoint (n, (double) params.value, curve.getPointValue (n), true);
            }
            else if (is (id, "Curvature"))
            {
                curve.setPointCurve (n, (float) (double) params.value);
            }
            else
            {
                // A text that names none of the labels leaves the point alone.
                const int state = p.getAllLabels().indexOf (params.value.toString());

                if (state < 0)
                    continue;

                // The position of the label in the list is the state number, which the parameter
                // turns into a value: choosing the third label asks for state 2.
                curve.movePoint (n, curve.getPointTime (n), p.getValueForState (state), true);
            }
        }

        // Runs once after all the writes, so whoever reacts to a point's change finds the whole
        // edit done.
        for (auto* pt : points)
            pt->changed();

        return;
    }

    // From here on only the first point's parameter is changed, which fits the rows because
    // createPropertySet offers them for a single curve.
    auto& p = *refs.front().parameter;
    const auto range = getWidenedRange (params.selection);

    if (is (id, "Displace Curve") || is (id, "Scale Curve"))
    {
        // Each value of one slider drag replaces the previous one, measured from the
        // values the points had when the drag began.
        adjustRegion (p, is (id, "Displace Curve"), range.getStart(), range.getEnd(), (float) (double) params.value);
    }
    else if (is (id, "Simplify<p>"))
    {
        juce::PopupMenu m;
        m.addItem (1, TRANS("Light"));
        m.addItem (2, TRANS("Medium"));
        m.addItem (3, TRANS("Strong"));
        const int r = showMenuAtButtonUnderMouse (m);

        // A dismissed menu gives 0 and changes nothing; ids 1 to 3 become the levels 0 to 2.
        if (r > 0)
            removeRedundantPoints (p, (r - 1) % 3, range.getStart(), range.getEnd());
    }
}
