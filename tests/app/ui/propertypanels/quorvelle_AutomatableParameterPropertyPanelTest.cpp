// The curve shaping of automatable parameters: pattern points and periods, patterns
// written onto a real parameter's curve with undo, ramps over the marked region, and the
// refusals of the pattern menu.

#include "../../quorvelle_AppTestSupport.h"
#include "quorvelle_PanelTestSupport.h"

#include <ui/propertypanels/AutomatableParameterPropertyPanel.h>

#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/automation/quorvelle_LFO.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using Point = AutomationCurve::AutomationPoint;

namespace
{
    using quorvelle_test::pumpUntil;

    // Only time and value survive the conversion, so a pattern's expected shape can be written as
    // a plain brace list. Whatever else a point carries, such as its curvature, goes unchecked
    // here.
    std::vector<std::pair<double, float>> pointsOf (const std::vector<Point>& points)
    {
        std::vector<std::pair<double, float>> r;

        for (auto& p : points)
            r.emplace_back (p.time, p.value);

        return r;
    }

    // The sizes are compared with an ASSERT because the loop indexes both vectors by the expected
    // length. A mismatch leaves this helper only: the calling test carries on with its next
    // statement.
    void expectPoints (const std::vector<std::pair<double, float>>& actual,
                       const std::vector<std::pair<double, float>>& expected)
    {
        ASSERT_EQ (actual.size(), expected.size());

        for (size_t i = 0; i < expected.size(); ++i)
        {
            // The time tolerance is a thousand times finer than the 1.0e-6 s step that a written
            // pattern leaves after its region, so a missing step fails the comparison. Values get
            // a wider margin, enough for float rounding.
            EXPECT_NEAR (actual[i].first, expected[i].first, 1.0e-9) << "point " << i;
            EXPECT_NEAR (actual[i].second, expected[i].second, 1.0e-3f) << "point " << i;
        }
    }

    // The fixture builds an edit with one audio track and an LFO on it, and picks the LFO's first
    // continuous parameter as the curve to shape. The lfo and param pointers are plain pointers
    // into that edit and must not be used once it is reset.
    class CurveShapingTest  : public AppTest
    {
    protected:
        void SetUp() override
        {
            AppTest::SetUp();
            edit = Edit::createNewEdit();
            edit->ensureNumberOfAudioTracks (1);
            lfo = edit->getTracksOfType<AudioTrack>()[0]->insertNewLFO (0, nullptr);
            ASSERT_NE (lfo, nullptr);
            ASSERT_GT (lfo->getNumAutomatableParameters(), 0);
            // A continuous parameter: discrete ones snap the values they are given.
            for (auto* p : lfo->getAutomatableParameters())
                if (param == nullptr && ! p->isDiscrete())
                    param = p;

            // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests
            // dereference param and divide up its range without checking again.
            ASSERT_NE (param, nullptr);
            range = param->getValueRange();
            ASSERT_GT (range.getLength(), 0.0f);
            // Creating the track and the LFO may leave undo steps behind. With the history
            // emptied, an undo in a test can reach back no further than the test's own changes.
            edit->getUndoManager().clearUndoHistory();
        }

        void TearDown() override
        {
            // The modifier state is a static of JUCE and outlives the test. Without this reset,
            // the left button that one test pretends to hold would still count as held in the
            // next.
            juce::ModifierKeys::currentModifiers = {};
            // The edit goes before the base class takes down the environment it was created in.
            edit.reset();
            AppTest::TearDown();
        }

        // Maps 0 to 1 linearly onto the parameter's range, so the tests hold whatever that range
        // is: over -1 to 1, for instance, 0.2 gives -0.6. Nothing is clamped.
        float proportion (float p) const    { return range.getStart() + range.getLength() * p; }

        // Returns a copy of the curve as it stands at the call, so a result stored before an edit
        // can be compared with the curve after an undo.
        std::vector<std::pair<double, float>> curvePoints() const
        {
            std::vector<std::pair<double, float>> r;
            auto& c = param->getCurve();

            for (int i = 0; i < c.getNumPoints(); ++i)
                r.emplace_back (c.getPointTime (i), c.getPointValue (i));

            return r;
        }

