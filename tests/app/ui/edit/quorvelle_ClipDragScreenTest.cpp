// The real application on an X display of the test's own, opened on an edit of two
// tracks with one clip: real X drags (xdotool) move the clip to the other track by its
// bar, trim its end by its end button, are cancelled with Escape and drag its fade-in
// handle; the edit saved with ctrl+S holds what the screen showed. In the Default and
// the Light colour scheme.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "quorvelle_EditScreenWaits.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;

namespace
{
    class ClipDragScreenTest  : public AppTest
    {
    protected:
        /** A project with an edit of two audio tracks of 60-pixel rows, a clip of a
            ten-second file from 2 s to 6 s on the first, the view from 0 to 40 s and grid
            snapping off. Sets the row tops (in the track list) of the two tracks.
        */
        juce::File createEdit()
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 2;
            setup.clipFile = [] (int track) { return track == 0 ? quorvelle_test::getGeneratedWaveFile (5, { 44100.0, 16, 10.0 }) : juce::File(); };

            return writeProjectEdit (temp.folder, setup, [this] (quorvelle_engine::Edit& edit)
            {
                auto tracks = edit.getTracksOfType<quorvelle_engine::AudioTrack>();
                auto* clip = tracks[0]->getClips().getFirst();
                EXPECT_NE (clip, nullptr);

                if (clip != nullptr)
                    clip->setPosition (2.0, 4.0, 0.0);

                auto& view = edit.getViewState();
                view.viewLeft = 0.0;
                view.viewRight = 40.0;
                view.snapToTimecode = false;
                rowTops = setAudioTrackRowHeights (edit, 60.0);
            });
        }

        juce::Array<int> rowTops;
    };
}

