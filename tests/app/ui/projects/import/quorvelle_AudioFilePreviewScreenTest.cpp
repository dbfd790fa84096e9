// The preview beside the import chooser in the real application under Xvfb, on the JACK
// device: a click on a WAV file shows the preview's buttons, Play starts the file and the
// button then reads "Stop", and a second click stops it and brings "Play" back.

#include "../../../import/quorvelle_ImportScreenSupport.h"

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class AudioFilePreviewScreenTest  : public AppTest
    {
    protected:
        /** A project "Songs", closed again, and a folder with one WAV file beside it. */
        juce::File createProject()
        {
            const auto file = createClosedSongsProject (temp.folder);

            session = temp.folder.getChildFile ("Session");
            session.createDirectory();
            quorvelle_test::getGeneratedWaveFile (0, { 44100.0, 16, 20.0 }).copyFileTo (session.getChildFile ("Take 1.wav"));
            return file;
        }

        juce::File session;
    };
}

TEST_F (AudioFilePreviewScreenTest, APlayingPreviewReadsStopAndPlayAgainOnceStopped)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    const auto projectFile = createProject();
    JackScreenSession screen;
    ASSERT_TRUE (screen.start (temp.folder, "1600x1000x24"));
    auto& x = *screen.x;
    const auto d = screen.server.displayName;

    const AppHome home (temp.folder.getChildFile ("home"));
    ASSERT_TRUE (prepareJackHome (home, false));
    juce::StringPairArray settings;
    settings.set ("audioPreviewAutoPlay", "0");    // the file plays when Play is clicked
    ASSERT_TRUE (storeUserSettings (home, settings));
    juce::StringPairArray properties;
    properties.set ("lastpath_importFile", session.getChildFile ("Take 1.wav").getFullPathName());
    storeApplicationProperties (home.getPropertiesFile(), properties);

    ApplicationOnScreen app (screen);
    ASSERT_TRUE (app.start (home, { projectFile.getFullPathName().toStdString() }, { 1280, 800 }));
    ASSERT_TRUE (app.waitUntilSteady (10000));

    // The project's menu in the tree, its import menu, and "Import an audio or MIDI file".
    const auto area = app.getArea();
    const juce::Point<int> songs (area.getX() + 82, area.getY() + 96);
    ASSERT_TRUE (runXdotool (d, { "mousemove", std::to_string (songs.x), std::to_string (songs.y) }));

    const auto projectMenu = openMenuWith (x, [&] { return runXdotool (d, { "click", "3" }); });
    ASSERT_NE (projectMenu, 0u) << describeWindows (x, app.window);
    const auto importMenu = openMenuWith (x, [&] { return clickAt (d, getMenuRowCentre (x, projectMenu, 0)); });
    ASSERT_NE (importMenu, 0u) << describeWindows (x, app.window);
    ASSERT_TRUE (clickAt (d, getMenuRowCentre (x, importMenu, 0)));

    unsigned long chooser = 0;
    ASSERT_TRUE (waitFor ([&] { chooser = x.findViewableWindow ("Select a file to import"); return chooser != 0; }, 10000))
        << describeWindows (x, app.window) << home.getLogFile().loadFileAsString();

    juce::Image shot;
    ASSERT_TRUE (waitForSteadyPicture ([&] { return x.grabScreen (x.getScreenBounds (chooser)); }, shot));
    const auto chooserArea = x.getScreenBounds (chooser);
    saveScreenshot (shot, "preview chooser");

    // The chooser opens on the file last used, selected: the preview describes it and
    // offers Play above Auto-play at the bottom of its column, right of the file list.
    const juce::Rectangle<int> playButton (chooserArea.getRight() - 160, chooserArea.getBottom() - 100, 144, 20);
    const auto grabButton = [&] { return x.grabScreen (playButton); };
    const auto playCaption = grabButton();
    const auto differs = [] (const juce::Image& a, const juce::Image& b) { return meanPixelDifference (a, b, a.getBounds()) > 2.0; };
    ASSERT_GT (countPixelsUnlike (playCaption, playCaption.getBounds(), playCaption.getPixelAt (2, 2), 40), 20) << "no caption on the button";

    // Clicks the button, then moves the pointer away so that its caption is seen unlit.
    const auto clickButton = [&]
    {
        return clickAt (d, playButton.getCentre())
            && runXdotool (d, { "mousemove", std::to_string (chooserArea.getX() + 100), std::to_string (chooserArea.getY() + 300) });
    };

    ASSERT_TRUE (clickButton());
    juce::Image stopCaption;
    ASSERT_TRUE (waitFor ([&] { stopCaption = grabButton(); return differs (playCaption, stopCaption); }, 5000))
        << "the button still reads Play while the file plays\n" << home.getLogFile().loadFileAsString();
    ASSERT_TRUE (waitForSteadyPicture (grabButton, stopCaption));
    saveScreenshot (x.grabScreen (chooserArea), "preview playing");

    // The caption holds while the file plays (it is 20 seconds long).
    juce::Thread::sleep (1000);
    EXPECT_LT (meanPixelDifference (stopCaption, grabButton(), stopCaption.getBounds()), 2.0);

    ASSERT_TRUE (clickButton());
    EXPECT_TRUE (waitFor ([&] { return ! differs (playCaption, grabButton()); }, 5000)) << "the button did not read Play again";
    saveScreenshot (x.grabScreen (chooserArea), "preview stopped");

    ASSERT_TRUE (runXdotool (d, { "key", "Escape" }));
    EXPECT_TRUE (waitForWindowGone (x, chooser, 10000));
    EXPECT_TRUE (app.quit (15000));
    EXPECT_TRUE (logHasNoUnexpectedErrors (home));
}
