/*
 * Checks how times are turned into text, changed part by part, snapped to a grid and marked with
 * grid lines, and how a key sequence keeps its order. Except for the minutes and seconds strings,
 * the tests run on the shared fixture's edit and lean on its starting tempo: a beat lasts 0.5 s
 * and a bar of four beats 2 s. A change of that tempo or signature would move the expected bar and
 * beat values.
 */
#include <quorvelle_engine/model/automation/quorvelle_TimecodeFormat.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_PitchSequence.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <tests/support/quorvelle_TestSupport.h>

using namespace quorvelle_engine;

namespace
{
    class TimeFormatTest  : public quorvelle_test::EditTest
    {
    protected:
        TempoSequence& tempo()      { return edit->getTempoSequence(); }
        TempoSetting& firstTempo()  { return *tempo().getTempo (0); }
    };

    const auto bars = TimecodeFormat (TimecodeFormat::barsBeats);
}

TEST (TimeFormat, MinutesSecondsStrings)
{
    struct Case { double time; int subdivisions; const char* expected; };
    // Hours show only from one hour up, and the minutes then take two digits. The last part counts
    // subdivisions of a second, 75.5 s at 1000 ending in 500, and 0 subdivisions leaves it out.
    const Case cases[] =
    {
        { 75.5, 1000, "1:15:500" }, { -3725.0, 0, "-01:02:05" }, { 0.25, 25, "0:00:06" },
        { 59.99, 25, "0:59:00" },   { 0.0, 24, "0:00:00" },      { 3600.5, 30, "01:00:00:15" },
        { 1.0005, 1000, "0:01:000" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TimecodeFormat::getMinutesSecondsString (c.time, c.subdivisions), c.expected) << c.time;
}

TEST_F (TimeFormatTest, BarsBeatsStrings)
{
    EXPECT_EQ (TimecodeFormat::getBarsBeatsString (bars, tempo(), false, 2.25), "2|1|480");
    // The flag turns the position into a distance counted from 0: 2.25 s is 4.5 beats, so 1 bar, 0
    // beats and 480 of 960 ticks.
    EXPECT_EQ (TimecodeFormat::getBarsBeatsString (bars, tempo(), true, 2.25), "1|0|480");
    EXPECT_EQ (TimecodeFormat::getBarsBeatsString (bars, tempo(), true, -0.5), "-0|1|000");
    EXPECT_EQ (TimecodeFormat::getBarsBeatsString (bars, tempo(), false, 0.0), "1|1|000");
    // A hair before a beat still shows that beat.
    EXPECT_EQ (TimecodeFormat::getBarsBeatsString (bars, tempo(), false, 0.5 - 1.0e-7), "1|2|000");
    EXPECT_EQ (TimecodeFormat::getBarsBeatsString (TimecodeFormat::fps25, tempo(), false, 0.25), "0:00:06");

    juce::StringArray parts;
    // The parts come smallest first, with an empty fourth one for bars and beats. The array is
    // passed again below, so the call has to replace what it holds.
    TimecodeFormat::getString (bars, tempo(), false, parts, 2.25);
    EXPECT_EQ (parts, juce::StringArray ({ "480", "1", "2", "" }));
    TimecodeFormat::getString (TimecodeFormat::millisecs, tempo(), false, parts, -3725.25);
    EXPECT_EQ (parts, juce::StringArray ({ "250", "5", "2", "-1" }));
}

TEST_F (TimeFormatTest, ChangingOnePartOfATime)
{
    // Bars part (2): bar 3 from bar 2, one 4-beat bar further.
    EXPECT_NEAR (TimecodeFormat::changePartOfTime (bars, tempo(), 2, 3, false, 2.25), 4.25, 1e-9);
    // Parts are numbered as getString lists them, smallest first. Beat 4 of bar 2 with its 480
    // ticks kept is 4 + 3 + 0.5 = 7.5 beats, so 3.75 s.
    EXPECT_NEAR (TimecodeFormat::changePartOfTime (bars, tempo(), 1, 4, false, 2.25), 3.75, 1e-9);
    EXPECT_NEAR (TimecodeFormat::changePartOfTime (bars, tempo(), 0, 240, false, 2.25), 2.125, 1e-9);

    EXPECT_NEAR (TimecodeFormat::changePartOfTime (TimecodeFormat::millisecs, tempo(), 0, 250, false, 61.5), 61.25, 1e-9);
    // 75 seconds wrap to 15 without a carry into the minutes: 60 + 15 + 0.5 gives 75.5.
    EXPECT_NEAR (TimecodeFormat::changePartOfTime (TimecodeFormat::millisecs, tempo(), 1, 75, false, 61.5), 75.5, 1e-9);
    EXPECT_NEAR (TimecodeFormat::changePartOfTime (TimecodeFormat::fps25, tempo(), 2, 3, false, -61.5), -181.5, 1e-9);
    EXPECT_NEAR (TimecodeFormat::changePartOfTime (TimecodeFormat::fps25, tempo(), 3, -4, false, 3661.0), 61.0, 1e-9);
}

TEST_F (TimeFormatTest, SnapNamesAndLengthsOfEveryFormat)
{
    struct Case { TimecodeFormat::Type format; int level; const char* name; double seconds; };
    const Case cases[] =
    {
        { TimecodeFormat::millisecs, 0, "1 millisec", 0.001 },  { TimecodeFormat::millisecs, 12, "30 minutes", 1800 },
        { TimecodeFormat::millisecs, 40, "30 minutes", 1800 },  { TimecodeFormat::fps25, 0, "1/100 frame", 0.0004 },
        { TimecodeFormat::fps24, 1, "Frame", 1.0 / 24 },        { TimecodeFormat::fps30, 2, "second", 1.0 },
        { TimecodeFormat::fps30, 12, "5 hours", 18000 },        { TimecodeFormat::barsBeats, 0, "1 tick", 0.5 / 960 },
        { TimecodeFormat::barsBeats, 7, "1/4 beat", 0.125 },    { TimecodeFormat::barsBeats, 9, "Beat", 0.5 },
        { TimecodeFormat::barsBeats, 10, "Bar", 2.0 },          { TimecodeFormat::barsBeats, 13, "8 bars", 16.0 },
        { TimecodeFormat::barsBeats, 18, "1024 bars", 2048.0 },
    };

    for (const auto& c : cases)
    {
        const SnapResolution r (c.format, c.level);
        EXPECT_EQ (r.getName (firstTempo()), c.name) << c.format << " " << c.level;
        EXPECT_NEAR (r.getIntervalTime (firstTempo(), false), c.seconds, 1e-12) << c.format << " " << c.level;
    }

    // Triplets: "1/4 beat" becomes "1/6 beat".
    tempo().getTimeSig (0)->triplets = true;
    // getName finds the triplets in the time signature, while getIntervalTime is told by its
    // argument, so a caller has to pass a flag that agrees with the signature.
    EXPECT_EQ (SnapResolution (bars, 7).getName (firstTempo()), "1/6 beat");
    EXPECT_NEAR (SnapResolution (bars, 7).getIntervalTime (firstTempo(), true), 0.5 / 6, 1e-12);
}

TEST_F (TimeFormatTest, RoundingToEachLevel)
{
    // The offset counts in grid steps and is added before the result is cut down, so 0 rounds
    // down. Staying a hair under 1 keeps a time already on a line from moving to the next. On a
    // 0.5 s beat, 1.24 s is 2.48 steps; nearly 0.5 more is 2.98, cut to 2, giving 1.0.
    const double nearest = 0.4999999999, up = 0.9999999999;

    struct Case { TimecodeFormat::Type format; int level; bool triplets; double time, offset, expected; };
    const Case cases[] =
    {
        { TimecodeFormat::barsBeats, 9, false, 1.24, nearest, 1.0 },
        { TimecodeFormat::barsBeats, 9, false, 1.26, nearest, 1.5 },
        { TimecodeFormat::barsBeats, 9, false, 1.01, up, 1.5 },
        { TimecodeFormat::barsBeats, 11, false, 7.0, 0.0, 4.0 },             // bar 3 -> start of bar 2
        { TimecodeFormat::barsBeats, 10, false, 3.1, nearest, 4.0 },
        { TimecodeFormat::barsBeats, 7, false, 0.07, nearest, 0.125 },       // 1/4 beat = 0.125 s
        { TimecodeFormat::barsBeats, 7, true, 0.07, nearest, 0.5 / 6 },      // 1/6 beat
        { TimecodeFormat::barsBeats, 8, true, 0.2, 0.0, 0.5 / 3 },
        { TimecodeFormat::millisecs, 3, false, 1.3, nearest, 1.5 },
        { TimecodeFormat::millisecs, 9, false, 100.0, 0.0, 60.0 },
        { TimecodeFormat::fps25, 1, false, 1.05, 0.0, 1.04 },
        { TimecodeFormat::fps24, 2, false, 1.7, nearest, 2.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (SnapResolution (c.format, c.level).roundTime (tempo(), c.triplets, c.time, c.offset), c.expected, 1e-9)
            << c.format << " level " << c.level << " t " << c.time;
}

TEST_F (TimeFormatTest, SnapLinesMarkBarsStrongerThanBeats)
{
    SnapLineIterator it (tempo(), SnapResolution (bars, 9), 0.0);
    EXPECT_EQ (it.getLabel(), "Bar 1");

    std::vector<int> levels;
    juce::StringArray labels;

    for (int i = 0; i < 8; ++i)
    {
        // The iterator starts on the line at time 0, so entry i is the line after i + 1 steps:
        // entry 3 is the start of bar 2, and eight steps of a beat end at 4 s.
        it.next();
        levels.push_back (it.getLineLevel().level);
        labels.add (it.getLabel());
    }

    EXPECT_DOUBLE_EQ (it.getTime(), 4.0);
    EXPECT_EQ (labels[0], "1|2");
    EXPECT_EQ (labels[3], "Bar 2");
    EXPECT_EQ (levels[0], 9);
    EXPECT_GE (levels[3], 10);
    EXPECT_GE (levels[7], 10);
}

TEST_F (TimeFormatTest, PitchSequenceInsertsMovesAndSorts)
{
    PitchSequence pitches (*edit);
    auto tree = edit->state.getOrCreateChildWithName (ModelIds::PITCHSEQUENCE, nullptr);
    pitches.loadFromState (*edit, tree);

    ASSERT_EQ (pitches.getNumPitches(), 1);
    EXPECT_EQ (pitches.getPitch (0)->getName(), "C");

    auto p8 = pitches.insertPitch (62, 8.0);
    // A second key at a beat that has one changes that key in place and returns the same object,
    // so the count stays at 2. Pitches above 127 are limited to it.
    EXPECT_EQ (pitches.insertPitch (64, 8.0).get(), p8.get());
    EXPECT_EQ (p8->pitch.get(), 64);
    pitches.insertPitch (200, 8.0);
    EXPECT_EQ (p8->pitch.get(), 127);
    EXPECT_EQ (p8->getName(), "G");
    EXPECT_EQ (pitches.getNumPitches(), 2);

    auto p4 = pitches.insertPitch (-1, 4.0);        // copies the key in force
    EXPECT_EQ (p4->pitch.get(), 60);
    EXPECT_EQ (pitches.indexOfPitch (p4.get()), 1);

    // Beat 4.3 is 137.6 steps of 1/32, rounded to 138, which is 4.3125. The 0.01 added next rounds
    // back to the same step, so tiny moves do not add up.
    pitches.movePitchStart (1, 0.3);                // snapped to 1/32 beat
    EXPECT_DOUBLE_EQ (p4->startBeat.get(), 4.3125);
    pitches.movePitchStart (1, 0.01);
    EXPECT_DOUBLE_EQ (p4->startBeat.get(), 4.3125);

    pitches.movePitchStart (1, 6.0);                // past the key change at beat 8
    EXPECT_EQ (pitches.indexOfPitch (p4.get()), 2);
    EXPECT_EQ (pitches.getPitchAtBeat (9.0), p8.get());

    p8->pitch = -1;
    EXPECT_EQ (p8->getName(), "");
    pitches.getPitch (0)->removeFromEdit();
    // Removal shifts the rest down, so index 0 names another key each time. The third call changes
    // nothing, because a sequence keeps at least one key.
    pitches.getPitch (0)->removeFromEdit();
    ASSERT_EQ (pitches.getNumPitches(), 1);
    pitches.getPitch (0)->removeFromEdit();
    EXPECT_EQ (pitches.getNumPitches(), 1);
}
