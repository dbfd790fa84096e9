// The real application on an X display of the test's own, with the tests' JACK server as
// its audio device, opened on an edit with one 20-second clip: a double-click whose second
// press is held and dragged auditions the clip from under the mouse, with an arrow above
// and below the strip at the audition's play position; released, the audition plays on
// from there (its own scrub does not end it), the arrow moves with it and goes once it
// has played past the clip's end. In the Default and the Light scheme.

#include "../quorvelle_XTestSupport.h"
#include "../quorvelle_ScreenTestEdits.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>

using namespace quorvelle_app_test;

namespace
{
    class StripPreviewScreenTest  : public AppTest {};

    /** The x of the centre of a run of 10 to 24 changed pixels along one of the rows. */
    int findShortChangedRun (const juce::Image& now, const juce::Image& before, juce::Range<int> rows, int x0, int x1)
    {
        const auto changed = [&] (int x, int y)
        {
            const auto a = now.getPixelAt (x, y), b = before.getPixelAt (x, y);
            return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()) > 60;
        };

        for (int y = rows.getStart(); y < rows.getEnd(); ++y)
        {
            int start = -1;

            for (int x = x0; x <= x1; ++x)
            {
                const bool on = x < x1 && changed (x, y);

                if (on && start < 0)
                    start = x;

                if (! on && start >= 0)
                {
                    if (x - start >= 10 && x - start <= 24)
                        return (start + x - 1) / 2;

                    start = -1;
                }
            }
        }

        return -1;
    }
}

TEST_F (StripPreviewScreenTest, AScrubbedStripPlaysOnWithAnArrowAtItsPositionThatGoesPastTheClip)
{
    ColourSchemeRuns runs;
    runs.name = "strip audition";
    const auto size = runs.size;
    int rowTop = 0;
    const auto str = [] (int v) { return std::to_string (v); };

    forEachColourScheme (temp.folder, runs, [&] { return writeSineClipEdit (temp.folder, rowTop); }, [&] (ColourSchemeRun& run)
    {
        const int listTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth + 39;
        const int rowY = listTop + rowTop;

        // The clip (10 s to 30 s) gives the lane's scale.
        juce::Image shot;
        const auto strip = waitForSteadyRun (run.app, [&] (const juce::Image& image)
        {
            return findLongestRun (image, rowY + 60, 100, size.x - 450, isStripColoured);
        }, 400, run.settleTimeoutMs(), shot);

        if (run.warmUp)
            return;

        saveScreenshot (shot, run.name + " opened");
        ASSERT_FALSE (strip.isEmpty()) << "no clip strip\n" << run.log();
        const double pixelsPerSecond = strip.getLength() / 20.0;
        const auto xAt = [&] (double t) { return juce::roundToInt (strip.getStart() + (t - 10.0) * pixelsPerSecond); };
        const int y = rowY + 60;

        // A click selects the clip; once the window has drawn that and rests, it is the
        // picture without an arrow.
        ASSERT_TRUE (clickAt (run.displayName(), { xAt (24.0), y }));
        juce::Image before = run.grab();
        EXPECT_TRUE (waitFor ([&]
        {
            const auto previous = std::exchange (before, run.grab());
            return meanPixelDifference (before, previous, before.getBounds()) < 0.01;
        }, 10000)) << "the window did not come to rest after the click";

        // The arrow: a triangle above the strip's top and one below its bottom, at one x.
        const auto findArrow = [&] (const juce::Image& now)
        {
            const int top = findShortChangedRun (now, before, { rowY - 16, rowY + 4 }, strip.getStart() - 30, strip.getEnd() + 30);
            const int bottom = findShortChangedRun (now, before, { rowY + 112, rowY + 140 }, strip.getStart() - 30, strip.getEnd() + 30);
            return top >= 0 && bottom >= 0 && std::abs (top - bottom) <= 2 ? top : -1;
        };

        // A double-click at 24 s whose second press stays down, dragged to 28 s: the
        // arrow follows the mouse.
        ASSERT_TRUE (run.xdo ({ "click", "1" }));
        ASSERT_TRUE (run.xdo ({ "mousedown", "1" }));

        for (int step = 1; step <= 4; ++step)
            ASSERT_TRUE (run.xdo ({ "mousemove", str (xAt (24.0 + step)), str (y) }));

        int arrowX = -1;
        EXPECT_TRUE (waitFor ([&] { shot = run.grab(); arrowX = findArrow (shot); return arrowX >= 0 && std::abs (arrowX - xAt (28.0)) <= 4; }, 5000))
            << "no arrow at the dragged position " << xAt (28.0) << " (found " << arrowX << ")";
        saveScreenshot (shot, run.name + " scrubbed");

        // Released: it plays on from there and the arrow moves right with it.
        ASSERT_TRUE (run.xdo ({ "mouseup", "1" }));
        EXPECT_TRUE (waitFor ([&] { shot = run.grab(); arrowX = findArrow (shot); return arrowX > xAt (28.4); }, 5000))
            << "the arrow did not move on after the release (last at " << arrowX << ")";
        saveScreenshot (shot, run.name + " playing on");

        // Past the clip's end the arrow goes, and the audition with it.
        int lastSeen = arrowX;
        EXPECT_TRUE (waitFor ([&]
        {
            shot = run.grab();
            arrowX = findArrow (shot);

            if (arrowX >= 0)
                lastSeen = arrowX;

            return arrowX < 0;
        }, 8000)) << "the arrow stayed (at " << arrowX << ")";
        EXPECT_GE (lastSeen, xAt (29.5)) << "the arrow went before the audition reached the clip's end";
        saveScreenshot (shot, run.name + " ended");

        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
