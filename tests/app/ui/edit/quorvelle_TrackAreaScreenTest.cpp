// The track area of an edit tab in a main window of this process on its X display, with
// the real pointer: resting it at the right edge of the track list slides the hidden
// plug-in column in, and moving away slides it out again; a right-click on the time bar
// opens the timecode menu, whose zoom items work; the MIDI toolbar beside a track's
// pop-out keyboard stays while the pointer rests on it, and its buttons then still work;
// the keys on screen follow the notes when the note editor scrolls the track's view.

#include "../../quorvelle_InProcessAppSupport.h"

#include <ui/edit/StripWindow.h>
#include <ui/edit/TimeBar.h>
#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackComponentHolder.h>
#include <ui/midi/MidiPopoutKeyboard.h>
#include <ui/midi/MidiStrip.h>
#include <ui/midi/MidiStripToolbar.h>
#include <ui/midi/MidiToolStatus.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;
using namespace quorvelle_app_test;

namespace
{
    class TrackAreaScreenTest  : public InProcessAppTest
    {
    protected:
        void SetUp() override
        {
            InProcessAppTest::SetUp();

            if (! IsSkipped() && ! HasFatalFailure())
                openNewEdit ("track area");
        }

        void TearDown() override
        {
            MidiPopoutKeyboard::deleteAllPopouts();
            InProcessAppTest::TearDown();
        }

        /** A MIDI clip from 0 to 8 s on the first track, 240 pixels tall, on screen with
            the pointer over it: its row and strip are set, or a fatal failure says why not.
        */
        void pointAtNewMidiClip()
        {
            auto* window = tab->getTopLevelComponent();
            window->toFront (true);
            ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return window->isShowing(); }));

            track = edit->getTracksOfType<AudioTrack>().getFirst();
            ASSERT_NE (track, nullptr);
            track->height = 240.0;
            ASSERT_NE (insertNewClip (*track, { 0.0, 8.0 }, TrackItem::Type::midi, nullptr), nullptr);

            ASSERT_TRUE (quorvelle_test::pumpUntil ([&]
            {
                strip = findFirstDescendantOfType<MidiStrip> (*window);
                return strip != nullptr && strip->isShowing();
            }, 5000));

            auto* list = dynamic_cast<TrackComponentHolder*> (tab->getStripWindow()->getTrackList());
            ASSERT_NE (list, nullptr);
            row = list->getRowFor (track);
            ASSERT_NE (row, nullptr);
            ASSERT_TRUE (movePointerTo (strip->getScreenBounds().getCentre()));
        }

        AudioTrack* track = nullptr;
        MidiStrip* strip = nullptr;
        TrackComponent* row = nullptr;

        /** Moves the real pointer there and lets the application take the motion. */
        bool movePointerTo (juce::Point<int> screenPos)
        {
            const bool moved = runXdotool (getDisplayForThisProcess(),
                                           { "mousemove", std::to_string (screenPos.x), std::to_string (screenPos.y) });
            quorvelle_test::pumpUntil ([] { return false; }, 100);
            return moved;
        }
    };
}

TEST_F (TrackAreaScreenTest, ThePointerRestingAtTheTrackListsRightEdgeSlidesThePluginColumnIn)
{
    auto* window = tab->getTopLevelComponent();
    window->toFront (true);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return window->isShowing(); }));

    ASSERT_TRUE (UserSettings::getInstance().getViewOption (UserSettings::autoshowPanels)) << "panels show themselves by default";
    auto& vs = edit->getViewState();
    vs.filtersVisible = false;
    auto* list = dynamic_cast<TrackComponentHolder*> (tab->getStripWindow()->getTrackList());
    ASSERT_NE (list, nullptr);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return list->isShowing() && list->getPluginColumnShown() == 0.0f; }, 5000));

    const auto bounds = list->getScreenBounds();
    ASSERT_TRUE (movePointerTo ({ bounds.getCentreX(), bounds.getCentreY() }));
    quorvelle_test::pumpUntil ([] { return false; }, 300);
    ASSERT_TRUE (movePointerTo ({ bounds.getRight() + 5, bounds.getCentreY() }));
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return vs.filtersVisible.get() && list->getPluginColumnShown() == 1.0f; }, 5000))
        << "the plug-in column did not slide in";
    EXPECT_GT (list->getPluginColumnWidth(), 0);

    // Over the column it stays; well left of it, it goes.
    ASSERT_TRUE (movePointerTo ({ bounds.getRight() - list->getPluginColumnWidth() / 2, bounds.getCentreY() }));
    quorvelle_test::pumpUntil ([] { return false; }, 500);
    EXPECT_TRUE (vs.filtersVisible.get());
    ASSERT_TRUE (movePointerTo ({ bounds.getX() + 150, bounds.getCentreY() }));
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return ! vs.filtersVisible.get() && list->getPluginColumnShown() == 0.0f; }, 5000))
        << "the plug-in column did not slide out";
}

