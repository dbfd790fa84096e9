// The real application under Xvfb: the Render dialog set to Ogg-Vorbis with its tags on,
// its "Edit" button opens the tag dialog over it, and a genre picked from the tag
// dialog's menu leaves the tag dialog in front of the Render dialog, its OK and Cancel
// buttons on show; OK then closes it and leaves the Render dialog. Both schemes.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "quorvelle_RenderDialogDriver.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;

namespace quorvelle_ID3DialogScreenTest
{
    /** The place of a window among the viewable top-level windows, from the bottom; -1
        when it does not show.
    */
    int stackingPlace (XClient& x, unsigned long window)
    {
        const auto windows = x.listViewableWindows();

        for (size_t i = 0; i < windows.size(); ++i)
            if (windows[i].first == window)
                return (int) i;

        return -1;
    }

    /** A point in the middle of a cell of the tag dialog: 8 columns of 50 pixels and rows
        of 24 inside its margin.
    */
    juce::Point<int> tagDialogCell (juce::Rectangle<int> dialog, int column, int row)
    {
        return dialog.getPosition() + juce::Point<int> (6 + column * 50 + 25, 4 + row * 24 + 12);
    }

    class ID3DialogScreenTest  : public AppTest {};
}

using namespace quorvelle_ID3DialogScreenTest;

TEST_F (ID3DialogScreenTest, AGenrePickedInTheTagDialogLeavesItInFrontOfTheRenderDialogWithItsButtonsOnShow)
{
    const NewProjectEdit written (temp.folder);
    quorvelle_test::TestEditSetup setup;
    setup.numTracks = 2;
    const auto editFile = written.write (written.createEdit (setup));
    juce::MemoryBlock original;
    ASSERT_TRUE (editFile.loadFileAsData (original));

    ColourSchemeRuns runs;
    runs.name = "tag dialog";
    runs.screen = "1600x1000x24";
    runs.size = { 1280, 800 };
    runs.pointer = { 1590, 990 };
    runs.userSettings.set ("popupHelpEnabled", "0");

    forEachColourScheme (temp.folder, runs, [&]
    {
        EXPECT_TRUE (editFile.replaceWithData (original.getData(), original.getSize()));
        return editFile;
    },
    [&] (ColourSchemeRun& run)
    {
        auto& x = run.x();
        const auto& d = run.displayName();
        const auto click = [&] (juce::Point<int> p) { return clickAt (d, p); };
        const auto screenArea = x.getScreenBounds (run.app.window);
        const auto exportButton = findExportButton (screenArea);
        const auto container = getSchemeColour (run.scheme, "containerBackground");
        ASSERT_TRUE (waitFor ([&] { return countPixelsUnlike (x.grabScreen (exportButton), exportButton.withZeroOrigin(), container, 40) > 30; },
                              run.settleTimeoutMs())) << run.log();

        // The Render dialog, Ogg-Vorbis (the format menu's fourth choice), tags on.
        const auto renderDialog = openRenderDialog (x, d, exportButton);
        ASSERT_NE (renderDialog, 0u) << run.log();
        const auto area = waitForRenderDialogArea (x, renderDialog, runs.screen);
        ASSERT_FALSE (area.isEmpty());
        ASSERT_TRUE (waitForSteadyPicture ([&] { return x.grabScreen (area); }, 10000)) << "the dialog's preview";

        bool chosen = false;

        for (int attempt = 0; attempt < 4 && ! chosen; ++attempt)
            chosen = chooseFromMenuWithKeys (x, d, renderDialogCell (area, 4, 1), { "Down", "Down", "Down", "Down", "Return" });

        ASSERT_TRUE (chosen) << "the format menu did not show";
        ASSERT_TRUE (waitForSteadyPicture ([&] { return x.grabScreen (area); }, 10000));
        const auto tagsRow = x.grabScreen (area);
        ASSERT_TRUE (click (renderDialogCell (area, 6, 6)));    // "Add ID3/Vorbis Info"
        ASSERT_TRUE (waitFor ([&] { return meanPixelDifference (x.grabScreen (area), tagsRow, { 8 * 30 + 6, 4 + 6 * 24, 4 * 30, 24 }) > 5.0; }, 10000))
            << "no Edit button came beside the tags switch";
        ASSERT_TRUE (waitForSteadyPicture ([&] { return x.grabScreen (area); }, 10000));

        // "Edit": the tag dialog over the Render dialog.
        unsigned long tagDialog = 0;

        for (int attempt = 0; attempt < 3 && tagDialog == 0; ++attempt)
        {
            click (renderDialogCell (area, 10, 6));
            waitFor ([&] { return (tagDialog = x.findViewableWindow ("ID3/Vorbis info")) != 0; }, 5000);
        }

        ASSERT_NE (tagDialog, 0u) << "the Edit button opened no tag dialog";
        juce::Rectangle<int> tagArea;
        ASSERT_TRUE (waitFor ([&] { tagArea = x.getScreenBounds (tagDialog); return tagArea.getWidth() == 8 * 50 + 12
                                                                                   && tagArea.getCentre().getDistanceFrom (area.getCentre()) < 200; }, 10000))
            << x.getScreenBounds (tagDialog).toString();
        juce::Image before;
        ASSERT_TRUE (waitForSteadyPicture ([&] { return x.grabScreen (tagArea); }, before, 10000));
        saveScreenshot (before, run.name + " opened");
        EXPECT_GT (stackingPlace (x, tagDialog), stackingPlace (x, renderDialog));

        // A genre from its menu (the first one).
        chosen = false;

        for (int attempt = 0; attempt < 4 && ! chosen; ++attempt)
            chosen = chooseFromMenuWithKeys (x, d, tagDialogCell (tagArea, 4, 5), { "Down", "Return" });

        ASSERT_TRUE (chosen) << "the genre menu did not show";
        juce::Image after;
        ASSERT_TRUE (waitFor ([&] { after = x.grabScreen (tagArea); return meanPixelDifference (after, before, { 6 + 100, 4 + 5 * 24, 300, 24 }) > 2.0; }, 10000))
            << "no genre shows in the row";
        waitForSteadyPicture ([&] { return x.grabScreen (tagArea); }, after, 5000);
        saveScreenshot (after, run.name + " genre picked");

        // Still in front, its buttons as they were.
        EXPECT_GT (stackingPlace (x, tagDialog), stackingPlace (x, renderDialog)) << "the Render dialog came over the tag dialog";
        const juce::Rectangle<int> buttons (0, tagArea.getHeight() - 30, tagArea.getWidth(), 30);
        EXPECT_LT (meanPixelDifference (after, before, buttons), 2.0) << "the tag dialog's buttons are covered";

        // OK closes it and leaves the Render dialog, which Cancel then closes.
        ASSERT_TRUE (click (tagArea.getPosition() + juce::Point<int> (tagArea.getWidth() * 3 / 4, tagArea.getHeight() - 15)));
        EXPECT_TRUE (waitFor ([&] { return x.findViewableWindow ("ID3/Vorbis info") == 0; }, 10000)) << "OK left the tag dialog";
        EXPECT_NE (x.findViewableWindow ("Render"), 0u);
        click (renderDialogCancelButton (area));
        EXPECT_TRUE (waitFor ([&] { return x.findViewableWindow ("Render") == 0; }, 20000));
    });
}
