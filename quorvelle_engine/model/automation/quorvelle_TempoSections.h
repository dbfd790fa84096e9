#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

#include <memory>
#include <vector>

namespace quorvelle_engine
{

/** One row of the tempo map: a stretch of constant tempo and constant time signature.
    A beat is one note of the denominator, so one beat lasts 240 / (denominator x bpm) s.
*/
struct TempoSection
{
    double bpm = 120.0;
    double startTime = 0.0;
    double startBeat = 0.0;
    double secondsPerBeat = 0.5;
    double beatsPerSecond = 2.0;
    double quarterNotesAtStart = 0.0;
    double timeOfFirstBar = 0.0;        // first bar line at or after the section start
    double beatsUntilFirstBar = 0.0;
    int barNumberOfFirstBar = 0;
    int numerator = 4;
    int prevNumerator = 4;              // beats per bar of the bar running at the start
    int denominator = 4;
    bool triplets = false;
};

/** The tempo and time-signature changes a table is built from, in list order. */
struct TempoChangeInput
{
    int startBeat = 0;
    double bpm = 120.0;
    float curve = 0.0f;
};

struct TimeSigChangeInput
{
    int startBeat = 0;
    int numerator = 4;
    int denominator = 4;
    bool triplets = false;
};

/** An immutable table of tempo sections with the conversions over it.

    A table is never changed once published: the tempo sequence builds a new one and
    swaps a shared pointer, so a reader that holds a pointer always sees one complete
    table. Every lookup is a binary search; nothing here allocates or locks.
*/
struct TempoSectionTable
{
    std::vector<TempoSection> sections;

    bool isEmpty() const noexcept   { return sections.empty(); }
    int size() const noexcept       { return (int) sections.size(); }

    /** The last section that starts at or before the time, else the first. */
    int indexForTime (double time) const noexcept;
    /** The last section that starts at or before the beat, else the first. */
    int indexForBeat (double beat) const noexcept;

    double timeToBeats (double time) const noexcept;
    double beatsToTime (double beats) const noexcept;
    void timeToBarsBeats (double time, int& bars, double& beats) const noexcept;
    double barsBeatsToTime (int bars, double beats) const noexcept;
    double getBpmAt (double time) const noexcept;
    double timeToQuarterNotes (double time) const noexcept;

    /** The time of a quarter-note position: the last section that starts at or before
        it gives start time + (q - start in quarter notes) x denominator / 4 x seconds
        per beat.
    */
    double quarterNotesToTime (double quarterNotes) const noexcept;

    /** The tempo on the curve from one tempo point towards the next at a beat. Without
        a next point the result is the point's own tempo.
    */
    static double getBpmBetween (const TempoChangeInput& from, const TempoChangeInput* next, double beat) noexcept;

    /** Tempos the table accepts (bpm within 20 ... 300, curve within -1 ... 1; values
        that are not numbers read as 120 and 0) and time signatures with a numerator and
        a denominator of at least 1. Values read from a file or a clipboard may break
        these limits; they are corrected here, where they are read, and never written back.
    */
    static TempoChangeInput sanitised (TempoChangeInput) noexcept;
    static TimeSigChangeInput sanitised (TimeSigChangeInput) noexcept;

    /** Builds the table from the two lists. When the start-time arrays are given they
        receive the start time of each tempo point and each time signature (same order
        as the inputs). Both lists must be non-empty for a non-empty table.
    */
    static std::shared_ptr<const TempoSectionTable> build (const std::vector<TempoChangeInput>& tempos,
                                                           const std::vector<TimeSigChangeInput>& timeSigs,
                                                           std::vector<double>* tempoStartTimes = nullptr,
                                                           std::vector<double>* timeSigStartTimes = nullptr);

    static constexpr double minBpm = 20.0;
    static constexpr double maxBpm = 300.0;
};

using TempoSectionTablePtr = std::shared_ptr<const TempoSectionTable>;

} // namespace quorvelle_engine
