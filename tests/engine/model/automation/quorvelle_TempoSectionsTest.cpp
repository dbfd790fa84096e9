/*
 * Checks the table that turns tempo and time signature points into sections of constant tempo, and
 * the conversions between seconds, beats, quarter notes and bars that read it. Most tests build a
 * table with makeTable straight from two lists, with no edit or message loop involved. Expected
 * values come from maps small enough to work out by hand, while one long irregular map is swept to
 * show that conversions keep moving forward and undo each other. Broken values and empty lists
 * must still give finite answers.
 */
#include <gtest/gtest.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSections.h>

#include <cmath>

using namespace quorvelle_engine;

namespace
{
    using Tempos = std::vector<TempoChangeInput>;
    using Sigs = std::vector<TimeSigChangeInput>;

    // Tests about tempo alone leave out the second list and get 4/4 from beat 0. Both lists are
    // gone once this returns, so the table has to hold its own values.
    TempoSectionTablePtr makeTable (Tempos tempos, Sigs sigs = { { 0, 4, 4, false } })
    {
        return TempoSectionTable::build (tempos, sigs);
    }
}

//==============================================================================
// Conversions over hand-computed maps: one beat lasts 240 / (denominator x bpm) s.
TEST (TempoSections, ConversionsMatchHandComputedMaps)
{
    // Time and beats name the same position, so each row is checked in both directions.
    struct Case
    {
        const char* what;
        Tempos tempos;
        Sigs sigs;
        double time, beats;
    };

    // In the step case 4 beats at 0.5 s take 2 s and 2 more at 1 s end at 4 s. With curve -1 the
    // 60 bpm already holds from beat 0, so the same 4 s reach only beat 4. In the 7/8 case 4 beats
    // take 2 s and the next 2 last 0.25 s each.
    const Case cases[] =
    {
        { "4/4 at 120: 1 s is 2 beats",           { { 0, 120.0, 1.0f } }, { { 0, 4, 4 } }, 1.0, 2.0 },
        { "6/8 at 120: a beat lasts 0.25 s",      { { 0, 120.0, 1.0f } }, { { 0, 6, 8 } }, 1.5, 6.0 },
        { "step 120 -> 60 at beat 4",             { { 0, 120.0, 1.0f }, { 4, 60.0, 1.0f } }, { { 0, 4, 4 } }, 4.0, 6.0 },
        { "curve -1 jumps to the next tempo",     { { 0, 120.0, -1.0f }, { 4, 60.0, 1.0f } }, { { 0, 4, 4 } }, 4.0, 4.0 },
        { "before the start extrapolates",        { { 0, 120.0, 1.0f }, { 4, 60.0, 1.0f } }, { { 0, 4, 4 } }, -1.0, -2.0 },
        { "time signature 7/8 from beat 4",       { { 0, 120.0, 1.0f } }, { { 0, 4, 4 }, { 4, 7, 8 } }, 2.5, 6.0 },
    };

    for (const auto& c : cases)
    {
        auto table = makeTable (c.tempos, c.sigs);
        EXPECT_NEAR (table->timeToBeats (c.time), c.beats, 1e-9) << c.what;
        EXPECT_NEAR (table->beatsToTime (c.beats), c.time, 1e-9) << c.what;
    }
}

TEST (TempoSections, QuarterNotesAdvanceByTheDenominator)
{
    // A beat in 6/8 is an eighth, worth 4 / 8 of a quarter note. At 0.25 s per beat, 1.5 s is 6
    // beats and so 3 quarter notes.
    auto table = makeTable ({ { 0, 120.0, 1.0f } }, { { 0, 6, 8 } });
    EXPECT_NEAR (table->timeToQuarterNotes (0.25), 0.5, 1e-12);
    EXPECT_NEAR (table->timeToQuarterNotes (1.5), 3.0, 1e-12);
}

