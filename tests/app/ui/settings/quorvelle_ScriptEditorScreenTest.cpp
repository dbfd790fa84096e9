// The script editor in the real application on an X display of the test's own: the user
// opens Settings, the Keyboard Shortcuts page and its script editor, adds a macro, types
// its script with the keyboard, runs it from the edit tab's Run Script menu, undoes and
// redoes it, and the saved edit shows what the script did; then the macro's row is dragged
// onto the custom menu tree. In both colour schemes.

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
    const juce::Point<int> editTabCentre (190, 40), runScriptCentre (189, 779), shortcutsRowCentre (100, 24 + 30 + 6 + 4 * 30 + 15),
                           showScriptEditorCentre (810, 779), addMacroCentre (955, 638), codeAreaCentre (600, 700),
                           showScriptTreeCentre (945, 779), macroRowCentre (300, 610), treeDropPoint (1150, 120);
    const juce::Rectangle<int> treeRowsArea (1000, 92, 260, 20);   // the tree's first row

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

        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.start (home, { editFile.getFullPathName().toStdString() }, { 1280, 800 }));
        const auto window = app.window;

        const auto area = x.getScreenBounds (window);
        const auto origin = area.getPosition();
        const auto grab = [&] { return x.grabScreen (area); };
        const auto click = [&] (juce::Point<int> p, int button = 1)
        {
            return clickAt (d, origin + p, button);
        };
        const auto keys = [&] (std::vector<std::string> args)
        {
            args.insert (args.begin(), { "windowfocus", "--sync", str ((int) window) });
            return runXdotool (d, args);
        };
        // The window holds still: the screen has done what it was asked.
        const auto settles = [&] { return app.waitUntilSteady(); };

        ASSERT_TRUE (waitFor ([&] { return home.getLogFile().loadFileAsString().contains ("Main window shown"); }, 20000));
        ASSERT_TRUE (settles());

        // The first track's name in its header, as the edit tab shows it at the start.
        const juce::Rectangle<int> firstName (8, 178, 90, 16);
        ASSERT_TRUE (click (editTabCentre));
        ASSERT_TRUE (settles());
        const auto namesBefore = x.grabScreen (firstName + origin);

        // Settings, the Keyboard Shortcuts page, its script editor.
        ASSERT_TRUE (click (settingsTabCentre));
        ASSERT_TRUE (settles());
        ASSERT_TRUE (click (shortcutsRowCentre));
        ASSERT_TRUE (settles());
        saveScreenshot (grab(), shot ("page"));
        ASSERT_TRUE (click (showScriptEditorCentre));
        ASSERT_TRUE (settles());
        const auto withEditor = grab();
        saveScreenshot (withEditor, shot ("shown"));
        EXPECT_GT (countPixelsUnlike (withEditor, { 212, 630, 790, 125 }, withEditor.getPixelAt (600, 720), 40), 500)
            << "no script editor";

        // A new macro, named as the name label opens for typing, and its script typed.
        ASSERT_TRUE (click (addMacroCentre));
        ASSERT_TRUE (settles());
        ASSERT_TRUE (keys ({ "key", "ctrl+a", "type", "--delay", "20", "Rename the tracks" }));
        ASSERT_TRUE (keys ({ "key", "Return" }));
        ASSERT_TRUE (settles());
        ASSERT_TRUE (click (codeAreaCentre));
        const juce::String script ("var t = Quorvelle.getEditElements ('track'); Quorvelle.setName (t, 'Scripted');");
        ASSERT_TRUE (keys ({ "type", "--delay", "20", script.toStdString() }));
        ASSERT_TRUE (settles());
        saveScreenshot (grab(), shot ("typed"));

        // The script ran its test and went into the library, which is written soon after.
        EXPECT_TRUE (waitFor ([&]
        {
            for (auto& f : home.home.findChildFiles (juce::File::findFiles, true, "ScriptLibrary.xml"))
                if (f.loadFileAsString().contains ("Scripted") && f.loadFileAsString().contains ("Rename the tracks"))
                    return true;

            return false;
        }, 5000)) << "the script did not reach the library";

        // The edit tab's Run Script menu: its "User Macros" sub-menu lists the new macro
        // after the first one; chosen with the keys, it renames the tracks.
        ASSERT_TRUE (click (editTabCentre));
        ASSERT_TRUE (settles());
        // The pointer stays on the button, beside the menu: the menu's look at where it is
        // picks no item over the keys'.
        const auto beforeMenu = x.listViewableWindows();
        ASSERT_TRUE (click (runScriptCentre));
        const auto menu = waitForMenuWindow (x, beforeMenu, 5000);
        ASSERT_NE (menu, 0u);
        ASSERT_FALSE (x.getScreenBounds (menu).contains (origin + runScriptCentre));
        ASSERT_TRUE (waitForSteadyPicture ([&] { return x.grabScreen (x.getScreenBounds (menu)); })) << "the Run Script menu";
        const auto beforeSubMenu = x.listViewableWindows();
        ASSERT_TRUE (runXdotool (d, { "key", "Down", "Down", "Down", "Down", "Right" }));
        const auto subMenu = waitForMenuWindow (x, beforeSubMenu, 5000);
        ASSERT_NE (subMenu, 0u) << "no User Macros menu";
        ASSERT_TRUE (waitForSteadyPicture ([&] { return x.grabScreen (x.getScreenBounds (subMenu)); })) << "the User Macros menu";
        saveScreenshot (x.grabScreen ({ 0, 0, 1600, 1000 }), shot ("menu"));
        ASSERT_TRUE (runXdotool (d, { "key", "Down", "Return" }));
        ASSERT_TRUE (waitFor ([&] { return countDifferentPixels (namesBefore, x.grabScreen (firstName + origin)) > 30; }, 5000))
            << "the macro did not rename the first track";
        ASSERT_TRUE (settles());
        const auto renamed = x.grabScreen (firstName + origin);
        saveScreenshot (grab(), shot ("ran"));

        // Undo and redo, with the keys, over the empty properties panel.
        const auto pointer = origin + juce::Point<int> (600, 700);
        ASSERT_TRUE (clickAt (d, pointer));
        ASSERT_TRUE (settles());
        ASSERT_TRUE (keys ({ "key", "ctrl+z" }));
        EXPECT_TRUE (waitFor ([&] { return countDifferentPixels (namesBefore, x.grabScreen (firstName + origin)) == 0; }, 5000))
            << "undo did not give the name back";
        ASSERT_TRUE (keys ({ "key", "ctrl+shift+z" }));
        EXPECT_TRUE (waitFor ([&] { return countDifferentPixels (renamed, x.grabScreen (firstName + origin)) == 0; }, 5000))
            << "redo did not rename it again";

        // Saved, the edit holds the names the script gave.
        ASSERT_TRUE (keys ({ "key", "ctrl+s" }));
        EXPECT_TRUE (waitFor ([&] { return editFile.loadFileAsString().contains ("name=\"Scripted\""); }, 5000))
            << "the saved edit has not the new names";

        // Back on the page, the custom menu tree: the macro's row dragged onto it.
        ASSERT_TRUE (click (settingsTabCentre));
        ASSERT_TRUE (settles());
        ASSERT_TRUE (click (showScriptTreeCentre));
        ASSERT_TRUE (settles());
        const auto withTree = grab();
        saveScreenshot (withTree, shot ("tree"));
        const auto row = origin + macroRowCentre, drop = origin + treeDropPoint;
        ASSERT_TRUE (runXdotool (d, { "mousemove", str (row.x), str (row.y), "mousedown", "1" }));

        // The drag goes in steps 40 ms apart, as a hand moves it.
        for (int step = 1; step <= 10; ++step)
        {
            const auto p = row + (drop - row) * step / 10;
            ASSERT_TRUE (runXdotool (d, { "mousemove", str (p.x), str (p.y), "sleep", "0.04" }));
        }

        ASSERT_TRUE (runXdotool (d, { "mouseup", "1" }));
        ASSERT_TRUE (settles());
        ASSERT_TRUE (runXdotool (d, { "mousemove", str (origin.x + 1100), str (origin.y + 400) }));
        ASSERT_TRUE (settles());
        const auto dropped = grab();
        saveScreenshot (dropped, shot ("tree with the macro"));
        EXPECT_GT (countDifferentPixels (withTree.getClippedImage (treeRowsArea), dropped.getClippedImage (treeRowsArea)), 100)
            << "the tree shows no new row";

        EXPECT_TRUE (app.quit (15000));
    }
}