        std::unique_ptr<Edit> edit;
        LFO* lfo = nullptr;
        // Null also means "not found yet" to the loop in SetUp, which is how the first continuous
        // parameter wins over later ones.
        AutomatableParameter* param = nullptr;
        juce::Range<float> range;
    };
}

//==============================================================================
TEST (CurvePatternPoints, ShapesGiveTheirCyclesOverTheRegion)
{
    using namespace CurveShaping;

    // One sine cycle over 12 s: a point each second, then the next cycle's first point.
    std::vector<std::pair<double, float>> sineExpected;

    // Twelve steps of 30 degrees make the cycle. The sine is shifted into 0 to 1: i = 3 gives the
    // top at 1, i = 9 the bottom at 0, and i = 2 gives 0.5 + 0.5 * 0.866 = 0.933.
    for (int i = 0; i < 12; ++i)
        sineExpected.emplace_back ((double) i, 0.5f + 0.5f * (float) std::sin (i * juce::MathConstants<double>::pi / 6.0));

    sineExpected.emplace_back (12.0, 0.5f);
    expectPoints (pointsOf (createPatternPoints (sine, 0.0, 12.0, 12.0)), sineExpected);
    EXPECT_NEAR (sineExpected[2].second, 0.933f, 1.0e-3f);   // the documented values

    // A cycle of 2 s is high for its first second and low for its second one. Two points at the
    // same time form a vertical edge, and the last point, (4, 1), already belongs to the cycle
    // that would start at the region's end.
    expectPoints (pointsOf (createPatternPoints (square, 0.0, 4.0, 2.0)),
                  { { 0, 1 }, { 1, 1 }, { 1, 0 }, { 2, 0 }, { 2, 1 }, { 3, 1 }, { 3, 0 }, { 4, 0 }, { 4, 1 } });

    // The triangle starts half way up, peaks after a quarter of the period and bottoms out after
    // three quarters. It is back at 0.5 at 4 s, where the next cycle's first point falls on the
    // same spot.
    expectPoints (pointsOf (createPatternPoints (triangle, 0.0, 4.0, 4.0)),
                  { { 0, 0.5f }, { 1, 1 }, { 3, 0 }, { 4, 0.5f }, { 4, 0.5f } });

    // Each ramp cycle ends where the next begins: the shared points come twice.
    expectPoints (pointsOf (createPatternPoints (rampUp, 1.0, 3.0, 1.0)),
                  { { 1, 0 }, { 2, 1 }, { 2, 0 }, { 2, 0 }, { 3, 1 }, { 3, 0 }, { 3, 0 } });

    // The cycle falls from 1 to 0, then jumps back to 1 at its end. The second (1, 1) is the start
    // of the following cycle.
    expectPoints (pointsOf (createPatternPoints (rampDown, 0.0, 1.0, 1.0)),
                  { { 0, 1 }, { 1, 0 }, { 1, 1 }, { 1, 1 } });

    // Input that describes no pattern yields an empty list instead of a failure: here a region
    // that ends before it starts, then a period of zero, then an unknown shape id.
    EXPECT_TRUE (createPatternPoints (square, 3.0, 2.0, 1.0).empty());
    EXPECT_TRUE (createPatternPoints (sine, 0.0, 2.0, 0.0).empty());
    EXPECT_TRUE (createPatternPoints (99, 0.0, 2.0, 1.0).empty());
}

