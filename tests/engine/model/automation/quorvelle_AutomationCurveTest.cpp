/*
 * Checks how automation curves hold, evaluate and edit their points, and how parameters and their
 * owning element turn those curves into values. Most cases drive a single "gain" parameter whose
 * element sits on a bare state tree inside a test edit; edits go through the curve, land in that
 * tree, and are read back from the curve, the tree or the parameter. Step tables are built from
 * the curves and compared with a plain reference sampler. A second fixture loads whole edits from
 * XML text to see what happens to extreme and unreadable points.
 */
#include <quorvelle_engine/model/automation/quorvelle_AutomatableEditElement.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationCurve.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <tests/support/quorvelle_TestSupport.h>

#include <chrono>
#include <future>

using namespace quorvelle_engine;

namespace
{
    /** The smallest automatable element: one state tree and the parameters added to it. */
    struct CurvePlainElement  : public AutomatableEditElement
    {
        // A ValueTree is a shared handle, so the base class and this member refer to the same
        // underlying state.
        CurvePlainElement (Edit& e, juce::ValueTree v) : AutomatableEditElement (e, v), state (v) {}
        juce::ValueTree state;
    };

    // Counts notices, so a test can tell one notice per change from none or several.
    struct CurveParameterListener  : public AutomatableParameter::Listener
    {
        void curveHasChanged() override   { ++count; }
        int count = 0;
    };

    // Builds the chain edit, state tree, element, parameter for each test. The parameter is
    // constructed with a range of 0 to 1, which the limiting checks below rely on.
    class AutomationTest  : public quorvelle_test::EditTest
    {
    protected:
        void SetUp() override
        {
            EditTest::SetUp();
            filterState = juce::ValueTree (ModelIds::FILTER);
            // The tree joins the edit without an undo manager, so the tests' undo calls cannot
            // take the fixture itself apart.
            edit->state.appendChild (filterState, nullptr);
            element = std::make_unique<CurvePlainElement> (*edit, filterState);
            param = new AutomatableParameter ("gain", "Gain", *element, 0.0f, 1.0f);
            element->addAutomatableParameter (param.get());
        }

        void TearDown() override
        {
            // Released in the reverse order of building: the parameter was constructed with a
            // reference to the element, and the element with one to the edit, so each goes before
            // what it refers to.
            param = nullptr;
            element.reset();
            EditTest::TearDown();
        }

        AutomationCurve& curve()    { return param->getCurve(); }

        juce::ValueTree filterState;
        std::unique_ptr<CurvePlainElement> element;
        AutomatableParameter::Ptr param;
    };
}

//==============================================================================
TEST (AutomationCurveShape, SegmentsFollowTheirShape)
{
    using P = AutomationCurve::AutomationPoint;

    // One probe of a segment from value 0 at 0 s to value 1 at 2 s: the shape c, the time t and
    // the value expected there. Shape 0 is a straight line, 1 holds the start value up to and
    // including the end time, and -1 jumps right after the start. In between the line bends: for
    // 0.5, a quadratic Bezier with its control point at (2, 0) passes time 1.5 with value 0.25 at
    // its middle, which is the number in the table.
    struct Case { float c; double t; float expected; };
    const Case cases[] =
    {
        { 0.0f, 1.0, 0.5f },   { 0.0f, -1.0, 0.0f },  { 0.0f, 5.0, 1.0f },
        { 1.0f, 1.0, 0.0f },   { 1.0f, 2.0, 0.0f },   { 1.0f, 2.001, 1.0f },
        { 0.5f, 1.5, 0.25f },  { -1.0f, 0.001, 1.0f }, { -0.5f, 0.5, 0.75f },
        { 0.75f, 0.5, 0.0f },  { 0.75f, 0.99, 0.0f },
    };

    for (const auto& c : cases)
    {
        // The shape belongs to the point that starts the segment, so the second point's 0 has no
        // say here. The fallback -7 lies outside every expected value, so returning it by mistake
        // would show at once.
        const std::vector<P> points { { 0.0, 0.0f, c.c }, { 2.0, 1.0f, 0.0f } };
        EXPECT_NEAR (AutomationCurve::getValueAt (points, c.t, -7.0f), c.expected, 1e-5) << "c " << c.c << " t " << c.t;
    }

    // No points: the given value; equal times: a vertical step, the later point wins.
    EXPECT_EQ (AutomationCurve::getValueAt ({}, 1.0, 0.3f), 0.3f);
    // Two points share the time 1.0, which makes the value jump from 0.2 to 0.8 with no time
    // passing.
    const std::vector<P> step { { 0.0, 0.0f, 0.0f }, { 1.0, 0.2f, 0.0f }, { 1.0, 0.8f, 0.0f }, { 2.0, 0.8f, 0.0f } };
    // Exactly on the shared time the earlier point still counts; the later one takes over just
    // after it.
    EXPECT_NEAR (AutomationCurve::getValueAt (step, 1.0, 0.0f), 0.2f, 1e-6);
    EXPECT_NEAR (AutomationCurve::getValueAt (step, 1.0001, 0.0f), 0.8f, 1e-6);

    // A zero-length segment with any shape gives a number.
    for (float c : { 0.0f, 0.3f, 0.9f, -0.9f })
        EXPECT_TRUE (std::isfinite (AutomationCurve::getSegmentValue (1.0, 0.2f, 1.0, 0.8f, c, 1.0)));
}

