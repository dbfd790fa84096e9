// The real application on an X display of the test's own, opened on an edit whose movie
// spells out its frame numbers: the video window opened from the edit tab's "Movies"
// menu with real X input, the frame it shows at known cursor positions, after its start
// offset is changed in the offset box of the same menu, and while playing, its size
// menu, and a drag against the screen's edge, in both colour schemes.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../quorvelle_MovieFixtures.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/mainwindow/VideoOffsetDialog.h>
#include <ui/transport/CommandListComponent.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditProjectServices.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;

namespace
{
    constexpr double clipSeconds = 3.0;

    class VideoWindowScreenTest  : public AppTest
    {
    protected:
        /** A project "Songs" with an edit of two tracks, each with a 3-second clip, whose
            movie (not shown yet) is the frame-coded file; the cursor at 0.
        */
        juce::File createEdit (const juce::File& movie)
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 2;
            setup.clipFile = [] (int track) { return quorvelle_test::getGeneratedWaveFile (track, { 44100.0, 16, clipSeconds }); };

            return writeProjectEdit (temp.folder, setup, [&] (quorvelle_engine::Edit& edit)
            {
                auto& view = edit.getViewState();
                view.viewLeft = 0.0;
                view.viewRight = 10.0;
                view.cursorPosition = 0.0;
                edit.state.setProperty (ModelIds::timecodeFormat, "millisecs", nullptr);
                quorvelle_engine::setEditVideoFile (edit, movie, {});
                EXPECT_EQ (quorvelle_engine::getEditVideoFile (edit), movie);
            });
        }
    };

    /** The screen area of the edit tab's "Movies" button in a main window of that size. */
    juce::Rectangle<int> findMoviesButton (juce::Rectangle<int> window)
    {
        const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
        const int tabHeight = window.getHeight() - tabTop;
        const int controls = juce::jlimit (100, 250, juce::roundToInt (tabHeight * 0.25));
        const juce::Rectangle<int> list (4, tabTop + tabHeight - controls + 4,
                                         juce::roundToInt (window.getWidth() * 0.2) - 6, controls - 8);
        return CommandListComponent::getButtonBounds (0, 7, list.getWidth(), list.getHeight())
                 + list.getPosition() + window.getPosition();
    }
}

