#include <quorvelle_engine/midi/quorvelle_GrooveWarp.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

#include <cmath>

namespace quorvelle_engine
{

bool GrooveShape::hasNoEffect() const noexcept
{
    if (numberOfNotes < 1 || notesPerBeat < 1)
        return true;

    for (auto s : shifts)
        if (s != 0.0f)
            return false;

    return true;
}

double applyGrooveToBeat (const GrooveShape& groove, double beat) noexcept
{
    // A pattern or grid below one note has no grid to warp to (and would divide by 0).
    if (groove.numberOfNotes < 1 || groove.notesPerBeat < 1 || ! std::isfinite (beat))
        return beat;

    const double P = groove.notesPerBeat;
    const double gridLine = std::floor (P * beat);

    // Beats this far out have no meaningful grid index.
    if (std::abs (gridLine) > 1.0e15)
        return beat;

    const auto J = (juce::int64) gridLine;
    const auto N = (juce::int64) groove.numberOfNotes;
    const auto k = J % N;   // carries the sign of J

    const auto shiftAt = [&groove] (juce::int64 index) -> double
    {
        return (index >= 0 && index < groove.shifts.size()) ? (double) groove.shifts.getUnchecked ((int) index) : 0.0;
    };

    const double f = shiftAt (k);
    const double g = shiftAt ((k + 1) % N);

    return (0.5 * f + (double) J + (beat - (double) J / P) * P * (0.5 * (g - f) + 1.0)) / P;
}

double applyGrooveInTime (const GrooveShape& groove, const TempoSequence& tempo, double editTime)
{
    CRASH_TRACER;
    return tempo.beatsToTime (applyGrooveToBeat (groove, tempo.timeToBeats (editTime)));
}

} // namespace quorvelle_engine
