// The real application on an X display of the test's own, opened on a generated edit of
// 16 tracks with clips: the edit window it shows in both colour schemes at 1280 × 800 and
// 1920 × 1080, probed at known places, and driven with real X input (the wheel, a drag
// in the time bar, a double-click on the zoom bar and key presses).

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"

#include <ui/ColourScheme.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;

namespace
{
    /** Where the edit window's parts are in a main window of that size, as its layout
        places them: the tab below the menu bar and the tab bar, the edit window 4 pixels
        in from the tab's sides above the controls area, no side panels.
    */
    struct EditWindowGeometry
    {
        EditWindowGeometry (int width, int height)
        {
            const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
            const int tabHeight = height - tabTop;
            const int controls = juce::jlimit (100, 250, juce::roundToInt (tabHeight * 0.25));
            const int windowHeight = tabHeight - controls;
            const int windowWidth = width - 8;

            timeBar = { 4, tabTop + 6, windowWidth - zoomBarThickness, 26 };
            trackArea = { 4, tabTop + 39, windowWidth - zoomBarThickness, windowHeight - zoomBarThickness - 39 };
            horizontalZoom = { 4, tabTop + windowHeight - zoomBarThickness, windowWidth - zoomBarThickness, zoomBarThickness };
            clipLeft = timeBar.getX();
            clipWidth = timeBar.getWidth();
        }

        /** The screen x (in the window) of an edit time for a visible range: times run
            across the clip area, between the track headers and the plug-in column.
        */
        double xOf (double t, double start, double end) const
        {
            return clipLeft + clipWidth * (t - start) / (end - start);
        }

        juce::Rectangle<int> timeBar, trackArea, horizontalZoom;
        double clipLeft = 0, clipWidth = 1;
    };

    /** The middles of the runs of pixels of that colour along a row, from x0 up to x1. */
    std::vector<double> findLines (const juce::Image& shot, int y, int x0, int x1, juce::Colour colour, int tolerance)
    {
        std::vector<double> lines;
        int start = -1;

        for (int x = x0; x <= x1; ++x)
        {
            const bool ink = x < x1 && coloursMatch (shot.getPixelAt (x, y), colour, tolerance);

            if (ink && start < 0)
                start = x;
            else if (! ink && start >= 0)
            {
                lines.push_back ((start + x - 1) / 2.0);
                start = -1;
            }
        }

        return lines;
    }

    /** The whole track rows down a column through the track headers: the runs of pixels
        unlike the background between y0 and y1 (the headers, with the background between
        them), without one cut off at y1.
    */
    std::vector<juce::Range<int>> findRows (const juce::Image& shot, int x, int y0, int y1, juce::Colour background)
    {
        std::vector<juce::Range<int>> rows;
        int start = -1;

        for (int y = y0; y <= y1; ++y)
        {
            const bool header = y < y1 && ! coloursMatch (shot.getPixelAt (x, y), background, 6);

            if (header && start < 0)
                start = y;
            else if (! header && start >= 0)
            {
                if (y - start >= 10 && y < y1)
                    rows.push_back ({ start, y });

                start = -1;
            }
        }

        return rows;
    }

    class EditWindowScreenTest  : public AppTest
    {
    protected:
        /** A project "Songs" in the test's folder with an edit of 16 tracks, each with a
            4-second clip, the view from 0 to 40 s, the cursor at 10 s and the marks at 30
            and 34 s.
        */
        juce::File createEdit()
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 16;
            setup.clipFile = [] (int track) { return quorvelle_test::getGeneratedWaveFile (track % 4, { 44100.0, 16, 4.0 }); };

            return writeProjectEdit (temp.folder, setup, [&] (quorvelle_engine::Edit& edit)
            {
                auto& view = edit.getViewState();
                view.viewLeft = 0.0;
                view.viewRight = 40.0;
                view.cursorPosition = 10.0;
                view.markIn = 30.0;
                view.markOut = 34.0;
            });
        }
    };
}