// The curve's tree hangs under the filter's state just while it has points. Attaching and
// detaching must go through the undo manager together with the point edits, or an undo would bring
// back points in a tree that no longer belongs to the filter.
TEST_F (AutomationTest, FirstPointAttachesTheCurveAndTheLastDetachesIt)
{
    CurveParameterListener listener;
    param->addListener (&listener);

    // The curve's own tree is there from the start, but has no parent until a point is added.
    EXPECT_FALSE (curve().state.getParent().isValid());
    EXPECT_EQ (curve().addPoint (1.0, 0.5f, 0.0f), 0);
    EXPECT_EQ (curve().state.getParent(), filterState);
    // Attaching the tree and adding the point reach the listener as one notice, not two.
    EXPECT_EQ (listener.count, 1);

    // Starts a new transaction so that the undo below takes back the removal and leaves the
    // earlier addition in place.
    edit->getUndoManager().beginNewTransaction();
    curve().removePointsInRange (0.0, 2.0);
    EXPECT_FALSE (curve().state.getParent().isValid());
    EXPECT_EQ (listener.count, 2);

    edit->getUndoManager().undo();
    EXPECT_EQ (curve().getNumPoints(), 1);
    EXPECT_EQ (curve().state.getParent(), filterState);
    // The listener lives on the stack, so it has to be unregistered before the test returns and
    // the fixture tears down the parameter.
    param->removeListener (&listener);

    // A curve without an owner parameter adds nothing.
    AutomationCurve loose;
    EXPECT_EQ (loose.addPoint (1.0, 0.5f, 0.0f), -1);
    EXPECT_EQ (loose.getNumPoints(), 0);
}

