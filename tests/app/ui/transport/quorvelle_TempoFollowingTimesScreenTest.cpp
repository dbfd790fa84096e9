// The real application under Xvfb, driven with real X input, in both colour schemes: a
// clip's "Set Edit Tempo" menu sets the tempo from the clip's length; the clip's panel
// reads its length, as its end, in bars and beats of the new tempo; undone, both read as
// before.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_XGestures.h"
#include "../../quorvelle_ScreenTestEdits.h"

#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>

#include <X11/keysym.h>

using namespace quorvelle_app_test;

namespace
{
    class TempoFollowingTimesScreenTest  : public AppTest {};
}

namespace TempoFollowingTimesScreenTestHelpers
{
    /** In the main window of 1920 x 1080: the clip panel's "Set Edit Tempo" button and
        its Length and End fields.
    */
    const juce::Point<int> setEditTempo { 1299, 901 };
    const juce::Rectangle<int> lengthField { 540, 919, 130, 21 };
    const juce::Rectangle<int> endField { 540, 944, 130, 21 };
}

using namespace TempoFollowingTimesScreenTestHelpers;

TEST_F (TempoFollowingTimesScreenTest, TheClipsLengthFollowsATempoSetFromTheClipAndItsUndo)
{
    int rowTop = 0;
    const auto editFile = writeSineClipEdit (temp.folder, rowTop);
    juce::MemoryBlock original;
    ASSERT_TRUE (editFile.loadFileAsData (original));

    ColourSchemeRuns runs;
    runs.name = "tempo following times";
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

        // The clip (10 s to 30 s of a 40-second view) selected by a click.
        ASSERT_TRUE (clickAt (d, { 900, list.y + rowTop + 60 }));
        juce::Image before;
        ASSERT_TRUE (run.app.waitUntilSteady (before));
        saveScreenshot (before, run.name + " selected");

        // "Set Edit Tempo", from the clip's length, "12 bars" (its last item): the clip's
        // 20 seconds at 144 bpm.
        const auto windowsBefore = x.listViewableWindows();
        ASSERT_TRUE (clickAt (d, setEditTempo));
        const auto menu = waitForMenuWindow (x, windowsBefore, 5000);
        ASSERT_NE (menu, 0u) << describeWindows (x, run.app.window);

        for (auto* key : { "Down", "Right", "Down", "Down", "Down", "Down" })
            ASSERT_TRUE (run.xdo ({ "key", key }));

        saveScreenshot (x.grabScreen ({ 0, 0, runs.size.x, runs.size.y }), run.name + " menu");
        ASSERT_TRUE (run.xdo ({ "key", "Return" }));
        EXPECT_TRUE (waitForWindowGone (x, menu, 5000));
        juce::Image set;
        ASSERT_TRUE (run.app.waitUntilSteady (set));
        saveScreenshot (set, run.name + " set");
        EXPECT_GT (countPixelsChanged (before, set, endField), 10) << "the End field kept its time";
        EXPECT_GT (countPixelsChanged (before, set, lengthField), 10) << "the Length field kept its old bars and beats";

        ASSERT_TRUE (run.xdo ({ "key", "ctrl+z" }));
        juce::Image undone;
        ASSERT_TRUE (run.app.waitUntilSteady (undone));
        saveScreenshot (undone, run.name + " undone");
        EXPECT_LE (countPixelsChanged (before, undone, lengthField), 2) << "the Length field did not go back";
        EXPECT_LE (countPixelsChanged (before, undone, endField), 2) << "the End field did not go back";
    });
}
