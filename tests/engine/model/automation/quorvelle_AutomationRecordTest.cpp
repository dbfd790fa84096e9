// Automation recording: capturing manual moves while the transport plays and merging them into the curves at punch-out.
#include "quorvelle_PlaybackContextTestHelpers.h"
#include "quorvelle_PluginTestFilters.h"
#include <quorvelle_engine/model/automation/quorvelle_AutomationRecordManager.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_LFO.h>

#include <cmath>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // Runs against a real playback context, but the tests place the play head themselves, so
    // captured times are exact numbers and do not depend on how fast the test runs.
    struct AutomationRecordTest  : public PlaybackTest
    {
        void SetUp() override
        {
            PlaybackTest::SetUp();
            SelectableUpdateTimer::createInstance();
            // Thinning would remove recorded points that lie on a line, and several tests count
            // the points at given times. The one test about thinning turns it on again.
            GlobalFunctions::setProperty ("simplifyAfterRecording", false);
            startDevices (false, 512);

            track = edit->getTracksOfType<AudioTrack>().getFirst();
            ASSERT_NE (track, nullptr);
            filter = insertTestFilter<TestGainFilter> (*track->getFilterList());
            ASSERT_NE (filter, nullptr);
            gain = filter->gainParam;
            // Without a glide the recording starts and ends in hard edges, which keeps the
            // expected values next to them exact.
            recorder().setGlideLength (0.0);
        }

        void TearDown() override
        {
            // The property is global and outlives the test, so it is put back for whatever runs
            // next.
            GlobalFunctions::setProperty ("simplifyAfterRecording", true);
            PlaybackTest::TearDown();
        }

        AutomationRecordManager& recorder()     { return getAutomationRecordManager (*edit); }
        // Needs a playback context, so it is used after the transport has started.
        PlayHead& playHead()                    { return transport().playbackContext->playHead; }

        void startPlayingAndWriting()
        {
            transport().play (false);
            ASSERT_TRUE (transport().playing);
            ASSERT_NE (transport().playbackContext, nullptr);
            quorvelle_test::pumpMessageLoop (20);   // the recorder hears of the start

            // Toggling is guarded because a toggle while writing is on would switch it off.
            if (! recorder().isWritingAutomation())
                recorder().toggleWritingAutomation();
        }

        /** Moves the parameter by hand with the play head at a time. */
        void moveAt (AutomatableParameter& p, double time, float value)
        {
            // The head moves first, because the change is captured with the position the head has
            // at that moment.
            playHead().setPosition (time);
            p.setParameter (value, false);
        }

        /** A flat curve drawn while the transport is stopped: once the curve update has
            run, the parameter reads the curve's value (while playing, only the playback
            graph applies it).
        */
        static void setFlatCurve (AutomatableParameter& p, float value)
        {
            // Two points, not one: a curve with a single point would have its value moved by a
            // manual change, and the "old" curve would no longer be flat at the given value.
            p.getCurve().addPoint (0.0, value, 0.0f);
            p.getCurve().addPoint (10.0, value, 0.0f);
            quorvelle_test::pumpMessageLoop (30);
        }

        // Counts points that share a time, which is how a vertical step shows in a curve: a ramp
        // has one point there and a step has two.
        static int numPointsAt (AutomationCurve& c, double time)
        {
            int n = 0;

            for (int i = 0; i < c.getNumPoints(); ++i)
                if (std::abs (c.getPointTime (i) - time) < 1.0e-9)
                    ++n;

            return n;
        }

        struct ValueCheck { double time; float value; };

        static void expectValues (AutomationCurve& c, std::initializer_list<ValueCheck> checks)
        {
            for (const auto& v : checks)
                EXPECT_NEAR (c.getValueAt (v.time), v.value, 1.0e-4) << "at " << v.time;
        }

        AudioTrack* track = nullptr;
        TestGainFilter* filter = nullptr;
        AutomatableParameter* gain = nullptr;
    };
}

//==============================================================================
TEST_F (AutomationRecordTest, ManualMovesWhilePlayingAreCapturedWithTheirPositions)
{
    gain->setParameter (1.0f, false);
    startPlayingAndWriting();

    moveAt (*gain, 1.0, 1.2f);
    EXPECT_TRUE (gain->isRecording.load());
    EXPECT_TRUE (recorder().isRecordingAutomation());
    moveAt (*gain, 1.1, 1.4f);
    moveAt (*gain, 1.1, 1.4f);    // no change: nothing captured
    moveAt (*gain, 1.2, 9.0f);    // limited to the range first

    // Each entry pairs the time with the value. Four moves give three entries, since the repeated
    // 1.4 changed nothing.
    const auto changes = recorder().getRecordedChanges (*gain);
    ASSERT_EQ (changes.size(), 3);
    EXPECT_NEAR (changes[0].first, 1.0, 1.0e-9);
    EXPECT_NEAR (changes[1].first, 1.1, 1.0e-9);
    // The request for 9.0 is captured as 4.0, the top of the gain's range, so the recording holds
    // what the parameter really took.
    EXPECT_EQ (changes[2].second, 4.0f);

    // Moves made by automation playback are not captured.
    gain->setParameter (2.0f, true);
    EXPECT_EQ (recorder().getRecordedChanges (*gain).size(), 3);
}