// Follows one curve through adding, moving and removing. The steps build on each other, so a
// changed value early on shifts the indices and counts checked later.
TEST_F (AutomationTest, PointOrderMovesAndRanges)
{
    curve().addPoint (1.0, 0.1f, 0.0f);
    curve().addPoint (1.0, 0.9f, 0.0f);     // after the point at the same time
    curve().addPoint (0.5, 0.3f, 0.0f);
    curve().addPoint (3.0, 0.4f, 0.0f);
    // The order is now 0.5 (0.3), 1.0 (0.1), 1.0 (0.9), 3.0 (0.4): sorted by time, with equal
    // times kept in the order they were added.
    ASSERT_EQ (curve().getNumPoints(), 4);
    EXPECT_FLOAT_EQ (curve().getPointValue (1), 0.1f);
    EXPECT_FLOAT_EQ (curve().getPointValue (2), 0.9f);
    EXPECT_NEAR (curve().getValueAt (1.0001), 0.9f, 1e-3);
    EXPECT_EQ (curve().indexOfNextPointAt (2.0), 3);

    // A middle point stops at its neighbour; the value is limited to the range.
    EXPECT_EQ (curve().movePoint (1, 5.0, 7.0f, false), 1);
    // The point at index 2 also sits at 1.0, so the request for 5.0 leaves the time where it was,
    // while 7.0 is cut to the top of the range.
    EXPECT_DOUBLE_EQ (curve().getPointTime (1), 1.0);
    EXPECT_FLOAT_EQ (curve().getPointValue (1), 1.0f);

    // With removal of the passed points it goes past them.
    EXPECT_EQ (curve().movePoint (0, 2.0, 0.2f, true), 0);
    // Moving from 0.5 to 2.0 passes both points at 1.0, which are removed; the moved point and the
    // one at 3.0 remain.
    EXPECT_EQ (curve().getNumPoints(), 2);
    EXPECT_DOUBLE_EQ (curve().getPointTime (0), 2.0);

    // Gives points at 1.0, 2.0 and 3.0, so the removal range below starts exactly on one point and
    // ends exactly on another.
    curve().addPoint (1.0, 0.5f, 0.0f);
    curve().removePointsInRange (1.0, 3.0);   // removes 1.0 and 2.0, keeps 3.0
    ASSERT_EQ (curve().getNumPoints(), 1);
    EXPECT_DOUBLE_EQ (curve().getPointTime (0), 3.0);
}

// The destination is flat at 0.2, so whatever differs from 0.2 afterwards must come from the
// merged source.
TEST_F (AutomationTest, MergeWithoutFadeMakesStepsAtBothEnds)
{
    curve().addPoint (0.0, 0.2f, 0.0f);
    curve().addPoint (10.0, 0.2f, 0.0f);

    // This curve has no owner parameter and would refuse addPoint, so its points are written
    // straight into its state.
    AutomationCurve source;
    source.state.appendChild (juce::ValueTree (ModelIds::POINT, { { ModelIds::t, 0.0 }, { ModelIds::v, 0.8 }, { ModelIds::c, 0.0 } }), nullptr);
    source.state.appendChild (juce::ValueTree (ModelIds::POINT, { { ModelIds::t, 2.0 }, { ModelIds::v, 0.6 }, { ModelIds::c, 0.0 } }), nullptr);

    // The source's times count from the start of the merged range: its 0.0 lands at 4.0 and its
    // 2.0 at 6.0, which is why 0.6 is expected there. The range ends at 8.0, after the source's
    // last point.
    curve().mergeOtherCurve (source, false, false, 4.0, 8.0, 0.0, 0.0);

    auto points = curve().getAllPoints();
    // A lower bound: the two old points and the two from the source are not enough, since the
    // jumps at the ends need points of their own.
    ASSERT_GE (points.size(), 6u);
    EXPECT_NEAR (curve().getValueAt (4.0), 0.2f, 1e-6);       // the old value up to the start
    EXPECT_NEAR (curve().getValueAt (4.0001), 0.8f, 1e-3);    // then the source
    EXPECT_NEAR (curve().getValueAt (6.0), 0.6f, 1e-6);
    EXPECT_NEAR (curve().getValueAt (8.0001), 0.2f, 1e-3);    // back to the old value at the end
}

