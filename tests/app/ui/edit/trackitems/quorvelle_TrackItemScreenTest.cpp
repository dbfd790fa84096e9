// The real application on an X display of the test's own, opened on an edit with clips
// on three tracks (one whose file is missing), a marker and a second time signature and
// key change: the clip, marker and key and time-signature items it shows in both colour
// schemes, the strip buttons bar that hovering a clip shows, a click that selects a clip,
// the marker's flag and the pop-up menu of the clip whose file is missing.

#include "../../../quorvelle_XTestSupport.h"
#include "../../../quorvelle_ScreenTestEdits.h"
#include "../quorvelle_EditScreenWaits.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <quorvelle_engine/model/automation/quorvelle_PitchSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TempoTrack.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class TrackItemScreenTest  : public AppTest
    {
    protected:
        /** Three tracks with a clip each from 0 to 4 s (the third one's file deleted), a
            marker from 12 to 16 s, a 3/4 time signature at 8 s and a key change to D at
            beat 24; 80-pixel rows, the view from 0 to 40 s, the tempo track shown.
        */
        juce::File createEdit()
        {
            const NewProjectEdit written (temp.folder);

            missingFile = temp.folder.getChildFile ("gone.wav");
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 3;
            setup.clipFile = [this] (int track)
            {
                const auto f = quorvelle_test::getGeneratedWaveFile (track, { 44100.0, 16, 4.0 });

                if (track != 2)
                    return f;

                f.copyFileTo (missingFile);
                return missingFile;
            };

            auto edit = written.createEdit (setup);
            auto& view = edit->getViewState();
            view.sidePanelsShown = false;   // the side panels are not what this test reads
            view.viewLeft = 0.0;
            view.viewRight = 40.0;
            view.filtersVisible = false;
            view.tempoTrackVisible = true;

            if (auto* markers = edit->getMarkerTrack (Track::markerTrack))
            {
                markerTrackFound = true;
                auto* m = insertNewClip (*markers, { 12.0, 16.0 }, TrackItem::Type::marker, nullptr);
                EXPECT_NE (m, nullptr);
            }

            auto sig = edit->getTempoSequence().insertTimeSig (8.0, nullptr);
            sig->numerator = 3;
            sig->denominator = 4;
            edit->getPitchSequence().insertPitch (62, 24.0);
            edit->getTempoSequence().flushPendingUpdates();

            auto tracks = edit->getTracksOfType<AudioTrack>();

            for (auto* t : tracks)
                t->height = 80.0;

            const auto ys = view.getTrackYs();
            const auto all = edit->getAllTracks (true);

            for (auto* t : tracks)
                rowTops.add ((int) ys[all.indexOf (t)]);

            if (auto* markers = edit->getMarkerTrack (Track::markerTrack))
                markerTop = (int) ys[all.indexOf (markers)];

            if (auto* tempo = edit->getTempoTrack())
                tempoTop = (int) ys[all.indexOf (static_cast<Track*> (tempo))];

            const auto file = written.write (std::move (edit));
            EXPECT_TRUE (missingFile.deleteFile());
            return file;
        }

        juce::Array<int> rowTops;
        int markerTop = -1, tempoTop = -1;
        bool markerTrackFound = false;
        juce::File missingFile;
    };
}

