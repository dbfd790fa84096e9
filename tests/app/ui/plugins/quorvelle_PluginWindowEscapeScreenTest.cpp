// The real application under Xvfb, driven with real X input, in both colour schemes:
// Escape closes the floating window in front of the edit, whether the keys are in that
// window or were left with the main window when it opened, and the edit stays on screen.
// The suite's chorus opened from its tile leaves the keys with the main window, and a
// click on its title bar gives them to it; the CPU usage window opened from the meter
// takes them, and keeps floating when the main window gets them back. Escape closes each
// of them (the CPU window for good, not only hidden), and with none left it flips the
// main window to the Projects tab as it always does.

#include "quorvelle_SuiteEffectScreenSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>

#include <quorvelle_effects/modulation/quorvelle_ChorusAudioProcessor.h>

using namespace quorvelle_app_test;

namespace
{
    class PluginWindowEscapeScreenTest  : public AppTest
    {
    protected:
        juce::File createEdit()
        {
            quorvelle::ChorusAudioProcessor chorus;
            return writeEditWithSuiteEffect (temp.folder, chorus, quorvelle::ChorusAudioProcessor::getEffectInfo(),
                                             suiteEffectWindowListWidth(), tileInList);
        }

        juce::Rectangle<int> tileInList;
    };

    namespace PluginWindowEscapeScreenTestHelpers
    {
        /** The part of the main window right of a floating window at the screen's left,
            below the tab row: the edit's tracks on the edit tab, the media list on the
            Projects tab.
        */
        juce::Rectangle<int> areaBesides (juce::Rectangle<int> floating, juce::Point<int> size)
        {
            const int top = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth + 40;
            return { floating.getRight() + 20, top, size.x - floating.getRight() - 60, size.y - top - 120 };
        }

        /** Whether the main window shows what it showed in the shot, in that area. */
        bool showsTheSame (const ColourSchemeRun& run, const juce::Image& before, juce::Rectangle<int> area)
        {
            return meanPixelDifference (before, run.grab(), area) < 2.0;
        }

        bool windowStartingWithShows (XClient& x, const juce::String& start)
        {
            for (auto& w : x.listViewableWindows())
                if (w.second.startsWith (start))
                    return true;

            return false;
        }
    }
}

using namespace PluginWindowEscapeScreenTestHelpers;

TEST_F (PluginWindowEscapeScreenTest, EscapeClosesAPluginWindowOpenedFromItsTileAndLeavesTheEditShowing)
{
    const auto editFile = createEdit();
    ASSERT_FALSE (tileInList.isEmpty());
    auto runs = suiteEffectWindowRuns ("plugin window escape");
    runs.userSettings.set ("popupHelpEnabled", "0");

    forEachColourScheme (temp.folder, runs, [&] { return editFile; }, [&] (ColourSchemeRun& run)
    {
        auto& x = run.x();

        // The click on the tile opens the chorus's window; the keys stay with the main window.
        juce::Rectangle<int> area;
        const auto window = openEditorWindowFromTile (run, suiteEffectWindowTileOnScreen (tileInList), "#QChorus", { 300, 200 }, area);
        ASSERT_NE (window, 0u);
        juce::Image open;
        ASSERT_TRUE (run.app.waitUntilSteady (open, 5000, { area }));
        saveScreenshot (open, run.name + " open");
        const auto besides = areaBesides (area, runs.size);
        EXPECT_TRUE (x.hasInputFocus (run.app.window)) << "the click on the tile gave the keys to the plug-in's window";

        // Escape closes the window in front, and the edit stays where it was.
        ASSERT_TRUE (run.xdo ({ "key", "Escape" }));
        EXPECT_TRUE (waitForWindowGone (x, window, 10000)) << describeWindows (x, run.app.window);
        juce::Image closed;
        ASSERT_TRUE (run.app.waitUntilSteady (closed));
        saveScreenshot (closed, run.name + " closed");
        EXPECT_TRUE (showsTheSame (run, open, besides)) << "Escape took the edit off the screen";

        // Opened again, with the keys given to it by a click on its title bar: Escape
        // there closes it just the same.
        const auto again = openEditorWindowFromTile (run, suiteEffectWindowTileOnScreen (tileInList), "#QChorus", { 300, 200 }, area);
        ASSERT_NE (again, 0u);
        ASSERT_TRUE (clickAt (run.displayName(), { area.getCentreX(), area.getY() + 12 }));
        ASSERT_TRUE (waitForInputFocus (x, again, 5000)) << "the click on the title bar did not give the window the keys";
        ASSERT_TRUE (run.xdo ({ "key", "Escape" }));
        EXPECT_TRUE (waitForWindowGone (x, again, 10000)) << describeWindows (x, run.app.window);
        ASSERT_TRUE (run.app.waitUntilSteady (closed));
        EXPECT_TRUE (showsTheSame (run, open, besides)) << "Escape in the plug-in's window took the edit off the screen";

        // With no floating window left, Escape flips to the Projects tab as ever.
        ASSERT_TRUE (run.xdo ({ "key", "Escape" }));
        EXPECT_TRUE (waitFor ([&] { return ! showsTheSame (run, open, besides); }, 10000)) << "the second Escape did not flip the screens";
        saveScreenshot (run.grab(), run.name + " flipped");
    });
}