TEST_F (TrackAreaScreenTest, ARightClickOnTheTimeBarOpensTheTimecodeMenuWhoseZoomItemZoomsToTheEdit)
{
    auto* window = tab->getTopLevelComponent();
    window->toFront (true);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return window->isShowing(); }));

    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (track, nullptr);
    ASSERT_NE (insertNewClip (*track, { 0.0, 100.0 }, TrackItem::Type::midi, nullptr), nullptr);
    auto& vs = edit->getViewState();
    vs.setVisibleTimeRange (false, 0.0, 10.0);

    TimeBar* bar = nullptr;
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return (bar = findFirstDescendantOfType<TimeBar> (*window)) != nullptr && bar->isShowing(); }, 5000));
    quorvelle_test::pumpUntil ([] { return false; }, 300);
    ASSERT_LT (vs.viewRight.get(), 50.0);

    // The menu goes through the test's dialog seam, which answers it with the zoom item.
    const auto menusBefore = responder.menusShown.size();
    responder.menuTextAnswers.push_back ("Zoom to show the entire length of the edit on-screen");
    ASSERT_TRUE (clickAt (getDisplayForThisProcess(), bar->getScreenBounds().getCentre(), 3));
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return responder.menusShown.size() > menusBefore; }, 5000))
        << "the right-click on the time bar opened no menu";

    const auto& texts = responder.menusShown.back();
    EXPECT_TRUE (texts.contains ("Show bars/beats"));
    EXPECT_TRUE (texts.contains ("Ignore hours from incoming timecode"));
    EXPECT_TRUE (texts.contains ("Zoom to show the currently selected clips"));
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return vs.viewRight.get() >= 100.0; }, 5000))
        << "the view shows " << vs.viewLeft.get() << " .. " << vs.viewRight.get() << " s";
}

TEST_F (TrackAreaScreenTest, AToolbarButtonTheMouseRestsOnForASecondStillTakesTheClick)
{
    UserSettings::getInstance().setString ("autoShowMidiToolbar", "1");
    auto& status = MidiToolStatus::getInstance();
    status.setCurrentTool (MidiTool::selection);

    // The pointer over the clip brings up the keyboard and its toolbar.
    pointAtNewMidiClip();
    ASSERT_FALSE (HasFatalFailure());
    MidiStripToolbar* toolbar = nullptr;
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&]
    {
        auto* popout = MidiPopoutKeyboard::findFor (*row);
        toolbar = popout != nullptr && popout->isVisible() ? popout->getToolbar() : nullptr;
        return toolbar != nullptr && toolbar->isShowing();
    }, 5000)) << "no toolbar beside the clip";

    // Rest on the eraser button for a second: the keyboard's checks run three times.
    juce::Component::SafePointer<MidiStripToolbar> shown (toolbar);
    auto& eraser = toolbar->getToolButton (MidiTool::eraser);
    const auto target = eraser.getScreenBounds().getCentre();
    ASSERT_TRUE (movePointerTo (target));
    quorvelle_test::pumpUntil ([] { return false; }, 1000);
    ASSERT_NE (shown, nullptr) << "the toolbar went away under the resting pointer";
    EXPECT_TRUE (shown->isShowing());

    ASSERT_TRUE (clickAt (getDisplayForThisProcess(), target));
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return status.currentTool == MidiTool::eraser; }, 3000))
        << "the click on the eraser button did not pick the eraser";
}

TEST_F (TrackAreaScreenTest, TheKeysOnScreenFollowTheNotesWhenTheTracksViewScrolls)
{
    pointAtNewMidiClip();
    ASSERT_FALSE (HasFatalFailure());
    track->setMidiVerticalPos (0.3, 0.3);

    MidiPopoutKeyboard* popout = nullptr;
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return (popout = MidiPopoutKeyboard::findFor (*row)) != nullptr && popout->isShowing(); }, 5000));
    quorvelle_test::pumpUntil ([] { return false; }, 500);

    XClient x (getDisplayForThisProcess());
    const auto keysArea = popout->getScreenBounds().reduced (0, 20);
    const auto before = x.grabScreen (keysArea);

    // As the note editor's drag past its edge scrolls: the view moves a semitone or more.
    row->setVerticalOffset (juce::roundToInt ((row->getHeight() - 22) / track->midiVProp.get() * track->midiVOffset.get()) + 40);
    quorvelle_test::pumpUntil ([] { return false; }, 500);
    const auto after = x.grabScreen (keysArea);

    EXPECT_GT (countPixelsChanged (before, after, { 0, 0, keysArea.getWidth(), keysArea.getHeight() }), 20)
        << "the keys on screen stayed where they were";
}
