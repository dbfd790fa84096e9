// The real application on an X display of the test's own: a click on a track header shows
// the track's panel in the properties panel, a click on its mute row mutes the track (its
// header lights up), and a click on the tempo track's time signature shows its panel,
// where a typed signature changes the edit; in both colour schemes, with screenshots.

#include "quorvelle_PanelScreenGeometry.h"
#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/properties/UIPropertyPanel.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TempoTrack.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;

namespace
{
    class PropertyPanelsScreenTest  : public AppTest
    {
    protected:
        /** A project with an edit of 4 tracks with clips and 60-pixel rows. Sets the row
            tops (in the track list) of the audio tracks and of the tempo track.
        */
        juce::File createEdit()
        {
            const NewProjectEdit written (temp.folder);

            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 4;
            setup.clipFile = [] (int track) { return quorvelle_test::getGeneratedWaveFile (track % 4, { 44100.0, 16, 4.0 }); };
            auto edit = written.createEdit (setup);

            auto& view = edit->getViewState();

            view.sidePanelsShown = false;   // the side panels are not what this test reads
            view.viewLeft = 0.0;
            view.viewRight = 40.0;
            view.filtersVisible = true;
            view.cursorPosition = 8.0;

            auto tracks = edit->getTracksOfType<quorvelle_engine::AudioTrack>();

            for (auto* t : tracks)
                t->height = 60.0;

            const auto ys = view.getTrackYs();
            const auto all = edit->getAllTracks (true);

            for (auto* t : tracks)
                rowTops.add ((int) ys[all.indexOf (t)]);

            if (auto* tempo = edit->getTempoTrack())
                tempoTop = (int) ys[all.indexOf (tempo)];

            return written.write (std::move (edit));
        }

        juce::Array<int> rowTops;
        int tempoTop = -1;
    };
}

TEST_F (PropertyPanelsScreenTest, ClickedTracksAndTimeSignaturesShowTheirPanelsAndTheirRowsChangeTheEdit)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    const auto editFile = createEdit();
    ASSERT_GE (rowTops.size(), 4);

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1920x1200x24"));
    auto& server = session.server;
    const juce::Point<int> size (1920, 1080);

    for (const char* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        const juce::String name = juce::String ("property panels ") + scheme;
        const AppHome home (temp.folder.getChildFile (name.removeCharacters (" ")));
        ASSERT_TRUE (prepareJackHome (home, juce::String (scheme) != "Default", editFile));

        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.start (home, { editFile.getFullPathName().toStdString() }, size));

        // The edit tab fills the window below the menu and tab bars; the properties panel
        // sits in the middle of its bottom quarter, and its rows on a grid of 32 columns
        // and 8 rows under a free top row (as the edit tab and the panel holder lay them out).
        const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
        const PanelScreenGeometry geometry (size);
        const auto holder = geometry.holder, panel = geometry.panel;

        const auto rowCentre = [&] (int gx, int gy, int gw) { return geometry.rowCentre (gx, gy, gw); };

        const auto click = [&] (juce::Point<int> p) { return clickAt (server.displayName, p); };

        const int listTop = tabTop + 39, listLeft = 4, listRight = listLeft + size.x - 8 - zoomBarThickness;
        const auto background = getSchemeColour (scheme, "background");
        const juce::Rectangle<int> firstHeader (listLeft + 12, listTop + rowTops[0] + 30, 40, 20);

        juce::Image empty;
        EXPECT_TRUE (waitFor ([&]
        {
            empty = app.grab();
            double sum = 0;

            for (int yy = firstHeader.getY(); yy < firstHeader.getBottom(); ++yy)
                for (int xx = firstHeader.getX(); xx < firstHeader.getRight(); ++xx)
                {
                    const auto p = empty.getPixelAt (xx, yy);
                    sum += std::abs (p.getRed() - background.getRed()) + std::abs (p.getGreen() - background.getGreen());
                }

            return sum / (firstHeader.getWidth() * firstHeader.getHeight()) > 6.0;
        }, 30000)) << home.getLogFile().loadFileAsString();
        ASSERT_TRUE (app.waitUntilSteady (empty, 10000, { panel })) << "the empty panel";
        saveScreenshot (empty, name + " nothing selected");

        // A click on the second track's header selects it: the panel fills with its rows.
        // The header's mute block is read next, as it shows once the track is selected.
        const int blockX = listRight - 15, rowY = listTop + rowTops[1];
        const juce::Rectangle<int> muteArea (blockX - 6, rowY + 12, 12, 8);
        juce::Image trackPanel;
        ASSERT_TRUE (app.clickAndWaitUntilAreaChanges ({ listLeft + 60, listTop + rowTops[1] + 10 }, panel, trackPanel, 5000))
            << "no track panel appeared";
        ASSERT_TRUE (app.waitUntilSteady (trackPanel, 5000, { muteArea })) << "the selected track's header";
        saveScreenshot (trackPanel, name + " track selected");

        // The mute row (grid 0, 1, 4 wide) mutes the track: its header's mute block lights up.
        ASSERT_TRUE (click (rowCentre (0, 1, 4)));
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (app.grab(), trackPanel, muteArea) > 30.0; }, 5000))
            << "the mute row did not mute the track";
        ASSERT_TRUE (runXdotool (server.displayName, { "mousemove", "0", "0" }));
        juce::Image muted;
        EXPECT_TRUE (app.waitUntilSteady (muted));
        saveScreenshot (muted, name + " track muted from its panel");

        // The time signature at the start of the tempo track's lane: a click selects it and
        // shows its panel; a signature typed into its row changes the edit, and the lane
        // shows the new one.
        if (tempoTop >= 0)
        {
            const juce::Rectangle<int> sigArea (listLeft + 102, listTop + tempoTop + 2, 16, 30);
            juce::Image sigPanel;
            ASSERT_TRUE (app.clickAndWaitUntilAreaChanges ({ listLeft + 106, listTop + tempoTop + 8 }, panel, sigPanel, 5000))
                << "no time signature panel";
            ASSERT_TRUE (app.waitUntilSteady (sigPanel, 5000, { sigArea })) << "the selected time signature";
            saveScreenshot (sigPanel, name + " time signature selected");

            ASSERT_TRUE (click (rowCentre (0, 1, 12)));
            ASSERT_TRUE (runXdotool (server.displayName, { "key", "ctrl+a" }));
            ASSERT_TRUE (runXdotool (server.displayName, { "type", "3/4" }));
            ASSERT_TRUE (runXdotool (server.displayName, { "key", "Return" }));
            EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (app.grab(), sigPanel, sigArea) > 3.0; }, 5000))
                << "the lane does not show the typed time signature";
            ASSERT_TRUE (runXdotool (server.displayName, { "mousemove", "0", "0" }));
            juce::Image typed;
            EXPECT_TRUE (app.waitUntilSteady (typed));
            saveScreenshot (typed, name + " time signature typed");
        }

        EXPECT_TRUE (getUnexpectedErrorLines (home.getLogFile().loadFileAsString()).isEmpty())
            << home.getLogFile().loadFileAsString();

        // The edit is left as the test changed it: the application is ended at once, not
        // asked to close (which would wait on its question whether to save).
        app.close (0);
    }
}
