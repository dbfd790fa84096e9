/*
 * Converts edit times to text and separate display parts, writes a changed part back into a time,
 * and steps along the lines of a snap grid. The format decides whether a time is split by plain
 * arithmetic on seconds or by the tempo sequence's bar and beat conversions. A grid is a format
 * plus a level, and a higher level means a coarser grid; rounding, interval lengths and names all
 * look that level up in the same tables. The line iterator builds on the rounding: each step
 * rounds up to the next line, then tests coarser levels to choose the label's style.
 */
#include <quorvelle_engine/model/automation/quorvelle_TimecodeFormat.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>

#include <cmath>

namespace quorvelle_engine
{

namespace
{
    struct SecondsEntry { double length; const char* name; };

    // Millisecond levels index this table directly, so the order must run from finest to coarsest.
    // Frame formats have two frame-based levels first and then read entry level + 2, so their
    // level 2 is "second" and their level 12 is the last entry.
    const SecondsEntry secondsTable[] =
    {
        { 0.001, "1 millisec" },   { 0.01, "10 millisecs" }, { 0.1, "100 millisecs" },
        { 0.5, "1/2 second" },     { 1.0, "second" },        { 2.0, "2 seconds" },
        { 5.0, "5 seconds" },      { 10.0, "10 seconds" },   { 30.0, "30 seconds" },
        { 60.0, "minute" },        { 300.0, "5 minutes" },   { 900.0, "15 minutes" },
        { 1800.0, "30 minutes" },  { 3600.0, "hour" },       { 18000.0, "5 hours" }
    };

    // Indexed by levels 0 to 8, as are the triplet fractions and both name arrays below, so all
    // four must change together. The first three entries are ticks of 1/960 beat and do not differ
    // for triplets.
    const double straightFractions[] = { 1.0 / 960, 2.0 / 960, 5.0 / 960, 1.0 / 64, 1.0 / 32, 1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 2 };
    const double tripletFractions[]  = { 1.0 / 960, 2.0 / 960, 5.0 / 960, 1.0 / 48, 1.0 / 24, 1.0 / 12, 1.0 / 9, 1.0 / 6, 1.0 / 3 };

    const char* const straightNames[] = { "1 tick", "2 ticks", "5 ticks", "1/64 beat", "1/32 beat", "1/16 beat", "1/8 beat", "1/4 beat", "1/2 beat" };
    const char* const tripletNames[]  = { "1 tick", "2 ticks", "5 ticks", "1/48 beat", "1/24 beat", "1/12 beat", "1/9 beat", "1/6 beat", "1/3 beat" };

    // Bar counts for levels 10 to 18, entry 0 being level 10.
    const int barCounts[] = { 1, 2, 4, 8, 16, 64, 128, 256, 1024 };

    // Keeps a time a hair before a beat from showing as the previous beat's last tick.
    constexpr double displayNudge = 0.0000005208333333333334;

    int numDigits (int n)
    {
        // Clamping keeps a minus sign from being counted as a digit; 0 and below give a width of
        // 1.
        return juce::String (std::max (0, n)).length();
    }

    /** The time signature in force at a tempo point's start beat. */
    const TimeSigSetting* timeSigForTempo (const TempoSetting& tempo)
    {
        return tempo.getSequence().getTimeSigAtBeat (tempo.startBeat.get());
    }

    int positiveModulo (int value, int divisor)
    {
        // The remainder takes the sign of the value in C++, so -1 % 60 is -1 and needs the divisor
        // added to become 59.
        const int m = value % divisor;
        return m < 0 ? m + divisor : m;
    }

