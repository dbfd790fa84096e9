#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

class TempoSequence;

/** The values of a groove template that bend note times: the length of its pattern
    (numberOfNotes), its grid (notesPerBeat) and one shift per pattern note, which may
    be shorter than the pattern (missing shifts count as 0). A shift of 1 moves its grid
    line by half a grid step.
*/
struct GrooveShape
{
    int numberOfNotes = 16;
    int notesPerBeat = 2;
    juce::Array<float> shifts;

    /** True when no shift is non-zero, or the pattern or grid is below 1 note: such a
        shape leaves every position where it is.
    */
    bool hasNoEffect() const noexcept;
};

/** Warps a position in beats by the groove. Positions between two grid lines move in
    proportion, so the warp is continuous.
*/
double applyGrooveToBeat (const GrooveShape&, double beat) noexcept;

/** Warps an edit time: the time is converted to a beat with the tempo sequence,
    warped and converted back.
*/
double applyGrooveInTime (const GrooveShape&, const TempoSequence&, double editTime);

} // namespace quorvelle_engine