TEST (TempoSections, BarsAndBeatsAcrossATimeSignatureChange)
{
    // 4/4 from beat 0, 3/4 from beat 6: the 3/4 section's first bar line is at beat 8.
    auto table = makeTable ({ { 0, 120.0, 1.0f } }, { { 0, 4, 4 }, { 6, 3, 4 } });

    // The bar begun at beat 4 runs on past the change at beat 6, so beat 7 is still beat 3 of bar
    // 1. Bars of three then start at beats 8 and 11.
    struct Case { double beat; int bars; double beats; };
    const Case cases[] = { { 0, 0, 0 }, { 4, 1, 0 }, { 7, 1, 3 }, { 8, 2, 0 }, { 9.5, 2, 1.5 }, { 11, 3, 0 } };

    for (const auto& c : cases)
    {
        // The start values match no expected result, so an output that is never written shows up
        // as a failure.
        int bars = -99;
        double beats = -99;
        table->timeToBarsBeats (c.beat * 0.5, bars, beats);
        EXPECT_EQ (bars, c.bars) << "beat " << c.beat;
        EXPECT_NEAR (beats, c.beats, 1e-9) << "beat " << c.beat;
        EXPECT_NEAR (table->barsBeatsToTime (c.bars, c.beats), c.beat * 0.5, 1e-9) << "beat " << c.beat;
    }

    // The second section starts in the middle of a bar. It therefore keeps the number and time of
    // its first own bar line (beat 8 at 0.5 s per beat is 4 s), and the earlier numerator for
    // counting the beats before that line.
    EXPECT_EQ (table->sections[1].barNumberOfFirstBar, 2);
    EXPECT_EQ (table->sections[1].prevNumerator, 4);
    EXPECT_DOUBLE_EQ (table->sections[1].timeOfFirstBar, 4.0);
}

TEST (TempoSections, TimesBeforeTheStartCountBarsBackwards)
{
    auto table = makeTable ({ { 0, 120.0, 1.0f } });
    int bars = 0;
    double beats = 0;

    // -0.5 s is beat -1. Bars round down rather than towards zero, so this is beat 3 of bar -1 and
    // the beat within the bar stays positive.
    table->timeToBarsBeats (-0.5, bars, beats);
    EXPECT_EQ (bars, -1);
    EXPECT_NEAR (beats, 3.0, 1e-12);

    // -2 s is beat -4, exactly on a bar line, which belongs to the bar it opens: bar -1, not the
    // end of bar -2.
    table->timeToBarsBeats (-2.0, bars, beats);
    EXPECT_EQ (bars, -1);
    EXPECT_NEAR (beats, 0.0, 1e-12);
}

TEST (TempoSections, StraightRampBecomesQuarterBeatSections)
{
    auto table = makeTable ({ { 0, 100.0, 0.0f }, { 8, 140.0, 1.0f } });

    ASSERT_EQ (table->size(), 33);   // 32 quarter beats of the ramp, then the 140 bpm section

    // Each section holds the ramp's tempo at its own start. The 40 bpm rise over 32 steps is 1.25
    // per step, so the last section of the ramp has 138.75 bpm and 140 is first reached at beat 8.
    for (int k = 0; k < 32; ++k)
    {
        EXPECT_NEAR (table->sections[(size_t) k].bpm, 100.0 + 1.25 * k, 1e-4) << k;
        EXPECT_NEAR (table->sections[(size_t) k].startBeat, 0.25 * k, 1e-12) << k;
    }

    EXPECT_DOUBLE_EQ (table->sections[32].bpm, 140.0);
    EXPECT_DOUBLE_EQ (table->sections[32].startBeat, 8.0);
}

