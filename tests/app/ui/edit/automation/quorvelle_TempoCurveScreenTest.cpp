// The real application on an X display of the test's own, opened on an edit whose tempo
// track shows a flat 120 bpm curve with a second tempo point at 8 s: xdotool drags that
// point up, the screenshot shows the curve raised after it, and the edit saved with
// ctrl+S holds the faster tempo at the same beat. Then two neighbouring points selected
// with a click and a shift-click are raised together by a drag of their panel's
// "Displace Curve" row, and saved. A key change after a dragged point moves with the
// tempo, and back to its place when the drag is undone. In the Default and the Light
// scheme.

#include "quorvelle_CurveScreenSupport.h"
#include "../trackitems/quorvelle_AudioStripTestSupport.h"
#include "../../propertypanels/quorvelle_PanelScreenGeometry.h"
#include "../quorvelle_EditScreenWaits.h"

#include <quorvelle_engine/model/automation/quorvelle_PitchSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TempoTrack.h>
#include <quorvelle_TestEdits.h>

#include <csignal>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class TempoCurveScreenTest  : public AppTest
    {
    protected:
        /** A tempo track 120 pixels high with 120 bpm steps at beat 0 and pointBeats, above
            one audio track whose 12 s clip gives the lane's scale; the view from 0 to 20 s,
            no snapping.
        */
        juce::File createEdit()
        {
            tone = writeSine (temp.folder.getChildFile ("tone.wav"), { 0.5f, 0.5f }, 12.0);
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 1;
            setup.clipFile = [this] (int) { return tone; };

            return writeProjectEdit (temp.folder, setup, [this] (Edit& edit)
            {
                itemID = edit.getProjectItemID();
                auto& tempo = edit.getTempoSequence();
                tempo.getTempo (0)->set (0, 120.0, 1.0f, false);
                auto tempoState = tempo.getState();

                for (int beat : pointBeats)
                    tempoState.appendChild (TempoSequence::createTempoTree (beat, 120.0, 1.0f), nullptr);

                tempo.flushPendingUpdates();

                if (keyChangeBeat > 0.0)
                    edit.getPitchSequence().insertPitch (62, keyChangeBeat);

                auto* tempoTrack = edit.getTempoTrack();
                ASSERT_NE (tempoTrack, nullptr);
                tempoTrack->height = 120.0;

                auto& view = edit.getViewState();
                view.viewLeft = 0.0;
                view.viewRight = 20.0;
                view.snapToTimecode = false;
                view.tempoTrackVisible = true;
                audioRowTop = setAudioTrackRowHeights (edit, 120.0)[0];
            });
        }

        juce::Array<int> pointBeats { 16 };     // the points after the first, at 120 bpm
        double keyChangeBeat = 0.0;             // a key change to D there, when above 0
        int audioRowTop = 0;
        ProjectItemID itemID;
        juce::File tone;
    };
}

