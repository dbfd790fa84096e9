// The track area of an edit tab: the plug-in column's hover zone of its track list
// (resting the mouse just right of the list slides the column in when panels show and
// hide themselves, leaving the column slides it out, a list taken out of the tab takes
// its zone with it), the time bar's menu and the warp editor's, and the curves the rows
// show again when the tab comes back.

#include "../../quorvelle_EditTabTestSupport.h"
#include "trackitems/quorvelle_AudioStripTestSupport.h"

#include <ui/edit/StripWindow.h>
#include <ui/edit/TimeBar.h>
#include <ui/edit/WarpTimeComponent.h>
#include <ui/edit/WarpTimePreviewComponent.h>
#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackItemHolder.h>
#include <ui/edit/automation/AutomationCurveEditor.h>
#include <ui/edit/TrackComponentHolder.h>
#include <ui/mainwindow/HoverZones.h>
#include <quorvelle_engine/model/clips/quorvelle_FadeAutomation.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Drives an edit tab without a real mouse: events are built by hand and passed straight to
    // mouseDown, mouseDrag and mouseUp, and positions go straight to the hover zones. Before each
    // test the fixture opens a new edit in a window content, waits for its tab to settle and keeps
    // the tab's track list, from which the tests start. Menus are read back from
    // responder.menusShown, so a test compares its size before and after a click. The autoshow
    // option and JUCE's current modifiers outlive a test: TearDown restores the first, and the
    // tests clear the second after their events.
    juce::MouseEvent timeBarEvent (juce::Component& c, juce::Point<float> p, juce::Point<float> downAt, juce::ModifierKeys mods)
    {
        // The last argument is the was-dragged flag: a release at (190, 5) after a press at (150,
        // 5) is a drag, one at the press point is a click. Both positions are relative to c.
        return { juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, juce::Time::getCurrentTime(), downAt, juce::Time::getCurrentTime(), 1, p != downAt };
    }

    class EditTabTrackAreaTest  : public DefaultSchemeAppTest
    {
    protected:
        void SetUp() override
        {
            DefaultSchemeAppTest::SetUp();
            projects.setUp (temp.folder);
            item = createEditItem (*projects.project, "hover");
            ASSERT_NE (item, nullptr);
            tab = showEditInNewContent (content, item);
            ASSERT_TRUE (tab != nullptr);
            ASSERT_TRUE (waitUntilSettled (tab));
            // The cast gives null for a missing list and for one of another type, so one check
            // covers both.
            list = dynamic_cast<TrackComponentHolder*> (tab->getStripWindow()->getTrackList());
            ASSERT_NE (list, nullptr);
            optionBefore = UserSettings::getInstance().getViewOption (UserSettings::autoshowPanels);
        }

        void TearDown() override
        {
            // The settings are a singleton shared with later tests, so the option goes back to
            // what SetUp read.
            UserSettings::getInstance().setViewOption (UserSettings::autoshowPanels, optionBefore);
            content.reset();
            item = nullptr;
            projects.tearDown();
            DefaultSchemeAppTest::TearDown();
        }

        /** The mouse resting at p (in the list's coordinates), as the zones' timer reads it. */
        void restAt (juce::Point<int> p)
        {
            // Repeated readings of one unchanged point stand for a resting mouse, with no wait for
            // the timer. The zones take screen positions, hence the conversion.
            for (int i = 0; i < 6; ++i)
                tab->getHoverZones()->update (list->localPointToGlobal (p), 0);
        }

        EditTabProjects projects;
        ProjectItem::Ptr item;
        std::unique_ptr<MainWindowContent> content;
        // Becomes null by itself when the content deletes the tab.
        juce::Component::SafePointer<EditTab> tab;
        // Owned by the strip window, so not to be used once setTrackList has replaced it.
        TrackComponentHolder* list = nullptr;
        bool optionBefore = true;
    };
}

TEST_F (EditTabTrackAreaTest, RestingRightOfTheListSlidesThePluginColumnInAndLeavingItSlidesItOut)
{
    struct Case { bool autoshow; bool shownAfterRest; };

    for (auto c : { Case { true, true }, Case { false, false } })
    {
        SCOPED_TRACE (c.autoshow ? "panels show themselves" : "panels stay");
        UserSettings::getInstance().setViewOption (UserSettings::autoshowPanels, c.autoshow);
        auto& vs = tab->getEdit()->getViewState();
        // Each case starts with the column hidden and the mouse in the list's corner, so a column
        // left in by the case before cannot satisfy the check.
        vs.filtersVisible = false;
        restAt ({ 0, 0 });

        // Measured once and used for all three rests. With w = 1000 and a column proportion of 0.8
        // they fall at x = 1010, 810 and 10.
        const int w = list->getWidth(), h = list->getHeight();
        ASSERT_GT (w, 100);
        restAt ({ w + 10, h / 2 });
        EXPECT_EQ (vs.filtersVisible.get(), c.shownAfterRest);

        // Over the column's place the column stays; left of it, it goes.
        restAt ({ juce::roundToInt (w * list->getPluginColumnProportion()) + 10, h / 2 });
        // With autoshow off the column never came in, so false is expected here as well.
        EXPECT_EQ (vs.filtersVisible.get(), c.shownAfterRest);
        restAt ({ 10, h / 2 });
        EXPECT_FALSE (vs.filtersVisible.get());
    }
}

TEST_F (EditTabTrackAreaTest, AListTakenOutOfTheTabRemovesItsZone)
{
    auto* zones = tab->getHoverZones();
    ASSERT_NE (zones, nullptr);
    // Checked first, as the null result below would prove nothing if the zone had never been
    // there.
    ASSERT_TRUE (zones->hasZoneCallbacks ("filters"));

    tab->getStripWindow()->setTrackList (nullptr, {});
    EXPECT_EQ (zones->findZone ("filters"), nullptr);
}

