// The real application under Xvfb, driven with real X input, in both colour schemes: the
// track's automation button dragged onto the tile of the suite's chorus, whose window was
// left in the middle of the screen, offers "Learn"; the Parameter Learn window it opens,
// which asks the user to move one of the chorus's knobs, stands clear of the chorus's
// window and its Depth, Rate and Mix knobs.

#include "quorvelle_SuiteEffectScreenSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../../quorvelle_XGestures.h"

#include <X11/keysym.h>

#include <ui/edit/TrackComponentHolder.h>
#include <ui/edit/automation/AutomationButtons.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>

#include <quorvelle_effects/modulation/quorvelle_ChorusAudioProcessor.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Lays out a track list off screen to measure where the chorus's tile and the automation
    // button lie, then replays those places as pointer positions on the running application.
    // createEdit must run first, because it fills the two rectangles that the test body later
    // turns into screen coordinates. Both are relative to the list and hold only while the
    // application lays its list out at the same width. One edit file serves the runs in both
    // schemes, and each run waits for the screen to reach a state before it sends the next input.
    class ParameterLearnPlacementScreenTest  : public AppTest
    {
    protected:
        /** The chorus first on track 1, its window last left at (500, 350); notes where its
            tile and the track's automation button are in the track list.
        */
        juce::File createEdit()
        {
            quorvelle::ChorusAudioProcessor chorus;
            const int listWidth = suiteEffectWindowListWidth();

            return writeEditWithSuiteEffect (temp.folder, chorus, quorvelle::ChorusAudioProcessor::getEffectInfo(), listWidth, tileInList,
                                             [&] (Edit& edit, AudioTrack& track)
            {
                auto* filter = track.getFilterList()->getFilters()[0];
                ASSERT_NE (filter, nullptr);
                // The last check of the test compares the window's position with these same two
                // numbers, so change them together.
                filter->state.setProperty (ModelIds::windowX, 500, nullptr);
                filter->state.setProperty (ModelIds::windowY, 350, nullptr);

                SelectionManager selection;
                TrackComponentHolder list (edit, edit.getViewState(), selection);
                list.setBounds (0, 0, listWidth, 800);

                // A std::function because the search calls itself. It goes depth first and skips
                // buttons that belong to another track.
                std::function<AutomationButton* (juce::Component&)> findButton = [&] (juce::Component& c) -> AutomationButton*
                {
                    for (auto* child : c.getChildren())
                    {
                        if (auto* b = dynamic_cast<AutomationButton*> (child))
                            if (b->track == &track)
                                return b;

                        if (auto* found = findButton (*child))
                            return found;
                    }

                    return nullptr;
                };

                auto* button = findButton (list);
                ASSERT_NE (button, nullptr);
                buttonInList = list.getLocalArea (button, button->getLocalBounds());
            });
        }

        juce::Rectangle<int> tileInList, buttonInList;
    };
}

