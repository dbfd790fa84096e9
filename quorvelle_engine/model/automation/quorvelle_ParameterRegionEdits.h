// Region edits of a parameter's automation: thinning its curve, moving or scaling the
// values of a region as a control is dragged, and the curve time of a plug-in's parameters.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <utility>

namespace quorvelle_engine
{

class AudioFilter;
class AutomatableParameter;

/** Thins the parameter's curve between the times (0 ... 1e10 for the whole curve) at the
    strength 0 ("Light"), 1 ("Medium") or 2 ("Strong"), and tells the user how many points
    went ("3 Points Removed") in a bubble over the edit tab. Returns that number.
*/
int removeRedundantPoints (AutomatableParameter&, int level, double start, double end);

/** Moves (offsetMode) or scales (by 10 to the power amount) the values of the points
    between the edit times (start == end: the whole curve). Successive calls of one drag
    (no new undo transaction begun in between, the same parameter and region) each start
    again from the values the points had when the drag began, so that amount is always
    measured from there; nothing else in the undo transaction is undone. With no points in
    the region while a mouse button is down, an error bubble says so.
*/
void adjustRegion (AutomatableParameter&, bool offsetMode, double start, double end, float amount);

/** (origin, rate) such that the plug-in's curve time = (edit time - origin) x rate: (0, 1)
    for a plug-in of a track, a clip or the master list; for a clip effect's plug-in, the
    clip's speed ratio and its start less its offset and loop start.
*/
std::pair<double, double> getPluginCurveTimeBase (const AudioFilter*);

} // namespace quorvelle_engine