TEST_F (PluginWindowEscapeScreenTest, EscapeClosesTheCpuWindowWhetherTheKeysAreInItOrInTheMainWindow)
{
    const auto editFile = createEdit();
    auto runs = suiteEffectWindowRuns ("cpu window escape");
    runs.userSettings.set ("popupHelpEnabled", "0");

    forEachColourScheme (temp.folder, runs, [&] { return editFile; }, [&] (ColourSchemeRun& run)
    {
        auto& x = run.x();
        const auto d = run.displayName();
        const auto screenArea = x.getScreenBounds (run.app.window);
        const juce::Rectangle<int> meter (screenArea.getRight() - 28, screenArea.getY() + MainWindow::menuBarHeight + 2,
                                          MainWindowContent::gaugeSize, MainWindowContent::gaugeSize);
        juce::Image before;
        ASSERT_TRUE (run.app.waitUntilSteady (before));

        // Round 0 presses Escape with the keys in the CPU window, as it opens; round 1
        // after the keys went back to the main window, the CPU window still floating.
        for (int round = 0; round < 2; ++round)
        {
            SCOPED_TRACE (round);
            ASSERT_TRUE (clickAt (d, meter.getCentre()));
            unsigned long cpu = 0;
            ASSERT_TRUE (waitFor ([&]
            {
                for (auto& w : x.listViewableWindows())
                    if (w.second.startsWith ("CPU Usage - "))
                        cpu = w.first;

                return cpu != 0;
            }, 10000)) << describeWindows (x, run.app.window);

            ASSERT_TRUE (waitForInputFocus (x, cpu, 5000)) << "the CPU window did not take the keys";
            const auto area = x.getScreenBounds (cpu);
            saveScreenshot (x.grabScreen (area), run.name + " open " + juce::String (round));

            if (round == 1)
            {
                ASSERT_TRUE (run.xdo ({ "windowfocus", std::to_string (run.app.window) }));
                ASSERT_TRUE (waitForInputFocus (x, run.app.window, 5000));
                ASSERT_TRUE (windowStartingWithShows (x, "CPU Usage - "));
            }

            // One Escape closes it: the window is gone, not only hidden, and the edit stays.
            ASSERT_TRUE (run.xdo ({ "key", "Escape" }));
            EXPECT_TRUE (waitFor ([&] { return ! windowStartingWithShows (x, "CPU Usage - "); }, 10000));
            EXPECT_TRUE (waitFor ([&] { return ! run.xdo ({ "search", "--name", "^CPU Usage - " }); }, 10000))
                << "Escape only hid the CPU window";
            juce::Image after;
            ASSERT_TRUE (run.app.waitUntilSteady (after));
            EXPECT_LT (meanPixelDifference (before, after, areaBesides ({ 0, 0, 0, 0 }, runs.size)), 2.0)
                << "Escape took the edit off the screen";
        }
    });
}