TEST (TempoSections, LongCurvesUseAHundredSectionsAndStepsUseOne)
{
    // A curve of 25 beats needs exactly 100 quarter beats. One of 400 beats still gets 100
    // sections, now 4 beats long each, and the section of the last point makes 101.
    EXPECT_EQ (makeTable ({ { 0, 100.0, 0.3f }, { 25, 140.0, 1.0f } })->size(), 101);
    EXPECT_EQ (makeTable ({ { 0, 100.0, 0.3f }, { 400, 140.0, 1.0f } })->size(), 101);

    // With curve 1 or -1 the tempo is constant between the two points, so a single section
    // describes it exactly.
    auto hold = makeTable ({ { 0, 100.0, 1.0f }, { 8, 140.0, 1.0f } });
    ASSERT_EQ (hold->size(), 2);
    EXPECT_DOUBLE_EQ (hold->sections[0].bpm, 100.0);

    auto jump = makeTable ({ { 0, 100.0, -1.0f }, { 8, 140.0, 1.0f } });
    ASSERT_EQ (jump->size(), 2);
    EXPECT_DOUBLE_EQ (jump->sections[0].bpm, 140.0);
}

TEST (TempoSections, LaterPointAtTheSameBeatWins)
{
    // The 90 bpm point has no length, as the next one starts on the same beat. Beats 0 to 4 take 2
    // s, and beat 5 comes 1 s later at 60 bpm.
    auto table = makeTable ({ { 0, 120.0, 1.0f }, { 4, 90.0, 1.0f }, { 4, 60.0, 1.0f } });
    EXPECT_DOUBLE_EQ (table->getBpmAt (10.0), 60.0);
    EXPECT_NEAR (table->beatsToTime (5.0), 2.0 + 1.0, 1e-12);
}

TEST (TempoSections, TempoCurveShapes)
{
    const TempoChangeInput next { 8, 140.0, 1.0f };

    struct Case { float curve; double beat; double expected; };
    const Case cases[] =
    {
        { 0.0f,   4.0, 120.0 },      // straight ramp: halfway
        { 0.0f,   0.0, 100.0 },
        { 1.0f,   7.9, 100.0 },      // holds until the next point
        { -1.0f,  0.0, 140.0 },      // jumps at once
        { -1.0f,  3.0, 140.0 },
        { 0.5f,   8.0, 140.0 },
    };

    // getBpmBetween is called without a table here, so these are values of the curve itself and
    // not of the quarter beat sections made from it.
    for (const auto& c : cases)
        EXPECT_NEAR (TempoSectionTable::getBpmBetween ({ 0, 100.0, c.curve }, &next, c.beat), c.expected, 1e-4)
            << "curve " << c.curve << " beat " << c.beat;

    // A bent ramp stays between the two tempos and moves monotonically.
    double last = 100.0;

    // The curves -1 and 1 are left out because they are steps, not bends.
    for (float curve : { -0.9f, -0.4f, 0.4f, 0.75f })
    {
        // Starting from 100 makes the first comparison the lower bound of the ramp. After that
        // each value may fall below the one before by no more than rounding.
        last = 100.0;

        for (double b = 0; b <= 8.0; b += 0.125)
        {
            const double v = TempoSectionTable::getBpmBetween ({ 0, 100.0, curve }, &next, b);
            EXPECT_GE (v, last - 1e-4) << curve << " " << b;
            EXPECT_LE (v, 140.0 + 1e-4);
            last = v;
        }
    }

    // Without a next point the tempo is exact.
    EXPECT_EQ (TempoSectionTable::getBpmBetween ({ 0, 123.456789, 0.0f }, nullptr, 3.0), 123.456789);
}