// Covers two ways of thinning a curve. Simplifying drops points that lie on the line between their
// neighbours; removing non-changing points drops those that merely repeat a level.
TEST_F (AutomationTest, SimplifyAndNonChangingPoints)
{
    curve().addPoint (0.0, 0.0f, 0.0f);
    curve().addPoint (1.0, 0.25f, 0.0f);
    curve().addPoint (2.0, 0.5f, 0.0f);     // collinear with its neighbours
    curve().addPoint (3.0, 1.0f, 0.0f);     // a spike
    curve().addPoint (4.0, 0.5f, 0.0f);
    // Between 0.0 at 0 s and 0.5 at 2 s the line gives exactly 0.25 at 1 s, so that point goes.
    // The one at 3 s is 0.5 off the line between its neighbours, far beyond the tolerance of 0.01.
    curve().simplify (0.0, 10.0, 0.01, 0.01f);
    EXPECT_EQ (curve().getNumPoints(), 4);
    // With the point at 1.0 gone, index 2 is the spike.
    EXPECT_DOUBLE_EQ (curve().getPointTime (2), 3.0);

    curve().removePointsInRange (0.0, 100.0);
    // The first entry spells out std::pair because the list's type is deduced from it; the bare
    // braces after it then convert to that type.
    for (auto [t, v] : { std::pair { 0.0, 0.5f }, { 1.0, 0.5f }, { 2.0, 0.7f }, { 3.0, 0.7f }, { 4.0, 0.7f } })
        curve().addPoint (t, v, 0.0f);

    curve().removeNonChangingPoints (0.0, 10.0);
    // The first point equals the second, and the last two repeat the level: they go.
    ASSERT_EQ (curve().getNumPoints(), 2);
    // The point at 1.0 stays although it repeats 0.5: it marks where the ramp to 0.7 begins, and
    // without it the curve would lose its start.
    EXPECT_DOUBLE_EQ (curve().getPointTime (0), 1.0);
    EXPECT_DOUBLE_EQ (curve().getPointTime (1), 2.0);
}

// Compares the two ways a value arrives. A manual change (false) is limited, written to the
// attached property at once, undoable and announced; an automated one (true) updates the parameter
// at once but reaches the property later and outside the undo history.
TEST_F (AutomationTest, ParameterValueLimitsListenersAndAttachedProperty)
{
    // The tree has no gainValue yet, so 0.25 is a default that the cached value supplies without
    // storing it.
    juce::CachedValue<float> stored (filterState, "gainValue", &edit->getUndoManager(), 0.25f);
    param->attachToCurrentValue (stored);
    EXPECT_FLOAT_EQ (param->getCurrentValue(), 0.25f);

    CurveParameterListener listener;
    param->addListener (&listener);

    param->setParameter (3.0f, false);
    EXPECT_FLOAT_EQ (param->getCurrentValue(), 1.0f);
    EXPECT_DOUBLE_EQ ((double) filterState["gainValue"], 1.0);     // manual: written at once
    EXPECT_EQ (listener.count, 1);

    param->setParameter (1.0f, false);                             // no change, no notice
    EXPECT_EQ (listener.count, 1);

    edit->getUndoManager().undo();
    // The undo removes the property, the cached value falls back to its default, and the parameter
    // follows it.
    EXPECT_FLOAT_EQ (param->getCurrentValue(), 0.25f);

    // Emptied so that canUndo below answers for the automated write alone.
    edit->getUndoManager().clearUndoHistory();
    param->setParameter (0.75f, true);                             // automation: later, no undo
    EXPECT_FLOAT_EQ (param->getCurrentValue(), 0.75f);
    EXPECT_FALSE (filterState.hasProperty ("gainValue"));           // the undo removed it; not yet written
    // The delayed write needs the message loop to run, so the test pumps it until the value
    // arrives, for at most two seconds.
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return (double) filterState["gainValue"] == 0.75; }, 2000));
    EXPECT_FALSE (edit->getUndoManager().canUndo());
    // Still the one notice from the manual change: neither the undo nor the automated change added
    // to it.
    EXPECT_EQ (listener.count, 1);

    param->removeListener (&listener);
    EXPECT_EQ (param->valueToString (0.5f), "0.500");
    EXPECT_FLOAT_EQ (param->stringToValue ("0.125"), 0.125f);
}

// With two states over 0 to 1 a value snaps to the nearer state, so 0.4 becomes 0 and 0.6 becomes
// 1. Labels are looked up by the same snapping.
TEST_F (AutomationTest, DiscreteStatesAndLabels)
{
    DiscreteLabelledParameter::Ptr p = new DiscreteLabelledParameter ("on", "On", *element, 0.0f, 1.0f, 2,
                                                                      { "Disabled", "Enabled" });
    p->setParameter (0.4f, false);
    EXPECT_FLOAT_EQ (p->getCurrentValue(), 0.0f);
    p->setParameter (0.6f, false);
    EXPECT_FLOAT_EQ (p->getCurrentValue(), 1.0f);
    EXPECT_EQ (p->getLabelForValue (0.6f), "Enabled");
    EXPECT_FLOAT_EQ (p->getValueForState (1), 1.0f);

    // One state or an empty range never divides by zero.
    DiscreteLabelledParameter::Ptr single = new DiscreteLabelledParameter ("one", "One", *element, 2.0f, 2.0f, 1, {});
    EXPECT_FLOAT_EQ (single->getValueForState (0), 2.0f);
    // With minimum and maximum both 2.0 and a single state, both the range and the number of gaps
    // between states are zero.
    EXPECT_EQ (single->getStateForValue (2.0f), 0);
}

