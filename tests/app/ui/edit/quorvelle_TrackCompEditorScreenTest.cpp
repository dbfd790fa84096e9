// The real application on an X display of the test's own, opened on an edit whose second
// and third tracks form a comp group (the second heard to 4 s, the third to 8 s): the
// track panel's "Show Track Comp Editor" menu makes the comps editable, xdotool drags the
// border at 4 s to 6 s on the second track's lane, the screenshot shows its heard part
// grown, and the edit saved with ctrl+S holds the moved border. In the Default and the
// Light scheme.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "trackitems/quorvelle_AudioStripTestSupport.h"
#include "../propertypanels/quorvelle_PanelScreenGeometry.h"
#include "quorvelle_EditScreenWaits.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackCompManager.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** The mean colour of the area. */
    juce::Colour meanColour (const juce::Image& image, juce::Rectangle<int> area)
    {
        double r = 0, g = 0, b = 0;
        const int n = juce::jmax (1, area.getWidth() * area.getHeight());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                r += p.getRed(); g += p.getGreen(); b += p.getBlue();
            }

        return juce::Colour ((juce::uint8) (r / n), (juce::uint8) (g / n), (juce::uint8) (b / n));
    }

    /** Tinted by the comp's heard colour (green) rather than its unheard one (red). */
    bool looksHeard (juce::Colour c)     { return c.getGreen() > c.getRed() + 10; }
    bool looksUnheard (juce::Colour c)   { return c.getRed() > c.getGreen() + 10; }

    class TrackCompEditorScreenTest  : public AppTest
    {
    protected:
        /** Three tracks 120 pixels high, each with a 12 s tone; the second and third in a
            comp group, the second heard to 4 s and the third from 4 to 8 s; the view from
            0 to 20 s, comps neither shown nor editable.
        */
        juce::File createEdit()
        {
            tone = writeSine (temp.folder.getChildFile ("tone.wav"), { 0.5f, 0.5f }, 12.0);
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 3;
            setup.clipFile = [this] (int) { return tone; };

            return writeProjectEdit (temp.folder, setup, [this] (Edit& edit)
            {
                itemID = edit.getProjectItemID();
                auto tracks = edit.getTracksOfType<AudioTrack>();
                auto& comps = edit.getTrackCompManager();
                ASSERT_EQ (comps.addGroup ("takes"), 0);
                auto* comp = comps.getTrackComp (0);
                comp->addSection (tracks[1], 4.0);
                comp->addSection (tracks[2], 8.0);
                tracks[1]->compGroup = 0;
                tracks[2]->compGroup = 0;

                auto& view = edit.getViewState();
                view.viewLeft = 0.0;
                view.viewRight = 20.0;
                view.snapToTimecode = false;
                view.trackCompsVisible = false;
                view.trackCompsEditable = false;
                rowTops = setAudioTrackRowHeights (edit, 120.0);
            });
        }

        juce::Array<int> rowTops;
        ProjectItemID itemID;
        juce::File tone;
    };
}

