// The track area of an edit tab in a main window of this process on its X display, with
// the real pointer: resting it at the right edge of the track list slides the hidden
// plug-in column in, and moving away slides it out again; a right-click on the time bar
// opens the timecode menu, whose zoom items work; a right-click on a clip or on its bar
// opens the clip's menu, whose items bring obscured clips forward, copy and paste; the MIDI toolbar beside a track's
// pop-out keyboard stays while the pointer rests on it, and its buttons then still work;
// the keys on screen follow the notes when the note editor scrolls the track's view.

#include "../../quorvelle_InProcessAppSupport.h"

#include <ui/edit/StripWindow.h>
#include <ui/edit/TimeBar.h>
#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackComponentHolder.h>
#include <ui/edit/TrackItemHolder.h>
#include <ui/edit/trackitems/StripComponentButtons.h>
#include <ui/edit/trackitems/TrackItemComponent.h>
#include <ui/midi/MidiPopoutKeyboard.h>
#include <ui/midi/MidiStrip.h>
#include <ui/midi/MidiStripToolbar.h>
#include <ui/midi/MidiToolStatus.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_TestEdits.h>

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

TEST_F (TrackAreaScreenTest, ARightClickOnAClipOrItsBarOpensTheClipsMenuWhoseItemsBringObscuredClipsForwardCopyAndPaste)
{
    auto* window = tab->getTopLevelComponent();
    window->toFront (true);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return window->isShowing(); }));

    // A clip of an 8-second file from 0 to 8 s, and a short MIDI clip from 3 to 4 s over it.
    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (track, nullptr);
    track->height = 120.0;
    const auto file = quorvelle_test::getGeneratedWaveFile (3, { 44100.0, 16, 8.0 });
    auto fileItem = inProcess.projects.project->createNewItem (file, "wave", "Tone", {}, ProjectItem::imported, false);
    ASSERT_NE (fileItem, nullptr);
    auto* longClip = insertNewClipWithNewID (*track, "Tone", TrackItem::Type::wave, fileItem->getID(), false, false, 0.0, 8.0, 0.0, {});
    auto* shortClip = insertNewClip (*track, { 3.0, 4.0 }, TrackItem::Type::midi, nullptr);
    ASSERT_NE (longClip, nullptr);
    ASSERT_NE (shortClip, nullptr);
    edit->getViewState().setVisibleTimeRange (false, 0.0, 10.0);

    const auto stripOf = [window] (const TrackItem* item)
    {
        TrackItemComponent* found = nullptr;
        std::function<void (juce::Component&)> search = [&] (juce::Component& c)
        {
            for (auto* child : c.getChildren())
            {
                if (auto* t = dynamic_cast<TrackItemComponent*> (child); t != nullptr && t->getItemPointer() == item && t->isShowing())
                    found = t;

                search (*child);
            }
        };
        search (*window);
        return found;
    };

    TrackItemComponent* longStrip = nullptr;
    TrackItemComponent* shortStrip = nullptr;
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&]
    {
        longStrip = stripOf (longClip);
        shortStrip = stripOf (shortClip);
        return longStrip != nullptr && shortStrip != nullptr && longStrip->getWidth() > 200;
    }, 5000)) << "the clips have no strips on screen";
    ASSERT_EQ (longStrip->getParentComponent(), shortStrip->getParentComponent());

    const auto display = getDisplayForThisProcess();
    const auto laneBounds = longStrip->getScreenBounds();
    const juce::Point<int> onLongClip (laneBounds.getX() + laneBounds.getWidth() / 8, laneBounds.getY() + laneBounds.getHeight() * 2 / 3);

    // A click selects the long clip, which lays the clips inside it over it; then it is
    // brought over them again, as a clip dragged over others would lie.
    ASSERT_TRUE (clickAt (display, onLongClip));
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return tab->getSelectionManager()->isSelected (longClip); }, 5000))
        << "the click did not select the clip";
    quorvelle_test::pumpUntil ([] { return false; }, 200);
    const auto indexOf = [] (juce::Component* c) { return c->getParentComponent()->getIndexOfChildComponent (c); };
    longStrip->toFront (false);
    ASSERT_LT (indexOf (shortStrip), indexOf (longStrip));
    quorvelle_test::pumpUntil ([] { return false; }, 300);

    XClient x (display);
    const auto shortArea = shortStrip->getScreenBounds().reduced (4, 24);
    const auto hidden = x.grabScreen (shortArea);
    saveScreenshot (x.grabScreen (laneBounds), "clip menu with an obscured clip");

    const juce::StringArray expected { "Cut", "Copy", "Paste", "Paste (after selected)", "Paste inserting", "Delete", "",
                                       "Deselect all", "", "Bring obscured clips to front", "Edit in the external audio editor",
                                       "Move to the file's BWAV time reference" };

    // The right-click goes through the test's dialog seam, which answers with the item.
    const auto rightClickChoosing = [&] (juce::Point<int> where, const juce::String& item)
    {
        const auto shown = responder.menusShown.size();
        responder.menuTextAnswers.push_back (item);

        if (! clickAt (display, where, 3))
            return false;

        return quorvelle_test::pumpUntil ([&] { return responder.menusShown.size() > shown; }, 5000);
    };

    ASSERT_TRUE (rightClickChoosing (onLongClip, "Bring obscured clips to front")) << "the right-click on the clip opened no menu";
    EXPECT_EQ (responder.menusShown.back(), expected);
    EXPECT_TRUE (responder.menuItemsEnabled.back()[expected.indexOf ("Edit in the external audio editor")]);
    EXPECT_FALSE (responder.menuItemsEnabled.back()[expected.indexOf ("Paste")]) << "paste offered with nothing copied";
    EXPECT_GT (indexOf (shortStrip), indexOf (longStrip)) << "the short clip stayed behind the long one";

    juce::Image shown;
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&]
    {
        shown = x.grabScreen (shortArea);
        return countPixelsChanged (hidden, shown, { 0, 0, shortArea.getWidth(), shortArea.getHeight() }) > shortArea.getWidth();
    }, 5000)) << "the short clip is not drawn over the long one";
    saveScreenshot (x.grabScreen (laneBounds), "clip menu with the obscured clip brought to front");

    // The selected clip shows its bar along its top; a right-click on it opens the same
    // menu, whose "Copy" puts the clip on the clipboard.
    auto* bar = dynamic_cast<StripComponentButtons*> (longStrip->getOverlayComponent());
    ASSERT_NE (bar, nullptr) << "the selected clip shows no bar";
    const auto barBounds = bar->getScreenBounds();
    ASSERT_TRUE (rightClickChoosing ({ barBounds.getX() + barBounds.getWidth() / 8, barBounds.getCentreY() }, "Copy"))
        << "the right-click on the clip's bar opened no menu";
    EXPECT_EQ (responder.menusShown.back(), expected);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return ! quorvelle_engine::Clipboard::getInstance()->getItems().isEmpty(); }, 2000))
        << "nothing was copied";

    // "Paste" on the clip puts the copy after it: the track gets a third clip of the file.
    ASSERT_EQ (track->getClips().size(), 2);
    edit->getUndoManager().beginNewTransaction();
    ASSERT_TRUE (rightClickChoosing (onLongClip, "Paste"));
    EXPECT_TRUE (responder.menuItemsEnabled.back()[expected.indexOf ("Paste")]);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return track->getClips().size() == 3; }, 5000)) << "the paste made no clip";

    Clip* pasted = nullptr;

    for (auto* c : track->getClips())
        if (c != longClip && c != shortClip)
            pasted = c;

    ASSERT_NE (pasted, nullptr);
    EXPECT_EQ (pasted->type, TrackItem::Type::wave);
    EXPECT_NEAR (pasted->getStartTime(), 8.0, 1.0e-6) << "the copy did not go after the clip";
    EXPECT_NEAR (pasted->getLength(), 8.0, 1.0e-6);

    // Undo takes the pasted clip away again.
    edit->getUndoManager().undo();
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return track->getClips().size() == 2; }, 5000));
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

