// The real application on an X display of the test's own, opened on an edit whose first
// track holds the suite's multi-tap delay with one tap at 500 ms: a click on the delay's
// tile opens its own editor in the plug-in window; dragging the tap's handle to the right
// with the mouse lengthens the tap's delay, which the saved edit holds and a render of the
// saved state plays as a later echo, in both colour schemes.

#include "quorvelle_SuiteEffectScreenSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../quorvelle_LookAndFeelTestSupport.h"
#include "../../../effects/quorvelle_IconInkTestHelpers.h"

#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackComponentHolder.h>
#include <ui/edit/plugins/FilterComponent.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>

#include <quorvelle_effects/quorvelle_EffectSuite.h>
#include <quorvelle_effects/delays/quorvelle_DelayDesignerAudioProcessor.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    using DD = quorvelle::DelayDesignerAudioProcessor;

    class DelayDesignerWindowScreenTest  : public LookAndFeelTest
    {
    protected:
        /** The edit, with the multi-tap delay (tap 1 alone, at 500 ms) first on track 1;
            sets where its tile is in the track list of that width.
        */
        juce::File createEdit (int listWidth)
        {
            DD delay;
            set (delay, tapDelay, 500.0f);
            set (delay, DD::getTapParameterIndex (0, DD::tapEnableField), 1.0f);
            return writeEditWithSuiteEffect (temp.folder, delay, DD::getEffectInfo(), listWidth, tileInList);
        }

        static void set (DD& p, int index, float v)
        {
            auto* parameter = p.getRangedParameter (index);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (v));
        }

        static constexpr int tapDelay = DD::getTapParameterIndex (0, DD::delayMsField);
        juce::Rectangle<int> tileInList;
    };
}

TEST_F (DelayDesignerWindowScreenTest, TheDesignersEditorOpensFromItsTileAndDraggingATapLengthensItsEcho)
{
    const auto editFile = createEdit (suiteEffectWindowListWidth());
    ASSERT_FALSE (tileInList.isEmpty());

    {
        DD before;
        ASSERT_TRUE (loadSavedSuiteEffect (editFile, "Echo Workbench", before));
        ASSERT_NEAR (before.getParameterValueInUnits (tapDelay), 500.0f, 0.01f);
        ASSERT_NEAR (renderFirstEchoMs (before), 500.0, 1.0) << "the echo before the tap moves";
    }

    forEachColourScheme (temp.folder, suiteEffectWindowRuns ("delay designer window"), [&] { return editFile; }, [&] (ColourSchemeRun& run)
    {
        const auto& name = run.name;
        const auto& edit = editFile;
        DD atStart;
        ASSERT_TRUE (loadSavedSuiteEffect (edit, "Echo Workbench", atStart));
        const float startMs = atStart.getParameterValueInUnits (tapDelay);
        const auto grab = [&] { return run.grab(); };

        // A click on the tile opens the plug-in window with the delay's own editor.
        juce::Rectangle<int> area;
        const auto editorWindow = openEditorWindowFromTile (run, suiteEffectWindowTileOnScreen (tileInList), "#QEcho Workbench", { 1000, 650 }, area);
        ASSERT_NE (editorWindow, 0u);

        // The editor fills the window's content, 5 pixels in from its sides and bottom.
        const juce::Point<int> editor (area.getX() + 5, area.getBottom() - 5 - 650);

        // The tap editor spans 156 .. 844 of the editor and shows 0 .. 2 s of a strip of 3440
        // pixels: tap 1's handle (16 x 20) stands at 156 + 3424 t / 10, 572 .. 592 down
        // (171 pixels in for 0.5 s).
        const int column = juce::roundToInt (3424.0f * startMs / 10000.0f);
        const juce::Point<int> handle = editor + juce::Point<int> (156 + column + 8, 44 + 20 + 508 + 10);
        const juce::Rectangle<int> handleArea (handle.x - 8, handle.y - 10, 16, 20);
        const juce::Rectangle<int> target = handleArea.translated (171, 0);
        juce::Image before;
        ASSERT_TRUE (waitFor ([&]
        {
            before = grab();
            const auto empty = before.getPixelAt (handleArea.getX() + 100, handleArea.getY());
            return countPixelsUnlike (before, handleArea.reduced (2), empty, 30) > 100;
        }, 10000)) << "the handle was never drawn";
        ASSERT_TRUE (run.app.waitUntilSteady (before, 5000, { area })) << "the editor";
        saveScreenshot (before, name);

        // Dragged 171 pixels to the right with the mouse: half a second later.
        std::vector<juce::Point<int>> path { handle };

        for (int step = 1; step <= 9; ++step)
            path.push_back (handle + juce::Point<int> (19 * step, 0));

        ASSERT_TRUE (dragThrough (run.displayName(), path));
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (area.getX() + 3), std::to_string (area.getBottom() - 3) }));

        // The handle now stands half a second later, and its old place is empty.
        juce::Image after;
        EXPECT_TRUE (waitFor ([&] { after = grab(); return meanPixelDifference (before, after, target) > 10.0; }, 10000))
            << "the handle did not move";
        ASSERT_TRUE (run.app.waitUntilSteady (after, 5000, { area })) << "the editor after the tap";
        saveScreenshot (after, name + " tap moved");
        EXPECT_GT (meanPixelDifference (before, after, handleArea), 10.0);

        // Closed, and the edit saved from the main window: the file holds the longer delay
        // (the second run starts from the first one's), and its state renders the echo later.
        // The main window takes the keys back: focused, and a click on the empty part of its
        // track list, right of where the editor's window stood.
        DD saved;
        const auto unsaved = edit.getLastModificationTime();
        EXPECT_TRUE (closeEditorWindowAndSave (run, editorWindow, { 1300, 700 }, [&]
        {
            return loadSavedSuiteEffect (edit, "Echo Workbench", saved) && saved.getParameterValueInUnits (tapDelay) > startMs + 300.0f;
        })) << "saved delay " << saved.getParameterValueInUnits (tapDelay) << " after " << startMs
            << (edit.getLastModificationTime() != unsaved ? " (the edit was saved)" : " (the edit was never saved)");
        saveScreenshot (grab(), name + " saved");

        // 171 pixels of 3424 for ten seconds: 499 ms later, give or take a pixel.
        const float ms = saved.getParameterValueInUnits (tapDelay);
        EXPECT_NEAR (ms, startMs + 499.4f, 6.0f);
        EXPECT_EQ (saved.getParameterValueInUnits (DD::getTapParameterIndex (1, DD::tapEnableField)), 0.0f) << "no other tap came on";
        EXPECT_NEAR (renderFirstEchoMs (saved), ms, 1.0) << "the echo follows the tap";
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}

