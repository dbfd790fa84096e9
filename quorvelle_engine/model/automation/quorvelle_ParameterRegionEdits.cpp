// Region edits of a parameter's automation.
#include <quorvelle_engine/model/automation/quorvelle_ParameterRegionEdits.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationCurve.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationCurveRegions.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_engine
{

namespace
{
    // Thins, shifts or scales the automation points in a time region of a parameter's curve.
    // adjustRegion turns edit times into curve times with getPluginCurveTimeBase, then applies its
    // amount to the points found there. Successive calls of one mouse drag share a single static
    // RegionDrag, which holds the starting values so that each call replaces the previous step
    // instead of adding to it. Code that changes how points are selected must keep the same test
    // in every loop, since the stored values are matched to points by order.
    constexpr double wholeCurveEnd = 10000000000.0;

    /** The values a drag started from, for the one parameter being dragged. */
    struct RegionDrag
    {
        // A counted reference keeps the object alive, so a later parameter cannot appear at the
        // same address and be mistaken for the one dragged.
        juce::ReferenceCountedObjectPtr<AutomatableParameter> parameter;
        double lo = 0.0, hi = 0.0;
        bool offsetMode = false;
        juce::Array<double> times;
        juce::Array<float> values;
        int actionsAfterLastChange = -1;
    };

    RegionDrag& currentDrag()
    {
        static RegionDrag drag;
        return drag;
    }
}

//==============================================================================
int removeRedundantPoints (AutomatableParameter& p, int level, double start, double end)
{
    // The value tolerance scales with the parameter's range: for a length of 2, level 0 allows
    // 0.008, level 1 allows 0.06 and any other level 0.12.
    const float range = p.getValueRange().getLength();
    double timeTolerance;
    float valueTolerance;

    switch (level)
    {
        case 0:   timeTolerance = 0.03; valueTolerance = 0.004f * range; break;
        case 1:   timeTolerance = 0.05; valueTolerance = 0.03f * range;  break;
        default:  timeTolerance = 0.08; valueTolerance = 0.06f * range;  break;
    }

    auto& curve = p.getCurve();
    const int before = curve.getNumPoints();
    curve.simplify (start, end, timeTolerance, valueTolerance);
    // Counted from the curve before and after, so it is also right when nothing was removed.
    const int removed = before - curve.getNumPoints();

    // Shown over the edit tab when one is in front, as the clipboard's messages are.
    showClipboardFeedback (juce::String (removed) + " " + TRANS("Point") + (removed == 1 ? "" : "s")
                             + " " + TRANS("Removed"));
    return removed;
}

//==============================================================================
void adjustRegion (AutomatableParameter& p, bool offsetMode, double start, double end, float amount)
{
    double lo = 0.0, hi = wholeCurveEnd;

    // Equal times stand for the whole curve, from 0 to wholeCurveEnd, and need no conversion.
    if (start != end)
    {
        const auto [origin, rate] = getPluginCurveTimeBase (dynamic_cast<AudioFilter*> (&p.getOwner()));
        // With an origin of 4 and a rate of 2, the edit region 5 to 7 becomes 2 to 6 in curve
        // time. The outer jmax keeps hi from falling below lo.
        lo = (start - origin) * rate;
        hi = juce::jmax ((juce::jmax (start, end) - origin) * rate, lo);
    }

    auto& curve = p.getCurve();

    if (countPointsInRange (curve, lo, hi) == 0)
    {
        // The message appears only while a mouse button is down; other callers get a silent
        // return.
        if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
            showBubbleMessageError (TRANS("This region of the curve doesn't contain any points to move"));

        return;
    }

    auto& um = p.getEdit().getUndoManager();
    auto& drag = currentDrag();

    juce::Array<double> times;

    // The region includes its start but not its end, so a point exactly at hi is left alone.
    for (int i = 0; i < curve.getNumPoints(); ++i)
        if (const auto t = curve.getPointTime (i); t >= lo && t < hi)
            times.add (t);

    // The same drag goes on while nothing else has changed since its last step: its
    // points go back to where the drag started before the new amount applies.
    const bool sameDrag = drag.parameter.get() == &p && drag.lo == lo && drag.hi == hi
                           && drag.offsetMode == offsetMode && drag.times == times
                           && um.getNumActionsInCurrentTransaction() == drag.actionsAfterLastChange;

    if (sameDrag)
    {
        int n = 0;

        // The equal times checked above mean that the same number of points passes this filter, so
        // n stays within drag.values.
        for (int i = 0; i < curve.getNumPoints(); ++i)
            if (const auto t = curve.getPointTime (i); t >= lo && t < hi)
                curve.setPointValue (i, drag.values[n++]);
    }
    else
    {
        // Clears the last drag first, so its values do not remain in front of the new ones.
        drag = {};
        drag.parameter = &p;
        drag.lo = lo;
        drag.hi = hi;
        drag.offsetMode = offsetMode;
        drag.times = times;

        for (int i = 0; i < curve.getNumPoints(); ++i)
            if (const auto t = curve.getPointTime (i); t >= lo && t < hi)
                drag.values.add (curve.getPointValue (i));
    }

    // The amount counts from the start of the drag: offsets of 0.1 and then 0.2 move a value of
    // 0.5 to 0.7, not 0.8. For scaling it is a power of ten, so 0 leaves the values as they are
    // and 1 multiplies them by 10.
    if (offsetMode)
        offsetValues (curve, amount, lo, hi);
    else
        scaleValues (curve, std::pow (10.0f, amount), lo, hi);

    // Must be read after the change, because the next step compares it with the undo manager's
    // count to see whether anything else happened in between.
    drag.actionsAfterLastChange = um.getNumActionsInCurrentTransaction();
}

//==============================================================================
std::pair<double, double> getPluginCurveTimeBase (const AudioFilter* plugin)
{
    // Returns an origin and a rate, with curve time = (edit time - origin) * rate; { 0, 1 } leaves
    // times unchanged. A parameter whose owner is not a plug-in arrives here as null.
    if (plugin == nullptr)
        return { 0.0, 1.0 };

    auto* f = const_cast<AudioFilter*> (plugin);
    AudioFilterList* list = nullptr;

    if (auto* clip = f->getOwnerClip())
        list = clip->getFilterList();
    else if (auto* track = f->getOwnerTrack())
        list = track->getFilterList();
    else
        list = f->edit.getMasterFilterList();

    // A plug-in that sits directly in its clip's, track's or the master list has curves in edit
    // time.
    if (list != nullptr && list->contains (f))
        return { 0.0, 1.0 };

    // A clip effect's plug-in: its curves run in the time of the clip's source.
    auto v = f->state;

    // Climbs the state tree to the enclosing CLIP; going past the root gives an invalid tree,
    // which ends the loop.
    while (v.isValid() && ! v.hasType (ModelIds::CLIP))
        v = v.getParent();

    if (! v.isValid())
        return { 0.0, 1.0 };

    auto* clip = f->edit.findClipForID (ProjectItemID::fromProperty (v, ModelIds::mediaId));

    if (clip == nullptr)
        return { 0.0, 1.0 };

    // For a clip starting at 10 with offset 2, loop start 1 and speed ratio 2, the origin is 7, so
    // edit time 12 becomes (12 - 7) * 2 = 10.
    return { clip->getStartTime() - clip->getOffset() - clip->getLoopStart(), clip->getSpeedRatio() };
}

} // namespace quorvelle_engine