// Playing reads a prebuilt table of steps, while the stopped update reads the exact curve. The
// rebuild is called directly at first, and the last check waits for the one that a point change
// triggers by itself.
TEST_F (AutomationTest, StepTablesDriveThePlaybackAndExactValuesWhileStopped)
{
    // One point: no table, but the stopped update sets the value.
    curve().addPoint (1.0, 0.6f, 0.0f);
    element->updateInterpolatedPoints();
    EXPECT_EQ (element->getNumInterpolatedPointLists(), 0);
    EXPECT_FALSE (element->hasActiveAutomation());
    // 5.0 lies after the only point, whose value holds there too.
    element->updateParametersAtTime (5.0);
    EXPECT_FLOAT_EQ (param->getCurrentValue(), 0.6f);

    // A ramp from 0 at 0 s to 1 at 2 s: sampled up to just below 3 s.
    curve().removePointsInRange (0.0, 10.0);
    curve().addPoint (0.0, 0.0f, 0.0f);
    curve().addPoint (2.0, 1.0f, 0.0f);
    element->updateInterpolatedPoints();
    ASSERT_EQ (element->getNumInterpolatedPointLists(), 1);
    EXPECT_TRUE (element->hasActiveAutomation());
    // No position has been applied from the new table yet, which reads as -1.
    EXPECT_DOUBLE_EQ (element->getLastTime(), -1.0);

    auto entries = element->getInterpolatedPoints (param.get());
    // The ramp rises 0.005 per hundredth of a second, more than the step of 1/256 (about 0.0039),
    // so every sample up to 2 s is kept: 201 entries.
    ASSERT_GT (entries.size(), 100u);
    EXPECT_DOUBLE_EQ (entries.front().time, 0.0);
    EXPECT_LT (entries.back().time, 3.0);

    // Each entry must lie a full step above the one before; the 1e-6 allows for float rounding.
    // The difference is signed, so this also shows that the table rises.
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_GE (entries[i].value - entries[i - 1].value, 1.0f / 256 - 1e-6f);

    // Playing from inside a step sets the value at once; moving back walks back.
    element->applyInterpolatedPointsAt (1.5);
    EXPECT_NEAR (param->getCurrentValue(), 0.75f, 0.01f);
    // Going from 1.5 back to 0.5 must undo steps already taken, not just look ahead from the last
    // position.
    element->applyInterpolatedPointsAt (0.5);
    EXPECT_NEAR (param->getCurrentValue(), 0.25f, 0.01f);

    // Stopped: the exact curve value, from the copy taken at the rebuild.
    element->updateParametersAtTime (1.0);
    EXPECT_FLOAT_EQ (param->getCurrentValue(), 0.5f);

    // A point change asks for a rebuild within about 10 ms.
    curve().setPointValue (1, 0.5f);
    // The rebuild runs from the message loop, so the test polls until the table ends near the new
    // value 0.5 instead of the old 1.0.
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] {
        auto e = element->getInterpolatedPoints (param.get());
        return ! e.empty() && std::abs (e.back().value - 0.5f) < 0.01f; }, 2000));
}

// The flattened list is made on the first request and then kept. A parameter added after that does
// not appear in it, so an element has to add its parameters before anyone asks for the list.
TEST_F (AutomationTest, ParameterTreeIsBuiltOnce)
{
    juce::ReferenceCountedArray<AutomatableParameter> first, second;
    element->getFlattenedParameterTree (first);
    element->addAutomatableParameter (new AutomatableParameter ("pan", "Pan", *element, -1.0f, 1.0f));
    element->getFlattenedParameterTree (second);
    EXPECT_EQ (first.size(), 1);
    EXPECT_EQ (second.size(), 1);
}