// The id has two readings. Small ids count repetitions, so 2 over the region 1 to 5 gives 4 / 2 =
// 2 s. The larger ones are lengths with 960 to the beat: 7680 is 8 beats, which at 120 bpm in 4/4
// is 8 * 0.5 = 4 s, and 60 is a sixteenth of a beat.
TEST (CurvePatternPeriod, RepetitionsDivideTheRegionAndLengthsFollowTempoAndDenominator)
{
    // An expected period of 0 means that there is no usable length. createPatternPoints answers
    // such a period with no points, so the two functions agree on how a refusal looks.
    struct Case { int id; juce::Range<double> region; double bpm; int denominator; double expected; };
    const Case cases[] = {
        { 960,  { 0.0, 8.0 }, 120.0, 4, 0.5 },      // 1 beat at 120 in 4/4
        { 960,  { 0.0, 8.0 }, 120.0, 8, 0.25 },     // in 6/8 the beat is an eighth
        { 60,   { 0.0, 8.0 }, 60.0,  4, 1.0 / 16 },
        { 7680, { 0.0, 8.0 }, 120.0, 4, 4.0 },
        { 2,    { 1.0, 5.0 }, 120.0, 4, 2.0 },
        { 3,    { 2.0, 2.0 }, 120.0, 4, 0.0 },      // empty region: too short
        { 0,    { 0.0, 4.0 }, 120.0, 4, 0.0 },
    };

    for (auto& c : cases)
        EXPECT_DOUBLE_EQ (CurveShaping::getPatternPeriod (c.id, c.region, c.bpm, c.denominator), c.expected) << c.id;
}

//==============================================================================
TEST_F (CurveShapingTest, SquarePatternReplacesTheRegionBetweenTheOldValuesAndUndoes)
{
    // One point lies before the region, one inside and one after it, so the test sees both what is
    // replaced and what has to stay.
    auto& curve = param->getCurve();
    curve.addPoint (-1.0, proportion (0.2f), 0.0f);
    curve.addPoint (2.0, proportion (0.9f), 0.0f);      // inside: replaced
    curve.addPoint (6.0, proportion (0.6f), 0.0f);
    // These have to be read before the pattern is applied, since the curve no longer holds them
    // afterwards. Neither time has a point of its own: with straight segments the values lie at
    // about 0.433 and 0.75 of the range.
    const float oldAt0 = curve.getValueAt (0.0), oldAt4 = curve.getValueAt (4.0);
    const auto before = curvePoints();
    // Starts a transaction after the setup points, so that the single undo below takes back the
    // pattern and leaves those three points in place.
    edit->getUndoManager().beginNewTransaction();

    CurveShaping::applyPattern (*param, 0.0, 4.0, CurveShaping::createPatternPoints (CurveShaping::square, 0.0, 4.0, 2.0));

    // The point at -1 is outside and stays. A new point at 0 holds the old value there, so the
    // curve leading up to the region keeps its shape and then jumps to the pattern's first value.
    std::vector<std::pair<double, float>> expected = { { -1.0, proportion (0.2f) }, { 0.0, oldAt0 } };

    for (auto [t, v] : std::vector<std::pair<double, float>> { { 0, 1 }, { 1, 1 }, { 1, 0 }, { 2, 0 }, { 2, 1 },
                                                                { 3, 1 }, { 3, 0 }, { 4, 0 } })
        expected.emplace_back (t, proportion (v));

    // The pattern's last point (4, 1) sits between two points of the same time (within
    // a tenth of a millisecond) and goes with the points that change nothing.

    expected.emplace_back (4.0 + 1.0e-6, std::max (oldAt0, oldAt4));
    // The point at 6 is outside the region and untouched, while the one at 2 with 0.9 no longer
    // appears in the list.
    expected.emplace_back (6.0, proportion (0.6f));
    expectPoints (curvePoints(), expected);

    // One undo restores the old curve, the replaced point at 2 included, so the removals and the
    // additions belong to the same transaction.
    edit->getUndoManager().undo();
    expectPoints (curvePoints(), before);
}

