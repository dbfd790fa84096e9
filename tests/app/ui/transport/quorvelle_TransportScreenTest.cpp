// The real application on an X display of the test's own, opened on a generated edit of
// 16 tracks: real X clicks on the transport panel's play button start playback, whose
// time display then moves, and a second click stops it, in both colour schemes.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "quorvelle_TransportGeometry.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;

namespace
{
    class TransportScreenTest  : public AppTest
    {
    protected:
        /** A project "Songs" with an edit of 16 tracks, each with a 4-second clip, shown
            in milliseconds.
        */
        juce::File createEdit()
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 16;
            setup.clipFile = [] (int track) { return quorvelle_test::getGeneratedWaveFile (track % 4, { 44100.0, 16, 4.0 }); };

            return writeProjectEdit (temp.folder, setup, [] (quorvelle_engine::Edit& edit)
            {
                edit.state.setProperty ("timecodeFormat", "millisecs", nullptr);
                edit.getViewState().setVisibleTimeRange (false, 0.0, 40.0);
            });
        }
    };
}

TEST_F (TransportScreenTest, ClickingPlayAndStopInTheRealApplicationRunsTheTimeDisplay)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    const auto editFile = createEdit();

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1600x1000x24"));
    auto& server = session.server;
    auto& x = *session.x;
    const auto d = server.displayName;

    for (auto* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        const AppHome home (temp.folder.getChildFile (juce::String (scheme).removeCharacters (" ")));
        ASSERT_TRUE (prepareJackHome (home, juce::String (scheme) != "Default", editFile));

        ChildProcess child;
        const auto output = home.home.getChildFile ("output.txt");
        unsigned long window = 0;
        ASSERT_TRUE (startApplicationWindow (child, x, { editFile.getFullPathName().toStdString() },
                                             home.getEnvironment (server.displayName, session.jack.getServerName()), output, window));
        juce::Thread::sleep (700);

        const juce::Point<int> size (1280, 800);
        ASSERT_TRUE (resizeUntilItHolds (x, window, size)) << (child.waitForExit (0) ? "the application ended with status " + juce::String (child.status) + ": " : juce::String()) << output.loadFileAsString();
        juce::Thread::sleep (300);

        const auto screenArea = x.getScreenBounds (window);
        const auto origin = screenArea.getPosition();
        const TransportGeometry geometry (screenArea.getWidth(), screenArea.getHeight());
        const auto grab = [&] (juce::Rectangle<int> area) { return x.grabScreen (area + origin); };
        const auto container = getSchemeColour (scheme, "containerBackground");

        // The edit loads in the background: the panel is there once its time display
        // shows text (ink unlike the panel's background) in its box.
        ASSERT_TRUE (waitFor ([&] { return countPixelsUnlike (grab (geometry.timeDisplay), grab (geometry.timeDisplay).getBounds(), container, 40) > 30; }, 30000))
            << home.getLogFile().loadFileAsString();
        juce::Thread::sleep (500);

        // The pointer rests on the play button before anything is compared, so that its
        // hover face is in every picture of it.
        ASSERT_TRUE (runXdotool (d, { "mousemove", std::to_string (origin.x + geometry.playButton.getCentreX()),
                                      std::to_string (origin.y + geometry.playButton.getCentreY()) }));
        juce::Thread::sleep (500);
        const auto stoppedButton = grab (geometry.playButton);
        const auto stoppedDisplay = grab (geometry.timeDisplay);
        juce::Thread::sleep (400);
        EXPECT_TRUE (sameImage (stoppedDisplay, grab (geometry.timeDisplay))) << "the display moves while stopped";
        saveScreenshot (x.grabScreen (screenArea), juce::String ("transport stopped ") + scheme);

        // Play: the button turns into a stop square and the display runs.
        ASSERT_TRUE (runXdotool (d, { "click", "1" }));

        EXPECT_TRUE (waitFor ([&] { return ! sameIcon (stoppedButton, grab (geometry.playButton)); }, 3000))
            << "the play button did not change when clicked";

        juce::Image first = grab (geometry.timeDisplay), second;
        EXPECT_TRUE (waitFor ([&] { second = grab (geometry.timeDisplay); return ! sameImage (first, second); }, 3000))
            << "the time display did not move during playback";
        juce::Thread::sleep (1500);
        saveScreenshot (x.grabScreen (screenArea), juce::String ("transport playing ") + scheme);
        saveScreenshot (grab (geometry.panel), juce::String ("transport panel playing ") + scheme);

        // Stop: the button shows its triangle again and the display holds still.
        ASSERT_TRUE (runXdotool (d, { "click", "1" }));
        EXPECT_TRUE (waitFor ([&] { return sameIcon (stoppedButton, grab (geometry.playButton)); }, 3000))
            << "the play button did not return to its triangle";
        juce::Thread::sleep (300);
        const auto held = grab (geometry.timeDisplay);
        juce::Thread::sleep (400);
        EXPECT_TRUE (sameImage (held, grab (geometry.timeDisplay))) << "the display kept moving after stop";
        EXPECT_FALSE (sameImage (held, stoppedDisplay)) << "the display did not keep the position playback reached";
        saveScreenshot (grab (geometry.panel), juce::String ("transport panel stopped ") + scheme);

        x.requestClose (window);

        if (! child.waitForExit (15000))
            ADD_FAILURE() << "the application did not quit";
    }
}
