// The real application on an X display of the test's own, opened on an edit with one
// audio clip of a sine: the clip shows its waveform in both colour schemes, a click
// selects it, xdotool drags its fade-in handle, and the edit saved with ctrl+S holds the
// longer fade.

#include "../../../quorvelle_XTestSupport.h"
#include "../../../quorvelle_XGestures.h"
#include "../../../quorvelle_ScreenTestEdits.h"
#include "../quorvelle_EditScreenWaits.h"

#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>

#include <csignal>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class AudioStripScreenTest  : public AppTest
    {
    protected:
        /** The sine clip's edit (writeSineClipEdit), the clip faded in over 2 s. */
        juce::File createEdit()
        {
            return writeSineClipEdit (temp.folder, rowTop, [] (WaveAudioClip& clip) { clip.setFadeIn (2.0); });
        }

        /** The clip's fadeIn in the saved edit, or -1. */
        static double savedFadeIn (const juce::File& editFile)
        {
            std::function<double (const juce::XmlElement&)> find = [&] (const juce::XmlElement& e) -> double
            {
                if (e.hasTagName ("CLIP"))
                    return e.getDoubleAttribute ("fadeIn", -1.0);

                for (auto* child : e.getChildIterator())
                    if (const double v = find (*child); v != -2.0)
                        return v;

                return -2.0;
            };

            if (auto xml = juce::parseXML (editFile))
                if (const double v = find (*xml); v != -2.0)
                    return v;

            return -1.0;
        }

        int rowTop = 0;
    };
}

TEST_F (AudioStripScreenTest, TheApplicationDrawsTheWaveformAndAFadeHandleDragIsSaved)
{
    ColourSchemeRuns runs;
    runs.name = "audio strip";
    // The pointer rests below the tracks, away from any strip and from the menu bar.
    runs.pointer = { 1000, 900 };
    const auto size = runs.size;

    // A first start on a fresh display is a warm-up (see the track list's screen test).
    forEachColourScheme (temp.folder, runs, [&] { return createEdit(); }, [&] (ColourSchemeRun& run)
    {
        const int listLeft = trackListTopLeft().x, rowY = trackListTopLeft().y + rowTop;

        // The clip's waveform: along the row's middle, where the sine crosses, the clip's
        // pixels differ from the lane's on both sides of it. Its edges give the time scale.
        int e0 = -1, e1 = -1;
        juce::Image shot;

        auto findClip = [&]
        {
            // Below the strip's top bar and above the waveform, the clip's body is the
            // longest run of pixels unlike the lane's (grid lines are single pixels).
            shot = run.grab();
            const int y = rowY + 22;
            const auto lane = shot.getPixelAt (listLeft + 120, y);
            e0 = e1 = -1;
            int runStart = -1;

            for (int px = listLeft + 110; px < size.x - 20; ++px)
            {
                const bool unlike = colourDistance (shot.getPixelAt (px, y), lane) > 40;

                if (unlike && runStart < 0)
                    runStart = px;

                if ((! unlike || px == size.x - 21) && runStart >= 0)
                {
                    if (px - runStart > e1 - e0)
                    {
                        e0 = runStart;
                        e1 = px - 1;
                    }

                    runStart = -1;
                }
            }

            if (e0 < 0 || e1 - e0 < 400)
                return false;

            // Loaded: the waveform is drawn at three quarters of the clip.
            const int px = e0 + (e1 - e0) * 3 / 4;
            int lit = 0;

            for (int yy = rowY + 30; yy < rowY + 100; ++yy)
                lit += colourDistance (shot.getPixelAt (px, yy), shot.getPixelAt (listLeft + 120, yy)) > 40 ? 1 : 0;

            return lit > 20;
        };

        const bool found = waitFor (findClip, run.settleTimeoutMs());

        if (run.warmUp)
            return;

        saveScreenshot (run.grab(), run.name);
        ASSERT_TRUE (found) << run.log();
        const double pixelsPerSecond = (e1 - e0) / 20.0;

        // The waveform is drawn across the whole clip: at a quarter and three quarters
        // of it the rows above and below the middle differ from the lane.
        for (double at : { 0.25, 0.75 })
        {
            const int px = e0 + juce::roundToInt ((e1 - e0) * at);
            int lit = 0;

            for (int y = rowY + 30; y < rowY + 100; ++y)
                lit += colourDistance (shot.getPixelAt (px, y), shot.getPixelAt (listLeft + 120, y)) > 40 ? 1 : 0;

            EXPECT_GT (lit, 20) << "at " << at;
        }

        // A click selects the clip; its fade-in handle, a white square, sits at the end of
        // the 2 s fade near the top of the strip.
        const int midX = (e0 + e1) / 2;
        const int expectedX = e0 + juce::roundToInt (2.0 * pixelsPerSecond);
        juce::Point<int> handle (-1, -1);
        int clicks = 0;

        EXPECT_TRUE (waitFor ([&]
        {
            // A click that reached the window while it was busy is made again, once a
            // second.
            if (clicks++ % 20 == 0)
                clickAt (run.displayName(), { midX, rowY + 90 });

            shot = run.grab();

            for (int y = rowY; y < rowY + 50 && handle.x < 0; ++y)
                for (int px = expectedX - 16; px < expectedX + 16; ++px)
                {
                    // The handle is white at 0.8 over the strip: light and grey.
                    auto whitish = [&] (juce::Colour c)
                    {
                        return c.getRed() > 190 && c.getGreen() > 190 && c.getBlue() > 190
                                && std::abs (c.getRed() - c.getBlue()) < 40;
                    };

                    if (whitish (shot.getPixelAt (px, y)) && whitish (shot.getPixelAt (px + 2, y + 2))
                         && whitish (shot.getPixelAt (px + 3, y + 1)))
                    {
                        handle = { px, y };
                        break;
                    }
                }

            return handle.x >= 0;
        }, 10000)) << "no fade-in handle near x " << expectedX << " (clip from " << e0 << " to " << e1 << ", row at " << rowY << ")";

        saveScreenshot (shot, run.name + " selected");

        if (handle.x < 0)
            return;

        // Drag it 2 s to the right: the fade-in becomes 4 s.
        const int grabX = handle.x + 3, grabY = handle.y + 3;
        const int dx = juce::roundToInt (2.0 * pixelsPerSecond);
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (grabX), std::to_string (grabY), "mousedown", "1" }));

        for (int step = 1; step <= 4; ++step)
            ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (grabX + dx * step / 4), std::to_string (grabY) }));

        ASSERT_TRUE (run.xdo ({ "mouseup", "1" }));
        juce::Image dragged;
        EXPECT_TRUE (waitForSteadyPicture (run.app, 5000, dragged)) << "the window kept changing after the fade's drag";
        saveScreenshot (dragged, run.name + " fade dragged");

        // ctrl+S saves the edit; the file then holds the new fade. A key that reached the
        // window while it was busy is pressed again every two seconds (saving twice is
        // harmless); the message says whether any save happened.
        const auto unsaved = run.editFile.getLastModificationTime();

        EXPECT_TRUE (pressCtrlSUntil (run.displayName(), [&]
        {
            return std::abs (savedFadeIn (run.editFile) - 4.0) < 2.5 / pixelsPerSecond;
        }, 10000))
            << "saved fadeIn " << savedFadeIn (run.editFile)
            << (run.editFile.getLastModificationTime() != unsaved ? " (the edit was saved)" : " (the edit was never saved)");

        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
