// The real application on an X display of the test's own: a click on a track header shows
// the track's panel, a click on its "Track Destination" row opens the destination menu,
// whose current output (the default audio output of a new track) shows a tick in the
// column left of its icon while the other items leave that column empty; in both colour
// schemes, with screenshots.

#include "quorvelle_PanelScreenGeometry.h"
#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../quorvelle_LookAndFeelTestSupport.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;

namespace
{
    class TrackDestinationMenuScreenTest  : public AppTest
    {
    protected:
        /** Two tracks with 60-pixel rows, the side panels hidden; sets the first row's top
            in the track list.
        */
        juce::File createEdit()
        {
            const NewProjectEdit written (temp.folder.getChildFile (juce::Uuid().toString()));
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 2;
            auto edit = written.createEdit (setup);
            auto& view = edit->getViewState();
            view.sidePanelsShown = false;
            auto tracks = edit->getTracksOfType<quorvelle_engine::AudioTrack>();

            for (auto* t : tracks)
                t->height = 60.0;

            firstRowTop = (int) view.getTrackYs()[edit->getAllTracks (true).indexOf (tracks.getFirst())];
            return written.write (std::move (edit));
        }

        int firstRowTop = 0;
    };
}

TEST_F (TrackDestinationMenuScreenTest, TheCurrentOutputIsTickedBesideItsIconInTheDestinationMenu)
{
    ColourSchemeRuns runs;
    runs.name = "track destination menu";
    runs.warmUpRuns = 0;

    forEachColourScheme (temp.folder, runs, [&] { return createEdit(); }, [&] (ColourSchemeRun& run)
    {
        const PanelScreenGeometry geometry (runs.size);
        const int listTop = geometry.tabTop + 39, listLeft = 4;
        const auto background = getSchemeColour (run.scheme, "background");
        const juce::Rectangle<int> header (listLeft + 12, listTop + firstRowTop + 30, 40, 20);

        // The track list drawn: the header stands out from the background.
        juce::Image shot;
        ASSERT_TRUE (waitFor ([&] { shot = run.grab(); return countPixelsUnlike (shot, header, background, 12) > 40; },
                              run.settleTimeoutMs())) << run.log();

        // The header's click shows the track's panel; the destination row's box is the
        // lower half of the row at (22, 0), 10 wide and 2 high.
        ASSERT_TRUE (run.app.clickAndWaitUntilAreaChanges ({ listLeft + 60, listTop + firstRowTop + 10 }, geometry.panel, 5000))
            << "no track panel appeared";
        const auto row = geometry.rowBounds (22, 0, 10, 2);
        const auto windowsBefore = run.x().listViewableWindows();
        ASSERT_TRUE (clickAt (run.displayName(), { row.getCentreX(), row.getY() + row.getHeight() * 3 / 4 }));
        const auto menu = waitForMenuWindow (run.x(), windowsBefore, 10000);
        ASSERT_NE (menu, 0u) << "no destination menu opened";

        // Items 18 pixels high below the menu's 2-pixel border: the first is the default
        // audio output, where the track plays; the second the default MIDI output. The
        // tick column is five quarters of an item's height wide.
        juce::Rectangle<int> area;
        ASSERT_TRUE (waitFor ([&] { area = run.x().getScreenBounds (menu); return area.getHeight() > 40; }, 5000));
        juce::Image menuShot;
        const auto firstTickColumn = juce::Rectangle<int> (area.getX() + 4, area.getY() + 4, 16, 14);
        const auto secondTickColumn = firstTickColumn.translated (0, 18);
        auto ground = [&] (const juce::Image& s) { return s.getPixelAt (area.getRight() - 6, secondTickColumn.getCentreY()); };

        EXPECT_TRUE (waitFor ([&]
        {
            menuShot = run.session.x->grabScreen ({ 0, 0, 1920, 1200 });
            return countPixelsUnlike (menuShot, firstTickColumn, ground (menuShot), 40) > 8;
        }, 5000)) << "the current output shows no tick";

        ASSERT_TRUE (waitForSteadyPicture ([&] { return run.session.x->grabScreen ({ 0, 0, 1920, 1200 }); }, menuShot, 5000, { area }))
            << "the destination menu";
        saveScreenshot (menuShot.getClippedImage (area.expanded (40).getIntersection ({ 0, 0, 1920, 1200 })), run.name);
        EXPECT_GT (countPixelsUnlike (menuShot, firstTickColumn, ground (menuShot), 40), 8);
        EXPECT_EQ (countPixelsUnlike (menuShot, secondTickColumn, ground (menuShot), 40), 0)
            << "an output the track does not play to draws in the tick column";

        // Its icon stands right of the tick column, in either item.
        EXPECT_GT (countPixelsUnlike (menuShot, firstTickColumn.translated (22, 0), ground (menuShot), 40), 8);
        EXPECT_GT (countPixelsUnlike (menuShot, secondTickColumn.translated (22, 0), ground (menuShot), 40), 8);

        ASSERT_TRUE (run.xdo ({ "key", "Escape" }));
        EXPECT_TRUE (waitForWindowGone (run.x(), menu, 5000));
    });
}