TEST (AutomationCurveStrip, RemovesCurvesAtEveryLevel)
{
    juce::ValueTree root ("ROOT");
    juce::ValueTree filter (ModelIds::FILTER);
    filter.appendChild (juce::ValueTree (ModelIds::AUTOMATIONCURVE), nullptr);
    filter.appendChild (juce::ValueTree ("KEEP"), nullptr);
    root.appendChild (filter, nullptr);
    root.appendChild (juce::ValueTree (ModelIds::AUTOMATIONCURVE), nullptr);

    // The root and the filter each hold one curve and one other child, so each must end with one.
    // The trees are shared handles, so the local filter shows what was removed through the root.
    stripAutomationCurves (root);
    EXPECT_EQ (root.getNumChildren(), 1);
    EXPECT_EQ (filter.getNumChildren(), 1);
}

//==============================================================================
TEST (AutomationStepTables, SampleEveryHundredthOfASecondAndKeepEachStep)
{
    using P = AutomationCurve::AutomationPoint;
    using Entry = AutomatableEditElement::InterpolatedPointList::Entry;

    // The tables as the sampling is defined: every sample from 0 while before a second
    // past the last point, kept when it has moved by the step (by anything for step 0).
    const auto everySample = [] (const std::vector<P>& points, float current, double step)
    {
        std::vector<Entry> result;
        const double end = points.back().time + 1.0;

        // The time is computed from the sample number instead of being added up, so no rounding
        // error builds up and the times below can be compared for exact equality.
        for (long long k = 0; (double) k * 0.01 < end; ++k)
        {
            const double t = (double) k * 0.01;
            const float v = AutomationCurve::getValueAt (points, t, current);
            // Measured from the last kept entry, not the last sample, so slow movement adds up.
            // The slow ramp moves 2/3000 per second and needs about 11.72 s to cover one step of
            // 2/256.
            const double change = result.empty() ? 0.0 : std::abs ((double) v - result.back().value);

            if (result.empty() || (step > 0.0 ? change >= step : change > 0.0))
                result.push_back ({ t, v });
        }

        return result;
    };

    struct Case { const char* name; std::vector<P> points; double step; };
    // Each row aims at one way a sampler can go wrong. In "zigzag" the drop to 0 at 1.004 falls
    // between the samples at 1.00 and 1.01, so the table must not contain it. In "all before 0"
    // the sampling end is -1, before the first sample, so the table is empty.
    const Case cases[] =
    {
        { "ramp",          { { 0.0, 0.0f, 0.0f }, { 2.0, 1.0f, 0.0f } },                                   1.0 / 256 },
        { "bend 0.3",      { { 0.0, 1.0f, 0.3f }, { 2.0, 0.0f, 0.0f } },                                   1.0 / 256 },
        { "bend -0.3",     { { 0.0, 0.0f, -0.3f }, { 2.0, 1.0f, 0.0f } },                                  1.0 / 256 },
        { "bend 0.8",      { { 0.0, 0.0f, 0.8f }, { 2.0, 1.0f, 0.0f } },                                   1.0 / 256 },
        { "bend -0.8",     { { 0.0, 1.0f, -0.8f }, { 2.0, 0.0f, 0.0f } },                                  1.0 / 256 },
        { "steps",         { { 0.0, 0.0f, 1.0f }, { 1.0, 1.0f, -1.0f }, { 2.0, 0.0f, 0.0f } },             1.0 / 256 },
        { "vertical step", { { 0.0, 0.0f, 0.0f }, { 1.0, 0.2f, 0.0f }, { 1.0, 0.8f, 0.0f }, { 2.0, 0.8f, 0.0f } }, 1.0 / 256 },
        { "late start",    { { 0.505, 0.3f, 0.0f }, { 1.5, 0.9f, 0.0f } },                                 1.0 / 256 },
        { "before zero",   { { -3.0, 0.3f, 0.0f }, { 0.5, 0.9f, 0.0f } },                                  1.0 / 256 },
        { "zigzag",        { { 0.0, 0.0f, 0.0f }, { 1.0, 1.0f, 0.0f }, { 1.004, 0.0f, 0.0f }, { 1.03, 1.0f, 0.0f }, { 3.0, 0.5f, 0.0f } }, 1.0 / 256 },
        { "slow ramp",     { { 0.0, -1.0f, 0.0f }, { 3000.0, 1.0f, 0.0f } },                               2.0 / 256 },
        { "no step",       { { 0.0, 0.5f, 0.0f }, { 0.5, 0.5001f, 0.0f } },                                0.0 },
        { "one point",     { { 1.0, 0.5f, 0.0f } },                                                         1.0 / 256 },
        { "all before 0",  { { -5.0, 0.5f, 0.0f }, { -2.0, 0.7f, 0.0f } },                                 1.0 / 256 },
    };

    for (const auto& c : cases)
    {
        const auto expected = everySample (c.points, 0.25f, c.step);
        const auto actual = AutomatableEditElement::sampleCurve (c.points, 0.25f, c.step);
        // Stops here when the sizes differ, because the loop below indexes both tables by the
        // expected size.
        ASSERT_EQ (actual.size(), expected.size()) << c.name;

        for (size_t i = 0; i < expected.size(); ++i)
        {
            // Exact equality on purpose: sampleCurve has to pick the very same samples and values
            // as the plain loop, not merely close ones.
            EXPECT_EQ (actual[i].time, expected[i].time) << c.name << " entry " << i;
            EXPECT_EQ (actual[i].value, expected[i].value) << c.name << " entry " << i;
        }
    }
}