TEST_F (AutomationRecordTest, AFaderMoveBecomesOnePointPerChangeAndStartsFromTheValueBefore)
{
    gain->setParameter (1.0f, false);
    startPlayingAndWriting();

    moveAt (*gain, 1.0, 1.2f);
    moveAt (*gain, 1.1, 1.4f);
    moveAt (*gain, 1.2, 1.6f);

    // The head's position at the punch-out is the end of the recording, so the last value 1.6 is
    // held from 1.2 to 2.0.
    playHead().setPosition (2.0);
    recorder().punchOut (false);

    EXPECT_FALSE (gain->isRecording.load());
    EXPECT_FALSE (recorder().isRecordingAutomation());

    auto& c = gain->getCurve();
    EXPECT_EQ (numPointsAt (c, 1.1), 1);
    EXPECT_EQ (numPointsAt (c, 1.2), 1);

    // Before the recording and after its end the curve holds the value the parameter had.
    expectValues (c, { { 0.5, 1.0f }, { 1.05, 1.3f }, { 1.2, 1.6f }, { 1.9, 1.6f }, { 2.5, 1.0f } });
}

TEST_F (AutomationRecordTest, BigJumpsAndDiscreteParametersAreWrittenAsSteps)
{
    setFlatCurve (*gain, 0.0f);
    // An LFO made from an empty state supplies a discrete parameter, its wave, to set beside the
    // continuous gain.
    auto lfo = LFOList::pasteLFO (*track, -1, juce::ValueTree (ModelIds::LFO), nullptr);
    ASSERT_NE (lfo, nullptr);
    auto& wave = *lfo->waveParam;
    setFlatCurve (wave, 0.0f);

    startPlayingAndWriting();

    // 3.0 from 0 is 75 % of the gain's range: the old value is held up to the jump.
    moveAt (*gain, 1.0, 3.0f);
    // From 3.0 to 3.1 is 2.5 % of the range and becomes a ramp, hence 3.05 at 1.25. From 3.1 to
    // 0.5 is 65 % and becomes a step, so 1.55 still reads 3.1.
    moveAt (*gain, 1.5, 3.1f);
    moveAt (*gain, 1.6, 0.5f);

    moveAt (wave, 1.0, 3.0f);
    moveAt (wave, 1.3, 5.0f);

    playHead().setPosition (2.0);
    recorder().punchOut (false);

    auto& g = gain->getCurve();
    EXPECT_EQ (numPointsAt (g, 1.0 - 1.0e-6), 2);   // the held old value and the merge's start
    EXPECT_EQ (numPointsAt (g, 1.6), 2);
    EXPECT_EQ (numPointsAt (g, 1.5), 1);
    expectValues (g, { { 0.9, 0.0f }, { 1.0, 3.0f }, { 1.25, 3.05f }, { 1.55, 3.1f }, { 1.8, 0.5f }, { 2.5, 0.0f } });

    auto& w = wave.getCurve();
    EXPECT_EQ (numPointsAt (w, 1.0), 3);   // the merge's start, then the step from 0 to 3
    EXPECT_EQ (numPointsAt (w, 1.3), 2);
    // A ramp from 3 to 5 would give 4 at 1.15; the step holds 3 until 1.3.
    expectValues (w, { { 0.9, 0.0f }, { 1.15, 3.0f }, { 1.5, 5.0f }, { 3.0, 0.0f } });
}

// A large backward jump in time closes one pass and opens the next, so a later pass replaces the
// range it covered and leaves the rest of an earlier pass alone.
TEST_F (AutomationRecordTest, EachLoopPassIsMergedOnItsOwn)
{
    setFlatCurve (*gain, 0.0f);
    startPlayingAndWriting();

    moveAt (*gain, 1.0, 0.5f);
    moveAt (*gain, 1.5, 0.6f);
    moveAt (*gain, 1.45, 0.7f);   // back by 0.05 s: the same pass
    moveAt (*gain, 0.5, 0.2f);    // back by 0.95 s: the transport looped
    moveAt (*gain, 0.8, 0.3f);

    // Ends the second pass at 0.9, before the first pass begins at 1.0, so the gap between them
    // must show the old curve.
    playHead().setPosition (0.9);
    recorder().punchOut (false);

    auto& c = gain->getCurve();
    // The small step back stays in the first pass, with its points sorted by time: 1.0 (0.5), 1.45
    // (0.7), 1.5 (0.6). That gives 0.6 at 1.225, halfway to 0.7.
    EXPECT_EQ (numPointsAt (c, 1.45), 1);

    // The first pass covers 1.0 .. 1.5; the second 0.5 .. 0.9; outside both the old 0.
    expectValues (c, { { 0.3, 0.0f }, { 0.65, 0.25f }, { 0.85, 0.3f }, { 0.95, 0.0f }, { 1.225, 0.6f }, { 2.0, 0.0f } });
}

