// The real application on an X display of the test's own, its web service a plain-http
// server of the test's own on 127.0.0.1: the Projects tab's "Download demo songs" button
// opens the dialog with the service's songs, a click ticks one, "Download" fetches it and
// unpacks its project into the projects folder. In both colour schemes.

#include "../quorvelle_XTestSupport.h"
#include "../quorvelle_ScreenTestEdits.h"
#include "../quorvelle_LocalHttpsServer.h"

#include <misc/AppRequests.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/mainwindow/ProjectTab.h>
#include <quorvelle_HandMadeArchive.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;

namespace
{
    class DemoSongDialogScreenTest  : public AppTest
    {
    protected:
        juce::File createEdit()
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 1;
            return writeProjectEdit (temp.folder, setup);
        }
    };
}

TEST_F (DemoSongDialogScreenTest, TheProjectsTabsButtonDownloadsATickedSongAndUnpacksItsProject)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    // The song: an archive of one project file and a note.
    const auto songProject = createEdit().getSiblingFile ("Songs.quorvelle");
    ASSERT_TRUE (songProject.existsAsFile());
    juce::MemoryBlock projectBytes;
    ASSERT_TRUE (songProject.loadFileAsData (projectBytes));
    quorvelle_test::HandMadeArchive archive;
    archive.members.push_back ({ "Song/Song.quorvelle", projectBytes });
    archive.add ("Song/notes.txt", "Play it loud");
    const auto archiveBytes = archive.build();

    juce::String baseURL;
    LocalHttpsServer server ([&] (const HttpRequest& r)
    {
        if (r.query.contains ("request=getDemoSongs"))
            return HttpReply::text ("<SONGS><DEMOSONG id=\"demo-1\" title=\"Song\" size=\"" + juce::String ((int) archiveBytes.getSize())
                                      + "\" url=\"" + baseURL + "/songs/song.qvlarch\"/></SONGS>");

        return r.path == "/songs/song.qvlarch" ? HttpReply::bytes (archiveBytes) : HttpReply::text ("", 404);
    }, LocalHttpsServer::Certificate::plainHttp, 64);
    ASSERT_TRUE (server.isRunning());
    baseURL = server.getBaseURL();

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1920x1200x24"));
    ColourSchemeRuns runs;
    runs.name = "demo songs";
    runs.properties.set (AppRequests::baseURLProperty, baseURL);
    const auto size = runs.size;

    // The button: the foot of the projects tree's column, above the properties panel.
    const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
    const int tabHeight = size.y - tabTop - 2 * ProjectTab::margin;
    const int buttonBottom = size.y - ProjectTab::margin - ProjectTab::getPropertiesHeight (tabHeight) - ProjectTab::gap;
    const juce::Point<int> demoButton (ProjectTab::margin + ProjectTab::getTreeColumnWidth (size.x - 2 * ProjectTab::margin) / 2,
                                       buttonBottom - 12);

    forEachColourScheme (session, temp.folder, runs, [&] { return createEdit(); }, [&] (ColourSchemeRun& run)
    {
        auto& x = run.x();
        const auto str = [] (int v) { return std::to_string (v); };

        if (run.warmUp)
            return;

        // The Projects tab, laid out and drawn (it may still be laying its panels out when
        // it first shows), then its button.
        juce::Image projects;
        ASSERT_TRUE (run.app.clickAndWaitUntilAreaChanges ({ 40, 40 }, { 0, tabTop, size.x, size.y - tabTop }, projects));
        saveScreenshot (projects, run.name + " projects");
        unsigned long dialog = 0;
        ASSERT_TRUE (clickAt (run.displayName(), demoButton));
        ASSERT_TRUE (waitFor ([&] { return (dialog = x.findViewableWindow ("Get Demo Songs")) != 0; }, 15000))
            << describeWindows (x, run.app.window);

        // The list comes from the service in the background: the song's row (its tick box
        // and name, ink on the list's colour) is drawn, the same in two grabs running.
        auto area = x.getScreenBounds (dialog);
        const juce::Rectangle<int> songRow (20, 12, 120, 20);
        juce::Image listed;
        EXPECT_TRUE (waitFor ([&]
        {
            const auto previous = listed;
            area = x.getScreenBounds (dialog);
            listed = x.grabScreen (area);
            const auto listColour = listed.getPixelAt (area.getWidth() / 2, area.getHeight() / 3);
            return countPixelsUnlike (listed, songRow, listColour, 40) > 40 && previous.isValid()
                    && previous.getBounds() == listed.getBounds() && meanPixelDifference (previous, listed, songRow) == 0.0;
        }, 15000)) << "the song is not listed";
        saveScreenshot (listed, run.name + " dialog");

        // The service's one song is listed with its size: a click on its row ticks it.
        const juce::Rectangle<int> tickBox (area.getX() + 24, area.getY() + 14, 16, 16);
        const auto unticked = x.grabScreen (tickBox);
        ASSERT_TRUE (run.xdo ({ "mousemove", str (tickBox.getCentreX()), str (tickBox.getCentreY()), "click", "1" }));
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (x.grabScreen (tickBox), unticked, unticked.getBounds()) > 5.0; }, 15000))
            << "the song's row was not ticked";
        saveScreenshot (x.grabScreen (area), run.name + " ticked");

        // "Download" closes the dialog and fetches the song into the projects folder
        // the dialog names (the home's Documents), unpacked into a folder of its own.
        ASSERT_TRUE (clickAt (run.displayName(), { area.getX() + area.getWidth() * 3 / 4, area.getBottom() - 15 }));
        EXPECT_TRUE (waitFor ([&] { return x.findViewableWindow ("Get Demo Songs") == 0; }, 10000)) << "the dialog stayed";

        const auto songFolder = run.home.home.getChildFile ("Documents/Song");
        EXPECT_TRUE (waitFor ([&] { return songFolder.getChildFile ("Song.quorvelle").existsAsFile()
                                             && songFolder.getChildFile ("notes.txt").existsAsFile(); }, 20000))
            << "no unpacked song in " << songFolder.getFullPathName();
        juce::MemoryBlock unpacked;
        EXPECT_TRUE (songFolder.getChildFile ("Song.quorvelle").loadFileAsData (unpacked));
        EXPECT_TRUE (unpacked == projectBytes) << "the unpacked project differs from the song's";
        EXPECT_EQ (songFolder.getChildFile ("notes.txt").loadFileAsString(), "Play it loud");
        juce::Image downloaded;
        EXPECT_TRUE (run.app.waitUntilSteady (downloaded)) << "the window after the download";
        saveScreenshot (downloaded, run.name + " downloaded");

        const auto requests = server.getRequests();
        EXPECT_TRUE (std::any_of (requests.begin(), requests.end(), [] (const HttpRequest& r) { return r.path == "/songs/song.qvlarch"; }));
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
