// The shared animator: value animations, bounds and opacity animations, retargeting,
// ending early and components that go away while they animate.

#include "../quorvelle_LookAndFeelTestSupport.h"

#include <ui/edit/AdvancedComponentAnimator.h>

using namespace quorvelle_app_test;

namespace
{
    // Time moves here only as far as a test passes it to advance(), so the expected values are
    // exact fractions of the duration. The animator is one shared instance, and a task left over
    // from one test would show up in the next one's task counts.
    class AdvancedComponentAnimatorTest  : public AppTest
    {
    protected:
        // The step of 100000 far exceeds the longest duration used here, 333, so a task still
        // running reaches its end. The test's local components are already destroyed by now; such
        // tasks end without calling their callbacks, whose captured vectors are gone too.
        void TearDown() override
        {
            // Nothing of a test stays on the shared animator.
            animator().advance (100000);
            AppTest::TearDown();
        }

        static AdvancedComponentAnimator& animator()   { return AdvancedComponentAnimator::getInstance(); }
    };
}

TEST_F (AdvancedComponentAnimatorTest, TheSpeedProfileOfEqualSpeedsIsLinearAndOthersStillEndAtOne)
{
    for (double t : { 0.0, 0.1, 0.25, 0.5, 0.8, 0.999 })
        EXPECT_NEAR (AdvancedComponentAnimator::getDistance (t, 1.0, 1.0), t, 1.0e-12);

    // An ease-in: slower first half, the whole distance at the end, never going back.
    double last = 0.0;

    for (double t = 0.05; t < 1.0; t += 0.05)
    {
        // Start speed 0 against end speed 2 gives the ease-in; with equal speeds the distance is
        // just t.
        const double d = AdvancedComponentAnimator::getDistance (t, 0.0, 2.0);
        EXPECT_GE (d, last);
        last = d;
    }

    EXPECT_LT (AdvancedComponentAnimator::getDistance (0.5, 0.0, 2.0), 0.5);
    EXPECT_NEAR (AdvancedComponentAnimator::getDistance (0.99999, 0.0, 2.0), 1.0, 1.0e-4);
}

TEST_F (AdvancedComponentAnimatorTest, AValueAnimationReportsElapsedOverTotalThenOne)
{
    juce::Component c;
    std::vector<float> seen;

    animator().animateValue (&c, [&seen] (juce::Component*, float v) { seen.push_back (v); return true; }, 333, 1.0, 1.0);
    EXPECT_TRUE (animator().isAnimating (&c));

    animator().advance (20);
    animator().advance (20);
    // The total is now 340 of 333. The overshoot must be reported as exactly 1, not 1.02, hence
    // the exact comparison below.
    animator().advance (300);

    ASSERT_EQ (seen.size(), 3u);
    EXPECT_NEAR (seen[0], 20.0f / 333.0f, 1.0e-6f);
    EXPECT_NEAR (seen[1], 40.0f / 333.0f, 1.0e-6f);
    EXPECT_EQ (seen[2], 1.0f);
    EXPECT_FALSE (animator().isAnimating (&c));
}

TEST_F (AdvancedComponentAnimatorTest, ACallbackThatAnswersFalseEndsAtOnceAfterAFinalCall)
{
    juce::Component c;
    std::vector<float> seen;

    animator().animateValue (&c, [&seen] (juce::Component*, float v) { seen.push_back (v); return false; }, 333, 1.0, 1.0);
    animator().advance (20);

    // A single advance makes both calls: the first with 20/333, answered false, then the closing
    // one with 1.
    ASSERT_EQ (seen.size(), 2u);
    EXPECT_EQ (seen[1], 1.0f);
    EXPECT_FALSE (animator().isAnimating (&c));
}

TEST_F (AdvancedComponentAnimatorTest, ASecondAnimationOfTheSameComponentRestartsItsTask)
{
    juce::Component c;
    std::vector<float> seen;
    const auto record = [&seen] (juce::Component*, float v) { seen.push_back (v); return true; };

    animator().animateValue (&c, record, 100, 1.0, 1.0);
    animator().advance (50);
    // Compared with itself after the restart, so the check is that no second task is added for the
    // same component.
    const int tasks = animator().getNumTasks();
    animator().animateValue (&c, record, 100, 1.0, 1.0);
    EXPECT_EQ (animator().getNumTasks(), tasks);

    animator().advance (10);
    // Elapsed time starts again from zero: 10/100 gives 0.1, where a continued task would report
    // 0.6.
    EXPECT_NEAR (seen.back(), 0.1f, 1.0e-6f);
}

TEST_F (AdvancedComponentAnimatorTest, BoundsAndOpacityMoveTowardsTheTargetAndEndThere)
{
    juce::Component parent, c;
    parent.setSize (500, 500);
    parent.addAndMakeVisible (c);
    c.setBounds (0, 0, 100, 100);

    animator().animateComponent (&c, { 100, 200, 50, 50 }, 0.5f, 200, false, 1.0, 1.0);
    animator().advance (100);
    // Halfway through 200, each value is midway: x 0 to 100 gives 50, y 0 to 200 gives 100, and
    // both sides 100 to 50 give 75.
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (50, 100, 75, 75));
    // The tolerance leaves room for the component storing its opacity in 8 bits, in steps of about
    // 0.004.
    EXPECT_NEAR (c.getAlpha(), 0.75f, 0.01f);

    animator().advance (100);
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (100, 200, 50, 50));
    EXPECT_NEAR (c.getAlpha(), 0.5f, 0.01f);
    EXPECT_FALSE (animator().isAnimating (&c));
}

TEST_F (AdvancedComponentAnimatorTest, ADeletedComponentEndsItsTaskSilentlyAndZeroDurationActsAtOnce)
{
    std::vector<float> seen;
    auto c = std::make_unique<juce::Component>();
    animator().animateValue (c.get(), [&seen] (juce::Component*, float v) { seen.push_back (v); return true; }, 333, 1.0, 1.0);
    // Deleted before the first advance, so even the final call with 1 must not come.
    c.reset();
    animator().advance (20);
    EXPECT_TRUE (seen.empty());
    EXPECT_EQ (animator().getNumTasks(), 0);

    juce::Component d;
    d.setBounds (0, 0, 10, 10);
    animator().animateComponent (&d, { 5, 5, 20, 20 }, 1.0f, 0, false, 1.0, 1.0);
    // With a duration of 0, the smallest step is enough to reach the target and drop the task.
    animator().advance (1);
    EXPECT_EQ (d.getBounds(), juce::Rectangle<int> (5, 5, 20, 20));
    EXPECT_FALSE (animator().isAnimating (&d));
}