TEST_F (AutomationRecordTest, PunchingOutToTheEndReplacesTheRestOfTheCurve)
{
    gain->getCurve().addPoint (0.0, 0.2f, 0.0f);
    gain->getCurve().addPoint (0.5, 0.4f, 0.0f);
    startPlayingAndWriting();

    moveAt (*gain, 2.0, 0.5f);
    moveAt (*gain, 2.2, 0.6f);

    playHead().setPosition (2.5);
    // With true the last recorded value runs on to the end instead of returning to the old curve:
    // 0.6 still holds at 50 s, where the old curve would give 0.4.
    recorder().punchOut (true);

    expectValues (gain->getCurve(), { { 0.25, 0.3f }, { 1.0, 0.4f }, { 2.1, 0.55f }, { 2.6, 0.6f }, { 50.0, 0.6f } });
}

TEST_F (AutomationRecordTest, AGlideFadesIntoTheOldCurveAndSimplifyingThinsThePoints)
{
    setFlatCurve (*gain, 0.0f);
    recorder().setGlideLength (0.2);
    GlobalFunctions::setProperty ("simplifyAfterRecording", true);
    startPlayingAndWriting();

    // Eleven moves from 1.0 to 1.5 s, rising evenly from 0.5 to 0.6, so the points between the
    // ends are redundant.
    for (int i = 0; i <= 10; ++i)
        moveAt (*gain, 1.0 + i * 0.05, 0.5f + 0.01f * (float) i);   // one straight line

    playHead().setPosition (1.5);
    recorder().punchOut (false);

    auto& c = gain->getCurve();
    juce::Array<AutomationCurve::AutomationPoint> inside;
    c.getPointsInRange (inside, 1.01, 1.49);
    // Nine of the recorded points lie strictly between the ends; fewer must remain after thinning.
    EXPECT_LT (inside.size(), 9);

    // The start fades in from the old 0, the end back to it 0.2 s after the punch-out.
    EXPECT_LT (c.getValueAt (1.05), 0.2f);
    EXPECT_NEAR (c.getValueAt (1.3), 0.56f, 0.01f);
    // The recording ends at 1.5 and the glide at 1.7, so 1.8 reads the old curve again.
    EXPECT_NEAR (c.getValueAt (1.8), 0.0f, 1.0e-4);
}

TEST_F (AutomationRecordTest, APunchOutIsOneUndoStep)
{
    setFlatCurve (*gain, 0.0f);
    edit->getUndoManager().beginNewTransaction();
    startPlayingAndWriting();

    moveAt (*gain, 1.0, 1.0f);
    moveAt (*gain, 1.1, 1.2f);
    moveAt (*gain, 1.2, 1.3f);
    playHead().setPosition (2.0);

    // Separates the punch-out from everything before it, so that a single undo takes back the
    // merged points and nothing else.
    edit->getUndoManager().beginNewTransaction();
    recorder().punchOut (false);
    ASSERT_GT (gain->getCurve().getNumPoints(), 2);

    quorvelle_test::pumpMessageLoop (120);   // the grouping timer closes the transaction
    edit->getUndoManager().undo();

    auto& c = gain->getCurve();
    // Exactly the two points of the flat curve are back, at 0 and 10.
    ASSERT_EQ (c.getNumPoints(), 2);
    EXPECT_EQ (c.getPointTime (0), 0.0);
    EXPECT_EQ (c.getPointTime (1), 10.0);
}