TEST_F (DelayDesignerWindowScreenTest, TheSyncButtonShowsItsNoteOverItsCaptionOnScreen)
{
    const auto editFile = [&]
    {
        DD delay;
        set (delay, DD::syncIndex, 1.0f);   // on: drawn in the accent colour
        return writeEditWithSuiteEffect (temp.folder, delay, DD::getEffectInfo(), suiteEffectWindowListWidth(), tileInList);
    }();
    ASSERT_FALSE (tileInList.isEmpty());

    forEachColourScheme (temp.folder, suiteEffectWindowRuns ("delay designer sync button"), [&] { return editFile; }, [&] (ColourSchemeRun& run)
    {
        juce::Rectangle<int> area;
        const auto editorWindow = openEditorWindowFromTile (run, suiteEffectWindowTileOnScreen (tileInList), "#QEcho Workbench", { 1000, 650 }, area);
        ASSERT_NE (editorWindow, 0u);
        const juce::Point<int> editor (area.getX() + 5, area.getBottom() - 5 - 650);

        // The sync button is 70 x 46 at (70, 69); inside its margin of 2 the note takes the
        // top 22 pixels and the caption the 20 under them.
        const auto iconArea = juce::Rectangle<int> (72, 71, 66, 22) + editor;
        const auto captionArea = juce::Rectangle<int> (72, 93, 66, 20) + editor;

        auto inkOf = [] (const juce::Image& shot, juce::Rectangle<int> r) { return inkOverBackground (shot, r); };

        juce::Image shot;
        ASSERT_TRUE (waitFor ([&] { shot = run.grab(); return inkOf (shot, iconArea).count > 20; }, 10000)) << "the note was never drawn";
        ASSERT_TRUE (run.app.waitUntilSteady (shot, 5000, { area })) << "the editor";
        saveScreenshot (shot.getClippedImage (area), run.name);
        saveScreenshot (shot.getClippedImage (iconArea.getUnion (captionArea)), run.name + " sync button");

        // The caption is a word: several letters side by side, not one blob of the note.
        const auto caption = inkOf (shot, captionArea);
        int letters = 0;

        for (int x = 0, previous = 0; x < captionArea.getWidth(); ++x)
        {
            const int inked = caption.countIn ({ x, 0, 1, captionArea.getHeight() }) > 0 ? 1 : 0;
            letters += inked > previous ? 1 : 0;
            previous = inked;
        }

        EXPECT_GE (letters, 2) << "\"Sync\" under the note";
        EXPECT_GE (caption.bounds.getWidth(), 15);
        EXPECT_LE (caption.bounds.getHeight(), 14) << "a line of text";

        run.x().requestClose (editorWindow);
        EXPECT_TRUE (waitForWindowGone (run.x(), editorWindow, 10000)) << "the editor did not close";
    });
}
