// The MIDI toolbar beside a track's pop-out keyboard, in a main window of this process on
// its X display, reached with the real pointer: it stays while the pointer rests on it,
// and its buttons then still work.

#include "../../quorvelle_InProcessAppSupport.h"

#include <ui/edit/StripWindow.h>
#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackComponentHolder.h>
#include <ui/midi/MidiPopoutKeyboard.h>
#include <ui/midi/MidiStrip.h>
#include <ui/midi/MidiStripToolbar.h>
#include <ui/midi/MidiToolStatus.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>

using namespace quorvelle_engine;
using namespace quorvelle_app_test;

namespace
{
    class MidiToolbarScreenTest  : public InProcessAppTest
    {
    protected:
        void SetUp() override
        {
            InProcessAppTest::SetUp();

            if (! IsSkipped() && ! HasFatalFailure())
                openNewEdit ("toolbar");
        }

        void TearDown() override
        {
            MidiPopoutKeyboard::deleteAllPopouts();
            InProcessAppTest::TearDown();
        }

        /** Moves the real pointer there and lets the application take the motion. */
        bool movePointer (juce::Point<int> screenPos)
        {
            const bool moved = runXdotool (getDisplayForThisProcess(),
                                           { "mousemove", std::to_string (screenPos.x), std::to_string (screenPos.y) });
            quorvelle_test::pumpUntil ([] { return false; }, 100);
            return moved;
        }
    };

    /** The first MIDI strip in the component's tree, depth first. */
    MidiStrip* findFirstMidiStrip (juce::Component& c)
    {
        if (auto* found = dynamic_cast<MidiStrip*> (&c))
            return found;

        for (auto* child : c.getChildren())
            if (auto* found = findFirstMidiStrip (*child))
                return found;

        return nullptr;
    }
}

TEST_F (MidiToolbarScreenTest, AToolbarButtonTheMouseRestsOnForASecondStillTakesTheClick)
{
    auto* window = tab->getTopLevelComponent();
    window->toFront (true);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return window->isShowing(); }));

    UserSettings::getInstance().setString ("autoShowMidiToolbar", "1");
    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (track, nullptr);
    track->height = 240.0;
    ASSERT_NE (insertNewClip (*track, { 0.0, 8.0 }, TrackItem::Type::midi, nullptr), nullptr);

    MidiStrip* strip = nullptr;
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return (strip = findFirstMidiStrip (*window)) != nullptr && strip->isShowing(); }, 5000));
    auto* list = dynamic_cast<TrackComponentHolder*> (tab->getStripWindow()->getTrackList());
    ASSERT_NE (list, nullptr);
    auto* row = list->getRowFor (track);
    ASSERT_NE (row, nullptr);

    auto& status = MidiToolStatus::getInstance();
    status.setCurrentTool (MidiTool::selection);

    // The pointer over the clip brings up the keyboard and its toolbar.
    ASSERT_TRUE (movePointer (strip->getScreenBounds().getCentre()));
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
    ASSERT_TRUE (movePointer (target));
    quorvelle_test::pumpUntil ([] { return false; }, 1000);
    ASSERT_NE (shown, nullptr) << "the toolbar went away under the resting pointer";
    EXPECT_TRUE (shown->isShowing());

    ASSERT_TRUE (clickAt (getDisplayForThisProcess(), target));
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return status.currentTool == MidiTool::eraser; }, 3000))
        << "the click on the eraser button did not pick the eraser";
}