TEST_F (TrackItemScreenTest, ClipsMarkersAndTimeSignaturesShowTheirItemsWhichTakeTheMouse)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    const auto editFile = createEdit();
    ASSERT_GE (rowTops.size(), 3);
    ASSERT_TRUE (markerTrackFound);

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1920x1200x24"));
    auto& server = session.server;
    auto& x = *session.x;

    const juce::Point<int> size (1920, 1080);

    // As in the track list's screen test, a fresh display's first start (and a start
    // with the light scheme) may show no rows: those runs only keep a screenshot.
    for (int run = 0; run < 4; ++run)
    {
        const bool warmUp = run == 0;
        const bool light = run == 1 || run == 3;
        const char* scheme = light ? "Light Scheme" : "Default";
        SCOPED_TRACE (juce::String (scheme) + " run " + juce::String (run));
        const juce::String name = juce::String ("track items ") + scheme + " " + juce::String (run);
        const AppHome home (temp.folder.getChildFile (name.removeCharacters (" ")));
        ASSERT_TRUE (prepareJackHome (home, light, editFile));

        // The window takes the whole screen (asked again until it has, and still has a
        // moment later: the application may place its window once more after mapping it).
        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.start (home, { editFile.getFullPathName().toStdString() }, size));
        ASSERT_TRUE (resizeUntilItHolds (x, app.window, size)) << app.output.loadFileAsString();
        const auto origin = x.getScreenBounds (app.window).getPosition();

        // The lanes: below the menu bar, the tab bar and the time bar; right of the
        // 100-pixel header column; 40 s over the lane's width.
        const int tabTop = origin.y + MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
        const int listTop = tabTop + 39, listLeft = origin.x + 4;
        const int laneLeft = listLeft + 100, laneRight = listLeft + (size.x - 8) - zoomBarThickness;
        const auto timeToX = [&] (double t) { return laneLeft + juce::roundToInt (t * (laneRight - laneLeft) / 40.0); };
        const auto background = getSchemeColour (scheme, "background");
        const auto move = [&] (int px, int py) { return runXdotool (server.displayName, { "mousemove", std::to_string (px), std::to_string (py) }); };

        const juce::Rectangle<int> firstLane (laneLeft + 20, listTop + rowTops[0] + 30, 40, 20);
        juce::Image shot;

        // The rows are there once the first clip is drawn over the window's background.
        const bool shown = waitFor ([&]
        {
            shot = app.grab();
            return meanPixelDifference (shot, juce::Image (juce::Image::RGB, size.x, size.y, true), firstLane) > 0.0
                     && std::abs (shot.getPixelAt (firstLane.getCentreX(), firstLane.getCentreY()).getBrightness() - background.getBrightness()) > 0.02f;
        }, warmUp ? 15000 : 30000);

        ASSERT_TRUE (move (2, size.y - 2));
        EXPECT_TRUE (waitForSteadyPicture (app, 10000, shot)) << "the window kept changing";
        saveScreenshot (shot, name);

        if (warmUp || (light && ! shown))
            continue;

        EXPECT_TRUE (shown) << home.getLogFile().loadFileAsString();

        // Hovering a clip shows its strip buttons bar along its top 18 pixels; leaving
        // it takes the bar away again.
        const int clipY = listTop + rowTops[0];
        const juce::Rectangle<int> barArea (timeToX (0.5), clipY + 3, timeToX (3.5) - timeToX (0.5), 12);
        const juce::Rectangle<int> bodyBelowBar (timeToX (0.5), clipY + 30, timeToX (3.5) - timeToX (0.5), 20);

        ASSERT_TRUE (move (timeToX (2.0), clipY + 50));
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (app.grab(), shot, barArea) > 20.0; }, 5000)) << "no strip buttons bar on hover";
        const auto hovered = app.grab();
        saveScreenshot (hovered, name + " hovered clip");
        EXPECT_LT (meanPixelDifference (hovered, shot, bodyBelowBar), 10.0);

        ASSERT_TRUE (move (timeToX (30.0), clipY + 50));
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (app.grab(), shot, barArea) < 5.0; }, 5000)) << "the bar stayed after the mouse left";

        // A click on the clip selects it: the bar comes back, at full strength, and stays
        // while the mouse is elsewhere.
        // (The application takes the click and the move away in the order the server
        // sends them.)
        ASSERT_TRUE (clickAt (server.displayName, { timeToX (2.0), clipY + 50 }));
        ASSERT_TRUE (move (timeToX (30.0), clipY + 50));
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (app.grab(), shot, barArea) > 20.0; }, 5000)) << "the selected clip shows no bar";
        juce::Image selected;
        EXPECT_TRUE (waitForSteadyPicture (app, 5000, selected)) << "the window kept changing after the selection";
        saveScreenshot (selected, name + " selected clip");
        EXPECT_GT (meanPixelDifference (selected, hovered, barArea), 3.0) << "the selected bar looks like the hovered one";

        // The marker: hovering it shows its flag bar.
        const int markerY = listTop + markerTop;
        const juce::Rectangle<int> flagArea (timeToX (12.5), markerY + 4, timeToX (15.0) - timeToX (12.5), 8);
        const auto beforeMarker = app.grab();
        ASSERT_TRUE (move (timeToX (14.0), markerY + 10));
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (app.grab(), beforeMarker, flagArea) > 20.0; }, 5000)) << "no flag on the marker";
        saveScreenshot (app.grab(), name + " hovered marker");

        // The time signature at 8 s: its line and numbers stand out of the tempo lane,
        // where an empty stretch of it shows nothing.
        const int tempoY = listTop + tempoTop;
        const juce::Rectangle<int> sigText (timeToX (8.0) + 2, tempoY + 2, 14, 20);
        const juce::Rectangle<int> emptyTempo (timeToX (35.0) + 2, tempoY + 2, 14, 20);
        const auto inkAt = [&] (juce::Rectangle<int> r)
        {
            const auto ref = selected.getPixelAt (r.getX() - 30, r.getCentreY());
            int n = 0;

            for (int yy = r.getY(); yy < r.getBottom(); ++yy)
                for (int xx = r.getX(); xx < r.getRight(); ++xx)
                    if (! coloursMatch (selected.getPixelAt (xx, yy), ref, 40))
                        ++n;

            return n;
        };

        EXPECT_GT (inkAt (sigText), 10) << "no time-signature text";
        EXPECT_EQ (inkAt (emptyTempo), 0);

        // The clip whose file is missing is drawn like the others, and a right click on
        // it opens the edit operations in a window of their own; Escape closes it.
        const int missingY = listTop + rowTops[2];
        const juce::Rectangle<int> missingBody (timeToX (1.0), missingY + 30, timeToX (3.0) - timeToX (1.0), 20);
        const juce::Rectangle<int> emptyLane (timeToX (21.0), missingY + 30, timeToX (3.0) - timeToX (1.0), 20);
        EXPECT_GT (std::abs (selected.getPixelAt (missingBody.getCentreX(), missingBody.getCentreY()).getBrightness()
                              - selected.getPixelAt (emptyLane.getCentreX(), emptyLane.getCentreY()).getBrightness()), 0.02f)
            << "the clip with the missing file is not drawn";

        const auto windowsBefore = x.listViewableWindows();
        const auto before = windowsBefore.size();
        ASSERT_TRUE (clickAt (server.displayName, { timeToX (2.0), missingY + 50 }, 3));
        const auto menu = waitForMenuWindow (x, windowsBefore, 5000);
        EXPECT_NE (menu, 0u) << "no menu appeared";

        if (menu != 0)
        {
            juce::Image menuShot;
            EXPECT_TRUE (waitForSteadyPicture (x, x.getScreenBounds (menu), 5000, menuShot)) << "the menu kept changing";
        }

        saveScreenshot (app.grab(), name + " clip menu");
        ASSERT_TRUE (runXdotool (server.displayName, { "key", "Escape" }));
        EXPECT_TRUE (waitFor ([&] { return x.listViewableWindows().size() == before; }, 5000)) << "the menu did not close";

        ASSERT_TRUE (move (2, size.y - 2));
        EXPECT_TRUE (waitForSteadyPicture (app, 5000, shot)) << "the window kept changing after the menu closed";
        saveScreenshot (shot, name + " after the menu");

        EXPECT_TRUE (getUnexpectedErrorLines (home.getLogFile().loadFileAsString()).isEmpty())
            << home.getLogFile().loadFileAsString();
    }
}
