// The real application on an X display of the test's own, in both colour schemes: the
// pointer moved onto a track header brings up its pop-up help bubble beside the header,
// clear of the pointer; a right click there opens the header's menu and the bubble goes
// while it is up; once the menu is closed under the resting pointer, none comes back.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class PopupHelpScreenTest  : public AppTest
    {
    protected:
        /** Two tracks 120 pixels high, the view from 5 to 45 s: the cursor, at 0 s, is
            out of sight and draws no line to tell apart from a bubble.
        */
        juce::File createEdit()
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 2;

            return writeProjectEdit (temp.folder, setup, [this] (Edit& edit)
            {
                edit.getViewState().viewLeft = 5.0;
                edit.getViewState().viewRight = 45.0;
                rowTops = setAudioTrackRowHeights (edit, 120.0);
            });
        }

        juce::Array<int> rowTops;
    };

    /** The area where the two pictures differ, outside the area to skip (the pointed-at
        row, which shows its hover and selection), and how many of every other pixel differ.
    */
    juce::Rectangle<int> findChangedArea (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> within,
                                          juce::Rectangle<int> skip, int& count)
    {
        juce::Rectangle<int> changed;
        count = 0;

        for (int y = within.getY(); y < within.getBottom(); y += 2)
            for (int x = within.getX(); x < within.getRight(); x += 2)
                if (! skip.contains (x, y) && colourDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > 60)
                {
                    ++count;
                    changed = changed.isEmpty() ? juce::Rectangle<int> (x, y, 2, 2) : changed.getUnion ({ x, y, 2, 2 });
                }

        return changed;
    }
}

TEST_F (PopupHelpScreenTest, TheBubbleShowsWhenThePointerMovesOntoAControlAndNeverWithItsMenu)
{
    ColourSchemeRuns runs;
    runs.name = "popup help";
    runs.pointer = { 900, 960 };   // the empty properties panel below the tracks

    forEachColourScheme (temp.folder, runs, [&] { return createEdit(); }, [&] (ColourSchemeRun& run)
    {
        const int listLeft = trackListTopLeft().x, rowY = trackListTopLeft().y + rowTops[1];
        const juce::Point<int> header (listLeft + 40, rowY + 100);   // the second row's header, below its input box
        const juce::Rectangle<int> arrangement (0, trackListTopLeft().y, runs.size.x, 600);
        const juce::Rectangle<int> row (0, rowY - 6, runs.size.x, 132);

        // A bubble on a lane of about its own colour changes its text, frame and footer:
        // some hundreds of the pixels looked at (every other one in each direction).
        const int bubbleInk = 300;

        // The window drawn and at rest: the second track's row shows in its place.
        juce::Image before;
        const bool settled = waitFor ([&]
        {
            before = run.grab();
            juce::Thread::sleep (300);
            int count = 0;
            findChangedArea (before, run.grab(), arrangement, {}, count);
            // ... with the second row's name drawn at the top of its header.
            const juce::Rectangle<int> name (listLeft + 2, rowY + 2, 60, 16);
            return count == 0 && countPixelsUnlike (before, name, before.getPixelAt (name.getRight() + 2, rowY + 3), 100) > 15;
        }, run.settleTimeoutMs());

        if (run.warmUp)
            return;

        ASSERT_TRUE (settled) << run.log();

        // Moving onto the header: its help shows beside it after the short delay, clear of
        // the pointer and not over the header.
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (header.x - 30), std::to_string (header.y) }));
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (header.x), std::to_string (header.y) }));

        juce::Image shown;
        juce::Rectangle<int> bubble;
        int changed = 0;
        EXPECT_TRUE (waitFor ([&] { shown = run.grab(); bubble = findChangedArea (before, shown, arrangement, row, changed);
                                    return changed > bubbleInk && bubble.getWidth() > 150; }, 10000))
            << changed << " pixels changed";
        saveScreenshot (shown, run.name + " shown");
        ASSERT_GT (changed, bubbleInk);
        EXPECT_FALSE (bubble.contains (header)) << bubble.toString() << " over the pointer at " << header.toString();
        EXPECT_GT (bubble.getWidth(), 150);

        // A right click on the header: its menu opens, and the bubble goes while it is up.
        const auto windowsBefore = run.x().listViewableWindows();
        ASSERT_TRUE (run.xdo ({ "click", "3" }));
        const auto menu = waitForMenuWindow (run.x(), windowsBefore, 10000);
        ASSERT_NE (menu, 0u) << describeWindows (run.x(), run.app.window);
        const auto menuArea = run.x().getScreenBounds (menu);

        int stillThere = 0;
        EXPECT_TRUE (waitFor ([&]
        {
            const auto withMenu = run.grab();
            stillThere = 0;

            for (int y = bubble.getY(); y < bubble.getBottom(); y += 2)
                for (int x = bubble.getX(); x < bubble.getRight(); x += 2)
                    if (! menuArea.expanded (12).contains (x, y) && colourDistance (withMenu.getPixelAt (x, y), shown.getPixelAt (x, y)) <= 60
                         && colourDistance (shown.getPixelAt (x, y), before.getPixelAt (x, y)) > 60)
                        ++stillThere;

            return stillThere < changed / 20;
        }, 5000)) << stillThere << " of the bubble's " << changed << " pixels still showed beside the menu";
        saveScreenshot (run.grab(), run.name + " with the menu");

        // Closed under the resting pointer: no bubble comes back until the pointer moves.
        ASSERT_TRUE (run.xdo ({ "key", "Escape" }));
        ASSERT_TRUE (waitForWindowGone (run.x(), menu, 5000));

        // The place the menu covered shows the window again once the application has drawn
        // it (on a busy machine that is later than the menu's going); only then does a
        // change there stand for a bubble.
        EXPECT_TRUE (waitFor ([&] { int count = 0; findChangedArea (before, run.grab(), arrangement.getIntersection (menuArea), row, count); return count == 0; }, 5000))
            << "the place of the menu was not drawn again, or a bubble came back at once";
        EXPECT_FALSE (waitFor ([&] { int count = 0; findChangedArea (before, run.grab(), arrangement, row, count); return count > bubbleInk; }, 2000))
            << "a bubble came back after the menu closed";
        saveScreenshot (run.grab(), run.name + " after the menu");

        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
