// The real application on an X display of the test's own, opened on an edit of four
// tracks, driven with real X input (xdotool) in the Default and the Light scheme: the
// minimal-transport button in the corner of the menu panel switches the tab to the
// minimal transport bar (the edit window then reaches down to the bar) and the bar's own
// toggle switches back; the edit window's new-clip tile dragged onto the first track's
// lane makes a MIDI clip where it is dropped. The edit saved with ctrl+S holds both.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../edit/quorvelle_StripWindowTestSupport.h"
#include "../edit/quorvelle_LanesOnScreen.h"

#include <ui/ColourScheme.h>
#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackComponentHolder.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>

#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** Where the parts the test uses lie in a main window of that size at the screen's
        top left, as the edit tab lays them out (the tab below the menu bar and the tab
        bar, the edit window 4 pixels in from its sides, the controls area below it).
    */
    struct ControlsGeometry
    {
        explicit ControlsGeometry (juce::Point<int> size)
        {
            tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
            const int tabHeight = size.y - tabTop;
            const int controls = juce::jlimit (100, 250, juce::roundToInt (tabHeight * 0.25));
            stripWidth = size.x - 8;
            normalStripHeight = tabHeight - controls;
            minimalStripHeight = tabHeight - 60;

            // The command list: a fifth of the width, inset by 4; the button in its top
            // right corner, 22 × 18.
            const int listWidth = juce::roundToInt (size.x * 0.2) - 6;
            minimalButton = { 4 + listWidth - 30 + 4, tabTop + normalStripHeight + 8, 22, 18 };

            // The transport bar: (4, 4) into the 60-pixel area, its 1250-pixel row of
            // controls centred, the panel toggle (28 × 28) first in it.
            const int barWidth = size.x - 8, row = std::min (barWidth - 12, 1250);
            barToggle = { 4 + (barWidth - row) / 2, tabTop + minimalStripHeight + 4 + 6 + 6, 28, 28 };
        }

        /** The edit window's fit button, in the bottom right corner of the window. */
        juce::Rectangle<int> fitButton (int stripHeight) const
        {
            return { 4 + stripWidth - zoomBarThickness, tabTop + stripHeight - zoomBarThickness, zoomBarThickness, zoomBarThickness };
        }

        int tabTop = 0, stripWidth = 0, normalStripHeight = 0, minimalStripHeight = 0;
        juce::Rectangle<int> minimalButton, barToggle;

        // Measured on an edit window of the edit made in this process.
        juce::Point<int> newClipTile, dropPoint;
    };

    double meanDifference (const juce::Image& a, juce::Rectangle<int> areaA, const juce::Image& b, juce::Rectangle<int> areaB)
    {
        double sum = 0;

        for (int y = 0; y < areaA.getHeight(); ++y)
            for (int x = 0; x < areaA.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (areaA.getX() + x, areaA.getY() + y);
                const auto q = b.getPixelAt (areaB.getX() + x, areaB.getY() + y);
                sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue());
            }

        return sum / std::max (1, areaA.getWidth() * areaA.getHeight());
    }

    /** The view state's flag as the saved edit file holds it; -1 when it is not there. */
    int readSavedViewFlag (const juce::File& editFile, const char* name)
    {
        if (auto xml = juce::parseXML (editFile))
            if (auto* view = xml->getChildByName ("VIEWSTATE"))
                if (view->hasAttribute (name))
                    return view->getBoolAttribute (name) ? 1 : 0;

        return -1;
    }

    class EditTabControlsScreenTest  : public DefaultSchemeAppTest
    {
    protected:
        /** Four audio tracks with a 4-second clip each, the view from 0 to 40 s; the
            geometry measured for the window's size.
        */
        juce::File createEdit (juce::Point<int> size)
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 4;
            setup.clipFile = [] (int track) { return quorvelle_test::getGeneratedWaveFile (track % 4, { 44100.0, 16, 4.0 }); };

            return writeProjectEdit (temp.folder, setup, [&] (Edit& edit)
            {
                auto& view = edit.getViewState();
                view.viewLeft = 0.0;
                view.viewRight = 40.0;
                view.minimalTransportBar = false;
                view.controlsVisible = true;

                // The window and its track list, put together as the edit tab does.
                EditTabWindow tab (edit, size);
                auto& window = tab.window;
                auto* track = edit.getTracksOfType<AudioTrack>().getFirst();
                auto* row = tab.list->getRowFor (track);
                ASSERT_NE (row, nullptr);

                geometry.newClipTile = tab.onScreen (&window.itemVisibilityPanel->newClipTile).getCentre();

                // The first track's lane at 20 s, right of its clip (0 .. 4 s).
                const auto lanes = window.getClipAreaRange();
                const int x = window.getTrackAreaBounds().getX() + lanes.getStart() + lanes.getLength() / 2;
                geometry.dropPoint = { x + tab.origin.x, tab.onScreen (row).getCentreY() };
            });
        }

        ControlsGeometry geometry { { 1920, 1080 } };
    };
}