TEST_F (CurveShapingTest, RampFromTheStartDisplacesFullyAtTheStartAndNotAtTheEnd)
{
    auto& curve = param->getCurve();
    curve.addPoint (2.0, proportion (0.3f), 0.0f);
    curve.addPoint (3.0, proportion (0.3f), 0.0f);
    curve.addPoint (4.0, proportion (0.3f), 0.0f);
    curve.addPoint (5.0, proportion (0.3f), 0.0f);   // outside
    edit->getViewState().setMarkedRegion (4.0, 2.0);   // reversed marks: region 2 .. 4

    // The amount is in the parameter's own units, not a proportion, hence the scaling by the
    // range's length.
    const float amount = 0.2f * range.getLength();
    // The first flag chooses displacing over scaling, the second makes the ramp start from the
    // region's beginning.
    CurveShaping::rampCurve (edit->getViewState(), *param, true, true, amount);

    // The weight falls linearly over the region: 1 at 2 s, 0.5 at 3 s and 0 at 4 s. With an amount
    // of 0.2 the proportions become 0.5, 0.4 and 0.3, and the point at 5 s stays as it was.
    expectPoints (curvePoints(), { { 2.0, proportion (0.3f) + amount }, { 3.0, proportion (0.3f) + amount / 2 },
                                   { 4.0, proportion (0.3f) }, { 5.0, proportion (0.3f) } });

    // The ramp from the end works the other way round, and the range limits the values.
    CurveShaping::rampCurve (edit->getViewState(), *param, true, false, 10.0f * range.getLength());
    // This ramp works on the result of the first one. The weight is now 0 at 2 s, which keeps its
    // 0.5, and half at 3 s, where 0.4 + 5 is cut to the top of the range.
    EXPECT_NEAR (curvePoints()[0].second, proportion (0.3f) + amount, 1.0e-4f);
    EXPECT_NEAR (curvePoints()[1].second, range.getEnd(), 1.0e-4f);
}

TEST_F (CurveShapingTest, RampScaleMultipliesByPowersOfTenAlongTheRegion)
{
    auto& curve = param->getCurve();
    const float v = range.getStart() + range.getLength() * 0.01f;
    curve.addPoint (0.0, v, 0.0f);
    curve.addPoint (1.0, v, 0.0f);
    edit->getViewState().setMarkedRegion (0.0, 2.0);

    CurveShaping::rampCurve (edit->getViewState(), *param, false, true, 1.0f);

    // The factor is 10 to the power of amount times weight. At the region's start that is 10; at 1
    // s, half way through, it is the square root of 10, about 3.16. The value itself is
    // multiplied, so the expectation needs the same limiting as the curve.
    EXPECT_NEAR (curvePoints()[0].second, juce::jlimit (range.getStart(), range.getEnd(), v * 10.0f), 1.0e-4f);
    EXPECT_NEAR (curvePoints()[1].second, juce::jlimit (range.getStart(), range.getEnd(), v * std::sqrt (10.0f)), 1.0e-4f);
}

TEST_F (CurveShapingTest, RampOverARegionWithoutPointsWhileDraggingShowsABubbleAndChangesNothing)
{
    param->getCurve().addPoint (9.0, proportion (0.5f), 0.0f);
    edit->getViewState().setMarkedRegion (1.0, 2.0);
    // Makes the call look as if a drag were in progress. The only point lies at 9 s, well outside
    // the marked second.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::leftButtonModifier;

    CurveShaping::rampCurve (edit->getViewState(), *param, true, true, 0.1f);

    // The bubble does not have to be there when the call returns, so the test waits for it. The
    // ASSERT also protects the access to bubbles[0] below.
    ASSERT_TRUE (pumpUntil ([this] { return ! responder.bubbles.empty(); }));
    EXPECT_EQ (responder.bubbles[0].text, "This region of the curve doesn't contain any points to move");
    EXPECT_NEAR (param->getCurve().getPointValue (0), proportion (0.5f), 1.0e-6f);
}