namespace
{
    // Starts from the engine alone, without a ready-made edit, so each case can load its own edit
    // from text.
    class AutomationLoadTest  : public quorvelle_test::EngineTest
    {
    protected:
        void SetUp() override
        {
            EngineTest::SetUp();
            SelectableUpdateTimer::createInstance();
        }

        // Writes the text to a file and opens that, so the points pass through the edit's loading
        // instead of addPoint. The cases in a test share the file name and overwrite it in turn.
        std::unique_ptr<Edit> loadEdit (const juce::String& xmlText)
        {
            auto file = temp.folder.getChildFile ("Automation.quorvelleedit");
            file.replaceWithText (xmlText);
            return std::make_unique<Edit> (ProjectItemID(), 0, nullptr, 1, file);
        }

        quorvelle_test::ScopedTempFolder temp;
    };
}

TEST_F (AutomationLoadTest, FarAndUnreadablePointsNeitherHangPreparingNorStayInTheCurve)
{
    // A volume ramp from 0.2 at 0 s to 0.8 at 1 s, then one more point.
    struct Case { const char* time; const char* value; bool kept; };
    // Finite times are kept however large they are; infinite and not-a-number entries are dropped.
    // The value 1e40 is finite as a double but exceeds the largest float, so it counts as
    // unreadable too. At a hundred samples per second, visiting every sample up to 1e9 s would
    // mean 100 billion steps.
    const Case cases[] =
    {
        { "1e9", "0.5", true },     { "1e29", "0.5", true },    { "1e300", "0.5", true },
        { "inf", "0.5", false },    { "-inf", "0.5", false },   { "nan", "0.5", false },
        { "2", "inf", false },      { "2", "nan", false },      { "2", "1e40", false },
    };

    for (const auto& c : cases)
    {
        const auto label = juce::String ("t=") + c.time + " v=" + c.value;
        auto edit = loadEdit (juce::String (R"(<EDIT><TRACK mediaId="0/1"><FILTER type="volume" volume="0.5">)"
                                            R"(<AUTOMATIONCURVE name="volume"><POINT t="0" v="0.2" c="0"/><POINT t="1" v="0.8" c="0"/>)")
                              + "<POINT t=\"" + c.time + "\" v=\"" + c.value + "\" c=\"0\"/></AUTOMATIONCURVE></FILTER></TRACK></EDIT>");

        auto* track = dynamic_cast<AudioTrack*> (edit->findEditElementForID (ProjectItemID::fromString ("0/1")));
        ASSERT_NE (track, nullptr) << label;
        VolumeAndPanFilter* filter = nullptr;

        // The track's list can hold other filters, so the volume filter is found by its type
        // instead of by position.
        for (auto* f : track->getFilterList()->getFilters())
            if (auto* v = dynamic_cast<VolumeAndPanFilter*> (f))
                filter = v;

        ASSERT_NE (filter, nullptr) << label;
        auto* param = filter->getAutomatableParameter (0);
        ASSERT_EQ (param->getParamID(), "volume") << label;

        auto curveState = filter->state.getChildWithName (ModelIds::AUTOMATIONCURVE);
        // Checks the stored tree as well as the curve: an unreadable point must leave the state
        // itself, not just be skipped by readers.
        EXPECT_EQ (curveState.getNumChildren(), c.kept ? 3 : 2) << label;
        EXPECT_EQ (param->getCurve().getNumPoints(), c.kept ? 3 : 2) << label;

        // Preparing for playback builds the step tables. Should it never finish, the
        // edit is left to the thread and the test fails instead of hanging.
        auto* preparing = new std::future<void> (std::async (std::launch::async, [filter]
        {
            AudioNodePrepareInfo info;
            info.sampleRate = 44100.0;
            info.blockSizeSamples = 512;
            filter->baseClassInitialise (info);
        }));

        // A future from std::async waits for its task in its destructor. It is therefore held on
        // the heap and deleted after the task has finished; as a local it would block right here
        // on a timeout.
        if (preparing->wait_for (std::chrono::seconds (20)) != std::future_status::ready)
        {
            // The thread still uses the filter inside this edit, so the edit is deliberately
            // leaked. FAIL then leaves the test.
            edit.release();
            FAIL() << "preparing the plug-in did not finish: " << label;
        }

        // Rethrows whatever the preparing thread threw, so an exception there fails the test.
        preparing->get();
        delete preparing;

        // Whatever came after 1 s changes the volume by less than a step of the table
        // over the longest range that plays: the table ends with the ramp.
        const auto entries = filter->getInterpolatedPoints (param);
        ASSERT_FALSE (entries.empty()) << label;
        EXPECT_LE (entries.back().time, 1.0) << label;
        EXPECT_NEAR (entries.back().value, 0.8f, 1.0f / 256) << label;

        // Played back, the table is within a sample's change (0.006) of the curve.
        filter->applyInterpolatedPointsAt (0.5);
        EXPECT_NEAR (param->getCurrentValue(), 0.5f, 0.01f) << label;
        // Far past the last table entry, whose value must hold. With the extra point at 1e9 s the
        // exact curve reads about 0.79997 here, well within the tolerance.
        filter->applyInterpolatedPointsAt (100000.0);
        EXPECT_NEAR (param->getCurrentValue(), 0.8f, 0.01f) << label;

        filter->baseClassDeinitialise();
    }
}

TEST_F (AutomationTest, PointsAtTimesOrValuesThatAreNotNumbersAreRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();

    for (double t : { nan, inf, -inf })
        EXPECT_EQ (curve().addPoint (t, 0.5f, 0.0f), -1) << t;

    for (float v : { (float) nan, (float) inf })
        EXPECT_EQ (curve().addPoint (1.0, v, 0.0f), -1) << v;

    EXPECT_EQ (curve().getNumPoints(), 0);
    // Index 0 shows that the refused points took up no place.
    EXPECT_EQ (curve().addPoint (1.0, 0.5f, 0.0f), 0);

    // Points that reach the tree some other way are left out of the copies readers get.
    juce::ValueTree bad (ModelIds::POINT);
    // Writing the tree directly bypasses the checks in addPoint, so the state now holds two points
    // while the copy below must hold one.
    bad.setProperty (ModelIds::t, inf, nullptr);
    bad.setProperty (ModelIds::v, 0.2f, nullptr);
    curve().state.appendChild (bad, nullptr);

    const auto points = curve().getAllPoints();
    ASSERT_EQ (points.size(), 1u);
    EXPECT_EQ (points[0].time, 1.0);
}
