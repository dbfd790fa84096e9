// The real application on an X display of the test's own, opened on an edit whose first
// track holds the suite's multi-tap delay with one tap at 500 ms: a click on the delay's
// tile opens its own editor in the plug-in window; dragging the tap's handle to the right
// with the mouse lengthens the tap's delay, which the saved edit holds and a render of the
// saved state plays as a later echo, in both colour schemes.

#include "quorvelle_SuiteEffectScreenSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../quorvelle_LookAndFeelTestSupport.h"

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
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    const juce::Point<int> size (1600, 1000);
    const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
    const int listTop = tabTop + 39, listLeft = 4;
    const int listWidth = size.x - 8 - 14;
    const auto editFile = createEdit (listWidth);
    ASSERT_FALSE (tileInList.isEmpty());

    {
        DD before;
        ASSERT_TRUE (loadSavedSuiteEffect (editFile, "Echo Workbench", before));
        ASSERT_NEAR (before.getParameterValueInUnits (tapDelay), 500.0f, 0.01f);
        ASSERT_NEAR (renderFirstEchoMs (before), 500.0, 1.0) << "the echo before the tap moves";
    }

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1600x1000x24"));
    auto& server = session.server;
    auto& x = *session.x;

    for (const char* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        const juce::String name = juce::String ("delay designer window ") + scheme;
        const AppHome home (temp.folder.getChildFile (name.removeCharacters (" -")));
        const auto& edit = editFile;
        DD atStart;
        ASSERT_TRUE (loadSavedSuiteEffect (edit, "Echo Workbench", atStart));
        const float startMs = atStart.getParameterValueInUnits (tapDelay);
        ASSERT_TRUE (prepareJackHome (home, juce::String (scheme) != "Default", edit));

        ChildProcess child;
        const auto output = home.home.getChildFile ("output.txt");
        unsigned long window = 0;
        ASSERT_TRUE (startApplicationWindow (child, x, { edit.getFullPathName().toStdString() },
                                             home.getEnvironment (server.displayName, session.jack.getServerName()), output, window));
        ASSERT_TRUE (resizeUntilItHolds (x, window, size)) << output.loadFileAsString();

        const auto grab = [&] { return x.grabScreen ({ 0, 0, size.x, size.y }); };
        const auto tile = tileInList.translated (listLeft, listTop);
        const auto background = getSchemeColour (scheme, "background");
        EXPECT_TRUE (waitFor ([&] { return countPixelsUnlike (grab(), tile.reduced (12, 8), background, 12) > 0; }, 30000))
            << home.getLogFile().loadFileAsString();

        // A click on the tile opens the plug-in window with the delay's own editor.
        juce::Rectangle<int> area;
        const auto editorWindow = openEditorWindowFromTile (x, server.displayName, window, tile, "#QEcho Workbench", { 1000, 650 }, area);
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
        juce::Thread::sleep (300);
        before = grab();
        saveScreenshot (before, name);

        // Dragged 171 pixels to the right with the mouse: half a second later.
        std::vector<std::string> gesture { "mousemove", std::to_string (handle.x), std::to_string (handle.y), "mousedown", "1" };

        for (int step = 1; step <= 9; ++step)
            for (auto& s : { std::string ("mousemove"), std::to_string (handle.x + 19 * step), std::to_string (handle.y),
                             std::string ("sleep"), std::string ("0.05") })
                gesture.push_back (s);

        gesture.push_back ("mouseup");
        gesture.push_back ("1");
        ASSERT_TRUE (runXdotool (server.displayName, gesture));
        ASSERT_TRUE (runXdotool (server.displayName, { "mousemove", std::to_string (area.getX() + 3), std::to_string (area.getBottom() - 3) }));

        // The handle now stands half a second later, and its old place is empty.
        juce::Image after;
        EXPECT_TRUE (waitFor ([&] { after = grab(); return meanPixelDifference (before, after, target) > 10.0; }, 10000));
        juce::Thread::sleep (300);
        after = grab();
        saveScreenshot (after, name + " tap moved");
        EXPECT_GT (meanPixelDifference (before, after, handleArea), 10.0);

        // Closed, and the edit saved from the main window: the file holds the longer delay
        // (the second run starts from the first one's), and its state renders the echo later.
        x.requestClose (editorWindow);
        ASSERT_TRUE (waitFor ([&]
        {
            for (auto& w : x.listViewableWindows())
                if (w.first == editorWindow)
                    return false;

            return true;
        }, 10000)) << "the editor did not close";

        // The main window takes the keys back: focused, and a click on the empty part of its
        // track list, right of where the editor's window stood.
        ASSERT_TRUE (runXdotool (server.displayName, { "windowfocus", "--sync", std::to_string (window) }));
        ASSERT_TRUE (runXdotool (server.displayName, { "mousemove", "1300", "700", "click", "1" }));
        DD saved;
        const auto unsaved = edit.getLastModificationTime();
        int presses = 0;
        EXPECT_TRUE (waitFor ([&]
        {
            if (presses++ % 40 == 0)
                runXdotool (server.displayName, { "key", "ctrl+s" });

            return loadSavedSuiteEffect (edit, "Echo Workbench", saved) && saved.getParameterValueInUnits (tapDelay) > startMs + 300.0f;
        }, 15000)) << "saved delay " << saved.getParameterValueInUnits (tapDelay) << " after " << startMs
                   << (edit.getLastModificationTime() != unsaved ? " (the edit was saved)" : " (the edit was never saved)");
        saveScreenshot (grab(), name + " saved");

        // 171 pixels of 3424 for ten seconds: 499 ms later, give or take a pixel.
        const float ms = saved.getParameterValueInUnits (tapDelay);
        EXPECT_NEAR (ms, startMs + 499.4f, 6.0f);
        EXPECT_EQ (saved.getParameterValueInUnits (DD::getTapParameterIndex (1, DD::tapEnableField)), 0.0f) << "no other tap came on";
        EXPECT_NEAR (renderFirstEchoMs (saved), ms, 1.0) << "the echo follows the tap";

        EXPECT_TRUE (getUnexpectedErrorLines (home.getLogFile().loadFileAsString()).isEmpty())
            << home.getLogFile().loadFileAsString();
    }
}