TEST_F (TempoCurveScreenTest, APointDraggedWithTheMouseRaisesTheTempoShownAndSaved)
{
    const auto str = [] (int v) { return std::to_string (v); };
    ColourSchemeRuns runs;
    runs.name = "tempo curve";
    const auto size = runs.size;

    forEachColourScheme (temp.folder, runs, [&] { return createEdit(); }, [&] (ColourSchemeRun& run)
    {

        const int listTop = trackListTopLeft().y;
        const int audioRowY = listTop + audioRowTop;

        // The clip's strip (0 to 12 s) gives the lanes' left edge and scale; it must be
        // found at the same place twice running while the window settles.
        juce::Image shot;
        const auto strip = waitForSteadyClipStrip (run, size.x, audioRowY + 40, shot);

        if (run.warmUp)
            return;

        saveScreenshot (shot, run.name + " opened");
        ASSERT_FALSE (strip.isEmpty()) << "no clip strip on the track\n" << run.log();

        const double pixelsPerSecond = strip.getLength() / 12.0;
        const auto xAt = [&] (double t) { return juce::roundToInt (strip.getStart() + t * pixelsPerSecond); };

        // The tempo curve in the rows above the audio track: the pixel of the column that
        // stands out most from the lane just above the audio row.
        const auto curveYAt = [&] (const juce::Image& image, double t)
        {
            const int px = xAt (t);
            return findRowMostUnlike (image, px, listTop + 2, audioRowY - 8, image.getPixelAt (px, audioRowY - 6), 60);
        };

        const int flatY = curveYAt (shot, 15.0);
        ASSERT_GT (flatY, listTop) << "the tempo curve is not drawn across the tempo lane";
        EXPECT_NEAR (curveYAt (shot, 4.0), flatY, 1) << "the curve is flat before the point";

        // The point at 8 s dragged 30 pixels up, in steps (the application takes the
        // moves and the press in the order the server sends them); the curve after it
        // follows while the button is held.
        const int px = xAt (8.0);
        run.xdo ({ "mousemove", str (px), str (flatY + 30) });
        run.xdo ({ "mousemove", str (px), str (flatY) });
        run.xdo ({ "mousedown", "1" });

        for (int step = 1; step <= 6; ++step)
            run.xdo ({ "mousemove", str (px), str (flatY - 30 * step / 6) });

        int raisedY = 0;
        EXPECT_TRUE (waitFor ([&] { raisedY = curveYAt (run.grab(), 15.0); return std::abs (raisedY - (flatY - 30)) <= 2; }, 5000))
            << "the curve after the point did not follow the drag: it is at " << raisedY << ", not " << flatY - 30;
        run.xdo ({ "mouseup", "1" });

        // Away from the lane, the screenshot shows the curve raised after the point only.
        run.xdo ({ "mousemove", str (size.x - 300), str (1000) });
        EXPECT_TRUE (waitForSteadyPicture (run.app, 5000, shot)) << "the window kept changing after the drag";
        saveScreenshot (shot, run.name + " dragged");
        EXPECT_NEAR (curveYAt (shot, 15.0), flatY - 30, 2) << "after the point";
        EXPECT_NEAR (curveYAt (shot, 4.0), flatY, 1) << "before the point";

        // ctrl+S saves the edit.
        EXPECT_TRUE (saveWithCtrlS (run.displayName(), run.editFile));

        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
        run.app.close();

        // Saved: the second point still on beat 16, 30 pixels' worth of tempo faster (the
        // 120-pixel row spans 20 to 300 bpm over 118 pixels), the first unchanged.
        Edit saved (itemID, Edit::roleNotLiveEdit, nullptr, 10, run.editFile);
        auto& tempo = saved.getTempoSequence();
        tempo.flushPendingUpdates();
        ASSERT_EQ (tempo.getNumTempos(), 2);
        EXPECT_EQ (tempo.getTempo (1)->getStartBeat(), 16);
        EXPECT_NEAR (tempo.getTempo (1)->getBpm(), 120.0 + 30.0 * 280.0 / 118.0, 3.0);
        EXPECT_DOUBLE_EQ (tempo.getTempo (0)->getBpm(), 120.0);
        EXPECT_NEAR (tempo.getBpmAt (10.0), tempo.getTempo (1)->getBpm(), 1.0e-6) << "playback takes the new tempo";
    });
}