TEST_F (TrackCompEditorScreenTest, ABorderDraggedOnTheOpenedEditorIsShownAndSaved)
{
    const auto str = [] (int v) { return std::to_string (v); };
    ColourSchemeRuns runs;
    runs.name = "track comp editor";
    const auto size = runs.size;

    forEachColourScheme (temp.folder, runs, [&] { return createEdit(); }, [&] (ColourSchemeRun& run)
    {
        ASSERT_GE (rowTops.size(), 3);

        const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
        const int listTop = tabTop + 39;
        const auto rowY = [&] (int track) { return listTop + rowTops[track]; };
        const PanelScreenGeometry geometry (size);

        // The first track's strip (0 to 12 s) gives the lanes' left edge and scale; it must
        // be found at the same place twice running while the window settles.
        juce::Image shot;
        const auto strip = waitForSteadyRun (run.app, [&] (const juce::Image& image)
        {
            return findLongestRun (image, rowY (0) + 60, 100, size.x - 450, isClipRed);
        }, 600, run.settleTimeoutMs(), shot);

        if (run.warmUp)
            return;

        saveScreenshot (shot, run.name + " opened");
        ASSERT_FALSE (strip.isEmpty()) << "no clip strip on the first track\n" << run.log();

        const double pixelsPerSecond = strip.getLength() / 12.0;
        const auto xAt = [&] (double t) { return juce::roundToInt (strip.getStart() + t * pixelsPerSecond); };
        const auto probe = [&] (const juce::Image& image, int track, double t)
        {
            return meanColour (image, { xAt (t) - 5, rowY (track) + 50, 10, 20 });
        };

        // A click on the second track's header selects it and shows its panel.
        const auto emptyPanel = run.grab();
        // (The application takes the move and the click in the order the server sends them.)
        ASSERT_TRUE (run.xdo ({ "mousemove", str (30), str (rowY (1) + 20) }));
        ASSERT_TRUE (run.xdo ({ "click", "1" }));
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (run.grab(), emptyPanel, geometry.panel) > 2.0; }, 5000))
            << "no track panel appeared";
        EXPECT_TRUE (waitForSteadyPicture (run.app, 5000, shot)) << "the window kept changing after the panel appeared";
        saveScreenshot (shot, run.name + " track panel");

        // Its "Show Track Comp Editor" button: the second item, "Edit track comps", shows
        // the comps and makes them editable.
        const auto beforeMenu = run.grab();
        ASSERT_TRUE (chooseFromMenuWithKeys (run.x(), run.displayName(), geometry.rowCentre (22, 2, 10), { "Down", "Down", "Return" }));
        run.xdo ({ "mousemove", str (size.x - 300), "1000" });
        EXPECT_TRUE (waitFor ([&]
        {
            const auto now = run.grab();
            return looksHeard (probe (now, 1, 2.0)) && looksUnheard (probe (now, 1, 5.0))
                && looksUnheard (probe (now, 2, 2.0)) && looksHeard (probe (now, 2, 5.0));
        }, 5000)) << "the comp editors did not show the sections";
        EXPECT_TRUE (waitForSteadyPicture (run.app, 5000, shot)) << "the window kept changing after the comp editors showed";
        saveScreenshot (shot, run.name + " comps editable");
        EXPECT_GT (meanPixelDifference (shot, beforeMenu, { xAt (0.0), rowY (1), xAt (8.0) - xAt (0.0), 120 }), 2.0);
        EXPECT_LT (meanPixelDifference (shot, beforeMenu, { xAt (0.0), rowY (0) + 10, xAt (8.0) - xAt (0.0), 100 }), 1.0)
            << "the first track is in no comp";

        // The border at 4 s dragged to 6 s on the second track's lane, in steps (the
        // application takes the moves, the press and the release in the order the server
        // sends them).
        const int y = rowY (1) + 60;
        ASSERT_TRUE (run.xdo ({ "mousemove", str (xAt (4.0) + 1), str (y + 10) }));
        ASSERT_TRUE (run.xdo ({ "mousemove", str (xAt (4.0) + 1), str (y) }));
        ASSERT_TRUE (run.xdo ({ "mousedown", "1" }));

        for (int step = 1; step <= 8; ++step)
            run.xdo ({ "mousemove", str (xAt (4.0 + 2.0 * step / 8) + (step == 8 ? 0 : 1)), str (y) });

        ASSERT_TRUE (run.xdo ({ "mouseup", "1" }));
        run.xdo ({ "mousemove", str (size.x - 300), "1000" });
        EXPECT_TRUE (waitFor ([&] { return looksHeard (probe (run.grab(), 1, 5.0)); }, 5000))
            << "the second track's heard part did not grow";
        EXPECT_TRUE (waitForSteadyPicture (run.app, 5000, shot)) << "the window kept changing after the border was dragged";
        saveScreenshot (shot, run.name + " border dragged");
        EXPECT_TRUE (looksUnheard (probe (shot, 2, 5.0))) << "the third track no longer plays at 5 s";
        EXPECT_TRUE (looksHeard (probe (shot, 2, 7.0))) << "the third track still plays at 7 s";

        // ctrl+S saves the edit.
        EXPECT_TRUE (saveWithCtrlS (run.displayName(), run.editFile));

        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
        run.app.close();

        // Saved: the second track heard to about 6 s, the third from there to 8 s.
        Edit saved (itemID, Edit::roleNotLiveEdit, nullptr, 10, run.editFile);
        auto* comp = saved.getTrackCompManager().getTrackComp (0);
        ASSERT_NE (comp, nullptr);
        auto tracks = saved.getTracksOfType<AudioTrack>();
        auto ranges = comp->getSectionRanges();
        ASSERT_EQ (ranges.size(), 2);
        EXPECT_EQ (ranges[0].compSection->track, tracks[1]->itemID);
        EXPECT_NEAR (ranges[0].timeRange.getEnd(), 6.0, 2.0 / pixelsPerSecond);
        EXPECT_EQ (ranges[1].compSection->track, tracks[2]->itemID);
        EXPECT_DOUBLE_EQ (ranges[1].timeRange.getEnd(), 8.0);
        EXPECT_TRUE (saved.getViewState().trackCompsEditable.get());
    });
}