TEST_F (ClipDragScreenTest, RealDragsMoveTrimAndCancelAClipAndTheSavedEditHoldsTheResult)
{
    const auto editFile = createEdit();
    ASSERT_GE (rowTops.size(), 2);
    juce::MemoryBlock original;
    ASSERT_TRUE (editFile.loadFileAsData (original));

    ColourSchemeRuns runs;
    runs.name = "clip drag";
    // The first starts on a fresh display (one of each scheme) are kept apart, as in the
    // track list's screen test: a screenshot, no probes.
    runs.warmUpRuns = 2;
    runs.warmUpInEachScheme = true;
    const auto size = runs.size;
    const auto str = [] (int v) { return std::to_string (v); };

    juce::Range<int> firstStrip;   // where the first probed run found the strip

    forEachColourScheme (temp.folder, runs, [&]
    {
        EXPECT_TRUE (editFile.replaceWithData (original.getData(), original.getSize()));
        return editFile;
    },
    [&] (ColourSchemeRun& run)
    {
        auto& x = run.x();

        const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
        const int listTop = tabTop + 39;

        // The strip of the clip on a row: the longest run of ink across its middle, right
        // of the headers.
        const auto stripOn = [&] (const juce::Image& shot, int row)
        {
            return findLongestRun (shot, listTop + rowTops[row] + 40, 120, size.x - 450, isClipRed);
        };

        // Moves the pointer off the strip and onto the point, so that the strip shows its
        // bar fresh under it. The application takes the moves and a press after them in the
        // order the server sends them: the press lands on the bar the last move showed.
        const auto hoverAt = [&] (int px, int py)
        {
            run.xdo ({ "mousemove", str (px), str (py + 200) });
            run.xdo ({ "mousemove", str (px), str (py) });
        };

        juce::Image shot;
        juce::Range<int> strip;
        const bool shown = waitFor ([&] { shot = run.grab(); strip = stripOn (shot, 0); return strip.getLength() > 60; }, run.settleTimeoutMs());

        if (run.warmUp)
            return;

        if (! shown)
        {
            saveScreenshot (shot, run.name + " no strip");
            juce::String pixels;

            for (int px = 120; px < 400; px += 20)
                pixels << px << ": " << shot.getPixelAt (px, listTop + rowTops[0] + 40).toDisplayString (false) << "  ";

            FAIL() << "no strip on the first track; along its row " << pixels << "\n" << run.log();
        }

        ASSERT_TRUE (waitForSteadyPicture (run.app, 10000, shot)) << "the window kept changing after the strip showed";
        strip = stripOn (shot, 0);
        saveScreenshot (shot, run.name);

        // Both schemes lay the window out alike: the strip found in the first probed run
        // must be found in the same place again.
        if (firstStrip.isEmpty())
            firstStrip = strip;

        EXPECT_NEAR (strip.getStart(), firstStrip.getStart(), 2) << describeWindows (x, run.app.window) << "\n" << run.log();
        EXPECT_NEAR (strip.getLength(), firstStrip.getLength(), 2);
        strip = firstStrip;

        // The clip lies from 2 s to 6 s: the lane's scale follows from its strip.
        const double pixelsPerSecond = strip.getLength() / 4.0;
        const auto xAt = [&] (double t) { return juce::roundToInt (strip.getStart() + (t - 2.0) * pixelsPerSecond); };
        const int row0 = listTop + rowTops[0], row1 = listTop + rowTops[1];
        ASSERT_GT (pixelsPerSecond, 20.0);

        // 1. The bar (the top 18 pixels of the strip, clear of its buttons) drags the clip
        //    1 s later onto the second track.
        const int grabX = xAt (2.0) + strip.getLength() / 4;
        const auto unhovered = shot;
        hoverAt (grabX, row0 + 9);
        EXPECT_TRUE (waitForAreaChange (run.app, unhovered, { strip.getStart(), row0 + 1, strip.getLength(), 17 }, 2.0, 5000, shot))
            << "no bar showed along the top of the strip under the pointer";
        saveScreenshot (shot, run.name + " hover");
        ASSERT_TRUE (run.xdo ({ "mousedown", "1" }));
        ASSERT_TRUE (run.xdo ({ "mousemove", str (grabX + 10), str (row0 + 12) }));
        ASSERT_TRUE (run.xdo ({ "mousemove", str (grabX + juce::roundToInt (pixelsPerSecond)), str (row1 + 9) }));

        // While the button is held the clip follows the pointer: a second later, on the
        // second track.
        juce::Range<int> moved;
        EXPECT_TRUE (waitFor ([&] { shot = run.grab(); moved = stripOn (shot, 1);
                                    return moved.getLength() > 60 && std::abs (moved.getStart() - xAt (3.0)) <= 2; }, 5000))
            << "the clip did not follow the drag onto the second track: its strip there is at " << moved.getStart()
            << ", not " << xAt (3.0);
        saveScreenshot (shot, run.name + " moving");
        ASSERT_TRUE (run.xdo ({ "mouseup", "1" }));

        EXPECT_TRUE (waitFor ([&] { shot = run.grab(); moved = stripOn (shot, 1); return moved.getLength() > 60; }, 5000))
            << "the clip did not reach the second track";
        EXPECT_TRUE (waitForSteadyPicture (run.app, 5000, shot)) << "the window kept changing after the drop";
        moved = stripOn (shot, 1);
        saveScreenshot (shot, run.name + " moved");
        EXPECT_NEAR (moved.getStart(), xAt (3.0), 2);
        EXPECT_LT (stripOn (shot, 0).getLength(), 10) << "the clip is still on the first track";

        // 2. The end button (the rightmost of the bar) trims the end 2 s later.
        const int barHeight = 18;
        const int s = juce::jmin (barHeight - 5, juce::roundToInt (moved.getLength() * 0.1));
        const int endButtonX = moved.getEnd() - 2 - s / 2 - 1;
        hoverAt (endButtonX, row1 + 9);
        ASSERT_TRUE (run.xdo ({ "mousedown", "1" }));
        ASSERT_TRUE (run.xdo ({ "mousemove", str (endButtonX + 5), str (row1 + 9) }));
        ASSERT_TRUE (run.xdo ({ "mousemove", str (endButtonX + juce::roundToInt (2.0 * pixelsPerSecond)), str (row1 + 9) }));

        // The end follows the pointer while the button is held.
        juce::Range<int> trimmed;
        EXPECT_TRUE (waitFor ([&] { shot = run.grab(); trimmed = stripOn (shot, 1);
                                    return std::abs (trimmed.getLength() - (moved.getLength() + 2.0 * pixelsPerSecond)) <= 3; }, 5000))
            << "the clip's end did not follow the drag: the strip is " << trimmed.getLength() << " pixels long";
        saveScreenshot (shot, run.name + " trimming");
        ASSERT_TRUE (run.xdo ({ "mouseup", "1" }));

        EXPECT_TRUE (waitFor ([&] { shot = run.grab(); trimmed = stripOn (shot, 1); return trimmed.getLength() > moved.getLength() + pixelsPerSecond; }, 5000))
            << "the clip's end did not move";
        EXPECT_TRUE (waitForSteadyPicture (run.app, 5000, shot)) << "the window kept changing after the trim";
        trimmed = stripOn (shot, 1);
        saveScreenshot (shot, run.name + " trimmed");
        EXPECT_NEAR (trimmed.getStart(), moved.getStart(), 2);
        EXPECT_NEAR (trimmed.getLength(), moved.getLength() + 2.0 * pixelsPerSecond, 3);

        // 3. A drag that Escape cancels leaves the clip where it was.
        const int grab2 = trimmed.getStart() + trimmed.getLength() / 4;
        hoverAt (grab2, row1 + 9);
        ASSERT_TRUE (run.xdo ({ "mousedown", "1" }));
        ASSERT_TRUE (run.xdo ({ "mousemove", str (grab2 + 10), str (row1 + 9) }));
        ASSERT_TRUE (run.xdo ({ "mousemove", str (grab2 + juce::roundToInt (5.0 * pixelsPerSecond)), str (row0 + 9) }));

        // The clip follows onto the first track, five seconds later; Escape, the button
        // still held, puts it back.
        const int draggedStart = trimmed.getStart() + juce::roundToInt (5.0 * pixelsPerSecond);
        juce::Range<int> dragged;
        EXPECT_TRUE (waitFor ([&] { shot = run.grab(); dragged = stripOn (shot, 0);
                                    return std::abs (dragged.getStart() - draggedStart) <= 2 && stripOn (shot, 1).getLength() < 10; }, 5000))
            << "the clip did not follow the drag onto the first track: its strip there is at " << dragged.getStart()
            << ", not " << draggedStart;
        saveScreenshot (shot, run.name + " before escape");
        ASSERT_TRUE (run.xdo ({ "key", "Escape" }));
        EXPECT_TRUE (waitFor ([&] { shot = run.grab(); return std::abs (stripOn (shot, 1).getStart() - trimmed.getStart()) <= 2
                                                           && stripOn (shot, 0).getLength() < 10; }, 5000))
            << "Escape did not put the dragged clip back";
        ASSERT_TRUE (run.xdo ({ "mouseup", "1" }));
        // The release after Escape moves nothing: what the saved edit holds shows it too.
        EXPECT_TRUE (waitForSteadyPicture (run.app, 5000, shot)) << "the window kept changing after the release";
        saveScreenshot (shot, run.name + " after escape");
        const auto afterEscape = stripOn (shot, 1);
        EXPECT_NEAR (afterEscape.getStart(), trimmed.getStart(), 2);
        EXPECT_NEAR (afterEscape.getLength(), trimmed.getLength(), 2);

        // 4. The fade-in handle (the small square at the strip's top left, below the bar)
        //    dragged 1 s to the right gives the clip a fade-in of 1 s.
        const int fadeX = afterEscape.getStart() + 3, fadeY = row1 + 21;
        const auto unfaded = shot;
        hoverAt (fadeX, fadeY);
        ASSERT_TRUE (run.xdo ({ "mousedown", "1" }));

        for (int step = 1; step <= 4; ++step)
            ASSERT_TRUE (run.xdo ({ "mousemove", str (fadeX + juce::roundToInt (pixelsPerSecond * step / 4)), str (fadeY) }));

        // The fade shows over the strip's first second, right of the handle.
        const juce::Rectangle<int> fadeArea (fadeX + 10, row1 + 24, juce::roundToInt (pixelsPerSecond) - 12, 32);
        EXPECT_TRUE (waitForAreaChange (run.app, unfaded, fadeArea, 2.0, 5000, shot))
            << "no fade showed over the strip's start: a mean change of " << meanPixelDifference (shot, unfaded, fadeArea);
        saveScreenshot (shot, run.name + " fading");
        ASSERT_TRUE (run.xdo ({ "mouseup", "1" }));
        EXPECT_TRUE (waitForSteadyPicture (run.app, 5000, shot)) << "the window kept changing after the fade's release";
        saveScreenshot (shot, run.name + " faded");

        // 5. Saved with ctrl+S, the edit holds the clip on the second track from 3 s to 9 s.
        const auto before = run.editFile.getLastModificationTime();
        ASSERT_TRUE (run.xdo ({ "mousemove", str (size.x - 300), str (row1 + 40) }));
        ASSERT_TRUE (run.xdo ({ "key", "ctrl+s" }));
        // A file still being written reads as no clips.
        std::vector<SavedClip> clips;
        EXPECT_TRUE (waitFor ([&] { return run.editFile.getLastModificationTime() != before
                                            && ! (clips = readSavedClips (run.editFile)).empty(); }, 10000)) << "the edit was not saved";
        ASSERT_EQ (clips.size(), (size_t) 1);
        const double tolerance = 2.0 / pixelsPerSecond;
        EXPECT_EQ (clips[0].trackIndex, 1);
        EXPECT_NEAR (clips[0].start, 3.0, tolerance);
        EXPECT_NEAR (clips[0].length, 6.0, 2.0 * tolerance);
        EXPECT_NEAR (clips[0].offset, 0.0, 1.0e-9);
        EXPECT_NEAR (clips[0].fadeIn, 1.0, tolerance);

        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