TEST_F (TempoCurveScreenTest, NeighbouringPointsSelectedWithShiftAreRaisedByTheirDisplaceRowAndSaved)
{
    const auto str = [] (int v) { return std::to_string (v); };
    pointBeats = { 8, 16, 24 };     // 4, 8 and 12 s
    ColourSchemeRuns runs;
    runs.name = "tempo points displaced";
    runs.warmUpRuns = 0;
    const auto size = runs.size;

    forEachColourScheme (temp.folder, runs, [&] { return createEdit(); }, [&] (ColourSchemeRun& run)
    {

        const int listTop = trackListTopLeft().y;
        const int audioRowY = listTop + audioRowTop;
        const PanelScreenGeometry geometry (size);

        juce::Image shot;
        const auto strip = waitForSteadyClipStrip (run, size.x, audioRowY + 40, shot);

        saveScreenshot (shot, run.name + " opened");
        ASSERT_FALSE (strip.isEmpty()) << "no clip strip on the track\n" << run.log();

        const double pixelsPerSecond = strip.getLength() / 12.0;
        const auto xAt = [&] (double t) { return juce::roundToInt (strip.getStart() + t * pixelsPerSecond); };

        // The flat curve's height, from the column that stands out most from the lane.
        const auto curveYAt = [&] (const juce::Image& image, double t)
        {
            const int px = xAt (t);
            return findRowMostUnlike (image, px, listTop + 2, audioRowY - 8, image.getPixelAt (px, audioRowY - 6), 60);
        };

        const int flatY = curveYAt (shot, 2.0);
        ASSERT_GT (flatY, listTop) << "the tempo curve is not drawn across the tempo lane";

        // A click on the point at 4 s, then a shift-click on the one at 8 s, selects both:
        // the panel shows the rows for neighbouring points.
        const auto emptyPanel = run.grab();
        ASSERT_TRUE (run.xdo ({ "mousemove", str (xAt (4.0)), str (flatY) }));
        ASSERT_TRUE (run.xdo ({ "click", "1" }));
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (run.grab(), emptyPanel, geometry.panel) > 2.0; }, 5000))
            << "no tempo point panel appeared";
        juce::Image onePoint;
        EXPECT_TRUE (waitForSteadyPicture (run.app, 5000, onePoint)) << "the window kept changing after the panel appeared";

        ASSERT_TRUE (run.xdo ({ "mousemove", str (xAt (8.0)), str (flatY) }));
        ASSERT_TRUE (run.xdo ({ "keydown", "shift" }));
        ASSERT_TRUE (run.xdo ({ "click", "1" }));
        ASSERT_TRUE (run.xdo ({ "keyup", "shift" }));
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (run.grab(), onePoint, geometry.panel) > 2.0; }, 5000))
            << "the panel did not change to the rows of two points";
        run.xdo ({ "mousemove", str (size.x - 300), "1000" });
        EXPECT_TRUE (waitForSteadyPicture (run.app, 5000, shot)) << "the window kept changing after the shift-click";
        saveScreenshot (shot, run.name + " two points selected");

        // "Displace Curve" (grid 0, 0, 14 wide) dragged 50 pixels right adds 50 x 0.56 bpm.
        const auto row = geometry.rowCentre (0, 0, 14);
        ASSERT_TRUE (run.xdo ({ "mousemove", str (row.x), str (row.y) }));
        ASSERT_TRUE (run.xdo ({ "mousedown", "1" }));

        for (int step = 1; step <= 10; ++step)
            run.xdo ({ "mousemove", str (row.x + 5 * step), str (row.y) });

        ASSERT_TRUE (run.xdo ({ "mouseup", "1" }));

        // The curve between 4 and 12 s rises; before and after it stays.
        const int raisedBy = juce::roundToInt (28.0 * (118.0 / 280.0));
        EXPECT_TRUE (waitFor ([&] { return std::abs (curveYAt (run.grab(), 6.0) - (flatY - raisedBy)) <= 2; }, 5000))
            << "the curve between the points did not rise";
        run.xdo ({ "mousemove", str (size.x - 300), "1000" });
        EXPECT_TRUE (waitForSteadyPicture (run.app, 5000, shot)) << "the window kept changing after the displacement";
        saveScreenshot (shot, run.name + " displaced");
        EXPECT_NEAR (curveYAt (shot, 2.0), flatY, 1) << "before the points";
        EXPECT_NEAR (curveYAt (shot, 14.0), flatY, 1) << "after the points";

        EXPECT_TRUE (saveWithCtrlS (run.displayName(), run.editFile));

        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
        run.app.close();

        Edit saved (itemID, Edit::roleNotLiveEdit, nullptr, 10, run.editFile);
        auto& tempo = saved.getTempoSequence();
        tempo.flushPendingUpdates();
        ASSERT_EQ (tempo.getNumTempos(), 4);
        const double expected[] = { 120.0, 148.0, 148.0, 120.0 };
        const int beats[] = { 0, 8, 16, 24 };

        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (tempo.getTempo (i)->getStartBeat(), beats[i]) << i;
            EXPECT_NEAR (tempo.getTempo (i)->getBpm(), expected[i], 1.0e-6) << i;
        }
    });
}

