// The real application under Xvfb, driven with real X input, in both colour schemes: the
// first track's mute block lights its "M" under the pointer; right-clicked, it shows its
// menu, and once the menu is dismissed with the pointer elsewhere the "M" is drawn as it
// is without the pointer, not in the colour of the pointer over it.

#include "../plugins/quorvelle_SuiteEffectScreenSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../../quorvelle_XGestures.h"

#include <quorvelle_effects/modulation/quorvelle_ChorusAudioProcessor.h>

#include <X11/keysym.h>

using namespace quorvelle_app_test;

namespace
{
    class MuteSoloMenuScreenTest  : public AppTest {};

    namespace MuteSoloMenuScreenTestHelpers
    {
        /** The first track's "M", at the right end of its row, in the window of the
            suite's effect-window runs (1600 x 1000, the plug-ins shown).
        */
        const juce::Rectangle<int> firstMute { 1550, 180, 18, 17 };
        const juce::Point<int> away { 900, 700 };
    }
}

using namespace MuteSoloMenuScreenTestHelpers;

TEST_F (MuteSoloMenuScreenTest, TheMuteBlocksLetterLosesTheHoverColourOnceItsMenuIsDismissedElsewhere)
{
    quorvelle::ChorusAudioProcessor chorus;
    juce::Rectangle<int> tileInList;
    const auto editFile = writeEditWithSuiteEffect (temp.folder, chorus, quorvelle::ChorusAudioProcessor::getEffectInfo(),
                                                    suiteEffectWindowListWidth(), tileInList);
    auto runs = suiteEffectWindowRuns ("mute solo menu");
    runs.userSettings.set ("popupHelpEnabled", "0");

    forEachColourScheme (temp.folder, runs, [&] { return editFile; }, [&] (ColourSchemeRun& run)
    {
        auto& x = run.x();
        const auto d = run.displayName();
        juce::Image plain, hovered;
        ASSERT_TRUE (run.app.waitUntilSteady (plain));
        saveScreenshot (plain, run.name + " plain");

        // Under the pointer, the letter takes the hover colour.
        x.movePointer (firstMute.getCentre());
        EXPECT_TRUE (waitFor ([&] { hovered = run.grab(); return countPixelsChanged (plain, hovered, firstMute, 30) > 5; }, 5000))
            << "the pointer over the M changed nothing";

        // Right-clicked: its menu; the pointer goes elsewhere, and Escape dismisses the menu.
        const auto before = x.listViewableWindows();
        ASSERT_TRUE (clickAt (d, firstMute.getCentre(), 3));
        const auto menu = waitForMenuWindow (x, before, 5000);
        ASSERT_NE (menu, 0u) << describeWindows (x, run.app.window);
        x.movePointer (away);
        ASSERT_TRUE (sendKeyUntilWindowGone (x, menu, XK_Escape));

        juce::Image after;
        ASSERT_TRUE (run.app.waitUntilSteady (after));
        saveScreenshot (after, run.name + " after menu");
        EXPECT_LE (countPixelsChanged (plain, after, firstMute, 30), 2) << "the M kept the hover colour";
    });
}