TEST_F (AutomationRecordTest, TogglingWriteModeOrStoppingPunchesOut)
{
    setFlatCurve (*gain, 0.0f);
    startPlayingAndWriting();

    moveAt (*gain, 1.0, 1.0f);
    playHead().setPosition (2.0);
    // Switching write mode off ends the recording at the head's 2.0 and merges it, so 1.5 reads
    // the recorded value.
    recorder().toggleWritingAutomation();
    EXPECT_FALSE (recorder().isWritingAutomation());
    EXPECT_FALSE (recorder().isRecordingAutomation());
    EXPECT_NEAR (gain->getCurve().getValueAt (1.5), 1.0f, 1.0e-5);

    // While write mode is off nothing is captured; a second toggle starts a new cycle.
    moveAt (*gain, 3.0, 2.0f);
    EXPECT_FALSE (recorder().isRecordingAutomation());

    recorder().toggleWritingAutomation();
    moveAt (*gain, 4.0, 3.0f);
    EXPECT_TRUE (recorder().isRecordingAutomation());

    playHead().setPosition (5.0);
    transport().stop (false, false, false, false);
    // The recorder learns of the stop through the message loop, so the merge may not be done when
    // stop returns.
    quorvelle_test::pumpMessageLoop (100);

    EXPECT_FALSE (recorder().isRecordingAutomation());
    EXPECT_FALSE (gain->isRecording.load());
    EXPECT_NEAR (gain->getCurve().getValueAt (4.5), 3.0f, 1.0e-5);
}

TEST_F (AutomationRecordTest, MovingThePositionOrReleasingADragPunchesOut)
{
    setFlatCurve (*gain, 0.0f);
    startPlayingAndWriting();

    // One way of ending a recording: the move that starts it, the head's position when it ends,
    // and the action itself.
    struct Case
    {
        const char* what;
        double moveTime, punchTime;
        float value;
        std::function<void()> punch;
    };

    // Both rows run on the same edit. The second records at 3.0 to 4.0, clear of the 1.0 to 2.0
    // written by the first, and relies on write mode still being on.
    const Case cases[] = {
        { "position set",  1.0, 2.0, 1.0f, [this] { transport().setCurrentPosition (8.0, false, false); } },
        { "drag released", 3.0, 4.0, 2.0f, [this] { transport().setUserDragging (true);
                                                    transport().setUserDragging (false); } },
    };

    for (auto& c : cases)
    {
        moveAt (*gain, c.moveTime, c.value);
        ASSERT_TRUE (recorder().isRecordingAutomation()) << c.what;
        // Moves the play head directly, since setting the position through the transport would
        // itself punch out.
        playHead().setPosition (c.punchTime);

        c.punch();

        // The recording ends where the play head was: the value holds up to there and the
        // old curve comes back after it (no glide).
        EXPECT_FALSE (recorder().isRecordingAutomation()) << c.what;
        EXPECT_FALSE (gain->isRecording.load()) << c.what;
        EXPECT_TRUE (recorder().isWritingAutomation()) << c.what;
        EXPECT_NEAR (gain->getCurve().getValueAt (c.moveTime + 0.5), c.value, 1.0e-5) << c.what;
        // In the first row the transport jumps to 8.0. Had the recording run to the new position,
        // 2.5 would still read 1.0.
        EXPECT_NEAR (gain->getCurve().getValueAt (c.punchTime + 0.5), 0.0f, 1.0e-5) << c.what;
    }
}

// Write mode stays off here, so this is what a plain manual change does to an existing curve: a
// single point takes the new value and keeps its time, while with two or more points the curve is
// left alone.
TEST_F (AutomationRecordTest, AManualChangeMovesAOnePointCurveButLeavesLongerOnes)
{
    transport().play (false);
    ASSERT_NE (transport().playbackContext, nullptr);

    gain->getCurve().addPoint (3.0, 1.0f, 0.0f);
    gain->setParameter (2.5f, false);
    ASSERT_EQ (gain->getCurve().getNumPoints(), 1);
    EXPECT_EQ (gain->getCurve().getPointTime (0), 3.0);
    EXPECT_EQ (gain->getCurve().getPointValue (0), 2.5f);

    // A second point ends that behaviour: the 0.5 set next must reach neither point.
    gain->getCurve().addPoint (4.0, 1.0f, 0.0f);
    gain->setParameter (0.5f, false);
    EXPECT_EQ (gain->getCurve().getPointValue (0), 2.5f);
    EXPECT_EQ (gain->getCurve().getPointValue (1), 1.0f);
}

TEST_F (AutomationRecordTest, ReadModeIsStoredWithTheEditAndWriteModeStartsOff)
{
    EXPECT_TRUE (recorder().isReadingAutomation());
    EXPECT_FALSE (recorder().isWritingAutomation());

    // Opens an empty transaction, so the action count at the end covers the mode change alone.
    edit->getUndoManager().beginNewTransaction();
    recorder().setReadingAutomation (false);
    EXPECT_FALSE (edit->isReadingAutomation());
    EXPECT_FALSE ((bool) edit->state.getChildWithName (ModelIds::VIEWSTATE).getProperty (ModelIds::automationRead));
    // The read mode is saved in the edit's view state, but changing it must not become something
    // the user can undo.
    EXPECT_EQ (edit->getUndoManager().getNumActionsInCurrentTransaction(), 0);
}
