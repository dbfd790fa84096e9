// The real application on an X display of the test's own, opened on a generated edit of
// 16 tracks: real X clicks on the transport panel's play button start playback, whose
// time display then moves, and a second click stops it, in both colour schemes.

#include "quorvelle_TransportScreenSupport.h"

using namespace quorvelle_app_test;

namespace
{
    class TransportScreenTest  : public AppTest {};
}

TEST_F (TransportScreenTest, ClickingPlayAndStopInTheRealApplicationRunsTheTimeDisplay)
{
    // A project "Songs" with an edit of 16 tracks.
    forEachTransportScheme (temp.folder, 16, [&] (TransportWindow& app)
    {
        const auto d = app.displayName();
        const auto scheme = app.scheme;
        const auto origin = app.screenArea.getPosition();
        const auto& geometry = app.geometry;
        const auto grab = [&] (juce::Rectangle<int> area) { return app.grab (area); };

        // The pointer rests on the play button before anything is compared, so that its
        // hover face is in every picture of it.
        const auto unhovered = grab (geometry.playButton);
        ASSERT_TRUE (runXdotool (d, { "mousemove", std::to_string (origin.x + geometry.playButton.getCentreX()),
                                      std::to_string (origin.y + geometry.playButton.getCentreY()) }));
        juce::Image stoppedButton;
        ASSERT_TRUE (waitFor ([&] { return ! sameImage (unhovered, grab (geometry.playButton)); }, 5000))
            << "the play button did not show the pointer over it";
        ASSERT_TRUE (waitForSteadyPicture ([&] { return grab (geometry.playButton); }, stoppedButton, 5000, { {}, 0 }));

        // Stopped, the display holds still: three grabs in a row agree pixel for pixel.
        juce::Image stoppedDisplay;
        EXPECT_TRUE (app.waitUntilDisplayHolds (stoppedDisplay)) << "the display moves while stopped";
        saveScreenshot (app.grabWindow(), juce::String ("transport stopped ") + scheme);

        // Play: the button turns into a stop square and the display runs.
        ASSERT_TRUE (runXdotool (d, { "click", "1" }));

        EXPECT_TRUE (waitFor ([&] { return ! sameIcon (stoppedButton, grab (geometry.playButton)); }, 3000))
            << "the play button did not change when clicked";

        juce::Image first = grab (geometry.timeDisplay), second;
        EXPECT_TRUE (waitFor ([&] { second = grab (geometry.timeDisplay); return ! sameImage (first, second); }, 3000))
            << "the time display did not move during playback";
        saveScreenshot (app.grabWindow(), juce::String ("transport playing ") + scheme);
        saveScreenshot (grab (geometry.panel), juce::String ("transport panel playing ") + scheme);

        // Stop: the button shows its triangle again and the display holds still.
        ASSERT_TRUE (runXdotool (d, { "click", "1" }));
        EXPECT_TRUE (waitFor ([&] { return sameIcon (stoppedButton, grab (geometry.playButton)); }, 3000))
            << "the play button did not return to its triangle";
        juce::Image held;
        EXPECT_TRUE (app.waitUntilDisplayHolds (held)) << "the display kept moving after stop";
        EXPECT_FALSE (sameImage (held, stoppedDisplay)) << "the display did not keep the position playback reached";
        saveScreenshot (grab (geometry.panel), juce::String ("transport panel stopped ") + scheme);
    });
}
