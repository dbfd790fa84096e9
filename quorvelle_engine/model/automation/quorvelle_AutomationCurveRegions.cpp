// Region edits of an automation curve: counting, removing with the gap closed, shifting
// and scaling values, and copying or pasting a section through the clipboard.
#include <quorvelle_engine/model/automation/quorvelle_AutomationCurveRegions.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationCurve.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_engine
{

namespace
{
    // Written by copyCurveSection and matched by pasteCurveSection, which ignores an element with
    // another tag.
    const char* const curveSectionTag = "CURVESECTION";

    // A missing owner gives 0 ... 1, and the upper limit never falls below the lower one, as
    // juce::jlimit requires.
    juce::Range<float> valueLimits (const AutomatableParameter* p)
    {
        if (p == nullptr)
            return { 0.0f, 1.0f };

        const auto r = p->getValueRange();
        return { r.getStart(), juce::jmax (r.getStart(), r.getEnd()) };
    }

    void removePointAt (AutomationCurve& curve, int index)
    {
        auto* p = curve.getOwnerParameter();
        // Without an owner there is no edit to take an undo manager from, so the removal is then
        // not undoable.
        curve.state.removeChild (index, p != nullptr ? &p->getEdit().getUndoManager() : nullptr);
        curve.checkParentState();
    }
}

int countPointsInRange (const AutomationCurve& curve, double start, double end)
{
    int count = 0;

    // Runs backwards and stops at the first point before start, which is right only while the
    // points are sorted by time. With points at 0, 1, 2 and 3 and a range of 1 to 3, point 3 is
    // passed over, 2 and 1 are counted and 0 ends the loop: the result is 2.
    for (int i = curve.getNumPoints(); --i >= 0;)
    {
        const double t = curve.getPointTime (i);

        if (t < start)
            break;

        if (t < end)
            ++count;
    }

    return count;
}

void removeRegionAndCloseGap (AutomationCurve& curve, double start, double end)
{
    CRASH_TRACER;

    // Both values are read before any change, because the curve can no longer give them once the
    // region's points are gone.
    const float before = curve.getValueAt (start);
    const float after = curve.getValueAt (end);

    if (curve.getNumPoints() == 0)
        return;

    // Backwards, since a removal shifts the indices of the points behind it.
    for (int i = curve.getNumPoints(); --i >= 0;)
    {
        const double t = curve.getPointTime (i);

        if (t >= start && t <= end)
            removePointAt (curve, i);
    }

    const double gap = end - start;

    // Earliest first, so a point never has to pass one that has not moved yet. For a region of 4
    // to 6, a point at 9 goes to 7.
    for (int i = 0; i < curve.getNumPoints(); ++i)
        if (const double t = curve.getPointTime (i); t >= end)
            curve.movePoint (i, t - gap, curve.getPointValue (i), false);

    if (curve.getValueAt (start) != before)
        curve.addPoint (start, before, 0.0f);

    if (before != after)
        curve.addPoint (start, after, 0.0f);
}

void offsetValues (AutomationCurve& curve, float amount, double start, double end)
{
    CRASH_TRACER;

    if (amount == 0.0f)
        return;

    const auto limits = valueLimits (curve.getOwnerParameter());

    // Clamping is not reversible: in 0 ... 1, 0.9 raised by 0.3 becomes 1.0, and lowering it by
    // 0.3 again gives 0.7.
    for (int i = curve.getNumPoints(); --i >= 0;)
        if (const double t = curve.getPointTime (i); t >= start && t < end)
            curve.setPointValue (i, juce::jlimit (limits.getStart(), limits.getEnd(), curve.getPointValue (i) + amount));
}

void scaleValues (AutomationCurve& curve, float factor, double start, double end)
{
    CRASH_TRACER;

    if (factor == 1.0f)
        return;

    const auto limits = valueLimits (curve.getOwnerParameter());

    // The factor applies to the value itself, not to its distance from the range's start: in a
    // range of 20 to 100, 50 times 0.1 is 5, which is held at 20.
    for (int i = curve.getNumPoints(); --i >= 0;)
        if (const double t = curve.getPointTime (i); t >= start && t < end)
            curve.setPointValue (i, juce::jlimit (limits.getStart(), limits.getEnd(), curve.getPointValue (i) * factor));
}

std::unique_ptr<juce::XmlElement> copyCurveSection (const AutomationCurve& curve, double start, double end)
{
    CRASH_TRACER;

    auto section = std::make_unique<juce::XmlElement> (curveSectionTag);
    section->setAttribute ("name", "automation curve section");

    if (auto* owner = curve.getOwnerParameter())
    {
        const auto r = owner->getValueRange();
        // Written with 20 decimals because pasteCurveSection compares the limits exactly; a
        // coarsely rounded one would look like another range.
        section->setAttribute ("min", juce::String ((double) r.getStart(), 20));
        section->setAttribute ("max", juce::String ((double) r.getEnd(), 20));
    }

    // A deep copy, so points can be dropped and shifted without undo while the curve itself stays
    // as it is.
    auto copy = curve.state.createCopy();
    bool pointAtStart = false, pointAtEnd = false;

    for (int i = copy.getNumChildren(); --i >= 0;)
    {
        auto p = copy.getChild (i);
        const double t = p.getProperty (ModelIds::t, 0.0);

        if (t < start || t > end)
        {
            copy.removeChild (i, nullptr);
            continue;
        }

        pointAtStart = pointAtStart || t == start;
        pointAtEnd = pointAtEnd || t == end;
        // For a section of 2 to 6, points at 1, 3 and 6 become: dropped, 1 and 4. The start then
        // still needs a point at 0, the end does not.
        p.setProperty (ModelIds::t, t - start, nullptr);
    }

    auto makePoint = [] (double t, float v)
    {
        return AutomationCurve::createPointState (t, v, 0.0f);
    };

    if (! pointAtStart)
        copy.addChild (makePoint (0.0, curve.getValueAt (start)), 0, nullptr);

    // pasteCurveSection takes the section's length from its last point, so without this one a
    // section would shrink to its last copied point.
    if (! pointAtEnd)
        copy.appendChild (makePoint (end - start, curve.getValueAt (end)), nullptr);

    if (auto xml = copy.createXml())
        section->addChildElement (xml.release());

    return section;
}

void pasteCurveSection (AutomationCurve& curve, const juce::XmlElement& xml, double insertTime, double fitStart, double fitEnd)
{
    CRASH_TRACER;

    auto* owner = curve.getOwnerParameter();

    if (owner == nullptr || ! xml.getTagName().equalsIgnoreCase (curveSectionTag))
        return;

    auto* child = xml.getFirstChildElement();

    if (child == nullptr)
        return;

    AutomationCurve section ({}, juce::ValueTree::fromXml (*child));

    if (! section.state.isValid() || section.getNumPoints() == 0)
        return;

    const double sourceMin = xml.getDoubleAttribute ("min", 0.0);
    const double sourceMax = xml.getDoubleAttribute ("max", 1.0);
    const auto range = owner->getValueRange();

    // Values keep their relative place in the range: 5 from 0 ... 10 becomes 0 in -1 ... 1. Equal
    // source limits are left out, as they would divide by zero.
    if ((sourceMin != (double) range.getStart() || sourceMax != (double) range.getEnd()) && sourceMax != sourceMin)
    {
        for (int i = 0; i < section.getNumPoints(); ++i)
        {
            const double v = section.getPointValue (i);
            section.setPointValue (i, (float) ((v - sourceMin) / (sourceMax - sourceMin)
                                                 * (double) range.getLength() + (double) range.getStart()));
        }
    }

    const double sectionLength = section.getPointTime (section.getNumPoints() - 1);

    if (sectionLength <= 0.0)
        return;

    if (fitStart < fitEnd)
    {
        // A section of length 4 fitted to 10 ... 12 has the factor 0.5, so its point at 3 moves to
        // 1.5, still counted from the section's start.
        const double factor = (fitEnd - fitStart) / sectionLength;

        if (factor != 1.0)
            for (int i = 0; i < section.getNumPoints(); ++i)
                section.setPointTime (i, section.getPointTime (i) * factor);

        curve.mergeOtherCurve (section, false, false, fitStart, fitEnd, 0.0, 0.0);
    }
    else
    {
        curve.mergeOtherCurve (section, false, false, insertTime, insertTime + sectionLength, 0.0, 0.0);
    }
}

} // namespace quorvelle_engine
