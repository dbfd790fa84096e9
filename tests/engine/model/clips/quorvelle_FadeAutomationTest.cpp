// Copying audio clip fades into their track's volume automation.
#include "quorvelle_AudioClipTestHelpers.h"
#include <quorvelle_engine/model/clips/quorvelle_FadeAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>

#include <cmath>

using namespace quorvelle_engine;

namespace
{
    // Drives copyFadeToAutomation on clips of one audio track and reads the result back from that
    // track's volume curve. The calls show what its two flags do: the first picks the fade in
    // (true) or the fade out (false), the second clears the clip's fade once it is copied. Points
    // already on the curve matter twice: they set the level the fade is scaled to, and one lying
    // inside the fade raises the overwrite question.
    class FadeAutomationTest  : public quorvelle_test::AudioClipTestBase
    {
    protected:
        void SetUp() override
        {
            AudioClipTestBase::SetUp();
            // The callouts object is shared through get(), and a later test counts exactly one
            // bubble error and relies on an empty answer queue to cancel a question, so leftovers
            // must go first.
            quorvelle_test::TestCallouts::get().bubbleErrors.clear();
            quorvelle_test::TestCallouts::get().yesNoCancelAnswers.clear();
        }

        AutomationCurve& volumeCurve()
        {
            auto* v = getVolumePlugin (audioTrack());
            EXPECT_NE (v, nullptr);
            return v->volumeParameter->getCurve();
        }
    };
}

TEST_F (FadeAutomationTest, TheVolumePluginIsTheFirstVolumeAndPanOfTheTrack)
{
    auto* v = getVolumePlugin (audioTrack());
    ASSERT_NE (v, nullptr);
    EXPECT_EQ (v, dynamic_cast<VolumeAndPanFilter*> (audioTrack().getFilterList()->getFilters().getFirst()));
}

TEST_F (FadeAutomationTest, ConvexFadeInBecomesAQuarterSineUpToTheLevel)
{
    // This lone point lies after the fade and sets the level of 0.8 that the fade in has to reach.
    ASSERT_GE (volumeCurve().addPoint (10.0, 0.8f, 0.0f), 0);
    auto* clip = addClip (2, 4, 0, { { ModelIds::fadeIn, 2.0 }, { ModelIds::fadeInType, 2 } });
    ASSERT_NE (clip, nullptr);

    copyFadeToAutomation (*clip, true, false);

    auto& curve = volumeCurve();
    // Ten points for the fade plus the one at 10.0.
    ASSERT_EQ (curve.getNumPoints(), 11);

    for (int i = 0; i < 10; ++i)
    {
        // The ten points span nine equal steps: i = 0 gives time 2.0 and value 0, i = 9 gives 4.0
        // and the full 0.8.
        EXPECT_NEAR (curve.getPointTime (i), 2.0 + i * 2.0 / 9.0, 1e-6) << i;
        EXPECT_NEAR (curve.getPointValue (i), 0.8 * std::sin (i / 9.0 * juce::MathConstants<double>::halfPi), 1e-5) << i;
    }

    EXPECT_EQ (curve.getPointTime (10), 10.0);
    EXPECT_NEAR (clip->getFadeInLength(), 2.0, 1e-9);   // the clip keeps its fade
}

TEST_F (FadeAutomationTest, LinearFadeOutAndClearingTheFade)
{
    ASSERT_GE (volumeCurve().addPoint (0.0, 0.5f, 0.0f), 0);
    auto* clip = addClip (2, 4, 0, { { ModelIds::fadeOut, 1.0 } });
    ASSERT_NE (clip, nullptr);

    copyFadeToAutomation (*clip, false, true);

    auto& curve = volumeCurve();
    // The clip runs from 2 to 6, so its one second fade out starts at 5.0 from the level 0.5, is
    // halfway at 5.5 and silent at 6.0.
    EXPECT_NEAR (curve.getValueAt (5.0), 0.5f, 1e-6);
    EXPECT_NEAR (curve.getValueAt (5.5), 0.25f, 1e-6);
    EXPECT_NEAR (curve.getValueAt (6.0), 0.0f, 1e-6);
    EXPECT_NEAR (clip->getFadeOutLength(), 0.0, 1e-9);

    // The track now shows the curve the fade went into.
    EXPECT_EQ (audioTrack().getCurrentAutoParam(), getVolumePlugin (audioTrack())->volumeParameter.get());
}

TEST_F (FadeAutomationTest, MissingFadeAndRefusedOverwriteChangeNothing)
{
    auto* plain = addClip (0, 4);
    ASSERT_NE (plain, nullptr);
    copyFadeToAutomation (*plain, true, true);
    ASSERT_EQ (quorvelle_test::TestCallouts::get().bubbleErrors.size(), 1);
    EXPECT_TRUE (quorvelle_test::TestCallouts::get().bubbleErrors[0].endsWith ("No fade found for this clip"));
    EXPECT_EQ (volumeCurve().getNumPoints(), 0);

    auto* faded = addClip (10, 4, 0, { { ModelIds::fadeIn, 2.0 } });
    // The fade covers 10 to 12, so a point at 11.0 is automation the copy would overwrite.
    ASSERT_GE (volumeCurve().addPoint (11.0, 0.3f, 0.0f), 0);
    const auto before = volumeCurve().state.toXmlString();

    copyFadeToAutomation (*faded, true, true);   // no answer queued: the question is cancelled

    ASSERT_FALSE (quorvelle_test::TestCallouts::get().questionsAsked.isEmpty());
    EXPECT_EQ (quorvelle_test::TestCallouts::get().questionsAsked.getLast().title, "Overwrite Existing Automation?");
    EXPECT_EQ (volumeCurve().state.toXmlString(), before);
    EXPECT_NEAR (faded->getFadeInLength(), 2.0, 1e-9);
}

TEST_F (FadeAutomationTest, ACopiedFadeIsAnUndoStepOfItsOwn)
{
    ASSERT_GE (volumeCurve().addPoint (10.0, 0.8f, 0.0f), 0);
    auto* clip = addClip (2, 4, 0, { { ModelIds::fadeIn, 2.0 }, { ModelIds::fadeInType, 2 } });
    ASSERT_NE (clip, nullptr);
    auto& undo = edit->getUndoManager();
    quorvelle_test::pumpMessageLoop (120);
    undo.beginNewTransaction();

    copyFadeToAutomation (*clip, true, true);
    const int fadePoints = volumeCurve().getNumPoints();
    ASSERT_GT (fadePoints, 2);

    // The next change, once the copy has settled, is undone alone.
    quorvelle_test::pumpMessageLoop (120);
    // No transaction is begun by hand here, so the undo below removes only this point if the copy
    // has closed its own step.
    ASSERT_GE (volumeCurve().addPoint (20.0, 0.1f, 0.0f), 0);
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (volumeCurve().getNumPoints(), fadePoints);
    EXPECT_NEAR (clip->getFadeInLength(), 0.0, 1e-9);

    // The copy itself is the step before it: the fade comes back, the curve as it was.
    ASSERT_TRUE (undo.undo());
    // What remains is the point at 10.0 added before the copy.
    EXPECT_EQ (volumeCurve().getNumPoints(), 1);
    EXPECT_NEAR (clip->getFadeInLength(), 2.0, 1e-9);
}