TEST_F (TempoCurveScreenTest, AKeyChangeAfterADraggedPointMovesWithTheTempoAndBackWhenTheDragIsUndone)
{
    const auto str = [] (int v) { return std::to_string (v); };
    keyChangeBeat = 24.0;   // 12 s at 120 bpm
    ColourSchemeRuns runs;
    runs.name = "key change follows tempo";
    runs.warmUpRuns = 0;
    runs.userSettings.set ("popupHelpEnabled", "0");
    const auto size = runs.size;

    forEachColourScheme (temp.folder, runs, [&] { return createEdit(); }, [&] (ColourSchemeRun& run)
    {
        const int listTop = trackListTopLeft().y;
        const int audioRowY = listTop + audioRowTop;

        juce::Image opened;
        const auto strip = waitForSteadyClipStrip (run, size.x, audioRowY + 40, opened);
        saveScreenshot (opened, run.name + " opened");
        ASSERT_FALSE (strip.isEmpty()) << "no clip strip on the track\n" << run.log();

        const double pixelsPerSecond = strip.getLength() / 12.0;
        const auto xAt = [&] (double t) { return juce::roundToInt (strip.getStart() + t * pixelsPerSecond); };
        const auto curveYAt = [&] (const juce::Image& image, double t)
        {
            const int px = xAt (t);
            return findRowMostUnlike (image, px, listTop + 2, audioRowY - 8, image.getPixelAt (px, audioRowY - 6), 60);
        };

        // The top of the key change's line and its "D", in the tempo lane at 12 s, above
        // where the raised curve will be.
        const int flatY = curveYAt (opened, 15.0);
        ASSERT_GT (flatY, listTop + 60) << "the tempo curve is not drawn across the tempo lane";
        const int keyTop = listTop + 24;
        const juce::Rectangle<int> keyChange (xAt (12.0) - 6, keyTop, 30, juce::jmin (20, flatY - 36 - keyTop));
        const auto background = opened.getPixelAt (xAt (12.0) + 60, keyChange.getBottom());
        ASSERT_GT (countPixelsUnlike (opened, keyChange, background, 60), 20) << "no key change drawn at 12 s";

        // The point at 8 s dragged 30 pixels up: the tempo after it is faster, so beat 24
        // comes sooner and the key change is drawn left of 12 s.
        const int px = xAt (8.0);
        run.xdo ({ "mousemove", str (px), str (flatY + 30) });
        run.xdo ({ "mousemove", str (px), str (flatY) });
        run.xdo ({ "mousedown", "1" });

        for (int step = 1; step <= 6; ++step)
            run.xdo ({ "mousemove", str (px), str (flatY - 30 * step / 6) });

        EXPECT_TRUE (waitFor ([&] { return std::abs (curveYAt (run.grab(), 15.0) - (flatY - 30)) <= 2; }, 5000))
            << "the curve did not follow the drag";
        run.xdo ({ "mouseup", "1" });
        run.xdo ({ "mousemove", str (size.x - 300), str (1000) });

        juce::Image dragged;
        EXPECT_TRUE (waitForSteadyPicture (run.app, 5000, dragged)) << "the window kept changing after the drag";
        saveScreenshot (dragged, run.name + " dragged");
        EXPECT_GT (countPixelsChanged (opened, dragged, keyChange), 20) << "the key change stayed at 12 s after the drag";

        // ctrl+Z: the tempo is 120 bpm again and the key change back at 12 s.
        ASSERT_TRUE (run.xdo ({ "key", "ctrl+z" }));
        EXPECT_TRUE (waitFor ([&] { return std::abs (curveYAt (run.grab(), 15.0) - flatY) <= 1; }, 5000))
            << "the undo did not bring the curve back";
        juce::Image undone;
        EXPECT_TRUE (waitForSteadyPicture (run.app, 5000, undone)) << "the window kept changing after the undo";
        saveScreenshot (undone, run.name + " undone");
        EXPECT_LE (countPixelsChanged (opened, undone, keyChange), 4) << "the key change was not drawn back at 12 s";
        EXPECT_GT (countPixelsUnlike (undone, keyChange, background, 60), 20) << "no key change drawn at 12 s after the undo";
    });
}