TEST_F (EditTabTrackAreaTest, ARightOrCtrlClickOnTheTimeBarOpensTheTimecodeMenuWithItsZoomItems)
{
    auto* bar = findFirstDescendantOfType<TimeBar> (*tab);
    ASSERT_NE (bar, nullptr);
    ASSERT_GT (bar->getWidth(), 200);

    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    const juce::Point<float> at (150.0f, 5.0f), movedTo (190.0f, 5.0f);
    struct Case { const char* name; juce::ModifierKeys mods; juce::Point<float> upAt; bool menu; };

    // The menu is due when a right or ctrl press is released where it began; a 40 pixel move in
    // between or a plain left click must open none.
    for (auto c : { Case { "right-click", right, at, true }, Case { "ctrl-click", ctrl, at, true },
                    Case { "right-drag", right, movedTo, false }, Case { "plain click", juce::ModifierKeys::leftButtonModifier, at, false } })
    {
        SCOPED_TRACE (c.name);
        const auto menusBefore = responder.menusShown.size();
        // Set to match the event, so that code asking JUCE for the current modifiers gets the same
        // answer as code reading the event.
        juce::ModifierKeys::currentModifiers = c.mods;
        bar->mouseDown (timeBarEvent (*bar, at, at, c.mods));

        if (c.upAt != at)
            bar->mouseDrag (timeBarEvent (*bar, c.upAt, at, c.mods));

        // On release the buttons are already up while ctrl may still be held; the event itself
        // still names the button that was let go.
        juce::ModifierKeys::currentModifiers = c.mods.withoutMouseButtons();
        bar->mouseUp (timeBarEvent (*bar, c.upAt, at, c.mods));
        // Cleared before the assertion, which leaves the test on failure and would otherwise leave
        // ctrl held for later tests.
        juce::ModifierKeys::currentModifiers = {};

        ASSERT_EQ (responder.menusShown.size(), menusBefore + (c.menu ? 1 : 0));

        if (c.menu)
            for (auto* text : { "Show bars/beats", "Ignore hours from incoming timecode",
                                "Zoom to show the entire length of the edit on-screen", "Zoom to show a few seconds around the cursor",
                                "Zoom to show the marked region", "Zoom to show the currently selected clips" })
                EXPECT_TRUE (responder.menusShown.back().contains (text)) << text;
    }
}

TEST_F (EditTabTrackAreaTest, ATabComingBackShowsTheCurvesItsTracksNowShow)
{
    auto* track = tab->getEdit()->getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (track, nullptr);
    auto* row = list->getRowFor (track);
    ASSERT_NE (row, nullptr);
    auto* editor = row->getTrackItemHolder().getCurveEditor();
    ASSERT_NE (editor, nullptr);

    // The track's change notice has not come yet when the tab is shown again: the tab
    // itself has its rows read their curves.
    auto* pan = getVolumePlugin (*track)->panParameter.get();
    track->setCurrentAutoParam (pan);
    ASSERT_EQ (track->getCurrentAutoParam(), pan);
    // The row must still show another curve here, or the final check would pass without the tab
    // doing anything.
    ASSERT_NE (editor->getParameter(), pan);

    // Hiding comes first because JUCE ignores setVisible (true) on a component that is already
    // visible. No messages are dispatched in between, so a pending notice cannot do the work.
    tab->setVisible (false);
    tab->setVisible (true);
    EXPECT_EQ (editor->getParameter(), pan);
}

TEST_F (EditTabTrackAreaTest, TheWarpEditorsHeaderMenuOffersOnlyTheFiveDisplayItems)
{
    auto* track = tab->getEdit()->getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (track, nullptr);
    const auto file = writeWave (temp.folder.getChildFile ("warp.wav"), 2, 4.0, [] (int, int i) { return 0.5f * sine441 (i); });
    ASSERT_TRUE (file.existsAsFile());
    // Adding the state to the track's tree is what makes the clip; being appended at the end, it
    // is the last one the track lists.
    track->state.appendChild (newClipState ("wave", "warped", 1.0, 4.0), nullptr);
    auto* clip = dynamic_cast<WaveAudioClip*> (track->getClips().getLast());
    ASSERT_NE (clip, nullptr);
    clip->setSourceItemFile (file);
    clip->setWarpTime (true);

    // The editor inside the tab, as its properties panel shows it.
    SelectableList selected;
    selected.add (clip);
    WarpTimePreviewComponent editor (*clip, selected);
    tab->addAndMakeVisible (editor);
    editor.setBounds (0, 0, 400, 120);
    auto& warp = editor.warpComponent;

    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    const juce::Point<float> at (200.0f, 5.0f);
    const auto menusBefore = responder.menusShown.size();
    juce::ModifierKeys::currentModifiers = right;
    warp.mouseDown (timeBarEvent (warp, at, at, right));
    juce::ModifierKeys::currentModifiers = {};
    warp.mouseUp (timeBarEvent (warp, at, at, right));
    // The editor is a local that the tab does not own, so it is taken out before an assertion can
    // end the test.
    tab->removeChildComponent (&editor);

    ASSERT_EQ (responder.menusShown.size(), menusBefore + 1);
    // Compares the whole list, so an extra, missing or reordered item fails, unlike the time bar's
    // test, which looks only for certain texts.
    EXPECT_EQ (responder.menusShown.back(), juce::StringArray ({ "Show bars/beats", "Show seconds/millisecs",
                                                                "Show seconds/frames (24 FPS)", "Show seconds/frames (25 FPS)",
                                                                "Show seconds/frames (30 FPS)" }));
}