TEST_F (CurveShapingTest, PatternMenuRefusalsShowBubblesAndLeaveTheCurve)
{
    auto& vs = edit->getViewState();

    // With no parameter to write to, the refusal comes before the first menu opens.
    CurveShaping::showPatternMenu ({}, vs);
    ASSERT_TRUE (pumpUntil ([this] { return responder.bubbles.size() == 1; }));
    EXPECT_EQ (responder.bubbles[0].text, "No automation selected");
    EXPECT_TRUE (responder.menusShown.empty());

    param->getCurve().addPoint (1.0, proportion (0.5f), 0.0f);
    vs.setMarkedRegion (3.0, 3.0);
    // The answers are used up in order: the first picks the shape, the second the length, here
    // four repetitions. A region of no length then gives a period of 0.
    responder.menuAnswers = { CurveShaping::square, 4 };
    CurveShaping::showPatternMenu ({ param }, vs);
    ASSERT_TRUE (pumpUntil ([this] { return responder.bubbles.size() == 2; }));
    EXPECT_EQ (responder.bubbles[1].text, "Selection is too short");
    EXPECT_EQ (param->getCurve().getNumPoints(), 1);

    // Both menus were shown before the refusal, because the length is judged only after it has
    // been chosen.
    ASSERT_EQ (responder.menusShown.size(), 2u);
    EXPECT_EQ (responder.menusShown[1][0], "1 repitition");
    EXPECT_TRUE (responder.menusShown[1].contains ("1 beat"));

    // A dismissed shape menu shows nothing more.
    vs.setMarkedRegion (0.0, 4.0);
    // The two queued answers are spent, so this shape menu gets none. The total of three menus
    // shows that the length menu did not follow it.
    CurveShaping::showPatternMenu ({ param }, vs);
    EXPECT_EQ (param->getCurve().getNumPoints(), 1);
    EXPECT_EQ (responder.menusShown.size(), 3u);
}

TEST_F (CurveShapingTest, PatternMenuWritesABeatLengthPatternAtTheCursorsTempo)
{
    auto& vs = edit->getViewState();
    // Fixes the tempo, because the pattern's length in seconds depends on it: at 120 bpm a beat
    // lasts 0.5 s, at 60 bpm one ramp would fill the whole region.
    edit->getTempoSequence().getTempo (0)->set (0, 120.0, 0.0f, false);
    vs.setMarkedRegion (0.0, 1.0);
    vs.cursorPosition = 0.5;

    responder.menuAnswers = { CurveShaping::rampUp, 960 };    // a 0.5 s ramp, twice
    CurveShaping::showPatternMenu ({ param }, vs);

    const auto pts = curvePoints();
    ASSERT_FALSE (pts.empty());
    bool foundTopAtHalf = false;

    // The ramp reaches its top at 0.5 s and drops at the same time, so several points share that
    // time. The loop looks for the one at the top and does not rely on its index.
    for (auto& [t, v] : pts)
        if (std::abs (t - 0.5) < 1.0e-9 && std::abs (v - range.getEnd()) < 1.0e-4f)
            foundTopAtHalf = true;

    EXPECT_TRUE (foundTopAtHalf);
    // The last point is the one placed just after the region, as with the square pattern above.
    EXPECT_NEAR (pts.back().first, 1.0 + 1.0e-6, 1.0e-9);
}

//==============================================================================
namespace
{
    // Adds the property panel to the curve fixture: the tests write rows by name, as the user
    // interface would, and check the curve or the switches.
    class ParameterPanelTest  : public CurveShapingTest
    {
    protected:
        void TearDown() override
        {
            // The switches are static and so outlive both the panel and the test. One left on
            // would change what a displace or scale write does in the next test.
            AutomatableParameterSelectableClass::onlyMarkedRegion = false;
            AutomatableParameterSelectableClass::rampFromStart = false;
            AutomatableParameterSelectableClass::rampFromEnd = false;
            Clipboard::getInstance()->clear();
            CurveShapingTest::TearDown();
        }

        // Sends one write for the parameter alone. The default of true suits rows that act as
        // buttons, where the write itself is the trigger.
        void set (const char* id, const juce::var& v = true)
        {
            panel.setProperty (writeRequest (selectionOf ({ param }), id, v, edit.get()));
        }

        AutomatableParameterSelectableClass panel;
    };
}

