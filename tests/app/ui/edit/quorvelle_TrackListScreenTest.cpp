// The real application on an X display of the test's own, opened on a generated edit of
// 16 tracks with clips and the plug-in column shown: the track list it shows in both
// colour schemes, and real X clicks (xdotool) on a header's mute and solo buttons, on
// a header's menu, and on a header's input button and its arm button, whose choices the
// saved edit holds; the MIDI pop-out keyboard beside a tall track's MIDI clip, whose
// ctrl-click on a key selects the notes of its pitch for the Delete key.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "quorvelle_EditScreenWaits.h"

#include <ui/ColourScheme.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/edit/quorvelle_EditInputDevices.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;

namespace
{
    /** The mean distance, over the pixels of the area, from the colour. */
    double distanceFrom (const juce::Image& shot, juce::Rectangle<int> area, juce::Colour c)
    {
        double sum = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = shot.getPixelAt (x, y);
                sum += std::abs (p.getRed() - c.getRed()) + std::abs (p.getGreen() - c.getGreen()) + std::abs (p.getBlue() - c.getBlue());
            }

        return sum / juce::jmax (1, area.getWidth() * area.getHeight());
    }

    /** How many pixels of the area stand out from its median brightness by more than 80
        of 255: the strokes of a text drawn there.
    */
    int countStandingOut (const juce::Image& shot, juce::Rectangle<int> area)
    {
        std::vector<int> levels;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                levels.push_back (juce::roundToInt (255.0f * shot.getPixelAt (x, y).getPerceivedBrightness()));

        if (levels.empty())
            return 0;

        auto sorted = levels;
        std::nth_element (sorted.begin(), sorted.begin() + (long) sorted.size() / 2, sorted.end());
        const int median = sorted[sorted.size() / 2];
        return (int) std::count_if (levels.begin(), levels.end(), [median] (int l) { return std::abs (l - median) > 80; });
    }

    class TrackListScreenTest  : public AppTest
    {
    protected:
        /** A project with an edit of 16 tracks, each with a 4-second clip, 60-pixel rows,
            the view from 0 to 40 s and the plug-in column shown. Sets the row tops (in
            the track list) of the audio tracks.
        */
        juce::File createEdit()
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 16;
            setup.clipFile = [] (int track) { return quorvelle_test::getGeneratedWaveFile (track % 4, { 44100.0, 16, 4.0 }); };

            return writeProjectEdit (temp.folder, setup, [this] (quorvelle_engine::Edit& edit)
            {
                itemID = edit.getProjectItemID();
                auto& view = edit.getViewState();
                view.viewLeft = 0.0;
                view.viewRight = 40.0;
                view.filtersVisible = true;

                auto tracks = edit.getTracksOfType<quorvelle_engine::AudioTrack>();

                for (int i = 0; i < tracks.size(); ++i)
                    tracks[i]->setName ("Track " + juce::String (i + 1) + (i == 0 ? " with a name far too long to fit" : ""));

                rowTops = setAudioTrackRowHeights (edit, 60.0);
            });
        }

        juce::Array<int> rowTops;
        quorvelle_engine::ProjectItemID itemID;
    };
}

