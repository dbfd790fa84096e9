// Region edits of an automation curve: counting points, removing a region with its gap
// closed, shifting and scaling values, and curve sections on the clipboard.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

class AutomationCurve;

/** The number of points whose time is at least start and below end. */
int countPointsInRange (const AutomationCurve&, double start, double end);

/** Removes the points from start to end (both included) and moves the later ones earlier
    by the region's length; the curve keeps its values before and after the region,
    stepping between them at start.
*/
void removeRegionAndCloseGap (AutomationCurve&, double start, double end);

/** Adds the amount to the values of the points with start <= t < end, within the owner
    parameter's range (0 ... 1 without an owner).
*/
void offsetValues (AutomationCurve&, float amount, double start, double end);

/** Multiplies the values of the points with start <= t < end, within the range. */
void scaleValues (AutomationCurve&, float factor, double start, double end);

/** A "CURVESECTION" element holding the curve between the times, its point times
    counted from start and with points at both ends.
*/
std::unique_ptr<juce::XmlElement> copyCurveSection (const AutomationCurve&, double start, double end);

/** Merges a "CURVESECTION" element into the curve: stretched over fitStart ... fitEnd
    when fitStart < fitEnd, else placed at insertTime with its own length. Nothing for
    a curve without an owner parameter or another element.
*/
void pasteCurveSection (AutomationCurve&, const juce::XmlElement&, double insertTime, double fitStart, double fitEnd);

} // namespace quorvelle_engine