TEST_F (ParameterPanelTest, TheParameterHasThisPanelWithItsRowsAndDescription)
{
    EXPECT_NE (dynamic_cast<AutomatableParameterSelectableClass*> (SelectableClass::findClassFor (param)), nullptr);

    SelectableList one, two;
    one.add (param);
    two.add (param);
    two.add (lfo->getAutomatableParameter (1));
    EXPECT_EQ (panel.getDescriptionOfSelectedGroup (one), "Automation Curve");
    EXPECT_EQ (panel.getDescriptionOfSelectedGroup (two), "2 Automation curves");

    // The curve is named with its track as the track list names it, a track without a
    // name of its own included.
    auto* track = edit->getTracksOfType<AudioTrack>()[0];
    // The fallback to "Track 1" is only exercised if the track has no name of its own, so that is
    // checked first.
    ASSERT_TRUE (track->name.get().isEmpty());
    SelectableClassWithPropertyPanel::GetPropertyParams read;
    read.selection = one;
    read.propertyID = PropertyID ("Curve");
    EXPECT_EQ (panel.getProperty (read).toString(), "Track 1 >> " + param->getPluginAndParamName());

    // This local hides the fixture's set() for the rest of the test. The names looked up must
    // match exactly, the trailing <p> included.
    auto set = panel.createPropertySet (one);
    for (auto* name : { "Curve", "Displace Curve", "Scale Curve", "Only Displace/Scale the Marked Region",
                        "Create Pattern Between the Marked Region<p>", "Simplify<p>", "Delete Points from Curve<p>",
                        "Copy Marked Region to Clipboard", "Paste from Clipboard<p>" })
        EXPECT_NE (set.findProperty (name), nullptr) << name;
}

TEST_F (ParameterPanelTest, TheThreeSwitchesExcludeEachOther)
{
    set ("Only Displace/Scale the Marked Region", true);
    EXPECT_TRUE (AutomatableParameterSelectableClass::onlyMarkedRegion);

    set ("Ramp from the end of the Marked Region", true);
    EXPECT_FALSE (AutomatableParameterSelectableClass::onlyMarkedRegion);
    EXPECT_TRUE (AutomatableParameterSelectableClass::rampFromEnd);

    // Turning the active switch off leaves the three of them off; the one chosen before it does
    // not come back.
    set ("Ramp from the end of the Marked Region", false);
    EXPECT_FALSE (AutomatableParameterSelectableClass::rampFromEnd || AutomatableParameterSelectableClass::rampFromStart
                   || AutomatableParameterSelectableClass::onlyMarkedRegion);
}

TEST_F (ParameterPanelTest, ASecondRampStepOfADragReplacesTheFirst)
{
    auto& curve = param->getCurve();
    curve.addPoint (2.0, proportion (0.3f), 0.0f);
    curve.addPoint (4.0, proportion (0.3f), 0.0f);
    edit->getViewState().setMarkedRegion (2.0, 4.0);
    // With this switch on, a write to "Displace Curve" acts as a ramp over the marked region.
    set ("Ramp from the start of the Marked Region", true);
    edit->getUndoManager().beginNewTransaction();

    const double step = 0.1 * range.getLength();
    set ("Displace Curve", step);
    // The value is the whole distance since the drag began, not an increment: 0.3 becomes 0.3 +
    // 0.2 = 0.5, where adding both steps up would give 0.6.
    set ("Displace Curve", 2.0 * step);     // the same drag, further

    EXPECT_NEAR (curve.getPointValue (0), proportion (0.3f) + 2.0 * step, 1.0e-4);
    EXPECT_NEAR (curve.getPointValue (1), proportion (0.3f), 1.0e-4);   // the region's end keeps its value

    // Both steps share a transaction, so a single undo returns to the value from before the drag.
    edit->getUndoManager().undo();
    EXPECT_NEAR (curve.getPointValue (0), proportion (0.3f), 1.0e-4);
}