TEST_F (VideoWindowScreenTest, TheMoviesMenuOpensTheVideoWindowWhichShowsTheFrameAtTheCursor)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    if (! findFfmpeg().existsAsFile())
        GTEST_SKIP() << "ffmpeg is not installed";

    const auto movie = makeMovie (temp.folder.getChildFile ("coded.mp4"), frameCodedSource (8.0));
    ASSERT_TRUE (movie.existsAsFile());
    const auto editFile = createEdit (movie);

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1280x1024x24"));
    auto& x = *session.x;
    const auto& d = session.server.displayName;

    for (auto* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        const juce::String name (juce::String (scheme).removeCharacters (" "));

        // The video window opens at twice the movie's size at (100, 100).
        const AppHome home (temp.folder.getChildFile (name));
        ASSERT_TRUE (prepareJackHome (home, juce::String (scheme) != "Default", editFile));
        juce::StringPairArray properties;
        properties.set ("videoScale", "2.0");
        storeApplicationProperties (home.getPropertiesFile(), properties);

        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.start (home, { editFile.getFullPathName().toStdString() }, { 1280, 800 }))
            << home.getLogFile().loadFileAsString();
        const auto window = app.window;

        const auto screenArea = x.getScreenBounds (window);
        const auto button = findMoviesButton (screenArea);
        const auto container = getSchemeColour (scheme, "containerBackground");

        // The edit has loaded once its menu panel shows its buttons: the "Movies" button
        // is then drawn over the panel.
        EXPECT_TRUE (waitFor ([&]
        {
            const auto shot = x.grabScreen (button);
            return countPixelsUnlike (shot, shot.getBounds(), container, 30) > 20;
        }, 30000)) << home.getLogFile().loadFileAsString();
        EXPECT_TRUE (app.waitUntilSteady()) << "the loaded edit";
        EXPECT_EQ (x.findViewableWindow ("coded.mp4"), 0u) << "the video is off until it is switched on";

        // "Movies", then its first item, "Show video window", with the keys.
        // A pop-up menu is a window of its own, named "menu".
        const auto openMenu = [&] (juce::Point<int> at, const char* button)
        {
            return runXdotool (d, { "mousemove", std::to_string (at.x), std::to_string (at.y), "click", button })
                && waitFor ([&] { return x.findViewableWindow ("menu") != 0; }, 10000);
        };

        ASSERT_TRUE (openMenu (button.getCentre(), "1"));
        saveScreenshot (x.grabScreen (screenArea), "video window " + name + " Movies menu");
        ASSERT_TRUE (runXdotool (d, { "key", "Down", "key", "Return" }));

        unsigned long video = 0;
        if (! waitFor ([&] { return (video = x.findViewableWindow ("coded.mp4")) != 0; }, 10000))
        {
            saveScreenshot (x.grabScreen ({ 0, 0, 1280, 1024 }), "video window " + name + " not shown");
            FAIL() << "no video window: " << home.getLogFile().loadFileAsString();
        }

        const auto videoArea = [&] { return x.getScreenBounds (video); };
        EXPECT_TRUE (waitFor ([&] { return videoArea() == juce::Rectangle<int> (100, 100, 2 * movieWidth, 2 * movieHeight); }, 5000))
            << videoArea().toString();

        const auto shownFrame = [&] { return readFrameCode (x.grabScreen (videoArea())); };

        // The edit's keys go to the main window, with the pointer over the empty
        // properties panel, where no pop-up help comes up.
        const auto pressEditKey = [&] (const char* key)
        {
            return runXdotool (d, { "mousemove", "900", "720", "windowfocus", "--sync", std::to_string (window), "key", key });
        };
        const auto waitForFrame = [&] (int frame) { return waitFor ([&] { return shownFrame() == frame; }, 5000); };

        // At the cursor's 0 s: frame 0.
        EXPECT_TRUE (waitForFrame (0)) << shownFrame();
        saveScreenshot (x.grabScreen ({ 0, 0, 1280, 1024 }), "video window " + name + " at 0 s");

        // End puts the cursor at the end of the edit (its 3-second clips): frame 75.
        ASSERT_TRUE (pressEditKey ("End"));
        EXPECT_TRUE (waitForFrame (juce::roundToInt (clipSeconds * movieFps))) << shownFrame();
        saveScreenshot (x.grabScreen ({ 0, 0, 1280, 1024 }), "video window " + name + " at 3 s");

        // Home back to 0 s; space plays: the frames count up with the edit's time.
        ASSERT_TRUE (pressEditKey ("Home"));
        EXPECT_TRUE (waitForFrame (0)) << shownFrame();
        saveScreenshot (x.grabScreen ({ 0, 0, 1280, 1024 }), "video window " + name + " home after offsets");

        if (juce::String (scheme) == "Default")
        {
            const auto started = juce::Time::getMillisecondCounterHiRes();
            ASSERT_TRUE (pressEditKey ("space"));
            EXPECT_TRUE (waitFor ([&] { return shownFrame() >= 25; }, 8000)) << "the movie did not play";
            const double seconds = (juce::Time::getMillisecondCounterHiRes() - started) * 0.001;
            const int frame = shownFrame();
            saveScreenshot (x.grabScreen ({ 0, 0, 1280, 1024 }), "video window " + name + " playing");
            ASSERT_TRUE (pressEditKey ("space"));

            // In step with the wall clock within the time a frame takes to reach the screen.
            EXPECT_LE (frame, juce::roundToInt ((seconds + 0.3) * movieFps) + 1) << seconds << " s";

            // Stopped, the picture stays; Home shows the first frame again.
            juce::Thread::sleep (300);
            const int stoppedAt = shownFrame();
            juce::Thread::sleep (400);
            EXPECT_EQ (shownFrame(), stoppedAt);

            // The window menu's "Normal size" (its fifth item) halves it.
            ASSERT_TRUE (openMenu (videoArea().getCentre(), "3"));
            saveScreenshot (x.grabScreen ({ 0, 0, 1280, 1024 }), "video window " + name + " menu");
            ASSERT_TRUE (runXdotool (d, { "key", "Down", "key", "Down", "key", "Down", "key", "Down", "key", "Down", "key", "Return" }));
            EXPECT_TRUE (waitFor ([&] { return videoArea().getWidth() == movieWidth && videoArea().getHeight() == movieHeight; }, 5000))
                << videoArea().toString();

            // Dragged far past the top-left corner, it stops with all of it on the screen.
            const auto from = videoArea().getCentre();
            ASSERT_TRUE (runXdotool (d, { "mousemove", std::to_string (from.x), std::to_string (from.y), "mousedown", "1",
                                          "mousemove", std::to_string (from.x - 50), std::to_string (from.y - 50),
                                          "mousemove", "2", "2", "mouseup", "1" }));
            EXPECT_TRUE (waitFor ([&] { return videoArea().getPosition() == juce::Point<int>(); }, 5000)) << videoArea().toString();
            EXPECT_GE (shownFrame(), 0) << "the picture is not whole after the drag";

            // "Keep window on top" (the second item) builds the window anew, where the
            // old one was and showing the same picture.
            const int before = shownFrame();
            ASSERT_TRUE (openMenu (videoArea().getCentre(), "3"));
            ASSERT_TRUE (runXdotool (d, { "key", "Down", "key", "Down", "key", "Return" }));
            const auto old = video;
            EXPECT_TRUE (waitFor ([&] { video = x.findViewableWindow ("coded.mp4"); return video != 0 && video != old; }, 10000));
            EXPECT_TRUE (waitFor ([&] { return videoArea() == juce::Rectangle<int> (0, 0, movieWidth, movieHeight); }, 5000))
                << videoArea().toString();
            EXPECT_TRUE (waitForFrame (before)) << shownFrame();
            saveScreenshot (x.grabScreen ({ 0, 0, 1280, 1024 }), "video window " + name + " rebuilt on top");

            // And past the bottom-right corner of the 1280 × 1024 screen.
            const auto start = videoArea().getCentre();
            ASSERT_TRUE (runXdotool (d, { "mousemove", std::to_string (start.x), std::to_string (start.y), "mousedown", "1",
                                          "mousemove", std::to_string (start.x + 50), std::to_string (start.y + 50),
                                          "mousemove", "1278", "1022", "mouseup", "1" }));
            EXPECT_TRUE (waitFor ([&] { return videoArea() == juce::Rectangle<int> (1280 - movieWidth, 1024 - movieHeight, movieWidth, movieHeight); }, 5000))
                << videoArea().toString();
        }

        ASSERT_TRUE (pressEditKey ("End"));
        EXPECT_TRUE (waitForFrame (juce::roundToInt (clipSeconds * movieFps))) << shownFrame();

        // End again, then "Movies", its third item: the offset box. Its seconds field (found where the
        // box lays it out) clicked, a digit typed and "OK" or "Cancel" clicked; with the
        // cursor at 3 s, a 2-second offset shows the movie's frame at 1 s.
        const auto setOffsetSeconds = [&] (const char* digit, bool ok, const juce::String& shotName)
        {
            if (! openMenu (button.getCentre(), "1")
                 || ! runXdotool (d, { "key", "Down", "key", "Down", "key", "Down", "key", "Return" }))
                return false;

            unsigned long box = 0;

            if (! waitFor ([&] { return (box = x.findViewableWindow ("Change video timecode offset")) != 0; }, 10000))
                return false;

            auto boxEdit = quorvelle_engine::Edit::createNewEdit();
            boxEdit->state.setProperty (ModelIds::timecodeFormat, "millisecs", nullptr);
            VideoOffsetDialog layout (*boxEdit, 0.0);
            layout.getTimeField().buildPartsIfNeeded();
            layout.getTimeField().resized();
            auto* seconds = layout.getTimeField().getPartWithIndex (1);

            if (seconds == nullptr)
                return false;

            const auto boxArea = x.getScreenBounds (box);
            const auto secondsAt = boxArea.getPosition() + layout.getTimeField().getPosition() + seconds->getBounds().getCentre();
            const auto buttonAt = boxArea.getPosition() + (ok ? layout.getOkButton() : layout.getCancelButton()).getBounds().getCentre();
            saveScreenshot (x.grabScreen ({ 0, 0, 1280, 1024 }), "video offset box " + name + " " + shotName);

            return runXdotool (d, { "mousemove", std::to_string (secondsAt.x), std::to_string (secondsAt.y), "click", "1",
                                    "key", digit })
                && clickAt (d, buttonAt)
                && waitFor ([&] { return x.findViewableWindow ("Change video timecode offset") == 0; }, 10000);
        };

        ASSERT_TRUE (setOffsetSeconds ("2", true, "at 0 s"));
        EXPECT_TRUE (waitForFrame (juce::roundToInt ((clipSeconds - 2.0) * movieFps))) << shownFrame();
        saveScreenshot (x.grabScreen ({ 0, 0, 1280, 1024 }), "video window " + name + " offset 2 s");

        // Cancelled, the offset stays; set back to 0, the frame at 3 s comes back.
        ASSERT_TRUE (setOffsetSeconds ("0", false, "at 2 s"));
        EXPECT_TRUE (waitForSteadyPicture ([&] { return x.grabScreen (videoArea()); }, 5000, { {}, 0 })) << "the picture after the cancel";
        EXPECT_EQ (shownFrame(), juce::roundToInt ((clipSeconds - 2.0) * movieFps));
        ASSERT_TRUE (setOffsetSeconds ("0", true, "at 2 s again"));
        EXPECT_TRUE (waitForFrame (juce::roundToInt (clipSeconds * movieFps))) << shownFrame();

        EXPECT_TRUE (getUnexpectedErrorLines (home.getLogFile().loadFileAsString()).isEmpty())
            << home.getLogFile().loadFileAsString();

        // Closing the main window ends the program; the video window goes with it.
        EXPECT_TRUE (app.quit (20000)) << app.output.loadFileAsString();
    }
}