TEST_F (TrackListScreenTest, TheApplicationShowsTheTrackRowsAndTakesClicksOnMuteSoloAndTheHeaderMenu)
{
    // The first start of a fresh display, and the first start with the light scheme, may
    // show an empty track area: both first starts are kept apart (a screenshot, no
    // probes), so that the probes look at what the track list shows.
    ColourSchemeRuns runs;
    runs.name = "track list";
    runs.warmUpRuns = 2;
    runs.warmUpInEachScheme = true;
    const auto size = runs.size;

    forEachColourScheme (temp.folder, runs, [&] { return createEdit(); }, [&] (ColourSchemeRun& run)
    {
        ASSERT_EQ (rowTops.size(), 16);
        auto& x = run.x();

        // Where the track list is: below the menu bar, the tab bar and the time bar (as the
        // edit window lays them out), 4 pixels in from the tab's left.
        const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
        const int listTop = tabTop + 39, listLeft = 4;
        const int windowWidth = size.x - 8;
        const int listRight = listLeft + windowWidth - zoomBarThickness;
        const auto trackColour = getSchemeColour (run.scheme, "defaultTrackColour");
        const auto background = getSchemeColour (run.scheme, "background");
        const auto muteColour = getSchemeColour (run.scheme, "muteButton");
        const auto soloColour = getSchemeColour (run.scheme, "soloButton");
        const juce::Rectangle<int> firstHeader (listLeft + 12, listTop + rowTops[0] + 30, 40, 20);

        // The edit loads in the background: the rows are there once the first header is
        // drawn in a colour other than the window's background.
        juce::Image shot;

        if (run.warmUp)
        {
            waitFor ([&] { shot = run.grab(); return distanceFrom (shot, firstHeader, background) > 6.0; }, 15000);
            return;
        }

        EXPECT_TRUE (waitFor ([&] { shot = run.grab(); return distanceFrom (shot, firstHeader, background) > 6.0; }, 30000))
            << run.log();
        EXPECT_TRUE (waitForSteadyPicture (run.app, 10000, shot)) << "the window kept changing after the rows showed";
        saveScreenshot (shot, run.name);

        // Sixteen rows, one above the other, each header drawn apart from the lane.
        for (int i = 0; i < 16 && listTop + rowTops[i] + 40 < size.y - 250; ++i)
        {
            const juce::Rectangle<int> header (listLeft + 12, listTop + rowTops[i] + 35, 30, 10);
            EXPECT_GT (distanceFrom (shot, header, background), 3.0) << "row " << i;
        }

        // The mute and solo block sits at the right end of each row's plug-in column.
        const int blockX = listRight - 15;
        const int rowY = listTop + rowTops[1];
        const juce::Point<int> mutePoint (blockX, rowY + 18), soloPoint (blockX, rowY + 40);
        const juce::Rectangle<int> muteArea (blockX - 6, rowY + 12, 12, 8), soloArea (blockX - 6, rowY + 36, 12, 8);

        // A lit button differs clearly from the unlit one it was.
        const auto changed = [&] (juce::Rectangle<int> area, const juce::Image& before)
        {
            const auto now = run.grab();
            double sum = 0;

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                {
                    const auto a = now.getPixelAt (x, y), b = before.getPixelAt (x, y);
                    sum += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
                }

            return sum / (area.getWidth() * area.getHeight());
        };

        ASSERT_TRUE (clickAt (run.displayName(), mutePoint));
        EXPECT_TRUE (waitFor ([&] { return changed (muteArea, shot) > 30.0; }, 5000)) << "the mute button did not light up";

        ASSERT_TRUE (clickAt (run.displayName(), soloPoint));
        EXPECT_TRUE (waitFor ([&] { return changed (soloArea, shot) > 30.0; }, 5000)) << "the solo button did not light up";

        // The solo of one track makes the others inaudible: their blocks are crossed.
        const juce::Rectangle<int> otherMute (blockX - 6, listTop + rowTops[3] + 12, 12, 8);
        EXPECT_TRUE (waitFor ([&] { return changed (otherMute, shot) > 10.0; }, 5000)) << "the other tracks are not crossed out";

        ASSERT_TRUE (run.xdo ({ "mousemove", "0", "0" }));
        EXPECT_TRUE (waitForSteadyPicture (run.app, 5000, shot)) << "the window kept changing after the clicks";
        saveScreenshot (shot, run.name + " muted and soloed");

        // A right click on a header opens its menu in a window of its own; Escape closes it.
        const auto windowsBefore = x.listViewableWindows();
        const auto before = windowsBefore.size();
        ASSERT_TRUE (clickAt (run.displayName(), { listLeft + 30, listTop + rowTops[2] + 20 }, 3));
        const auto menu = waitForMenuWindow (x, windowsBefore, 5000);
        EXPECT_NE (menu, 0u) << "no menu appeared";

        if (menu != 0)
        {
            juce::Image menuShot;
            EXPECT_TRUE (waitForSteadyPicture (x, x.getScreenBounds (menu), 5000, menuShot)) << "the menu kept changing";
        }

        saveScreenshot (run.grab(), run.name + " header menu");
        ASSERT_TRUE (run.xdo ({ "key", "Escape" }));
        EXPECT_TRUE (waitFor ([&] { return x.listViewableWindows().size() == before; }, 5000)) << "the menu did not close";

        juce::ignoreUnused (trackColour, muteColour, soloColour);

        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}

TEST_F (TrackListScreenTest, AHeadersInputMenuChoosesAnInputAndItsArmButtonArmsIt)
{
    ColourSchemeRuns runs;
    runs.name = "track input";
    const auto str = [] (int v) { return std::to_string (v); };

    forEachColourScheme (temp.folder, runs, [&] { return createEdit(); }, [&] (ColourSchemeRun& run)
    {
        ASSERT_EQ (rowTops.size(), 16);
        auto& x = run.x();

        const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
        const int listTop = tabTop + 39, listLeft = 4;
        const auto background = getSchemeColour (run.scheme, "background");
        const juce::Rectangle<int> firstHeader (listLeft + 12, listTop + rowTops[0] + 30, 40, 20);

        juce::Image shot;
        const bool shown = waitFor ([&] { shot = run.grab(); return distanceFrom (shot, firstHeader, background) > 6.0; },
                                    run.settleTimeoutMs());

        if (run.warmUp)
            return;

        ASSERT_TRUE (shown) << run.log();
        EXPECT_TRUE (waitForSteadyPicture (run.app, 10000, shot)) << "the window kept changing after the rows showed";
        saveScreenshot (shot, run.name);

        // A 60-pixel header has the track's name on top and its input slot below it, across
        // the header (100 pixels wide, 4 in from its left), with the arm button at its
        // right end.
        // The third track's slot is empty (the application gives the second its input).
        const int rowY = listTop + rowTops[2];
        const juce::Point<int> inputPoint (listLeft + 30, rowY + 34), armPoint (listLeft + 88, rowY + 34);
        const juce::Rectangle<int> inputArea (listLeft + 10, rowY + 24, 50, 20), armArea (listLeft + 80, rowY + 26, 16, 16);

        // The input menu: "<No input>" first, then the inputs; the first of them is chosen.
        ASSERT_TRUE (chooseFromMenuWithKeys (x, run.displayName(), inputPoint, { "Down", "Down", "Return" }))
            << "the input menu did not show or did not close";
        run.xdo ({ "mousemove", "1000", "1000" });
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (run.grab(), shot, inputArea) > 2.0; }, 5000))
            << "the input slot did not change";
        juce::Image withInput;
        EXPECT_TRUE (waitForSteadyPicture (run.app, 5000, withInput)) << "the window kept changing after the input was chosen";
        saveScreenshot (withInput, run.name + " input chosen");

        // The input's name is drawn readably in the slot (no text before, when it was empty).
        const juce::Rectangle<int> nameBand (listLeft + 24, rowY + 26, 36, 8);
        EXPECT_LT (countStandingOut (shot, nameBand), 5);
        EXPECT_GT (countStandingOut (withInput, nameBand), 10) << "the input's run.name cannot be read";

        // A click on the arm button lights it.
        // (The application takes the move and the click in the order the server sends them.)
        ASSERT_TRUE (run.xdo ({ "mousemove", str (armPoint.x), str (armPoint.y) }));
        ASSERT_TRUE (run.xdo ({ "click", "1" }));
        run.xdo ({ "mousemove", "1000", "1000" });
        juce::Image armed;
        EXPECT_TRUE (waitFor ([&] { armed = run.grab(); return meanPixelDifference (armed, withInput, armArea) > 10.0; }, 5000))
            << "the arm button did not light up";
        saveScreenshot (armed, run.name + " armed");

        // ctrl+S saves the edit with its input assignments.
        EXPECT_TRUE (saveWithCtrlS (run.displayName(), run.editFile));

        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
        run.app.close();

        // Saved: one input, a device of the system (not another track), in the third
        // track's first slot, armed.
        quorvelle_engine::Edit saved (itemID, quorvelle_engine::Edit::roleNotLiveEdit, nullptr, 10, run.editFile);
        const auto tracks = saved.getTracksOfType<quorvelle_engine::AudioTrack>();
        ASSERT_EQ (tracks.size(), 16);
        juce::Array<juce::ValueTree> onThird;

        for (const auto& device : quorvelle_engine::getInputDevicesState (saved))
            if (device[ModelIds::targetTrack].toString() == tracks[2]->itemID.toString())
                onThird.add (device);

        ASSERT_EQ (onThird.size(), 1) << quorvelle_engine::getInputDevicesState (saved).toXmlString();
        EXPECT_TRUE (onThird[0][ModelIds::name].toString().isNotEmpty());
        EXPECT_EQ ((int) onThird[0][ModelIds::targetIndex], 0);
        EXPECT_TRUE ((bool) onThird[0][ModelIds::armed]);
    });
}

