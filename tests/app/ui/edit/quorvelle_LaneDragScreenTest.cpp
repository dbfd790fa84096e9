// The real application on an X display of the test's own, opened on an edit of two
// tracks with one clip, with "Drag tracks to scroll" chosen: a real X ctrl-drag (xdotool)
// on the empty part of a lane scrolls the view, so the clip's strip moves with the pointer
// keeping its length. In the Default and the Light colour scheme.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "quorvelle_EditScreenWaits.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;

namespace
{
    class LaneDragScreenTest  : public AppTest
    {
    protected:
        /** Two audio tracks of 60-pixel rows, a clip from 10 s to 14 s on the first, the view
            from 0 to 40 s, the cursor at 0 s.
        */
        juce::File createEdit()
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 2;
            setup.clipFile = [] (int track) { return track == 0 ? quorvelle_test::getGeneratedWaveFile (5, { 44100.0, 16, 10.0 }) : juce::File(); };
            return writeProjectEdit (temp.folder, setup, [this] (quorvelle_engine::Edit& edit)
            {
                auto* clip = edit.getTracksOfType<quorvelle_engine::AudioTrack>()[0]->getClips().getFirst();
                EXPECT_NE (clip, nullptr);

                if (clip != nullptr)
                    clip->setPosition (10.0, 4.0, 0.0);

                auto& view = edit.getViewState();
                view.viewLeft = 0.0;
                view.viewRight = 40.0;
                view.cursorPosition = 0.0;
                rowTops = setAudioTrackRowHeights (edit, 60.0);
            });
        }

        juce::Array<int> rowTops;
    };
}

TEST_F (LaneDragScreenTest, ACtrlDragOnALaneScrollsTheViewWhenDraggingTracksScrolls)
{
    const auto editFile = createEdit();
    ASSERT_GE (rowTops.size(), 2);
    juce::MemoryBlock original;
    ASSERT_TRUE (editFile.loadFileAsData (original));

    ColourSchemeRuns runs;
    runs.name = "lane drag";
    runs.userSettings.set ("scrollTracksWhenDragging", "1");
    runs.userSettings.set ("popupHelpEnabled", "0");
    const auto size = runs.size;
    const auto str = [] (int v) { return std::to_string (v); };

    forEachColourScheme (temp.folder, runs, [&]
    {
        EXPECT_TRUE (editFile.replaceWithData (original.getData(), original.getSize()));
        return editFile;
    },
    [&] (ColourSchemeRun& run)
    {
        const int listTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth + 39;
        const int rowMiddle = listTop + rowTops[0] + 40;
        const auto stripOn = [&] (const juce::Image& shot) { return findLongestRun (shot, rowMiddle, 120, size.x - 450, isClipRed); };

        juce::Image shot;
        juce::Range<int> strip;
        const bool shown = waitFor ([&] { shot = run.grab(); strip = stripOn (shot); return strip.getLength() > 60; }, run.settleTimeoutMs());

        if (run.warmUp)
            return;

        ASSERT_TRUE (shown) << "no strip on the first track\n" << run.log();
        ASSERT_TRUE (waitForSteadyPicture (run.app, 10000, shot)) << "the window kept changing after the strip showed";
        strip = stripOn (shot);
        saveScreenshot (shot, run.name);

        // On the empty lane right of the clip, ctrl held: the drag 150 pixels left takes
        // the view with it, so the clip moves left with the pointer.
        const int pressX = strip.getEnd() + 300;
        ASSERT_TRUE (run.xdo ({ "mousemove", str (pressX), str (rowMiddle) }));
        ASSERT_TRUE (run.xdo ({ "keydown", "ctrl" }));
        ASSERT_TRUE (run.xdo ({ "mousedown", "1" }));
        ASSERT_TRUE (run.xdo ({ "mousemove", str (pressX - 50), str (rowMiddle) }));
        ASSERT_TRUE (run.xdo ({ "mousemove", str (pressX - 150), str (rowMiddle) }));
        ASSERT_TRUE (run.xdo ({ "mouseup", "1" }));
        ASSERT_TRUE (run.xdo ({ "keyup", "ctrl" }));

        juce::Range<int> moved;
        EXPECT_TRUE (waitFor ([&] { shot = run.grab(); moved = stripOn (shot); return std::abs (moved.getStart() - (strip.getStart() - 150)) <= 3; }, 5000))
            << "the strip is at " << moved.getStart() << ", not " << strip.getStart() - 150 << " after the drag\n" << run.log();
        saveScreenshot (shot, run.name + " scrolled");
        EXPECT_NEAR (moved.getLength(), strip.getLength(), 3) << "the drag zoomed instead of scrolling";
    });
}
