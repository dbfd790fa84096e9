/*
 * Turns lists of tempo and time signature points into rows of constant tempo, and converts between
 * seconds, beats, quarter notes and bars over those rows. The build walks the change beats in
 * order, cuts curved stretches into short steps whose tempo comes from getBpmBetween(), and
 * carries the running time and quarter notes from row to row. The conversions find the row that
 * holds a position and count linearly from its start, so they depend on the rows being in order.
 * Positions before the first row or after the last are extrapolated with that row's tempo.
 */
#include <quorvelle_engine/model/automation/quorvelle_TempoSections.h>

#include <algorithm>
#include <cmath>

namespace quorvelle_engine
{

namespace
{
    // Stands in for a row while the table is empty: 120 bpm in 4/4 from time 0, so 3 seconds read
    // as beat 6.
    const TempoSection tempoTableDefaultSection {};

    /** The parameter u of a quadratic Bezier curve in x from x0 through xc to x2 that
        reaches x; limited to 0 ... 1 so that rounding never extrapolates.
    */
    double solveBezierParameter (double x0, double xc, double x2, double x) noexcept
    {
        // The curve written as a polynomial is x = x0 + b * u + a * u * u, which is solved for u.
        const double a = x0 - 2.0 * xc + x2;
        const double b = 2.0 * (xc - x0);
        double u = 0.0;

        // A control point exactly halfway makes x linear in u. If b is 0 as well, all three points
        // share one x and the start is used.
        if (a == 0.0)
        {
            u = b != 0.0 ? (x - x0) / b : 0.0;
        }
        else
        {
            // Rounding can push the discriminant slightly below zero at the end of a curve, where
            // the root would not be a number.
            const double s = std::sqrt (std::max (0.0, b * b - 4.0 * a * (x0 - x)));
            // Of the two roots, the one within 0 ... 1 lies on the curve. For x0 = 0, xc = 3, x2 =
            // 4 and x = 2.5, a is -2, b is 6 and s is 4, which gives u = 0.5.
            u = (-b + s) / (2.0 * a);

            if (u < 0.0 || u > 1.0)
                u = (-b - s) / (2.0 * a);
        }

        return juce::jlimit (0.0, 1.0, u);
    }