TEST_F (TrackListScreenTest, ACtrlClickOnThePopOutKeyboardSelectsTheNotesOfItsPitchForDelete)
{
    ColourSchemeRuns runs;
    runs.name = "pop-out keyboard";
    const auto str = [] (int v) { return std::to_string (v); };

    // The first track 500 pixels high (its row 498) showing the whole note range, with a
    // MIDI clip from 2 to 10 s holding two C4s and an E4; the view from 0 to 40 s.
    const auto createKeyboardEdit = [this]
    {
        quorvelle_test::TestEditSetup setup;
        return writeProjectEdit (temp.folder, setup, [this] (quorvelle_engine::Edit& edit)
        {
            itemID = edit.getProjectItemID();
            edit.getViewState().viewLeft = 0.0;
            edit.getViewState().viewRight = 40.0;
            auto* track = edit.getTracksOfType<quorvelle_engine::AudioTrack>().getFirst();
            auto* clip = dynamic_cast<quorvelle_engine::MidiClip*> (quorvelle_engine::insertNewClip (*track, { 2.0, 10.0 },
                                                                        quorvelle_engine::TrackItem::Type::midi, nullptr));
            ASSERT_NE (clip, nullptr);
            auto& notes = clip->getSequence();
            notes.addNote (60, 0.0, 1.0, 100, 0, nullptr);
            notes.addNote (64, 2.0, 1.0, 100, 0, nullptr);
            notes.addNote (60, 4.0, 1.0, 100, 0, nullptr);
            rowTops = setAudioTrackRowHeights (edit, 500.0);
            track->setMidiVerticalPos (1.0, 0.0);
        });
    };

    forEachColourScheme (temp.folder, runs, createKeyboardEdit, [&] (ColourSchemeRun& run)
    {
        ASSERT_GE (rowTops.size(), 1);

        const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
        const int listTop = tabTop + 39, listLeft = 4, clipLeft = listLeft + 100;
        const int rowY = listTop + rowTops[0];
        const auto background = getSchemeColour (run.scheme, "background");
        const juce::Rectangle<int> header (listLeft + 12, rowY + 30, 40, 20);

        juce::Image shot;
        const bool shown = waitFor ([&] { shot = run.grab(); return distanceFrom (shot, header, background) > 6.0; },
                                    run.settleTimeoutMs());

        if (run.warmUp)
            return;

        ASSERT_TRUE (shown) << run.log();
        EXPECT_TRUE (waitForSteadyPicture (run.app, 10000, shot)) << "the window kept changing after the header showed";

        // The pointer over the clip brings the keyboard up over the header's right end.
        const juce::Rectangle<int> keysArea (clipLeft - 40, rowY + 100, 36, 300);
        ASSERT_TRUE (run.xdo ({ "mousemove", str (clipLeft + 150), str (rowY + 250) }));
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (run.grab(), shot, keysArea) > 10.0; }, 5000))
            << "no pop-out keyboard beside the clip";
        juce::Image keyboardShown;
        EXPECT_TRUE (waitForSteadyPicture (run.app, 5000, keyboardShown)) << "the window kept changing after the keyboard showed";
        saveScreenshot (keyboardShown, run.name + " shown");

        // The middle of C4's band: the row's rule puts note n at (127.5 - n) / 128 of the
        // height between its 18-pixel top bar and 4-pixel margin. The two C4s (at 2 and 4 s)
        // lie in that band across the lane, right of the keyboard.
        const int c4Y = rowY + (int) ((127.5 - 60) / 128.0 * (498 - 22)) + 18;
        const juce::Rectangle<int> c4Band (clipLeft, c4Y - 3, 600, 6);

        // (The application takes the move, the keys and the click in the order the server
        // sends them.)
        ASSERT_TRUE (run.xdo ({ "mousemove", str (clipLeft - 10), str (c4Y) }));
        ASSERT_TRUE (run.xdo ({ "keydown", "ctrl" }));
        ASSERT_TRUE (run.xdo ({ "click", "1" }));
        ASSERT_TRUE (run.xdo ({ "keyup", "ctrl" }));
        juce::Image selected;
        EXPECT_TRUE (waitForAreaChange (run.app, keyboardShown, c4Band, 2.0, 5000, selected))
            << "the ctrl-click on C4's key did not show its notes selected";
        saveScreenshot (selected, run.name + " C4 selected");
        ASSERT_TRUE (run.xdo ({ "key", "Delete" }));
        juce::Image deleted;
        EXPECT_TRUE (waitForAreaChange (run.app, selected, c4Band, 2.0, 5000, deleted))
            << "Delete did not take the selected notes away";

        EXPECT_TRUE (saveWithCtrlS (run.displayName(), run.editFile));

        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
        run.app.close();

        // Saved: only the E4 is left.
        quorvelle_engine::Edit saved (itemID, quorvelle_engine::Edit::roleNotLiveEdit, nullptr, 10, run.editFile);
        auto* track = saved.getTracksOfType<quorvelle_engine::AudioTrack>().getFirst();
        ASSERT_NE (track, nullptr);
        ASSERT_EQ (track->getClips().size(), 1);
        auto* clip = dynamic_cast<quorvelle_engine::MidiClip*> (track->getClips()[0]);
        ASSERT_NE (clip, nullptr);
        juce::Array<int> pitches;

        for (auto* n : clip->getSequence().getNotes())
            pitches.add (n->getNoteNumber());

        EXPECT_EQ (pitches, juce::Array<int> ({ 64 }));
    });
}
