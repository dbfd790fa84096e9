// The warning of an edit window on the display of this process when a track's MIDI is not
// heard: why (the stopped engine, or no MIDI device or synthesiser on the way), where (the
// track's row), the user setting that silences it and the quiet period after a report.

#include "quorvelle_StripWindowTestSupport.h"
#include "../../quorvelle_InProcessDisplay.h"

#include <ui/LookAndFeelInstances.h>
#include <ui/edit/StripWindow.h>
#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackComponentHolder.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class MidiLossWarningScreenTest  : public InProcessScreenTest
    {
    protected:
        void SetUp() override
        {
            InProcessScreenTest::SetUp();

            if (IsSkipped() || HasFatalFailure())
                return;

            fixture = std::make_unique<EditWindowFixture> (2);
            auto& w = *fixture->window;

            // The track list, as the edit tab gives it to its window.
            auto list = std::make_unique<TrackComponentHolder> (*fixture->edit, fixture->view(), selection);
            auto* tracks = list.get();
            tracks->setEditWindow (&w);
            w.setTrackList (std::move (list), [tracks] { return juce::Range<int> (tracks->getClipLeft(), tracks->getClipRight()); });
            w.setBounds (40, 40, 1000, 600);
            w.addToDesktop (0);
            w.setVisible (true);
            ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return w.isShowing(); }, 5000));
            fixture->flush();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

            for (auto* t : fixture->edit->getAllTracks (true))
                if (auto* a = dynamic_cast<AudioTrack*> (t))
                    track = track == nullptr ? a : track;

            ASSERT_NE (track, nullptr);
            StripWindow::resetMidiLossReportTime();
        }

        void TearDown() override
        {
            StripWindow::resetMidiLossReportTime();
            fixture.reset();
            AppTest::TearDown();
        }

        void setEngineRunsWhenStopped (bool runs)
        {
            fixture->view().state.setProperty (ModelIds::endToEnd, runs, nullptr);
        }

        /** Reports the track's lost MIDI at the time and gives the posted bubble time to arrive. */
        void report (juce::int64 timeMs)
        {
            fixture->window->showMidiLossWarning (nullptr, track, timeMs);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        }

        SelectionManager selection;
        std::unique_ptr<EditWindowFixture> fixture;
        AudioTrack* track = nullptr;
    };
}

TEST_F (MidiLossWarningScreenTest, ATracksLostMidiIsExplainedAtItsRowOnceUntilTheReportsPause)
{
    auto* holder = dynamic_cast<TrackComponentHolder*> (fixture->window->trackComponentHolder.get());
    ASSERT_NE (holder, nullptr);
    auto* row = holder->getRowFor (track);
    ASSERT_NE (row, nullptr);

    // The engine runs when stopped: a track that leads to no synthesiser is the cause.
    setEngineRunsWhenStopped (true);
    ASSERT_FALSE (track->outputsToMidiDeviceOrSynth());
    report (100000);
    ASSERT_EQ (responder.bubbles.size(), 1u);
    EXPECT_TRUE (responder.bubbles[0].text.startsWith ("MIDI events in this track aren't being played because the track doesn't output"))
        << responder.bubbles[0].text;
    ASSERT_NE (responder.bubbles[0].target, nullptr);
    EXPECT_TRUE (responder.bubbles[0].target == row || row->isParentOf (responder.bubbles[0].target))
        << "the bubble is not at the track's row";

    // Reports 5 s apart: the quiet period starts again at each, so none shows.
    struct Step { juce::int64 time; bool engineRuns; size_t bubblesAfter; };
    const Step steps[] = {
        { 105000, true,  1 },    // 5 s after the first
        { 110000, false, 1 },    // 5 s after the second: still inside the quiet period
        { 121001, false, 2 },    // more than 10 s after the last: shown again
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.time);
        setEngineRunsWhenStopped (s.engineRuns);
        report (s.time);
        EXPECT_EQ (responder.bubbles.size(), s.bubblesAfter);
    }

    // With the engine stopped the stopped engine is the cause, whatever the routing.
    EXPECT_TRUE (responder.bubbles.back().text.contains ("because 'Run audio engine when stopped' is disabled."))
        << responder.bubbles.back().text;
}

TEST_F (MidiLossWarningScreenTest, TheSettingSilencesItAndAHiddenWindowShowsNothingButStillStartsTheQuiet)
{
    setEngineRunsWhenStopped (false);

    // Switched off: nothing at all, and no quiet period either.
    UserSettings::getInstance().setValue ("showMidiLossWarning", false);
    report (200000);
    EXPECT_TRUE (responder.bubbles.empty());
    UserSettings::getInstance().setValue ("showMidiLossWarning", true);

    // A hidden window shows nothing, but the report still starts the quiet period.
    fixture->window->setVisible (false);
    report (200001);
    EXPECT_TRUE (responder.bubbles.empty());
    fixture->window->setVisible (true);
    report (205000);
    EXPECT_TRUE (responder.bubbles.empty());
    report (216000);
    EXPECT_EQ (responder.bubbles.size(), 1u);

    // No track and no device: nothing to point at.
    fixture->window->showMidiLossWarning (nullptr, nullptr, 300000);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (responder.bubbles.size(), 1u);
}
