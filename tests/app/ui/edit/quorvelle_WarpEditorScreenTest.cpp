// The real application on an X display of the test's own, opened on an edit with one
// audio clip of a sine: a click on the clip shows its panel, the "Loop Properties" page's
// "Warp Time" toggle opens the warp-marker editor in the panel, a click in its header
// makes a marker, a drag moves it, and the edit saved with ctrl+S holds the moved marker;
// in both colour schemes, with screenshots.

#include "../propertypanels/quorvelle_PanelScreenGeometry.h"
#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_XGestures.h"
#include "../../quorvelle_ScreenTestEdits.h"

#include <ui/properties/UIPropertyPanel.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>

#include <csignal>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    std::string warpStr (int v)     { return std::to_string (v); }

    class WarpEditorScreenTest  : public AppTest
    {
    protected:
        /** One track 120 pixels high with a clip from 10 s to 30 s of a 20 s sine; the
            view from 0 to 40 s.
        */
        juce::File createEdit()
        {
            return writeSineClipEdit (temp.folder, rowTop);
        }

        /** The (sourceTime, warpTime) of each saved warp marker of the clip. */
        static std::vector<std::pair<double, double>> savedMarkers (const juce::File& editFile)
        {
            std::vector<std::pair<double, double>> markers;
            std::function<void (const juce::XmlElement&)> find = [&] (const juce::XmlElement& e)
            {
                if (e.hasTagName ("WARPMARKER"))
                    markers.push_back ({ e.getDoubleAttribute ("sourceTime"), e.getDoubleAttribute ("warpTime") });

                for (auto* child : e.getChildIterator())
                    find (*child);
            };

            if (auto xml = juce::parseXML (editFile))
                find (*xml);

            return markers;
        }

        int rowTop = 0;
    };
}