TEST_F (TrackAreaScreenTest, ThePopOutKeyboardAndItsToolbarFollowTheirRowWhenTheTracksScroll)
{
    UserSettings::getInstance().setString ("autoShowMidiToolbar", "1");
    pointAtNewMidiClip();
    ASSERT_FALSE (HasFatalFailure());

    MidiPopoutKeyboard* popout = nullptr;
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&]
    {
        popout = MidiPopoutKeyboard::findFor (*row);
        return popout != nullptr && popout->isShowing() && popout->getToolbar() != nullptr && popout->getToolbar()->isShowing();
    }, 5000)) << "no pop-out keyboard with its toolbar over the clip";

    juce::Component::SafePointer<MidiPopoutKeyboard> keyboard (popout);

    // Beside the row's lane, as tall as the row; the toolbar at its right, next to the row
    // and in front of every row it overlaps.
    const auto expectBesideTheRow = [&]
    {
        ASSERT_NE (keyboard, nullptr);
        const auto rowOnScreen = row->getScreenBounds();
        const auto laneOnScreen = row->getTrackItemHolder().getScreenBounds();
        EXPECT_EQ (keyboard->getScreenBounds(), juce::Rectangle<int> (laneOnScreen.getX() - 42, rowOnScreen.getY(), 42, rowOnScreen.getHeight()));

        auto* toolbar = keyboard->getToolbar();
        ASSERT_NE (toolbar, nullptr);
        const auto bar = toolbar->getScreenBounds();
        EXPECT_EQ (bar.getX(), keyboard->getScreenBounds().getRight());
        EXPECT_TRUE (bar.getBottom() == rowOnScreen.getY() || bar.getY() == rowOnScreen.getBottom() || bar.getY() == rowOnScreen.getY())
            << bar.toString() << " beside row " << rowOnScreen.toString();

        auto* parent = toolbar->getParentComponent();
        const int barIndex = parent->getIndexOfChildComponent (toolbar);

        for (auto* sibling : parent->getChildren())
        {
            if (sibling != toolbar && sibling->isVisible() && sibling->getBounds().intersects (toolbar->getBounds()))
            {
                EXPECT_GT (barIndex, parent->getIndexOfChildComponent (sibling))
                    << "the toolbar is behind " << sibling->getName() << " " << sibling->getBounds().toString();
            }
        }
    };

    expectBesideTheRow();
    ASSERT_FALSE (HasFatalFailure());

    // Shift+Down scrolls the track rows; the keyboard and its toolbar go with the row.
    const int rowTop = row->getScreenY();
    const auto trackTop = edit->getViewState().trackTop.get();
    ASSERT_TRUE (runXdotool (getDisplayForThisProcess(), { "key", "shift+Down" }));
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return row->getScreenY() != rowTop; }, 5000))
        << "shift+Down did not scroll the tracks (track top " << trackTop << " then " << edit->getViewState().trackTop.get() << ")";
    quorvelle_test::pumpUntil ([] { return false; }, 300);

    expectBesideTheRow();

    XClient x (getDisplayForThisProcess());
    auto* window = tab->getTopLevelComponent();
    const auto shot = x.grabScreen (window->getScreenBounds());
    saveScreenshot (shot, "pop-out keyboard after scrolling the tracks");
}
