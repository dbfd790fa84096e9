// The real application on an X display of the test's own: the built-in keys Space, Home,
// End and R pressed through xdotool play, stop, move the play position and try to record,
// as the transport's time display and the screen show, in both colour schemes.

#include "../quorvelle_XTestSupport.h"
#include "../quorvelle_ScreenTestEdits.h"
#include "../ui/transport/quorvelle_TransportGeometry.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;

namespace
{
    /** The number of pixels of two pictures of one size that differ clearly. */
    int countDifferingPixels (const juce::Image& a, const juce::Image& b)
    {
        int n = 0;

        for (int y = 0; y < juce::jmin (a.getHeight(), b.getHeight()); ++y)
            for (int x = 0; x < juce::jmin (a.getWidth(), b.getWidth()); ++x)
                if (! coloursMatch (a.getPixelAt (x, y), b.getPixelAt (x, y), 60))
                    ++n;

        return n;
    }

    /** Whether two pictures of the time display read the same: a digit that differs
        changes far more pixels than the few the display's edge may change.
    */
    bool sameReading (const juce::Image& a, const juce::Image& b)
    {
        return countDifferingPixels (a, b) <= 6;
    }

    class KeyPressScreenTest  : public AppTest
    {
    protected:
        /** A project edit of four tracks with 4-second clips, shown in milliseconds. */
        juce::File createEdit()
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 4;
            setup.clipFile = [] (int track) { return quorvelle_test::getGeneratedWaveFile (track % 4, { 44100.0, 16, 4.0 }); };

            return writeProjectEdit (temp.folder, setup, [] (quorvelle_engine::Edit& edit)
            {
                edit.state.setProperty ("timecodeFormat", "millisecs", nullptr);
                edit.getViewState().setVisibleTimeRange (false, 0.0, 40.0);
            });
        }
    };
}

TEST_F (KeyPressScreenTest, SpaceHomeEndAndRActOnTheTransportOfTheRealApplication)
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
        ASSERT_TRUE (resizeUntilItHolds (x, window, size)) << output.loadFileAsString();
        juce::Thread::sleep (300);

        const auto screenArea = x.getScreenBounds (window);
        const auto origin = screenArea.getPosition();
        const TransportGeometry geometry (screenArea.getWidth(), screenArea.getHeight());
        const auto grab = [&] (juce::Rectangle<int> area) { return x.grabScreen (area + origin); };
        const auto container = getSchemeColour (scheme, "containerBackground");

        ASSERT_TRUE (waitFor ([&] { return countPixelsUnlike (grab (geometry.timeDisplay), grab (geometry.timeDisplay).getBounds(), container, 40) > 30; }, 30000))
            << home.getLogFile().loadFileAsString();
        juce::Thread::sleep (500);

        // Keys go to the main window with the pointer over the empty properties panel,
        // where no pop-up help comes up over the time display.
        const auto pointer = origin + juce::Point<int> (600, 700);
        const auto press = [&] (const char* key)
        {
            return runXdotool (d, { "mousemove", std::to_string (pointer.x), std::to_string (pointer.y),
                                    "windowfocus", "--sync", std::to_string (window), "key", key });
        };

        // A click there gives the edit tab the keyboard focus.
        ASSERT_TRUE (runXdotool (d, { "mousemove", std::to_string (pointer.x), std::to_string (pointer.y), "click", "1" }));
        juce::Thread::sleep (600);
        const auto atStart = grab (geometry.timeDisplay);
        saveScreenshot (x.grabScreen (screenArea), juce::String ("keys stopped ") + scheme);

        // Space plays: the display runs. Space again stops: it holds still.
        ASSERT_TRUE (press ("space"));
        juce::Image moving;
        EXPECT_TRUE (waitFor ([&] { moving = grab (geometry.timeDisplay); return ! sameImage (atStart, moving); }, 4000))
            << "Space did not start playback\n" << home.getLogFile().loadFileAsString() << output.loadFileAsString();
        juce::Thread::sleep (800);
        saveScreenshot (x.grabScreen (screenArea), juce::String ("keys playing ") + scheme);

        ASSERT_TRUE (press ("space"));
        juce::Thread::sleep (500);
        const auto held = grab (geometry.timeDisplay);
        juce::Thread::sleep (400);
        EXPECT_TRUE (sameImage (held, grab (geometry.timeDisplay))) << "Space did not stop playback";
        EXPECT_FALSE (sameReading (held, atStart));

        // Home: back to the start, the display as it was before playing.
        ASSERT_TRUE (press ("Home"));
        EXPECT_TRUE (waitFor ([&] { return sameReading (atStart, grab (geometry.timeDisplay)); }, 3000))
            << "Home did not return to the start";

        // End: to the end of the edit, shown as another time.
        ASSERT_TRUE (press ("End"));
        EXPECT_TRUE (waitFor ([&] { return ! sameReading (atStart, grab (geometry.timeDisplay)); }, 3000))
            << "End did not move the play position";
        saveScreenshot (x.grabScreen (screenArea), juce::String ("keys at end ") + scheme);

        // R with no input armed: the transport says so in a bubble; nothing records,
        // so the display does not run.
        ASSERT_TRUE (press ("Home"));
        juce::Thread::sleep (400);
        const auto beforeRecord = x.grabScreen (screenArea);
        ASSERT_TRUE (press ("r"));
        EXPECT_TRUE (waitFor ([&] { return countDifferingPixels (x.grabScreen (screenArea), beforeRecord) > 200; }, 3000))
            << "R showed nothing";
        saveScreenshot (x.grabScreen (screenArea), juce::String ("keys record ") + scheme);
        EXPECT_TRUE (sameReading (atStart, grab (geometry.timeDisplay))) << "R started something";

        x.requestClose (window);

        if (! child.waitForExit (15000))
            ADD_FAILURE() << "the application did not quit";
    }
}
