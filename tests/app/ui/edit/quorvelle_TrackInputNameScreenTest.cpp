// The real application under Xvfb, driven with real X input, in both colour schemes: a
// track taken as the input of another track from that track's input menu shows in the
// input slot under its name; renamed from its header's menu, and the rename undone, the
// slot follows each name, and shows the input as it shows it once the edit is opened
// again.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_XGestures.h"
#include "../../quorvelle_ScreenTestEdits.h"

#include <X11/keysym.h>

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;

namespace
{
    class TrackInputNameScreenTest  : public AppTest
    {
    protected:
        juce::File createEdit()
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 3;

            return writeProjectEdit (temp.folder, setup, [this] (quorvelle_engine::Edit& edit)
            {
                auto& view = edit.getViewState();
                view.viewLeft = 0.0;
                view.viewRight = 40.0;
                rowTops = setAudioTrackRowHeights (edit, 60.0);
            });
        }

        juce::Array<int> rowTops;
    };
}

TEST_F (TrackInputNameScreenTest, ATrackTakenAsAnInputShowsInTheSlotUnderTheNameARenameOrItsUndoGaveIt)
{
    const auto editFile = createEdit();
    ASSERT_GE (rowTops.size(), 3);
    juce::MemoryBlock original;
    ASSERT_TRUE (editFile.loadFileAsData (original));

    ColourSchemeRuns runs;
    runs.name = "track input name";
    runs.userSettings.set ("popupHelpEnabled", "0");

    forEachColourScheme (temp.folder, runs, [&]
    {
        EXPECT_TRUE (editFile.replaceWithData (original.getData(), original.getSize()));
        return editFile;
    },
    [&] (ColourSchemeRun& run)
    {
        auto& x = run.x();
        const auto d = run.displayName();
        const auto list = trackListTopLeft();
        juce::Image shot;
        const bool shown = run.app.waitUntilSteady (shot);

        if (run.warmUp)
            return;

        ASSERT_TRUE (shown) << run.log();
        saveScreenshot (shot, run.name + " start");

        // The third track takes the second one as its input: Audio Tracks, "2. Track 2".
        const juce::Rectangle<int> slotArea (list.x + 2, list.y + rowTops[2] + 18, 100, 26);
        auto before = x.listViewableWindows();
        ASSERT_TRUE (clickAt (d, slotArea.getCentre()));
        auto menu = waitForMenuWindow (x, before, 5000);
        ASSERT_NE (menu, 0u) << describeWindows (x, run.app.window);

        for (auto* key : { "Down", "Down", "Down", "Down", "Right", "Down" })
            ASSERT_TRUE (run.xdo ({ "key", key }));

        ASSERT_TRUE (run.xdo ({ "key", "Return" }));
        EXPECT_TRUE (waitForWindowGone (x, menu, 5000));
        juce::Image taken;
        ASSERT_TRUE (run.app.waitUntilSteady (taken));
        saveScreenshot (taken, run.name + " taken");

        // The second track renamed from its header's menu (its last item).
        const juce::Point<int> name (list.x + 30, list.y + rowTops[1] + 10);
        before = x.listViewableWindows();
        ASSERT_TRUE (clickAt (d, name, 3));
        menu = waitForMenuWindow (x, before, 5000);
        ASSERT_NE (menu, 0u) << describeWindows (x, run.app.window);
        ASSERT_TRUE (run.xdo ({ "key", "Up" }));
        ASSERT_TRUE (sendKeyUntilWindowGone (x, menu, XK_Return));
        ASSERT_TRUE (waitForInputFocus (x, run.app.window, 5000));
        ASSERT_TRUE (run.xdo ({ "key", "ctrl+a" }));
        ASSERT_TRUE (run.xdo ({ "type", "--delay", "30", "Noise" }));
        ASSERT_TRUE (run.xdo ({ "key", "Return" }));

        // The slot follows the name.
        x.movePointer ({ 900, 760 });
        juce::Image renamed;
        ASSERT_TRUE (run.app.waitUntilSteady (renamed));
        saveScreenshot (renamed, run.name + " renamed");
        EXPECT_GT (countPixelsChanged (taken, renamed, slotArea, 40), 5) << "the slot kept the old name";

        // The rename undone (with a click on an empty lane first, which selects no track),
        // the old name comes back, and with it the slot's.
        ASSERT_TRUE (clickAt (d, { 900, 760 }));
        ASSERT_TRUE (run.app.waitUntilSteady());
        ASSERT_TRUE (run.xdo ({ "key", "ctrl+z" }));
        ASSERT_TRUE (run.app.waitUntilSteady (renamed));
        saveScreenshot (renamed, run.name + " undone");

        // Saved and opened again, the slot shows the input as it is known from then on.
        ASSERT_TRUE (saveWithCtrlS (d, run.editFile)) << run.log();
        ASSERT_TRUE (run.app.quit (15000));
        ApplicationOnScreen again (run.session);
        ASSERT_TRUE (again.start (run.home, { run.editFile.getFullPathName().toStdString() }, runs.size)) << run.log();
        x.movePointer ({ 900, 760 });
        juce::Image reopened;
        EXPECT_TRUE (waitFor ([&] { reopened = again.grab(); return countPixelsChanged (renamed, reopened, slotArea, 40) < 5; }, 20000))
            << "the slot showed the renamed track's input otherwise than it does once the edit is opened again";
        saveScreenshot (reopened, run.name + " reopened");
    });
}