TEST_F (ParameterPanelTest, DeletingPointsInAnEmptyRegionSaysSoAndClosingTheGapShiftsLaterPoints)
{
    auto& curve = param->getCurve();
    curve.addPoint (1.0, proportion (0.2f), 0.0f);
    curve.addPoint (5.0, proportion (0.8f), 0.0f);
    edit->getViewState().setMarkedRegion (2.0, 3.0);

    // Answer 2 deletes the points inside the marked region, 3 also closes the gap, and 1 empties
    // the curve whatever the marks are.
    responder.menuAnswers.push_back (2);
    set ("Delete Points from Curve<p>");
    ASSERT_TRUE (pumpUntil ([this] { return ! responder.bubbles.empty(); }));
    EXPECT_EQ (responder.bubbles[0].text, "Couldn't find any points inside the marked region");
    EXPECT_EQ (curve.getNumPoints(), 2);

    responder.menuAnswers.push_back (3);
    set ("Delete Points from Curve<p>");
    // Closing the gap works even though the region holds no points. The exact count is left open,
    // so the checks look at the first and the last point only.
    ASSERT_GE (curve.getNumPoints(), 2);
    const int last = curve.getNumPoints() - 1;
    EXPECT_NEAR (curve.getPointTime (last), 4.0, 1.0e-9);       // moved left by the region's second
    EXPECT_NEAR (curve.getPointValue (last), proportion (0.8f), 1.0e-6);
    EXPECT_NEAR (curve.getPointTime (0), 1.0, 1.0e-9);

    responder.menuAnswers.push_back (1);
    set ("Delete Points from Curve<p>");
    EXPECT_EQ (curve.getNumPoints(), 0);
}

TEST_F (ParameterPanelTest, CopyingNeedsARegionAndPastingFitsItBetweenTheMarks)
{
    auto& curve = param->getCurve();
    curve.addPoint (1.0, proportion (0.2f), 0.0f);
    curve.addPoint (2.0, proportion (0.8f), 0.0f);
    auto& vs = edit->getViewState();
    SelectableList one;
    one.add (param);

    // A region of no length adds nothing to the list and says why in a bubble.
    vs.setMarkedRegion (1.0, 1.0);
    SelectableClass::CopyParams shortCopy;
    shortCopy.items = one;
    shortCopy.editViewState = &vs;
    panel.addClipboardEntriesFor (shortCopy);
    EXPECT_TRUE (shortCopy.list.isEmpty());
    ASSERT_TRUE (pumpUntil ([this] { return ! responder.bubbles.empty(); }));
    EXPECT_EQ (responder.bubbles[0].text, "The marked region of this curve was too short to copy to the clipboard");

    vs.setMarkedRegion (1.0, 2.0);
    SelectableClass::CopyParams copy;
    copy.items = one;
    copy.editViewState = &vs;
    panel.addClipboardEntriesFor (copy);
    ASSERT_EQ (copy.list.size(), 1);
    EXPECT_TRUE (copy.list[0]->getTagName().equalsIgnoreCase ("CURVESECTION"));
    Clipboard::getInstance()->addItem (*copy.list[0]);

    // The paste menu offers both items now; a marked region too short to fit refuses.
    vs.setMarkedRegion (6.0, 6.005);
    // Answer 2 is the paste that fits the section between the marks, which are only 5 ms apart
    // here.
    responder.menuAnswers.push_back (2);
    set ("Paste from Clipboard<p>");
    // The first bubble is still in the list, so the new one is the second.
    ASSERT_TRUE (pumpUntil ([this] { return responder.bubbles.size() == 2; }));
    EXPECT_EQ (responder.bubbles[1].text, "The marked region was too short to paste into");
    EXPECT_EQ (curve.getNumPoints(), 2);

    // The copied second is stretched over two: its start lands on 6 s and its end on 8 s, so the
    // curve must have the section's last value, 0.8, there.
    vs.setMarkedRegion (6.0, 8.0);
    responder.menuAnswers.push_back (2);
    set ("Paste from Clipboard<p>");
    EXPECT_GT (curve.getNumPoints(), 2);
    EXPECT_NEAR (curve.getValueAt (8.0), proportion (0.8f), 1.0e-3);
}