TEST_F (ParameterLearnPlacementScreenTest, TheLearnWindowStandsClearOfThePluginWindowWhoseKnobsItAsksFor)
{
    const auto editFile = createEdit();
    // A failed ASSERT in createEdit's callback leaves only the callback, so the empty rectangles
    // are what stops the test here.
    ASSERT_FALSE (tileInList.isEmpty());
    ASSERT_FALSE (buttonInList.isEmpty());
    auto runs = suiteEffectWindowRuns ("parameter learn placement");
    runs.userSettings.set ("popupHelpEnabled", "0");

    forEachColourScheme (temp.folder, runs, [&] { return editFile; }, [&] (ColourSchemeRun& run)
    {
        auto& x = run.x();
        const auto d = run.displayName();
        const auto tile = suiteEffectWindowTileOnScreen (tileInList);
        const auto button = suiteEffectWindowTileOnScreen (buttonInList);
        const auto background = getSchemeColour (run.scheme, "background");
        juce::Image shot;
        // A tile that differs from the plain background shows that the edit has been loaded and
        // drawn. The inset keeps the tile's edges out of the count.
        ASSERT_TRUE (waitFor ([&] { shot = run.grab(); return countPixelsUnlike (shot, tile.reduced (12, 8), background, 12) > 50; }, run.settleTimeoutMs()))
            << run.log();
        ASSERT_TRUE (run.app.waitUntilSteady (shot));

        // The button dragged onto the tile, in steps: the parameter menu, "Learn" first.
        ASSERT_TRUE (clickAt (d, { 900, 700 }));
        ASSERT_TRUE (waitForInputFocus (x, run.app.window, 5000));
        // Taken before the button goes down, so that the drag's picture and the menu both count as
        // new windows.
        const auto windowsBefore = x.listViewableWindows();
        const auto from = button.getCentre(), to = tile.getCentre();
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (from.x), std::to_string (from.y), "mousedown", "1" }));

        for (int step = 1; step <= 10; ++step)
        {
            // Multiplying before dividing makes the last step land exactly on the target: over 95
            // pixels, step 1 moves 9 and step 10 moves 950 / 10 = 95, where dividing first would
            // stop at 90.
            const auto p = from + (to - from) * step / 10;
            ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (p.x), std::to_string (p.y), "sleep", "0.05" }));
        }

        ASSERT_TRUE (run.xdo ({ "mouseup", "1" }));
        unsigned long menu = 0;
        // While the drag's picture lingers beside the menu the count is two above the baseline; at
        // one above, only the menu is left.
        ASSERT_TRUE (waitFor ([&]
        {
            menu = waitForMenuWindow (x, windowsBefore, 0);
            return menu != 0 && x.listViewableWindows().size() == windowsBefore.size() + 1;
        }, 10000)) << "no menu appeared\n" << describeWindows (x, run.app.window);
        ASSERT_TRUE (chooseInShownMenuWithKeys (x, d, menu, { "Down", "Return" })) << "the menu did not take the keys";

        // The chorus's window where it was left, and the learn window.
        unsigned long chorus = 0, learn = 0;
        ASSERT_TRUE (waitFor ([&]
        {
            // Cleared on each poll, so that a window that has since gone is not kept.
            chorus = 0;

            for (auto& w : x.listViewableWindows())
                if (w.first != run.app.window && w.second.contains ("#QChorus"))
                    chorus = w.first;

            learn = x.findViewableWindow ("Parameter Learn");
            return chorus != 0 && learn != 0;
        }, 15000)) << describeWindows (x, run.app.window);

        juce::Rectangle<int> chorusArea, learnArea;
        ASSERT_TRUE (waitFor ([&]
        {
            chorusArea = x.getScreenBounds (chorus);
            learnArea = x.getScreenBounds (learn);
            // The content is 250 wide with a 4-pixel border on each side. The window can show
            // before it has its size, and bounds read then would make the overlap check
            // meaningless.
            return chorusArea.getWidth() > 300 && learnArea.getWidth() == 250 + 8;
        }, 10000)) << chorusArea.toString() << " " << learnArea.toString();
        ASSERT_TRUE (waitForSteadyPicture ([&] { return x.grabScreen ({ 0, 0, runs.size.x, runs.size.y }); }, shot, 10000));
        saveScreenshot (shot, run.name);

        EXPECT_EQ (chorusArea.getPosition(), juce::Point<int> (500, 350));
        // Touching edges pass: a learn window at x 242, 258 wide, ends at 500, where the chorus's
        // window begins.
        EXPECT_FALSE (learnArea.intersects (chorusArea)) << "the learn window " << learnArea.toString()
                                                         << " covers the chorus's window " << chorusArea.toString();
        // Keeps a window pushed off the screen from passing as clear of the chorus.
        EXPECT_TRUE (juce::Rectangle<int> (0, 0, runs.size.x, runs.size.y).contains (learnArea)) << learnArea.toString();

        ASSERT_TRUE (sendKeyUntilWindowGone (x, learn, XK_Escape));
    });
}