TEST_F (EditWindowScreenTest, TheApplicationShowsTheEditWindowAndMovesItsViewWithTheMouseAndKeys)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    const auto editFile = createEdit();

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1920x1200x24"));
    const auto& server = session.server;
    auto& x = *session.x;

    for (auto size : { juce::Point<int> (1280, 800), juce::Point<int> (1920, 1080) })
    {
        for (auto* scheme : { "Default", "Light Scheme" })
        {
            const juce::String name = juce::String (size.x) + "x" + juce::String (size.y) + " " + scheme;
            SCOPED_TRACE (name.toStdString());

            const AppHome home (temp.folder.getChildFile (name.removeCharacters (" ")));
            const bool light = juce::String (scheme) != "Default";
            ASSERT_TRUE (prepareJackHome (home, light, editFile));

            // No pop-up help: its bubble would cover the rows the test reads. (The settings
            // file is written anew, the light scheme's setting with it.)
            juce::StringPairArray settings;
            settings.set ("popupHelpEnabled", "0");
            ASSERT_TRUE (storeUserSettings (home, userSettingsInScheme (light, settings)));

            ApplicationOnScreen app (session);
            ASSERT_TRUE (app.start (home, { editFile.getFullPathName().toStdString() }, size));
            const auto screenArea = x.getScreenBounds (app.window);
            const auto origin = screenArea.getPosition();

            EditWindowGeometry geometry (screenArea.getWidth(), screenArea.getHeight());
            const auto background = getSchemeColour (scheme, "background");
            const auto container = getSchemeColour (scheme, "containerBackground");
            // The cursor line is drawn in the colour that stands out on the containers,
            // the marks in the glow colour.
            const auto cursorColour = getContrastingColour (container);
            const auto markColour = getSchemeColour (scheme, "glow");
            const auto grab = [&] { return x.grabScreen (screenArea); };

            // The track rows, read down a column through their headers; the lines are
            // read along the middle of the lowest whole row, in its lane, away from the
            // time bar and the labels the time bar shows over the top rows.
            const int headerColumn = geometry.timeBar.getX() + 50;
            const auto rowsOf = [&] (const juce::Image& im)
            {
                return findRows (im, headerColumn, geometry.trackArea.getY(), geometry.trackArea.getBottom() - 2, background);
            };
            int row = -1;
            const auto findProbeRow = [&] (const juce::Image& im)
            {
                const auto rows = rowsOf (im);
                row = rows.size() >= 4 ? rows.back().getStart() + rows.back().getLength() / 2 : -1;
                return row >= 0;
            };
            // Until the scale is measured, the lines are looked for from the time bar's
            // first tick right of its part over the track headers (0 s, at the lanes'
            // left edge) to left of the plug-in column.
            const auto firstTickOf = [&] (const juce::Image& im)
            {
                for (int px = geometry.timeBar.getX() + 60; px < geometry.timeBar.getX() + 800; ++px)
                    if (! coloursMatch (im.getPixelAt (px, geometry.timeBar.getBottom() - 2), container, 8))
                        return px;

                return -1;
            };
            int x0 = geometry.timeBar.getX() + 60, x1 = geometry.timeBar.getRight() - 260;
            const auto cursorLines = [&] (const juce::Image& im) { return findLines (im, row, x0, x1, cursorColour, 60); };
            // The marks are drawn in the glow colour itself; a looser match would take in the
            // green automation buttons at the lanes' right end.
            const auto markLines = [&] (const juce::Image& im) { return findLines (im, row, x0, x1, markColour, 30); };
            juce::Image shot;

            // The edit loads in the background: the window is there once the track rows
            // are laid out and the cursor line and the two marks cross the lowest of them.
            const auto showsEditWindow = [&] (const juce::Image& im)
            {
                return coloursMatch (im.getPixelAt (geometry.timeBar.getX() + 200, geometry.timeBar.getY() + 2), container)
                    && (x0 = std::max (geometry.timeBar.getX() + 60, firstTickOf (im) + 2)) > 0
                    && findProbeRow (im) && cursorLines (im).size() == 1 && markLines (im).size() == 2;
            };

            EXPECT_TRUE (waitFor ([&] { shot = grab(); return showsEditWindow (shot); }, 30000))
                << home.getLogFile().loadFileAsString();

            // The window may still be settling on its size: the rows and the lines are
            // measured once the time bar reaches the window's right side and they stay
            // where they are over a few grabs in a row.
            {
                std::vector<double> lastLines;
                int same = 0;
                const auto settled = [&]
                {
                    shot = grab();

                    // Laid out for this size, the time bar has its track-kind buttons
                    // at its right end.
                    const juce::Rectangle<int> buttons (geometry.timeBar.getRight() - 66, geometry.timeBar.getY() + 3, 60, 12);

                    if (! showsEditWindow (shot) || countPixelsUnlike (shot, buttons, container, 20) < 200)
                        return (same = 0) > 0;

                    auto seen = cursorLines (shot);
                    const auto m = markLines (shot);
                    seen.insert (seen.end(), m.begin(), m.end());
                    seen.push_back (row);
                    same = seen == lastLines ? same + 1 : 0;
                    lastLines = seen;
                    return same >= 5;
                };

                EXPECT_TRUE (waitFor (settled, 10000)) << "the edit window did not settle";
            }

            saveScreenshot (shot, "hewin edit window " + name);

            // The time bar across the top of the track area, in the container colour, its
            // ticks along its bottom.
            EXPECT_COLOUR_NEAR (shot.getPixelAt (geometry.timeBar.getX() + 200, geometry.timeBar.getY() + 2), container);

            int ticks = 0;

            for (int px = geometry.timeBar.getX(); px < geometry.timeBar.getX() + 800; ++px)
                if (! coloursMatch (shot.getPixelAt (px, geometry.timeBar.getBottom() - 2), container, 8))
                    ++ticks;

            const int firstTick = firstTickOf (shot);

            EXPECT_GT (ticks, 10) << "no grid ticks along the time bar";

            // The cursor line at 10 s and the marks at 30 and 34 s lie on one scale of
            // 0 .. 40 s, whose start is right of the track headers and whose end is left
            // of the plug-in column; the later steps measure times on that scale.
            const auto cursor = cursorLines (shot);
            const auto marks = markLines (shot);
            ASSERT_EQ (cursor.size(), 1u);
            ASSERT_EQ (marks.size(), 2u);
            const double pixelsPerSecond = (marks[0] - cursor[0]) / 20.0;
            geometry.clipLeft = cursor[0] - 10.0 * pixelsPerSecond;
            geometry.clipWidth = 40.0 * pixelsPerSecond;
            EXPECT_NEAR (marks[1], geometry.xOf (34.0, 0.0, 40.0), 3.5);
            EXPECT_GT (geometry.clipLeft, geometry.timeBar.getX() + 60.0) << "the scale starts under the track headers";
            EXPECT_LT (geometry.clipLeft + geometry.clipWidth, geometry.timeBar.getRight() - 60.0) << "the scale runs under the plug-in column";
            EXPECT_GT (geometry.clipWidth, geometry.timeBar.getWidth() * 0.5);
            EXPECT_NEAR (geometry.clipLeft, firstTick, 3.0) << "0 s is not at the time bar's first tick";
            x0 = juce::roundToInt (geometry.clipLeft) + 2;
            x1 = juce::roundToInt (geometry.clipLeft + geometry.clipWidth) - 2;

            // The horizontal zoom bar along the bottom, its three buttons at its right end.
            int labels = 0;

            for (int px = geometry.horizontalZoom.getRight() - 44; px < geometry.horizontalZoom.getRight(); ++px)
                for (int py = geometry.horizontalZoom.getY(); py < geometry.horizontalZoom.getBottom(); ++py)
                    if (! coloursMatch (shot.getPixelAt (px, py), background, 20))
                        ++labels;

            EXPECT_GT (labels, 6) << "no zoom buttons at the right end of the zoom bar";

            if (juce::String (scheme) == "Default")
            {
                const auto& d = server.displayName;
                const auto bar = geometry.timeBar;
                const auto cursorX = [&] { const auto l = cursorLines (grab()); return l.empty() ? -1.0 : l[0]; };

                // The wheel over the time bar at 20 s zooms in about it.
                const int middle = juce::roundToInt (geometry.xOf (20.0, 0.0, 40.0));
                ASSERT_TRUE (runXdotool (d, { "mousemove", std::to_string (origin.x + middle), std::to_string (origin.y + bar.getCentreY()) }));
                ASSERT_TRUE (runXdotool (d, { "click", "4" }));
                const double t = 40.0 * (middle - geometry.clipLeft) / geometry.clipWidth;
                const double f = 1.0 - 0.7 * (50.0 / 256.0);
                const double left = t - t * f, right = t + (40.0 - t) * f;
                EXPECT_TRUE (waitFor ([&] { return std::abs (cursorX() - geometry.xOf (10.0, left, right)) < 3.0; }, 5000))
                    << cursorX() << " instead of " << geometry.xOf (10.0, left, right);
                shot = grab();
                saveScreenshot (shot, "hewin edit window " + name + " after the wheel");

                // Ctrl and the wheel zoom the tracks, not the time.
                ASSERT_TRUE (runXdotool (d, { "keydown", "ctrl", "click", "5", "keyup", "ctrl" }));
                const auto rowsBefore = rowsOf (shot);
                EXPECT_TRUE (waitFor ([&] { shot = grab(); return rowsOf (shot) != rowsBefore && findProbeRow (shot); }, 5000))
                    << "the track rows did not change height";
                EXPECT_NEAR (cursorX(), geometry.xOf (10.0, left, right), 3.0);

                // A drag in the time bar away from the cursor scrolls: 100 pixels left
                // brings 100 pixels' worth of later time into view.
                const int from = juce::roundToInt (geometry.clipLeft + geometry.clipWidth * 3.0 / 4.0);
                ASSERT_TRUE (runXdotool (d, { "mousemove", std::to_string (origin.x + from), std::to_string (origin.y + bar.getCentreY()),
                                           "mousedown", "1", "mousemove", std::to_string (origin.x + from - 50), std::to_string (origin.y + bar.getCentreY()),
                                           "mousemove", std::to_string (origin.x + from - 100), std::to_string (origin.y + bar.getCentreY()), "mouseup", "1" }));
                const double scrolled = 100.0 * (right - left) / geometry.clipWidth;
                EXPECT_TRUE (waitFor ([&] { return std::abs (cursorX() - geometry.xOf (10.0, left + scrolled, right + scrolled)) < 3.0; }, 5000))
                    << cursorX() << " instead of " << geometry.xOf (10.0, left + scrolled, right + scrolled);

                // Space plays: the cursor line moves on by itself; space again stops it.
                ASSERT_TRUE (runXdotool (d, { "mousemove", std::to_string (origin.x + bar.getCentreX()), std::to_string (origin.y + geometry.trackArea.getCentreY()),
                                           "key", "space" }));
                const double before = cursorX();
                EXPECT_TRUE (waitFor ([&] { return cursorX() > before + 20.0; }, 8000)) << "the cursor did not follow playback";
                ASSERT_TRUE (runXdotool (d, { "key", "space" }));
                saveScreenshot (grab(), "hewin edit window " + name + " after playing");

                // A double-click on the zoom bar fits the edit (its 4-second clips) into
                // the view: 10 s is then beyond the view and the cursor line is hidden.
                const int zx = geometry.horizontalZoom.getX() + geometry.horizontalZoom.getWidth() / 3;
                ASSERT_TRUE (runXdotool (d, { "mousemove", std::to_string (origin.x + zx), std::to_string (origin.y + geometry.horizontalZoom.getCentreY()),
                                           "click", "--repeat", "2", "--delay", "80", "1" }));
                EXPECT_TRUE (waitFor ([&] { return cursorLines (grab()).empty(); }, 5000)) << "the view was not fitted";
                saveScreenshot (grab(), "hewin edit window " + name + " after fitting");

                // Zooming out with the wheel brings the cursor back into view; F5, the key
                // of the fit command, fits the edit again.
                ASSERT_TRUE (runXdotool (d, { "mousemove", std::to_string (origin.x + bar.getCentreX()), std::to_string (origin.y + bar.getCentreY()),
                                           "click", "5", "click", "5", "click", "5", "click", "5", "click", "5", "click", "5" }));
                EXPECT_TRUE (waitFor ([&] { return ! cursorLines (grab()).empty(); }, 5000)) << "zooming out did not bring the cursor back";
                ASSERT_TRUE (runXdotool (d, { "key", "F5" }));
                EXPECT_TRUE (waitFor ([&] { return cursorLines (grab()).empty(); }, 5000)) << "F5 did not fit the edit";
            }

            EXPECT_TRUE (getUnexpectedErrorLines (home.getLogFile().loadFileAsString()).isEmpty())
                << home.getLogFile().loadFileAsString();

            // The Default runs leave the edit changed: the application is ended at once, not
            // asked to close (which would wait on its question whether to save).
            app.close (0);
        }
    }
}