TEST_F (WarpEditorScreenTest, TheWarpToggleOpensTheMarkerEditorWhoseDraggedMarkerIsSaved)
{
    ColourSchemeRuns runs;
    runs.name = "warp editor";
    runs.pointer = { 1000, 900 };
    const auto size = runs.size;

    // A first start on a fresh display is a warm-up (see the track list's screen test).
    forEachColourScheme (temp.folder, runs, [&] { return createEdit(); }, [&] (ColourSchemeRun& run)
    {

        const int rowY = trackListTopLeft().y + rowTop;

        // The properties panel in the middle of the edit tab's bottom quarter, its rows on
        // a grid of 32 columns, one grid row left free at the top for the tab buttons.
        const PanelScreenGeometry geometry (size);
        const auto holder = geometry.holder, panel = geometry.panel;

        const auto rowBounds = [&] (int gx, int gy, int gw, int gh) { return geometry.rowBounds (gx, gy, gw, gh); };

        const auto strip = waitForStripRun (run, size.x, rowY + 22, 400, isClipRed);

        if (run.warmUp)
            return;

        ASSERT_FALSE (strip.isEmpty()) << run.log();
        const int e0 = strip.getStart(), e1 = strip.getEnd();
        auto before = run.grab();

        // 1. A click on the clip shows its panel.
        int clicks = 0;
        ASSERT_TRUE (waitFor ([&]
        {
            if (clicks++ % 20 == 0)
                clickAt (run.displayName(), { (e0 + e1) / 2, rowY + 90 });

            return meanPixelDifference (run.grab(), before, panel) > 2.0;
        }, 10000)) << "no clip panel appeared";

        // 2. Its second tab, "Loop Properties" (right of the 30-pixel lock area, half of
        // the rest), then the "Warp Time" toggle (grid 0, 1, 8).
        ASSERT_TRUE (run.xdo ({ "mousemove", "1000", "900" }));
        ASSERT_TRUE (waitFor ([&] { before = run.grab(); return meanPixelDifference (run.grab(), before, panel) < 0.5; }, 5000));
        const int each = holder.getWidth() / 2;
        const juce::Point<int> loopTab (holder.getX() + 30 + each + (holder.getWidth() - 30 - each) / 2, holder.getY() + 11);
        const auto warpToggle = rowBounds (0, 1, 8, 1).getCentre();
        const auto warpRow = rowBounds (8, 0, 24, 8);
        clicks = 0;
        ASSERT_TRUE (waitFor ([&]
        {
            if (clicks++ % 20 == 0)
                clickAt (run.displayName(), loopTab);

            return meanPixelDifference (run.grab(), before, rowBounds (0, 1, 8, 1)) > 2.0;
        }, 10000)) << "the loop page did not show";

        ASSERT_TRUE (waitFor ([&] { before = run.grab(); return meanPixelDifference (run.grab(), before, panel) < 0.5; }, 5000));
        clicks = 0;
        ASSERT_TRUE (waitFor ([&]
        {
            if (clicks++ % 20 == 0)
                clickAt (run.displayName(), warpToggle);

            return meanPixelDifference (run.grab(), before, warpRow.withTrimmedTop (30)) > 2.0;
        }, 10000)) << "no warp editor appeared";

        ASSERT_TRUE (run.xdo ({ "mousemove", "1000", "900" }));
        ASSERT_TRUE (waitFor ([&] { before = run.grab(); return meanPixelDifference (run.grab(), before, panel) < 0.5; }, 5000));
        saveScreenshot (before, run.name + " warp editor open");

        // 3. The editor shows the clip's 20 s of source over its width: a click in the
        // lower half of its 26-pixel header at the middle makes a marker at 10 s, and a
        // drag takes it a tenth of the width to the right.
        const int markerY = warpRow.getY() + 20;
        const int mid = warpRow.getCentreX(), dragTo = mid + warpRow.getWidth() / 10;
        ASSERT_TRUE (clickAt (run.displayName(), { mid, markerY }));
        const bool made = waitFor ([&] { return meanPixelDifference (run.grab(), before, { mid - 8, warpRow.getY(), 16, 30 }) > 5.0; }, 5000);
        const auto withMarker = run.grab();
        saveScreenshot (withMarker, run.name + " marker made");
        ASSERT_TRUE (made) << "no marker appeared";

        ASSERT_TRUE (run.xdo ({ "mousedown", "1" }));

        for (int step = 1; step <= 10; ++step)
            ASSERT_TRUE (run.xdo ({ "mousemove", warpStr (mid + (dragTo - mid) * step / 10), warpStr (markerY) }));

        ASSERT_TRUE (waitFor ([&] { return meanPixelDifference (run.grab(), withMarker, { dragTo - 8, warpRow.getY(), 16, 30 }) > 5.0; }, 5000))
            << "the marker did not follow the drag";
        saveScreenshot (run.grab(), run.name + " marker dragged");
        ASSERT_TRUE (run.xdo ({ "mouseup", "1" }));
        ASSERT_TRUE (run.xdo ({ "mousemove", "1000", "900" }));

        // 4. ctrl+S saves the edit with three markers, the middle one pinning the source's
        // 10 s at a warp time about 2 s later (on the editor's grid).
        std::vector<std::pair<double, double>> markers;
        EXPECT_TRUE (pressCtrlSUntil (run.displayName(), [&]
        {
            markers = savedMarkers (run.editFile);
            return markers.size() == 3 && markers[1].second > markers[1].first + 1.0;
        }, 10000)) << "saved markers: " << markers.size();

        if (markers.size() == 3)
        {
            EXPECT_NEAR (markers[1].first, 10.0, 0.2);
            EXPECT_NEAR (markers[1].second, 12.0, 0.6);
            EXPECT_DOUBLE_EQ (markers[0].second, 0.0);
            EXPECT_NEAR (markers[2].second, 20.0, 1e-6);
        }

        // The clip rendered anew meanwhile: its graph waits for the new file and never
        // tries it before the render has written it.
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
