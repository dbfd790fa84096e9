// The real application under Xvfb, opened on an edit of two audio tracks whose first
// track takes the JACK server's first input, armed, while a client of the test plays a
// tone into it: "Show big input level meters" in the Options menu, chosen with real X
// input, covers both lanes, the first with a meter lit by the tone, the second empty;
// chosen again, it takes the covers away. In both colour schemes.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../../quorvelle_JackTestSupport.h"
#include "../render/quorvelle_RenderDialogDriver.h"
#include "quorvelle_LanesOnScreen.h"

#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class BigInputMetersScreenTest  : public AppTest
    {
    protected:
        /** Two empty audio tracks 120 pixels high; the first takes "Input 1", armed. The
            lanes are measured for a window of that size.
        */
        juce::File createEdit (juce::Point<int> windowSize)
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 2;
            setup.clipFile = [] (int) { return juce::File(); };
            juce::String firstTrack;

            const auto file = writeProjectEdit (temp.folder, setup, [&] (Edit& edit)
            {
                // A new edit has more tracks than the test's.
                const auto extra = edit.getTracksOfType<AudioTrack>();

                for (int i = extra.size(); --i >= 2;)
                    edit.deleteTrack (extra[i]);

                setAudioTrackRowHeights (edit, 120.0);
                edit.getViewState().setVisibleTimeRange (false, 0.0, 40.0);
                firstTrack = edit.getTracksOfType<AudioTrack>()[0]->itemID.toString();
                lanes = LanesOnScreen::measure (edit, windowSize);
            });

            EXPECT_TRUE (storeArmedInputAssignment (file, "Input 1", firstTrack));
            return file;
        }

        LanesOnScreen lanes;
    };

    /** The area of a lane that its big meter takes: 4 pixels in, 28 short of its right
        edge, at most 60 pixels high.
    */
    juce::Rectangle<int> meterArea (juce::Rectangle<int> lane)
    {
        return { lane.getX() + 4, lane.getY(), lane.getWidth() - 32, juce::jmin (juce::roundToInt (0.9 * lane.getHeight()), 60) };
    }

    /** The left half of the meter's bar, below its scale: dark until a level lights it. */
    juce::Rectangle<int> barArea (juce::Rectangle<int> lane)
    {
        const auto holder = meterArea (lane);
        const int top = holder.getY() + holder.getHeight() / 2;
        return { holder.getX() + 50, top + 3, (holder.getWidth() - 50) / 2, holder.getBottom() - top - 6 };
    }

    /** The pixels of the area that pass the test. */
    int countPixels (const juce::Image& shot, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test)
    {
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += test (shot.getPixelAt (x, y)) ? 1 : 0;

        return n;
    }

    /** A lit segment of the bar is green in both schemes; an unlit one black. */
    bool isLitBar (juce::Colour c)      { return c.getGreen() > c.getRed() + 60 && c.getGreen() > c.getBlue() + 30; }
    bool isUnlitBar (juce::Colour c)    { return std::max ({ c.getRed(), c.getGreen(), c.getBlue() }) < 12; }

    /** The strip of a lane right of its meter, which only the cover's fill reaches. */
    juce::Rectangle<int> rightOfMeter (juce::Rectangle<int> lane)
    {
        return { lane.getRight() - 24, lane.getY() + 4, 18, lane.getHeight() - 8 };
    }
}

TEST_F (BigInputMetersScreenTest, TheOptionsMenuCoversTheLanesWithMetersThatShowTheInputsTone)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1920x1200x24"));
    ToneClient tone (JackLibrary::get());
    ASSERT_TRUE (tone.active);

    ColourSchemeRuns runs;
    runs.name = "big input meters";

    forEachColourScheme (session, temp.folder, runs, [&] { return createEdit (runs.size); }, [&] (ColourSchemeRun& run)
    {
        const auto windowArea = run.x().getScreenBounds (run.app.window);
        const auto options = findCommandListButton (windowArea, 0, 6);
        const auto container = getSchemeColour (run.scheme, "containerBackground");
        ASSERT_EQ (lanes.lanes.size(), 2);
        const auto first = lanes.lanes[0], second = lanes.lanes[1];
        ASSERT_GT (first.getWidth(), 400);

        // Loaded once the Options button shows its caption.
        const bool loaded = waitFor ([&] { return countPixelsUnlike (run.grab(), options - windowArea.getPosition(), container, 40) > 30; },
                                     run.settleTimeoutMs());

        if (run.warmUp)
            return;

        ASSERT_TRUE (loaded) << run.log();
        const auto before = run.grab();

        // The tone goes into the engine's first input, which the edit arms on track 1.
        const auto enginePort = quorvelle_test::JackServer::findEnginePort ("in_1");
        ASSERT_TRUE (enginePort.isNotEmpty());
        ASSERT_TRUE (quorvelle_test::JackServer::connectPorts (juce::String ("qvfeed:out"), enginePort));

        // Covered: the strip right of the meter is the cover's fill. Lit: the tone lights
        // the first half of the meter's bar; the second lane's cover has no meter at all.
        const auto covered = [&] (const juce::Image& shot, juce::Rectangle<int> lane)
        {
            const auto strip = rightOfMeter (lane);
            return countPixelsUnlike (shot, strip, container, 8) < strip.getWidth() * strip.getHeight() / 4;
        };

        const auto litPixels = [&] (const juce::Image& shot, juce::Rectangle<int> lane)
        {
            return countPixels (shot, barArea (lane), isLitBar);
        };

        const auto barPixels = [&] (const juce::Image& shot, juce::Rectangle<int> lane)
        {
            return countPixels (shot, barArea (lane), [] (juce::Colour c) { return isLitBar (c) || isUnlitBar (c); });
        };

        ASSERT_FALSE (covered (before, first)) << "the lane's own fill is the cover's";

        // "Show big input level meters", the tenth item of the Options menu.
        const std::vector<std::string> toTheItem { "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down",
                                                   "Down", "Return" };
        juce::Image shot;
        const auto metersShown = [&]
        {
            shot = run.grab();
            return covered (shot, first) && covered (shot, second)
                && litPixels (shot, first) > barArea (first).getWidth() * barArea (first).getHeight() / 2
                && barPixels (shot, second) == 0;
        };

        bool shown = false;

        for (int attempt = 0; attempt < 3 && ! shown; ++attempt)
            if (chooseFromMenuWithKeys (run.x(), run.displayName(), options.getCentre(), toTheItem))
                shown = waitFor (metersShown, 10000);

        saveScreenshot (shot, run.name);
        ASSERT_TRUE (shown) << "lit " << litPixels (shot, first) << " of " << barArea (first).toString() << ", second lane "
                            << barPixels (shot, second)
                            << ", covered " << covered (shot, first) << covered (shot, second) << "\n" << run.log();

        // Chosen again, the covers go and the lanes show as before.
        bool gone = false;

        for (int attempt = 0; attempt < 3 && ! gone; ++attempt)
            if (chooseFromMenuWithKeys (run.x(), run.displayName(), options.getCentre(), toTheItem))
                gone = waitFor ([&]
                {
                    shot = run.grab();
                    return meanPixelDifference (shot, before, rightOfMeter (first)) < 2.0
                        && meanPixelDifference (shot, before, rightOfMeter (second)) < 2.0;
                }, 10000);

        EXPECT_TRUE (gone) << "the covers stayed";
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
