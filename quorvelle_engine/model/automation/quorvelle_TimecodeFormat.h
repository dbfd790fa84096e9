#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

class TempoSequence;
class TempoSetting;

//==============================================================================
/** The edit's time display format: seconds with milliseconds, bars and beats with
    ticks, or seconds with frames at 24, 25 or 30 frames per second.
*/
struct TimecodeFormat
{
    enum Type
    {
        millisecs = 0,
        barsBeats = 1,
        fps24     = 2,
        fps25     = 3,
        fps30     = 4
    };

    TimecodeFormat() = default;
    TimecodeFormat (Type t) noexcept : type (t) {}

    /** A stored format number; values outside 0 ... 4 read as bars and beats. */
    static TimecodeFormat fromInt (int) noexcept;

    /** The format an edit names with its "timecodeFormat" text and "fps" number:
        "millisecs", or "frames" at 24, 25 or 30; anything else reads as bars and beats.
    */
    static TimecodeFormat fromEditSettings (const juce::String& formatName, int framesPerSecond) noexcept;

    bool isBarsBeats() const noexcept       { return type == barsBeats; }
    bool isMilliseconds() const noexcept    { return type == millisecs; }
    bool isFrames() const noexcept          { return type == fps24 || type == fps25 || type == fps30; }

    /** 1000 for milliseconds, the frame rate for frames, 960 (ticks a beat) for bars. */
    int getSubdivisionsPerSecond() const noexcept;
    int getFPS() const noexcept;

    bool operator== (const TimecodeFormat& other) const noexcept   { return type == other.type; }
    bool operator!= (const TimecodeFormat& other) const noexcept   { return type != other.type; }

    /** "m:ss" (or "hh:mm:ss" from an hour on) with, when subdivisions > 0, ":" and the
        fraction counted in those subdivisions; "-" in front of negative times.
    */
    static juce::String getMinutesSecondsString (double time, int subdivisions);

    /** The time as text in the given format (bars|beats|ticks for bars and beats;
        lengths count bars and beats from 0).
    */
    static juce::String getBarsBeatsString (TimecodeFormat, const TempoSequence&, bool asLength, double time);

    /** The time split into four parts for position displays: the fraction (ticks,
        milliseconds or frames), then beats and bars, or seconds, minutes and hours.
    */
    static void getString (TimecodeFormat, const TempoSequence&, bool asLength, juce::StringArray& parts, double time);

    /** The time after one displayed part (as getString numbers them) is set to a value. */
    static double changePartOfTime (TimecodeFormat, const TempoSequence&, int part, int newValue, bool asLength, double time);

    Type type = barsBeats;
};

//==============================================================================
/** A snap grid: a time format and a level, 0 being the finest. Seconds and frames have
    levels 0 ... 12, bars and beats 0 ... 18; a level above the highest counts as the
    highest.
*/
struct SnapResolution
{
    SnapResolution() = default;
    SnapResolution (TimecodeFormat f, int l) noexcept : format (f), level (l) {}

    static int getMaxLevel (TimecodeFormat) noexcept;

    /** The level limited to 0 ... the format's highest level. */
    int getEffectiveLevel() const noexcept;

    /** The length of one grid step in seconds at the tempo of the given point. */
    double getIntervalTime (const TempoSetting&, bool triplets) const;

    /** The grid line reached by rounding: offset 0 rounds down, 0.4999999999 to the
        nearest line, 0.9999999999 up.
    */
    double roundTime (const TempoSequence&, bool triplets, double time, double offset) const;

    juce::String getName (const TempoSetting&) const;

    /** For bars and beats levels 10 ... 18: the number of bars of one step. */
    static int getNumBarsForLevel (int level) noexcept;

    /** For bars and beats levels 0 ... 8: the fraction of a beat of one step. */
    static double getBeatFractionForLevel (int level, bool triplets) noexcept;

    bool operator== (const SnapResolution& o) const noexcept   { return format == o.format && level == o.level; }

    TimecodeFormat format;
    int level = 0;
};

//==============================================================================
/** Walks the lines of one snap grid, for drawing rulers and grid lines. */
class SnapLineIterator
{
public:
    /** Starts at the grid line at or before the given time. */
    SnapLineIterator (const TempoSequence&, SnapResolution grid, double startTime);

    /** Advances to the next line and returns its time. */
    double next();

    /** The ruler label of the current line. */
    juce::String getLabel() const;

    double getTime() const noexcept                     { return time; }
    /** The coarsest level of the grid's format on which the current line also lies. */
    SnapResolution getLineLevel() const noexcept        { return lineLevel; }

private:
    const TempoSequence& sequence;
    SnapResolution grid, lineLevel;
    double time = 0.0;

    bool isTripletsAt (double) const;
};

} // namespace quorvelle_engine