TEST_F (EditTabControlsScreenTest, TheMinimalTransportButtonAndTheNewClipTileWorkWithTheMouse)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1920x1200x24"));
    ColourSchemeRuns runs;
    runs.name = "edit tab controls";
    geometry = ControlsGeometry (runs.size);

    forEachColourScheme (session, temp.folder, runs, [&] { return createEdit (runs.size); }, [&] (ColourSchemeRun& run)
    {
        const auto str = [] (int v) { return std::to_string (v); };
        const auto moveTo = [&] (juce::Point<int> p) { return run.xdo ({ "mousemove", str (p.x), str (p.y) }); };
        // Both buttons draw their icons inside a border of their own background: the
        // icon's pixels are those unlike the area's corner.
        const auto textPixelsIn = [&] (const juce::Image& im, juce::Rectangle<int> area)
        {
            const auto corner = im.getPixelAt (area.getX(), area.getY());
            int n = 0;

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                {
                    const auto c = im.getPixelAt (x, y);

                    if (std::abs (c.getRed() - corner.getRed()) + std::abs (c.getGreen() - corner.getGreen())
                          + std::abs (c.getBlue() - corner.getBlue()) > 80)
                        ++n;
                }

            return n;
        };

        // The tab is laid out once the button shows in the menu panel's corner and the
        // fit button in the edit window's.
        const auto normalFit = geometry.fitButton (geometry.normalStripHeight);
        juce::Image shot;
        const bool shown = waitFor ([&]
        {
            shot = run.grab();
            return textPixelsIn (shot, geometry.minimalButton) > 8
                && countPixelsUnlike (shot, normalFit, getSchemeColour (run.scheme, "background"), 20) > 6;
        }, run.settleTimeoutMs());

        if (run.warmUp)
            return;

        saveScreenshot (shot, run.name);
        ASSERT_TRUE (shown) << "no minimal-transport button at " << geometry.minimalButton.toString().toStdString()
                            << "\n" << run.home.getLogFile().loadFileAsString();
        juce::Image normal;
        ASSERT_TRUE (run.app.waitUntilSteady (normal)) << "the edit with its full controls";

        // 1. The button switches to the minimal bar: the controls slide away and the edit
        //    window reaches down to the bar, its fit button with it.
        const auto minimalFit = geometry.fitButton (geometry.minimalStripHeight);
        ASSERT_TRUE (clickAt (run.displayName(), geometry.minimalButton.getCentre()));
        EXPECT_TRUE (waitFor ([&]
        {
            shot = run.grab();
            return meanDifference (normal, normalFit, shot, minimalFit) < 20.0 && textPixelsIn (shot, geometry.barToggle) > 8;
        }, 5000)) << "the fit button did not move down to the minimal bar";
        ASSERT_TRUE (moveTo ({ 1000, 200 }));
        ASSERT_TRUE (run.app.waitUntilSteady (shot)) << "the minimal bar";
        saveScreenshot (shot, run.name + " minimal bar");

        ASSERT_TRUE (saveWithCtrlS (run.displayName(), run.editFile));
        EXPECT_EQ (readSavedViewFlag (run.editFile, "minimalTransportBar"), 1);

        // 2. The bar's toggle switches back: the fit button returns to its place, and the
        //    button is back in the menu panel's corner.
        ASSERT_TRUE (clickAt (run.displayName(), geometry.barToggle.getCentre()));
        EXPECT_TRUE (waitFor ([&]
        {
            shot = run.grab();
            return meanDifference (normal, normalFit, shot, normalFit) < 20.0 && textPixelsIn (shot, geometry.minimalButton) > 8;
        }, 5000)) << "the full controls did not come back";

        // 3. The new-clip tile dragged onto the first track's lane: the kinds of clip the
        //    track takes are offered at the drop, and the first, a MIDI clip, is chosen.
        const auto clipsBefore = readSavedClips (run.editFile).size();
        const auto from = geometry.newClipTile, to = geometry.dropPoint;
        // The drag holds once the tile has come loose, as a hand does, then moves in steps
        // paced as a hand moves.
        ASSERT_TRUE (moveTo (from) && run.xdo ({ "mousedown", "1" }) && moveTo (from + juce::Point<int> (8, 0)));
        juce::Thread::sleep (200);

        for (int step = 1; step <= 6; ++step)
        {
            ASSERT_TRUE (moveTo (from + (to - from) * step / 6));
            juce::Thread::sleep (60);
        }

        ASSERT_TRUE (run.app.waitUntilSteady (shot)) << "the window while the tile is dragged";
        saveScreenshot (shot, run.name + " new clip dragged");

        // The menu at the drop waits for the click, though the drag's image, which had the
        // keyboard focus, has just gone and no window manager on the display gives it back.
        const auto windowsBefore = run.x().listViewableWindows();
        ASSERT_TRUE (run.xdo ({ "mouseup", "1" }));

        const auto menu = waitForMenuWindow (run.x(), windowsBefore, 5000);
        const auto menuShownAt = juce::Time::getMillisecondCounter();
        ASSERT_NE (menu, 0u) << "no menu at the drop";
        const auto menuArea = run.x().getScreenBounds (menu);
        EXPECT_LT (menuArea.getPosition().getDistanceFrom (to), 60) << "the menu is not at the drop point";
        ASSERT_TRUE (run.app.waitUntilSteady (shot)) << "the menu at the drop";
        saveScreenshot (shot, run.name + " new clip menu");

        // The first item is taken by a click once it is lit under the pointer.
        const juce::Rectangle<int> firstItem (menuArea.getX(), menuArea.getY() + 4, menuArea.getWidth(), 18);
        const auto unlit = run.x().grabScreen (firstItem);
        ASSERT_TRUE (moveTo ({ menuArea.getX() + menuArea.getWidth() / 3, menuArea.getY() + 13 }));
        EXPECT_TRUE (waitFor ([&] { return countPixelsChanged (unlit, run.x().grabScreen (firstItem), unlit.getBounds()) > 100; }, 5000))
            << "the menu's first item is not lit under the pointer";

        // A menu lets a button go only a quarter of a second after it opened (so that the
        // release of the press that opened it picks nothing): a click sooner is lost.
        if (const auto shownFor = (int) (juce::Time::getMillisecondCounter() - menuShownAt); shownFor < 300)
            juce::Thread::sleep (300 - shownFor);

        ASSERT_TRUE (run.xdo ({ "click", "1" }));
        EXPECT_TRUE (waitForWindowGone (run.x(), menu, 5000)) << "the menu stayed after the click on its first item";
        ASSERT_TRUE (moveTo ({ 1000, 900 }));
        ASSERT_TRUE (run.app.waitUntilSteady (shot)) << "the new clip";
        saveScreenshot (shot, run.name + " new clip");

        ASSERT_TRUE (saveWithCtrlS (run.displayName(), run.editFile));
        const auto clips = readSavedClips (run.editFile);
        ASSERT_EQ (clips.size(), clipsBefore + 1) << "no clip was made at the drop";
        int made = 0;

        for (auto& c : clips)
        {
            if (c.type != "midi")
                continue;

            // Half way across the 40 seconds shown, within a bar's snap.
            EXPECT_GT (c.start, 14.0);
            EXPECT_LT (c.start, 26.0);
            EXPECT_EQ (c.trackIndex, clips.front().trackIndex) << "not on the first track";
            ++made;
        }

        EXPECT_EQ (made, 1);
        EXPECT_EQ (readSavedViewFlag (run.editFile, "minimalTransportBar"), 0);
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
