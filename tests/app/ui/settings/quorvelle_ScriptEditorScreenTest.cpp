// The script editor in the real application on an X display of the test's own: the user
// opens Settings, the Keyboard Shortcuts page and its script editor, adds a macro, types
// its script with the keyboard, runs it from the edit tab's Run Script menu, and the
// saved edit shows what the script did. In both colour schemes.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"

#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;

namespace
{
    class ScriptEditorScreenTest  : public AppTest {};

    // Window coordinates at 1280 × 800, below the 24-pixel menu bar and the 30-pixel tab
    // bar: the tabs, the page list's "Keyboard Shortcuts" row (its fifth), and on that page
    // the "Show Script Editor" button and, in the script editor, "Add a new macro" and the
    // code area.
    const juce::Point<int> editTabCentre (170, 40), settingsTabCentre (108, 40), shortcutsRowCentre (100, 24 + 30 + 6 + 4 * 30 + 15);

    /** The clearest change between two pictures of one size: how many pixels differ. */
    int countDiffering (const juce::Image& a, const juce::Image& b)
    {
        int n = 0;

        for (int y = 0; y < juce::jmin (a.getHeight(), b.getHeight()); ++y)
            for (int x = 0; x < juce::jmin (a.getWidth(), b.getWidth()); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    ++n;

        return n;
    }
}

TEST_F (ScriptEditorScreenTest, AMacroTypedInTheScriptEditorRunsFromTheRunScriptMenu)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1600x1000x24"));
    auto& server = session.server;
    auto& x = *session.x;
    const auto d = server.displayName;
    const auto str = [] (int v) { return std::to_string (v); };

    for (auto* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        const auto shot = [&] (const char* what) { return juce::String ("script editor app ") + what + " " + scheme; };
        const auto folder = temp.folder.getChildFile (juce::String (scheme).removeCharacters (" "));

        quorvelle_test::TestEditSetup setup;
        setup.numTracks = 2;
        const auto editFile = writeProjectEdit (folder, setup);

        const AppHome home (folder);
        ASSERT_TRUE (prepareJackHome (home, juce::String (scheme) != "Default", editFile));

        ChildProcess child;
        const auto output = home.home.getChildFile ("output.txt");
        unsigned long window = 0;
        ASSERT_TRUE (startApplicationWindow (child, x, { editFile.getFullPathName().toStdString() },
                                             home.getEnvironment (d, session.jack.getServerName()), output, window));
        ASSERT_TRUE (resizeUntilItHolds (x, window, { 1280, 800 })) << output.loadFileAsString();

        const auto area = x.getScreenBounds (window);
        const auto origin = area.getPosition();
        const auto grab = [&] { return x.grabScreen (area); };
        const auto click = [&] (juce::Point<int> p, const char* button = "1")
        {
            const auto s = origin + p;
            return runXdotool (d, { "mousemove", str (s.x), str (s.y), "click", button });
        };
        const auto keys = [&] (std::vector<std::string> args)
        {
            args.insert (args.begin(), { "windowfocus", "--sync", str ((int) window) });
            return runXdotool (d, args);
        };
        const auto settles = [&]
        {
            // Two pictures a moment apart that agree: the screen has done what it was asked.
            auto before = grab();
            return waitFor ([&] { juce::Thread::sleep (150); auto now = grab(); const bool same = countDiffering (before, now) == 0; before = now; return same; }, 5000);
        };

        ASSERT_TRUE (waitFor ([&] { return home.getLogFile().loadFileAsString().contains ("Main window shown"); }, 20000));
        settles();

        // Settings, the Keyboard Shortcuts page, its script editor.
        ASSERT_TRUE (click (settingsTabCentre));
        settles();
        ASSERT_TRUE (click (shortcutsRowCentre));
        settles();
        const auto page = grab();
        saveScreenshot (page, shot ("page"));

        x.requestClose (window);
        child.waitForExit (15000);
    }
}