TEST (TempoSections, ConversionsAreMonotonicAndInvertible)
{
    // The later signature changes, at beats 6, 13, 30 and 61, each fall inside a ramp and off a
    // bar line, so tempo sections and bar counting have to agree where neither starts afresh. The
    // points at beats 33 and 40 add a hold and a jump.
    const Tempos tempos = { { 0, 120.0, 0.0f }, { 8, 180.0, 0.6f }, { 16, 70.0, -0.3f }, { 33, 200.0, 1.0f },
                            { 40, 40.0, -1.0f }, { 41, 90.0, 0.0f }, { 90, 150.0, 1.0f } };
    const Sigs sigs = { { 0, 4, 4 }, { 6, 3, 4 }, { 13, 7, 8 }, { 30, 5, 2, true }, { 61, 4, 4 } };
    auto table = makeTable (tempos, sigs);

    double lastBeats = -1e9, lastTime = -1e9;
    int lastBar = -1000;
    double lastBarBeats = 0;

    for (double t = -2.0; t < 80.0; t += 0.0137)
    {
        const double b = table->timeToBeats (t);
        EXPECT_GT (b, lastBeats) << t;
        EXPECT_NEAR (table->beatsToTime (b), t, 1e-9) << t;
        lastBeats = b;

        int bars = 0;
        double beats = 0;
        table->timeToBarsBeats (t, bars, beats);
        // Beats start again at 0 on each bar line, so they can be compared only while the bar
        // number stays the same.
        EXPECT_TRUE (bars > lastBar || (bars == lastBar && beats > lastBarBeats)) << t;
        EXPECT_NEAR (table->barsBeatsToTime (bars, beats), t, 1e-9) << t;
        lastBar = bars;
        lastBarBeats = beats;
    }

    // This sweep runs on to beat 200, well past the last tempo point at beat 90, where the last
    // section has to carry on without an end.
    for (double b = 0; b < 200.0; b += 0.25)
    {
        const double t = table->beatsToTime (b);
        EXPECT_GT (t, lastTime);
        lastTime = t;
    }
}

TEST (TempoSections, BadValuesNeverGiveNaNOrInfinity)
{
    const Tempos tempos = { { 0, 0.0, 0.0f }, { 4, std::nan (""), std::nanf ("") }, { 4, -50.0, 0.0f },
                            { 8, 1.0e9, 7.0f }, { 8, 120.0, 0.0f } };   // zero-length ramps too
    const Sigs sigs = { { 0, 0, 0 }, { 3, 4, -2 }, { 9, -5, 8 } };
    auto table = makeTable (tempos, sigs);

    // A tempo or denominator of 0 would make a beat infinitely long, and a negative one would run
    // time backwards. Start times add up from section to section, so one such value would spoil
    // all those after it.
    for (auto& s : table->sections)
    {
        EXPECT_TRUE (std::isfinite (s.bpm) && std::isfinite (s.startTime) && std::isfinite (s.secondsPerBeat));
        EXPECT_GE (s.bpm, TempoSectionTable::minBpm);
        EXPECT_LE (s.bpm, TempoSectionTable::maxBpm);
        EXPECT_GE (s.numerator, 1);
        EXPECT_GE (s.denominator, 1);
    }

    for (double t : { -3.0, 0.0, 1.0, 17.5, 1000.0 })
    {
        int bars = 0;
        double beats = 0;
        table->timeToBarsBeats (t, bars, beats);
        EXPECT_TRUE (std::isfinite (table->timeToBeats (t)));
        EXPECT_TRUE (std::isfinite (beats));
        EXPECT_TRUE (std::isfinite (table->barsBeatsToTime (bars, beats)));
    }

    // An empty table still answers: 120 bpm, and bar positions at 0.
    auto empty = makeTable ({}, {});
    EXPECT_TRUE (empty->isEmpty());
    EXPECT_DOUBLE_EQ (empty->getBpmAt (3.0), 120.0);
    EXPECT_DOUBLE_EQ (empty->barsBeatsToTime (3, 1.0), 0.0);
    EXPECT_TRUE (std::isfinite (empty->timeToBeats (3.0)));
}

TEST (TempoSections, StartTimesOfThePointsAreReported)
{
    std::vector<double> tempoTimes, sigTimes;
    auto table = TempoSectionTable::build ({ { 0, 120.0, 1.0f }, { 4, 60.0, 1.0f } },
                                           { { 0, 4, 4 }, { 8, 3, 4 } }, &tempoTimes, &sigTimes);
    // There is one time for each input point, not for each section: beat 4 is at 2 s, and beat 8
    // follows 4 beats of 1 s later, at 6 s.
    ASSERT_EQ (tempoTimes.size(), 2u);
    EXPECT_DOUBLE_EQ (tempoTimes[1], 2.0);
    EXPECT_DOUBLE_EQ (sigTimes[1], 6.0);
}
