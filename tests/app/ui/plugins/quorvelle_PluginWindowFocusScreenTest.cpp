// The real application under Xvfb, driven with real X input: the suite's equaliser dragged
// from the plug-in selector onto a track's chain opens its window where a new plug-in's
// window opens (80 pixels right of and below the top left of the window that has the
// keys); closed by the close cross of its own title bar, it gives the keys back to the
// edit (ctrl+S saves the edit with the equaliser, with no click in the edit first); in
// both colour schemes.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../edit/quorvelle_EditScreenWaits.h"
#include "quorvelle_PluginSelectorScreenSupport.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;

namespace
{
    class PluginWindowFocusScreenTest  : public AppTest
    {
    protected:
        /** A project with an edit of four audio tracks of 60-pixel rows, the view from 0 to
            40 s with the plug-ins shown. Sets the row tops (in the track list).
        */
        juce::File createEdit()
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 4;

            return writeProjectEdit (temp.folder, setup, [this] (quorvelle_engine::Edit& edit)
            {
                auto& view = edit.getViewState();
                view.viewLeft = 0.0;
                view.viewRight = 40.0;
                view.filtersVisible = true;
                rowTops = setAudioTrackRowHeights (edit, 60.0);

                // Where a plug-in dropped goes first in the second track's chain.
                const int listWidth = 1920 - 8 - zoomBarThickness;
                connector = findFirstFilterConnectorInList (edit, *edit.getTracksOfType<quorvelle_engine::AudioTrack>()[1], listWidth)
                              .translated (4, MainWindow::menuBarHeight + MainWindowContent::tabBarDepth + 39);
            });
        }

        juce::Array<int> rowTops;
        juce::Rectangle<int> connector;
    };

    /** Whether the saved edit's track (its index among the file's tracks) holds a plug-in
        of that name (the suite's effects are hosted as external plug-ins, "vst").
    */
    bool savedTrackHoldsFilter (const juce::File& editFile, int trackIndex, const juce::String& name)
    {
        if (auto xml = juce::parseXML (editFile))
        {
            int i = 0;

            for (auto* track : xml->getChildWithTagNameIterator ("TRACK"))
            {
                if (i++ != trackIndex)
                    continue;

                for (auto* f : track->getChildWithTagNameIterator ("FILTER"))
                    if (f->getStringAttribute ("type") == "vst" && f->getStringAttribute ("name") == name)
                        return true;
            }
        }

        return false;
    }
}

TEST_F (PluginWindowFocusScreenTest, AnInsertedPluginsWindowOpensBesideTheMainWindowAndItsCloseCrossGivesTheKeysBack)
{
    const auto editFile = createEdit();
    ASSERT_GE (rowTops.size(), 4);
    juce::MemoryBlock original;
    ASSERT_TRUE (editFile.loadFileAsData (original));

    ColourSchemeRuns runs;
    runs.name = "plugin window focus";
    runs.userSettings.set ("popupHelpEnabled", "0");
    const auto size = runs.size;
    const auto geometry = measurePluginSelectorGeometry (size, {});
    ASSERT_FALSE (geometry.firstTile.isOrigin()) << "no first tile in the measured selector";

    forEachColourScheme (temp.folder, runs, [&]
    {
        EXPECT_TRUE (editFile.replaceWithData (original.getData(), original.getSize()));
        return editFile;
    },
    [&] (ColourSchemeRun& run)
    {
        auto& x = run.x();
        const int listTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth + 39;
        const auto dark = getSchemeColour (run.scheme, "dark");

        juce::Image shot;
        const bool shown = waitFor ([&] { shot = run.grab(); return countPixelsUnlike (shot, { 10, listTop + rowTops[3], 80, 40 }, shot.getPixelAt (5, listTop + rowTops[3] + 50), 40) > 20; }, run.settleTimeoutMs());

        if (run.warmUp)
            return;

        ASSERT_TRUE (shown) << run.log();
        ASSERT_TRUE (run.app.waitUntilSteady (shot));

        // The selector, searched down to the equaliser, and its tile dropped before the
        // second track's first plug-in.
        openPluginSelectorAndSearch (run, geometry, dark, "QEqualiser");

        if (HasFatalFailure())
            return;

        const auto drop = connector.getCentre();
        dragFirstSelectorTileTo (run, geometry, dark, drop);

        if (HasFatalFailure())
            return;

        unsigned long window = 0;
        ASSERT_TRUE (waitFor ([&] { return (window = x.findViewableWindow ("Track 2: #QEqualiser")) != 0; }, 15000))
            << describeWindows (x, run.app.window);
        // A new plug-in has no place of its own yet: its window opens 80 pixels right of and
        // below the top left of the window that has the keyboard focus, here the main
        // window at the screen's top left, as its editor's size.
        juce::Rectangle<int> area;
        ASSERT_TRUE (waitFor ([&] { area = x.getScreenBounds (window); return area.getWidth() > 200; }, 10000));
        ASSERT_TRUE (waitForSteadyPicture (x, area, 10000, shot)) << "the equaliser's window kept changing";
        saveScreenshot (x.grabScreen ({ 0, 0, size.x, size.y }), run.name + " opened");
        EXPECT_EQ (area.getPosition(), juce::Point<int> (80, 80)) << describeWindows (x, window);

        // Its close cross, at the left of its title bar.
        ASSERT_TRUE (clickAt (run.displayName(), area.getPosition() + juce::Point<int> (12, 12)));
        ASSERT_TRUE (waitForWindowGone (x, window, 10000)) << describeWindows (x, run.app.window);
        saveScreenshot (run.grab(), run.name + " closed");

        // With no click in the edit, ctrl+S saves the edit that holds the equaliser.
        EXPECT_TRUE (run.xdo ({ "key", "ctrl+s" }));
        EXPECT_TRUE (waitFor ([&] { return savedTrackHoldsFilter (run.editFile, 1, "#QEqualiser"); }, 5000))
            << "ctrl+S after the close cross saved nothing";
    });
}