    juce::String ticksText (double beats)
    {
        // Beat 2.5 gives "480". The limit covers a fraction so close to 1 that the multiplication
        // rounds to 960, which would not be a valid tick.
        const int ticks = juce::jlimit (0, 959, (int) std::floor ((beats - std::floor (beats)) * 960.0));
        return juce::String (ticks).paddedLeft ('0', 3);
    }
}

//==============================================================================
TimecodeFormat TimecodeFormat::fromInt (int v) noexcept
{
    // Zero is accepted too, so 0 to 4 map straight to the enum and everything else falls back to
    // bars and beats.
    return juce::isPositiveAndNotGreaterThan (v, 4) ? TimecodeFormat ((Type) v) : TimecodeFormat (barsBeats);
}

TimecodeFormat TimecodeFormat::fromEditSettings (const juce::String& formatName, int framesPerSecond) noexcept
{
    if (formatName == "millisecs")
        return millisecs;

    if (formatName == "frames")
    {
        switch (framesPerSecond)
        {
            case 24: return fps24;
            case 25: return fps25;
            case 30: return fps30;
            // A frame rate other than 24, 25 or 30 leaves the switch and ends up as bars and
            // beats.
            default: break;
        }
    }

    return barsBeats;
}

int TimecodeFormat::getFPS() const noexcept
{
    switch (type)
    {
        case fps24: return 24;
        case fps25: return 25;
        case fps30: return 30;
        case millisecs:
        case barsBeats:
        default:    return 0;
    }
}

// The number of steps in the smallest displayed part. For milliseconds and frames it sets both the
// digits after the seconds and the range that changePartOfTime wraps to.
int TimecodeFormat::getSubdivisionsPerSecond() const noexcept
{
    if (type == millisecs)  return 1000;
    if (type == barsBeats)  return 960;
    return getFPS();
}

juce::String TimecodeFormat::getMinutesSecondsString (double time, int subdivisions)
{
    // The sign is taken off first and the rest works on the absolute value, so -65 s reads "-1:05"
    // instead of being floored away from zero.
    const char* sign = time < 0 ? "-" : "";
    const double a = std::abs (time);
    const auto wholeSeconds = (juce::int64) std::floor (a);

    juce::String text;

    // From one hour up each field has two digits, so 3661 s gives "01:01:01"; below that the
    // minutes are unpadded and there is no hour field.
    if (a >= 3600.0)
        text = juce::String::formatted ("%s%02d:%02d:%02d", sign, (int) (wholeSeconds / 3600),
                                        (int) ((wholeSeconds / 60) % 60), (int) (wholeSeconds % 60));
    else
        text = juce::String::formatted ("%s%d:%02d", sign, (int) (wholeSeconds / 60), (int) (wholeSeconds % 60));

    if (subdivisions > 0)
    {
        // The seconds are truncated while the fraction is rounded, so a fraction that
        // rounds up to a whole second shows as 0.
        const auto fraction = (juce::int64) std::nearbyint (subdivisions * a) % subdivisions;
        // The width comes from the largest possible value: 1000 subdivisions pad to three digits
        // (999), 25 frames to two (24).
        text << juce::String::formatted (":%0*d", numDigits (subdivisions - 1), (int) fraction);
    }

    return text;
}

juce::String TimecodeFormat::getBarsBeatsString (TimecodeFormat format, const TempoSequence& sequence, bool asLength, double time)
{
    if (! format.isBarsBeats())
        return getMinutesSecondsString (time, format.getSubdivisionsPerSecond());

    int bars = 0;
    double beats = 0;

    if (! asLength)
    {
        sequence.timeToBarsBeats (time + displayNudge, bars, beats);
        return juce::String (time < 0 ? "-" : "")
                 + juce::String::formatted ("%d|%d|", bars + 1, (int) std::floor (beats) + 1) + ticksText (beats);
    }

    if (time >= 0)
    {
        // A length counts whole bars and beats from zero, where a position counts from one:
        // zero-based bar 3, beat 2.5 is "3|2|480" as a length but "4|3|480" as a position.
        sequence.timeToBarsBeats (time + displayNudge, bars, beats);
        return juce::String::formatted ("%d|%d|", bars, (int) std::floor (beats)) + ticksText (beats);
    }

    // Below zero the beats still count forwards from the start of a negative bar, so the length is
    // measured back from that bar's end. With a numerator of 4, bar -1 and beat 2.25 give 0 bars,
    // 4 - 2 - 1 = 1 beat and 0.75 * 960 = 720 ticks: "-0|1|720". The nudge is subtracted here so
    // that it still points away from zero.
    sequence.timeToBarsBeats (time - displayNudge, bars, beats);

    int firstNumerator = 4;

    if (auto* first = sequence.getTimeSig (0))
        firstNumerator = std::max (1, first->numerator.get());

    const double fraction = beats - std::floor (beats);
    const int ticks = juce::jlimit (0, 960, (int) std::floor ((1.0 - fraction) * 960.0));

    return "-" + juce::String::formatted ("%d|%d|%03d", -bars - 1, firstNumerator - (int) std::floor (beats) - 1, ticks);
}

// Fills the parts from smallest to largest: ticks, milliseconds or frames at 0, beats or seconds
// at 1, bars or minutes at 2, hours at 3. changePartOfTime uses the same numbering. In bars and
// beats, part 3 stays empty.
void TimecodeFormat::getString (TimecodeFormat format, const TempoSequence& sequence, bool asLength,
                                juce::StringArray& parts, double time)
{
    parts.clearQuick();

    for (int i = 0; i < 4; ++i)
        parts.add ({});

    // The magnitude is split and the sign goes only in front of the largest part, so the smaller
    // parts are never negative.
    const double a = std::abs (time) + displayNudge;
    const juce::String sign (time < 0 ? "-" : "");

    if (format.isBarsBeats())
    {
        int bars = 0;
        double beats = 0;
        sequence.timeToBarsBeats (a, bars, beats);
        const int add = asLength ? 0 : 1;

        parts.set (0, ticksText (beats));
        parts.set (1, juce::String ((int) std::floor (beats) + add));
        parts.set (2, sign + juce::String (bars + add));
        return;
    }

    const auto wholeSeconds = (juce::int64) std::floor (a);

    // The fraction is truncated here, whereas getMinutesSecondsString rounds it: 0.99 s at 25 fps
    // is frame 24.
    if (format.isMilliseconds())
        parts.set (0, juce::String ((int) ((juce::int64) std::floor (1000.0 * a) % 1000)).paddedLeft ('0', 3));
    else
        parts.set (0, juce::String ((int) ((juce::int64) std::floor (format.getFPS() * a) % format.getFPS())));

    parts.set (1, juce::String ((int) (wholeSeconds % 60)));
    parts.set (2, juce::String ((int) ((wholeSeconds / 60) % 60)));
    parts.set (3, sign + juce::String ((int) (wholeSeconds / 3600)));
}

// Replaces one part, numbered as in getString, and keeps the others. It works on the absolute time
// and puts the sign back at the end; an unknown part number changes nothing.
double TimecodeFormat::changePartOfTime (TimecodeFormat format, const TempoSequence& sequence, int part,
                                         int v, bool asLength, double time)
{
    const double a = std::abs (time);
    const double sign = time < 0 ? -1.0 : 1.0;

    if (format.isBarsBeats())
    {
        int bars = 0;
        double beats = 0;
        sequence.timeToBarsBeats (a, bars, beats);
        const int newValue = asLength ? v : v - 1;

        TempoPosition pos (sequence);
        pos.setTime (a);

        // Each branch moves by the difference between the new and current value, so the smaller
        // parts survive. Setting ticks to 240 at beat 2.5 moves by 0.25 - 0.5 = -0.25, to beat
        // 2.25.
        if (part == 2)       pos.addBars (newValue - bars);
        else if (part == 1)  pos.addBeats (newValue - std::floor (beats));
        else if (part == 0)  pos.addBeats (v / 960.0 - (beats - std::floor (beats)));

        return sign * pos.getTime();
    }

    const int n = std::max (1, format.getSubdivisionsPerSecond());
    const auto s = (juce::int64) std::floor (a);
    auto hours = (int) (s / 3600);
    auto minutes = (int) ((s / 60) % 60);
    auto seconds = (int) (s % 60);
    double fraction = a - (double) s;

    switch (part)
    {
        // Values wrap within their own part without carrying into the next: frame -1 at 25 fps
        // becomes 24, second 60 becomes 0. Hours have no upper wrap and stop at 0.
        case 0:  fraction = positiveModulo (v + 1000 * n, n) / (double) n; break;
        case 1:  seconds = positiveModulo (v + 3600, 60); break;
        case 2:  minutes = positiveModulo (v + 3600, 60); break;
        case 3:  hours = std::max (v, 0); break;
        default: break;
    }

    return sign * (seconds + 60.0 * minutes + 3600.0 * hours + fraction);
}

//==============================================================================
int SnapResolution::getMaxLevel (TimecodeFormat f) noexcept
{
    return f.isBarsBeats() ? 18 : 12;
}

int SnapResolution::getEffectiveLevel() const noexcept
{
    return juce::jlimit (0, getMaxLevel (format), level);
}

int SnapResolution::getNumBarsForLevel (int l) noexcept
{
    return barCounts[juce::jlimit (10, 18, l) - 10];
}

double SnapResolution::getBeatFractionForLevel (int l, bool triplets) noexcept
{
    const int i = juce::jlimit (0, 8, l);
    return triplets ? tripletFractions[i] : straightFractions[i];
}

// The length of one grid step in seconds, as if the tempo stayed at this point's bpm; the curve is
// passed as 0. roundTime follows the real tempo sequence instead.
double SnapResolution::getIntervalTime (const TempoSetting& tempo, bool triplets) const
{
    const int l = getEffectiveLevel();

    if (format.isMilliseconds())
        return secondsTable[l].length;

    if (format.isFrames())
    {
        if (l == 0)  return 0.01 / format.getFPS();
        if (l == 1)  return 1.0 / format.getFPS();
        return secondsTable[l + 2].length;
    }

    const auto t = TempoSectionTable::sanitised (TempoChangeInput { tempo.startBeat.get(), tempo.bpm.get(), 0.0f });
    int numerator = 4, denominator = 4;

    if (auto* sig = timeSigForTempo (tempo))
    {
        numerator = std::max (1, sig->numerator.get());
        denominator = std::max (1, sig->denominator.get());
    }

    // A bpm counts quarter notes, so a beat lasts 60 / bpm * 4 / denominator. At 120 bpm a beat is
    // 0.5 s in 4/4 and 0.25 s in 6/8, where one bar is 6 * 0.25 = 1.5 s.
    const double beat = 240.0 / (denominator * t.bpm);

    if (l <= 8)  return beat * getBeatFractionForLevel (l, triplets);
    if (l == 9)  return beat;
    return getNumBarsForLevel (l) * numerator * beat;
}

// The offset selects the direction: 0 rounds down, just under 0.5 to the nearest line, just under
// 1 up. With a 0.04 s frame, 0.05 s is 1.25 frames, giving 0.04 s for offset 0 and 0.08 s for one
// just under 1.
double SnapResolution::roundTime (const TempoSequence& sequence, bool triplets, double time, double offset) const
{
    const int l = getEffectiveLevel();

    if (! format.isBarsBeats())
    {
        double d = 0;

        if (format.isMilliseconds())  d = secondsTable[l].length;
        else if (l == 0)              d = 0.01 / format.getFPS();
        else if (l == 1)              d = 1.0 / format.getFPS();
        else                          d = secondsTable[l + 2].length;

        return std::floor (time / d + offset) * d;
    }

    int bars = 0;
    double beats = 0;
    sequence.timeToBarsBeats (time, bars, beats);

    if (l <= 8)
    {
        const double f = getBeatFractionForLevel (l, triplets);
        beats = std::floor (beats / f + offset) * f;
    }
    else if (l == 9)
    {
        beats = std::floor (beats + offset);
    }
    else
    {
        const int n = getNumBarsForLevel (l);
        int m = 4;

        if (auto* tempo = sequence.getTempoAt (time))
            if (auto* sig = sequence.getTimeSigAtBeat (tempo->startBeat.get()))
                m = std::max (1, sig->numerator.get());

        // The position becomes a fractional bar count before rounding. Zero-based bar 5, beat 2 of
        // 4 on a four-bar grid is 5.5 / 4 = 1.375, so it rounds down to bar 4 and up to bar 8.
        bars = n * (int) std::floor ((bars + beats / m) / n + offset);
        beats = 0;
    }

    return sequence.barsBeatsToTime (bars, beats);
}

juce::String SnapResolution::getName (const TempoSetting& tempo) const
{
    const int l = getEffectiveLevel();

    if (format.isMilliseconds())
        return juce::translate (secondsTable[l].name);

    if (format.isFrames())
    {
        if (l == 0)  return juce::translate ("1/100 frame");
        if (l == 1)  return juce::translate ("Frame");
        return juce::translate (secondsTable[l + 2].name);
    }

    if (l <= 8)
    {
        const auto* sig = timeSigForTempo (tempo);
        const bool triplets = sig != nullptr && sig->triplets.get();
        return juce::translate (triplets ? tripletNames[l] : straightNames[l]);
    }

    if (l == 9)   return juce::translate ("Beat");
    if (l == 10)  return juce::translate ("Bar");

    // The number is swapped in after translation, so a single translated phrase serves every bar
    // count.
    return juce::translate ("33 bars").replace ("33", juce::String (getNumBarsForLevel (l)));
}

//==============================================================================
SnapLineIterator::SnapLineIterator (const TempoSequence& ts, SnapResolution g, double startTime)
    : sequence (ts), grid (g), lineLevel (g.format, 0)
{
    // Starts on the line at or before the start time, so the first call to next() returns the line
    // after that one. A 1 s grid started at 2.5 s first returns 3 s.
    time = grid.roundTime (sequence, isTripletsAt (startTime), startTime, 0.0);
}

bool SnapLineIterator::isTripletsAt (double t) const
{
    auto* sig = sequence.getTimeSigAt (t);
    return sig != nullptr && sig->triplets.get();
}

double SnapLineIterator::next()
{
    const bool triplets = isTripletsAt (time);
    // The small addition moves off the current line so that rounding up reaches the following one.
    // Staying just under 1 keeps a time already on a line from being pushed one further, and the
    // limit keeps lines from falling before 0.
    double t = std::max (0.0, grid.roundTime (sequence, triplets, time + 0.00001, 0.9999999999));

    // If rounding makes no headway, one step at the first tempo point, or 1 ms, is added instead.
    // The returned time therefore always increases, which a caller looping to an end time relies
    // on.
    if (t <= time)
    {
        double step = 0.0;

        if (auto* first = sequence.getTempo (0))
            step = grid.getIntervalTime (*first, triplets);

        t = time + (step > 0.0 ? step : 0.001);
    }

    time = t;

    const int maxLevel = SnapResolution::getMaxLevel (grid.format);
    int matched = grid.getEffectiveLevel();

    // Climbs while the line also lies on the next coarser grid, within a microsecond. On a 1 s
    // grid, 60 s climbs to "minute". The climb ends at the first miss, so 5 s stays at "second"
    // because it is not on the 2 s grid.
    for (int l = grid.getEffectiveLevel(); l <= maxLevel; ++l)
    {
        const SnapResolution r (grid.format, l);

        if (std::abs (t - r.roundTime (sequence, triplets, t, 0.4999999999)) > 0.000001)
            break;

        matched = l;
    }

    lineLevel = SnapResolution (grid.format, std::max (0, matched));
    return t;
}

juce::String SnapLineIterator::getLabel() const
{
    const int l = lineLevel.level;

    if (grid.format.isBarsBeats())
    {
        // An exact comparison works because next() clamps to exactly 0.0.
        if (time == 0.0)
            return "Bar 1";

        int bars = 0;
        double beats = 0;
        sequence.timeToBarsBeats (time + displayNudge, bars, beats);

        if (l >= 10)  return "Bar " + juce::String (bars + 1);
        if (l == 9)   return juce::String::formatted ("%d|%d", bars + 1, (int) std::floor (beats) + 1);

        return juce::String::formatted ("%d|%d|", bars + 1, (int) std::floor (beats) + 1) + ticksText (beats);
    }

    if (time == 0.0)
        return "0";

    if (grid.format.isMilliseconds())
    {
        // Levels under 9 are shorter than a minute and show clock text, with milliseconds only
        // below one second. Longer ones are described in words.
        if (l < 9)
            return TimecodeFormat::getMinutesSecondsString (time, l <= 3 ? 1000 : 0);

        return juce::RelativeTime (time).getDescription ("0");
    }

    // The same one-minute boundary as for milliseconds, two levels lower because frame levels are
    // offset by 2 in the table. Only the two frame-based levels show frames.
    if (l < 7)
        return TimecodeFormat::getMinutesSecondsString (time, l <= 1 ? grid.format.getFPS() : 0);

    return juce::RelativeTime (time).getDescription ("0");
}

} // namespace quorvelle_engine
