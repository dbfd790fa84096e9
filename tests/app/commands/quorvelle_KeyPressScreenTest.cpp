// The real application on an X display of the test's own: the built-in keys Space, Home,
// End and R pressed through xdotool play, stop, move the play position and try to record,
// as the transport's time display and the screen show, in both colour schemes.

#include "../ui/transport/quorvelle_TransportScreenSupport.h"

using namespace quorvelle_app_test;

namespace
{
    /** Whether two pictures of the time display read the same: a digit that differs
        changes far more pixels than the few the display's edge may change.
    */
    bool sameReading (const juce::Image& a, const juce::Image& b)
    {
        return countDifferentPixels (a, b, 60) <= 6;
    }

    class KeyPressScreenTest  : public AppTest {};
}

TEST_F (KeyPressScreenTest, SpaceHomeEndAndRActOnTheTransportOfTheRealApplication)
{
    // A project "Songs" with an edit of 4 tracks.
    forEachTransportScheme (temp.folder, 4, [&] (TransportWindow& app)
    {
        const auto d = app.displayName();
        const auto scheme = app.scheme;
        const auto origin = app.screenArea.getPosition();
        const auto& geometry = app.geometry;
        const auto grab = [&] (juce::Rectangle<int> area) { return app.grab (area); };

        // Keys go to the main window with the pointer over the empty properties panel,
        // where no pop-up help comes up over the time display.
        const auto pointer = origin + juce::Point<int> (600, 700);
        const auto press = [&] (const char* key)
        {
            return runXdotool (d, { "mousemove", std::to_string (pointer.x), std::to_string (pointer.y),
                                    "windowfocus", "--sync", std::to_string (app.window), "key", key });
        };

        // A click there gives the edit tab the keyboard focus, as it is taken: the keys
        // after it reach the application after the click.
        ASSERT_TRUE (clickAt (d, pointer));
        const auto atStart = app.stoppedDisplay;
        saveScreenshot (app.grabWindow(), juce::String ("keys stopped ") + scheme);

        // Space plays: the display runs. Space again stops: it holds still.
        ASSERT_TRUE (press ("space"));
        juce::Image moving;
        EXPECT_TRUE (waitFor ([&] { moving = grab (geometry.timeDisplay); return ! sameImage (atStart, moving); }, 4000))
            << "Space did not start playback\n" << app.home.getLogFile().loadFileAsString() << app.output.loadFileAsString();
        saveScreenshot (app.grabWindow(), juce::String ("keys playing ") + scheme);

        ASSERT_TRUE (press ("space"));
        juce::Image held;
        EXPECT_TRUE (app.waitUntilDisplayHolds (held)) << "Space did not stop playback";
        EXPECT_FALSE (sameReading (held, atStart));

        // Home: back to the start, the display as it was before playing.
        ASSERT_TRUE (press ("Home"));
        EXPECT_TRUE (waitFor ([&] { return sameReading (atStart, grab (geometry.timeDisplay)); }, 3000))
            << "Home did not return to the start";

        // End: to the end of the edit, shown as another time.
        ASSERT_TRUE (press ("End"));
        EXPECT_TRUE (waitFor ([&] { return ! sameReading (atStart, grab (geometry.timeDisplay)); }, 3000))
            << "End did not move the play position";
        saveScreenshot (app.grabWindow(), juce::String ("keys at end ") + scheme);

        // R with no input armed: the transport says so in a bubble; nothing records,
        // so the display does not run.
        ASSERT_TRUE (press ("Home"));
        EXPECT_TRUE (waitFor ([&] { return sameReading (atStart, grab (geometry.timeDisplay)); }, 3000))
            << "Home did not return to the start";
        juce::Image beforeRecord;
        ASSERT_TRUE (waitForSteadyPicture ([&] { return app.grabWindow(); }, beforeRecord));
        ASSERT_TRUE (press ("r"));
        EXPECT_TRUE (waitFor ([&] { return countDifferentPixels (app.grabWindow(), beforeRecord, 60) > 200; }, 3000))
            << "R showed nothing";
        saveScreenshot (app.grabWindow(), juce::String ("keys record ") + scheme);
        EXPECT_TRUE (sameReading (atStart, grab (geometry.timeDisplay))) << "R started something";
    });
}