    double bezierValue (double y0, double yc, double y2, double u) noexcept
    {
        return (1.0 - u) * (1.0 - u) * y0 + 2.0 * u * (1.0 - u) * yc + u * u * y2;
    }
}

//==============================================================================
int TempoSectionTable::indexForTime (double time) const noexcept
{
    // Also returns 0 for an empty table, so callers check for that before they index the rows.
    if (sections.size() < 2)
        return 0;

    // The search starts at the second row, so a time before the first row still gives index 0.
    // With rows at 0, 2 and 5 s, time 2 gives index 1: a boundary belongs to the row that starts
    // there.
    auto it = std::upper_bound (sections.begin() + 1, sections.end(), time,
                                [] (double t, const TempoSection& s) { return t < s.startTime; });
    return (int) (it - sections.begin()) - 1;
}

int TempoSectionTable::indexForBeat (double beat) const noexcept
{
    if (sections.size() < 2)
        return 0;

    auto it = std::upper_bound (sections.begin() + 1, sections.end(), beat,
                                [] (double b, const TempoSection& s) { return b < s.startBeat; });
    return (int) (it - sections.begin()) - 1;
}

double TempoSectionTable::timeToBeats (double time) const noexcept
{
    const auto& s = sections.empty() ? tempoTableDefaultSection : sections[(size_t) indexForTime (time)];
    return (time - s.startTime) * s.beatsPerSecond + s.startBeat;
}

double TempoSectionTable::beatsToTime (double beats) const noexcept
{
    const auto& s = sections.empty() ? tempoTableDefaultSection : sections[(size_t) indexForBeat (beats)];
    return (beats - s.startBeat) * s.secondsPerBeat + s.startTime;
}

double TempoSectionTable::getBpmAt (double time) const noexcept
{
    if (sections.empty())
        return 120.0;

    return sections[(size_t) indexForTime (time)].bpm;
}

double TempoSectionTable::timeToQuarterNotes (double time) const noexcept
{
    const auto& s = sections.empty() ? tempoTableDefaultSection : sections[(size_t) indexForTime (time)];
    // Beats are notes of the denominator: in 6/8, six beats make 6 * 4 / 8 = 3 quarter notes.
    return s.quarterNotesAtStart + (time - s.startTime) * s.beatsPerSecond * 4.0 / s.denominator;
}

double TempoSectionTable::quarterNotesToTime (double quarterNotes) const noexcept
{
    if (sections.empty())
        return tempoTableDefaultSection.startTime
                 + (quarterNotes - tempoTableDefaultSection.quarterNotesAtStart)
                     * tempoTableDefaultSection.denominator / 4.0 * tempoTableDefaultSection.secondsPerBeat;

    size_t index = 0;

    // Stops at the first row that starts later; when several start on the position, the last of
    // them is taken.
    for (size_t i = 1; i < sections.size() && sections[i].quarterNotesAtStart <= quarterNotes; ++i)
        index = i;

    const auto& s = sections[index];
    return s.startTime + (quarterNotes - s.quarterNotesAtStart) * s.denominator / 4.0 * s.secondsPerBeat;
}

void TempoSectionTable::timeToBarsBeats (double time, int& bars, double& beats) const noexcept
{
    const auto& s = sections.empty() ? tempoTableDefaultSection : sections[(size_t) indexForTime (time)];
    // Beats from the row's first bar line, negative while the bar running at the row's start is
    // not yet over.
    const double a = (time - s.timeOfFirstBar) * s.beatsPerSecond;

    if (a >= 0.0)
    {
        bars = (int) std::floor (a / s.numerator) + s.barNumberOfFirstBar;
        beats = std::fmod (a, (double) s.numerator);
    }
    else if (time >= 0.0)
    {
        // Before the section's first bar line, in a bar that began in an earlier section.
        bars = s.barNumberOfFirstBar - 1;
        // One beat before the line, after a 4/4 bar, a is -1 and the result is beat 3, counted
        // from 0.
        beats = s.prevNumerator + a;
    }
    else
    {
        // Before the edit start the bars count down from time 0. In 4/4, a = -1 gives bar -1 and
        // beat 3, so beats stay positive.
        bars = (int) std::floor (a / s.numerator);
        beats = a - bars * (double) s.numerator;
    }
}

double TempoSectionTable::barsBeatsToTime (int bars, double beats) const noexcept
{
    if (sections.empty())
        return 0.0;

    auto byBar = [] (int b, const TempoSection& s) { return b < s.barNumberOfFirstBar; };

    // Sections whose first bar line is bar + 1: the position may lie in the partial bar
    // that runs into that line.
    auto endOfNext = std::upper_bound (sections.begin(), sections.end(), bars + 1, byBar);

    for (auto it = endOfNext; it != sections.begin();)
    {
        --it;

        if (it->barNumberOfFirstBar != bars + 1)
            break;

        // The row begins at this beat of the running bar. With four beats in the bar and one left
        // until the line, it begins at beat 3; beat 3.5 is then half a beat before the line, at
        // this row's tempo. An earlier beat belongs to a row further back.
        if (beats >= it->prevNumerator - it->beatsUntilFirstBar)
            return it->timeOfFirstBar + (beats - it->prevNumerator) * it->secondsPerBeat;
    }

    auto endOfThis = std::upper_bound (sections.begin(), sections.end(), bars, byBar);
    // Bars before the first row's bar number are counted back from the first row.
    const auto index = std::max (0, (int) (endOfThis - sections.begin()) - 1);
    const auto& s = sections[(size_t) index];

    return s.timeOfFirstBar + ((bars - s.barNumberOfFirstBar) * (double) s.numerator + beats) * s.secondsPerBeat;
}

//==============================================================================
double TempoSectionTable::getBpmBetween (const TempoChangeInput& from, const TempoChangeInput* next, double x) noexcept
{
    if (next == nullptr)
        return from.bpm;

    const double x1 = from.startBeat, y1 = from.bpm;
    const double x2 = next->startBeat, y2 = next->bpm;
    const double c = from.curve;

    // The curve value moves the control point of the Bezier away from the middle. From 100 bpm at
    // beat 0 to 140 at beat 8, curve 0 puts it at (4, 120), a straight line, and curve 0.5 at (6,
    // 110), a late rise.
    const double xc = (x1 + x2) / 2.0 + c * (x2 - x1) / 2.0;
    const double yc = (float) ((y1 + y2) / 2.0 - c * (y2 - y1) / 2.0);

    double result = y1;

    if (c >= -0.5 && c <= 0.5)
    {
        if (x <= x1 || x1 == x2 || y1 == y2)
            result = y1;
        else if (x >= x2)
            result = y2;
        else
            result = bezierValue (y1, yc, y2, solveBezierParameter (x1, xc, x2, x));
    }
    else
    {
        // Beyond 0.5 either way, part of the stretch becomes flat or a jump. At curve 0.75, k is
        // 0.5: the tempo holds for half the distance, then bends up to halfway between the two
        // tempos and jumps at the next point. At 1 it holds all the way; at -1 it takes the next
        // tempo at once.
        const double k = 2.0 * (std::abs (c) - 0.5);
        double xA, yA, xB, yB;

        if (c > 0)
        {
            xA = x1 + k * (x2 - x1);  yA = y1;
            xB = x2;                  yB = y2 - k * (y2 - y1);
        }
        else
        {
            xA = x1;                  yA = y1 + k * (y2 - y1);
            xB = x2 - k * (x2 - x1);  yB = y2;
        }

        yA = (float) yA;
        yB = (float) yB;

        if (x >= x1 && x <= xA)
            result = yA;
        else if (x >= xB && x <= x2)
            result = yB;
        else if (x > xA && x < xB && xA != xB && yA != yB)
            result = bezierValue (yA, yc, yB, solveBezierParameter (xA, xc, xB, x));
        else if (x > xA && xA != xB && yA != yB)
            result = yB;
        else
            result = yA;
    }

    return (float) result;
}

TempoChangeInput TempoSectionTable::sanitised (TempoChangeInput t) noexcept
{
    // Comes before the limiting, which a value that is not a number could pass unchanged.
    if (! std::isfinite (t.bpm))
        t.bpm = 120.0;

    t.bpm = juce::jlimit (minBpm, maxBpm, t.bpm);

    if (! std::isfinite (t.curve))
        t.curve = 0.0f;

    t.curve = juce::jlimit (-1.0f, 1.0f, t.curve);
    return t;
}

TimeSigChangeInput TempoSectionTable::sanitised (TimeSigChangeInput t) noexcept
{
    // Both values are used as divisors in the build and in the bar conversions.
    t.numerator = std::max (1, t.numerator);
    t.denominator = std::max (1, t.denominator);
    return t;
}

//==============================================================================
TempoSectionTablePtr TempoSectionTable::build (const std::vector<TempoChangeInput>& tempoInputs,
                                               const std::vector<TimeSigChangeInput>& timeSigInputs,
                                               std::vector<double>* tempoStartTimes,
                                               std::vector<double>* timeSigStartTimes)
{
    auto table = std::make_shared<TempoSectionTable>();

    // The arrays get one entry per input even when the table stays empty, and the entry of the
    // first point remains 0.
    if (tempoStartTimes != nullptr)   tempoStartTimes->assign (tempoInputs.size(), 0.0);
    if (timeSigStartTimes != nullptr) timeSigStartTimes->assign (timeSigInputs.size(), 0.0);

    if (tempoInputs.empty() || timeSigInputs.empty())
        return table;

    std::vector<TempoChangeInput> tempos;
    tempos.reserve (tempoInputs.size());

    for (auto t : tempoInputs)
        tempos.push_back (sanitised (t));

    std::vector<TimeSigChangeInput> sigs;
    sigs.reserve (timeSigInputs.size());

    for (auto t : timeSigInputs)
        sigs.push_back (sanitised (t));

    // The change beats: every start beat once, in order. The first points count from
    // beat 0 whatever they store, so beat 0 is always a change beat.
    std::vector<int> changes;
    changes.reserve (tempos.size() + sigs.size() + 1);
    changes.push_back (0);

    for (auto& t : tempos)  changes.push_back (t.startBeat);
    for (auto& s : sigs)    changes.push_back (s.startBeat);

    std::sort (changes.begin(), changes.end());
    changes.erase (std::unique (changes.begin(), changes.end()), changes.end());

    // Start beats below 0 would only come from a hand-made tree; they belong to beat 0.
    changes.erase (changes.begin(), std::lower_bound (changes.begin(), changes.end(), 0));

    auto& out = table->sections;
    out.reserve (changes.size() + 16);

    double time = 0.0, quarterNotes = 0.0;
    size_t ti = 0, si = 0;
    int lastSmallerBarIndex = -1;

    for (size_t ci = 0; ci < changes.size(); ++ci)
    {
        const int c = changes[ci];

        // Passes over all points that start on this beat, so the last of them is in force from
        // here, while the stretch before ran towards the first of them. That is how two points on
        // one beat make a step.
        while (ti + 1 < tempos.size() && tempos[ti + 1].startBeat <= c)
        {
            ++ti;
            if (tempoStartTimes != nullptr) (*tempoStartTimes)[ti] = time;
        }

        while (si + 1 < sigs.size() && sigs[si + 1].startBeat <= c)
        {
            ++si;
            if (timeSigStartTimes != nullptr) (*timeSigStartTimes)[si] = time;
        }

        const auto& current = tempos[ti];
        const auto& sig = sigs[si];
        const TempoChangeInput* next = ti + 1 < tempos.size() ? &tempos[ti + 1] : nullptr;
        const bool isLastChange = ci + 1 == changes.size();
        // The last row has no end, so its length of one beat is only nominal; lookups go past it.
        const double nextChange = isLastChange ? c + 1.0 : (double) changes[ci + 1];

        int n = 1;

        // Four steps per beat, at most 100: a tempo point 10 beats ahead gives 40 steps, one 50
        // beats ahead gives 100. Curves of 1 and -1 are constant between their points and need one
        // row.
        if (next != nullptr && current.curve != -1.0f && current.curve != 1.0f && next->startBeat > c && ! isLastChange)
            n = std::min (4 * (next->startBeat - c), 100);

        const double h = (nextChange - c) / n;

        for (int j = 0; j < n; ++j)
        {
            const double beat = c + j * h;

            TempoSection s;
            // The tempo at the start of the step holds for the whole step.
            s.bpm = getBpmBetween (current, next, beat);
            s.startTime = time;
            s.startBeat = beat;
            s.secondsPerBeat = 240.0 / (sig.denominator * s.bpm);
            s.beatsPerSecond = sig.denominator * s.bpm / 240.0;
            s.quarterNotesAtStart = quarterNotes;
            s.numerator = sig.numerator;
            s.denominator = sig.denominator;
            s.triplets = sig.triplets;

            if (out.empty())
            {
                s.timeOfFirstBar = 0.0;
                s.beatsUntilFirstBar = 0.0;
                s.barNumberOfFirstBar = 0;
                s.prevNumerator = s.numerator;
            }
            else
            {
                const auto& p = out.back();
                // Whole bars from the previous row's first bar line, rounded up. If that line is
                // at 0 s in 4/4 at 120 bpm and this row starts at 3 s, 6 beats are 1.5 bars, so
                // the next line is bar 2 and lies 2 beats ahead. The small subtraction keeps a
                // rounding error just past a line from adding a bar.
                const int m = (int) std::ceil ((time - p.timeOfFirstBar) * p.beatsPerSecond / p.numerator - 0.00001);

                s.barNumberOfFirstBar = p.barNumberOfFirstBar + m;
                s.beatsUntilFirstBar = m * (double) p.numerator + std::nearbyint (p.startBeat + p.beatsUntilFirstBar) - beat;
                s.timeOfFirstBar = time + s.beatsUntilFirstBar * s.secondsPerBeat;

                if (s.barNumberOfFirstBar > p.barNumberOfFirstBar)
                    lastSmallerBarIndex = (int) out.size() - 1;

                // The signature of the bar still running is that of the row just before the bar
                // number last went up.
                s.prevNumerator = lastSmallerBarIndex >= 0 ? out[(size_t) lastSmallerBarIndex].numerator
                                                           : s.numerator;
            }

            out.push_back (s);

            quarterNotes += 4.0 * h / sig.denominator;
            time += h * s.secondsPerBeat;
        }
    }

    return table;
}

} // namespace quorvelle_engine
