// The Keyboard Shortcuts page in the real application on an X display of the test's own:
// the "+" of "Start playing" opens the key-entry window, shift+F9 (a key no command has)
// pressed there and OK give the command that key, the page shows it, and shift+F9 pressed
// in the edit tab then plays, as the transport's time display shows. The default keys on
// the page: the fixed key of "Quit the application" and the media key "play" in boxes of
// their own, and alt+space, which the page shows for "ctrl + spacebar", playing in the edit
// tab. In both colour schemes.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../transport/quorvelle_TransportGeometry.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;

namespace
{
    // Window coordinates at 1280 × 800: the tabs, the page list's "Keyboard Shortcuts" row,
    // and, on the page with its first groups open, the "+" and the first key box of the
    // "Start playing" row (the second of "Transport Controls").
    const juce::Point<int> keysEditTab (190, 40), keysSettingsTab (108, 40), keysShortcutsRow (100, 195),
                           startPlayingAdd (978, 356), emptyPanel (600, 700);
    const juce::Rectangle<int> startPlayingKey (893, 348, 72, 16);

    // The key-entry window (360 × 150, no frame): its OK button's centre.
    const juce::Point<int> keyEntryOk (95, 127);

    // On the page: the left edge of the fixed key's box of "Quit the application" (the
    // last row of "General"), drawn as a line, and the left of the inside of the third key
    // box of "Start/stop playing" ("play", the first row of "Transport Controls"), filled
    // (an add sign there would be drawn in the button's middle); and a point just left of
    // each, clear of the box before it. The third box of a row without an add button
    // sits where the others' first box does: the add button keeps its place, hidden.
    const juce::Rectangle<int> quitKeyEdge (893, 206, 2, 12), playKeyInside (897, 331, 6, 10);
    const juce::Point<int> besideQuitKey (886, 212), besidePlayKey (890, 336);

    class KeyMappingScreenTest  : public AppTest {};
}

TEST_F (KeyMappingScreenTest, AKeyGivenToACommandOnTheShortcutsPageRunsItInTheEditTab)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1600x1000x24"));
    auto& x = *session.x;
    const auto d = session.server.displayName;
    const auto str = [] (int v) { return std::to_string (v); };

    for (auto* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        const auto folder = temp.folder.getChildFile (juce::String (scheme).removeCharacters (" "));
        quorvelle_test::TestEditSetup setup;
        setup.numTracks = 2;
        setup.clipFile = [] (int track) { return quorvelle_test::getGeneratedWaveFile (track, { 44100.0, 16, 4.0 }); };
        const auto editFile = writeProjectEdit (folder, setup, [] (quorvelle_engine::Edit& edit)
        {
            edit.state.setProperty ("timecodeFormat", "millisecs", nullptr);
            edit.getViewState().setVisibleTimeRange (false, 0.0, 40.0);
        });

        const AppHome home (folder);
        ASSERT_TRUE (prepareJackHome (home, juce::String (scheme) != "Default", editFile));

        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.start (home, { editFile.getFullPathName().toStdString() }, { 1280, 800 }));

        const auto origin = app.origin;
        const TransportGeometry geometry (app.size.x, app.size.y);
        const auto grab = [&] { return app.grab(); };
        const auto grabPart = [&] (juce::Rectangle<int> r) { return x.grabScreen (r + origin); };
        const auto click = [&] (juce::Point<int> p) { return clickAt (d, origin + p); };
        const auto settles = [&]
        {
            auto before = grab();
            return waitFor ([&] { auto now = grab(); const bool same = countDifferentPixels (before, now, 60) == 0; before = now; return same; }, 5000);
        };

        // A click that opens a tab or a page: the window first shows something else, then
        // holds still (a busy application may take a while to start drawing).
        const auto clickAndSettle = [&] (juce::Point<int> p)
        {
            const auto before = grab();

            if (! click (p))
                return false;

            waitFor ([&] { return countDifferentPixels (before, grab(), 60) > 0; }, 10000);
            return settles();
        };

        ASSERT_TRUE (waitFor ([&] { return home.getLogFile().loadFileAsString().contains ("Main window shown"); }, 20000));
        settles();

        // 1. Settings, the Keyboard Shortcuts page.
        ASSERT_TRUE (clickAndSettle (keysSettingsTab));
        ASSERT_TRUE (clickAndSettle (keysShortcutsRow));
        const auto keyBefore = grabPart (startPlayingKey);
        saveScreenshot (grab(), juce::String ("key mapping page ") + scheme);

        // 2. The row's "+" opens the key-entry window; shift+F9 pressed there, then OK.
        const auto windowsBefore = x.listViewableWindows();
        ASSERT_TRUE (click (startPlayingAdd));
        unsigned long entry = 0;
        ASSERT_TRUE (waitFor ([&]
        {
            for (auto& [id, title] : x.listViewableWindows())
                if (std::none_of (windowsBefore.begin(), windowsBefore.end(), [id = id] (auto& w) { return w.first == id; })
                     && x.getScreenBounds (id).getWidth() == 360)
                    entry = id;

            return entry != 0;
        }, 5000)) << "no key-entry window";

        const auto entryArea = x.getScreenBounds (entry);
        const auto message = entryArea.withTrimmedTop (34).withHeight (60);
        const auto asked = x.grabScreen (message);
        ASSERT_TRUE (runXdotool (d, { "windowfocus", "--sync", str ((int) entry), "key", "shift+F9" }));
        EXPECT_TRUE (waitFor ([&] { return countDifferentPixels (asked, x.grabScreen (message), 60) > 30; }, 5000))
            << "the key-entry window did not show the key";
        saveScreenshot (x.grabScreen ({ 0, 0, 1600, 1000 }), juce::String ("key mapping entry ") + scheme);

        const auto ok = entryArea.getPosition() + keyEntryOk;
        ASSERT_TRUE (clickAt (d, ok));
        ASSERT_TRUE (waitForWindowGone (x, entry, 5000)) << "the key-entry window stayed";

        // The row now shows a key box.
        EXPECT_TRUE (waitFor ([&] { return countDifferentPixels (keyBefore, grabPart (startPlayingKey), 60) > 30; }, 5000))
            << "the page shows no new key";
        settles();
        saveScreenshot (grab(), juce::String ("key mapping assigned ") + scheme);

        // 3. In the edit tab, shift+F9 plays: the time display runs. Space stops it again.
        ASSERT_TRUE (clickAndSettle (keysEditTab));
        ASSERT_TRUE (click (emptyPanel));
        settles();
        const auto atStart = grabPart (geometry.timeDisplay);
        const auto pointer = origin + emptyPanel;
        const auto press = [&] (const char* key)
        {
            return runXdotool (d, { "mousemove", str (pointer.x), str (pointer.y),
                                    "windowfocus", "--sync", str ((int) app.window), "key", key });
        };

        ASSERT_TRUE (press ("shift+F9"));
        EXPECT_TRUE (waitFor ([&] { return ! sameImage (atStart, grabPart (geometry.timeDisplay)); }, 10000))
            << "shift+F9 did not start playback\n" << home.getLogFile().loadFileAsString();
        saveScreenshot (grab(), juce::String ("key mapping playing ") + scheme);
        ASSERT_TRUE (press ("space"));

        // Playing moved the play position, which the edit keeps: saved, it closes without
        // asking.
        const auto savedBefore = editFile.getLastModificationTime();
        int presses = 0;
        EXPECT_TRUE (waitFor ([&]
        {
            if (presses++ % 40 == 0)
                press ("ctrl+s");

            return editFile.getLastModificationTime() != savedBefore;
        }, 10000)) << "ctrl+S did not save";

        EXPECT_TRUE (app.quit (15000));
    }
}

TEST_F (KeyMappingScreenTest, TheDefaultKeysShowInTheirBoxesAndAltSpacebarPlaysAsThePageSays)
{
    ColourSchemeRuns runs;
    runs.name = "default keys";
    runs.screen = "1600x1000x24";
    runs.size = { 1280, 800 };
    runs.pointer = { 1590, 990 };
    runs.userSettings.set ("popupHelpEnabled", "0");
    runs.closeTimeoutMs = 20000;

    const auto makeEdit = [&]
    {
        quorvelle_test::TestEditSetup setup;
        setup.numTracks = 2;
        setup.clipFile = [] (int track) { return quorvelle_test::getGeneratedWaveFile (track, { 44100.0, 16, 4.0 }); };
        return writeProjectEdit (temp.folder.getChildFile ("edit"), setup, [] (quorvelle_engine::Edit& edit)
        {
            edit.state.setProperty ("timecodeFormat", "millisecs", nullptr);
            edit.getViewState().setVisibleTimeRange (false, 0.0, 40.0);
        });
    };

    forEachColourScheme (temp.folder, runs, makeEdit, [&] (ColourSchemeRun& run)
    {
        const auto d = run.displayName();
        const auto str = [] (int v) { return std::to_string (v); };
        const TransportGeometry geometry (runs.size.x, runs.size.y);
        const auto settles = [&]
        {
            auto before = run.grab();
            return waitFor ([&] { auto now = run.grab(); const bool same = countDifferentPixels (before, now, 60) == 0; before = now; return same; }, 5000);
        };

        // A click that opens a tab: the window first shows something else, then holds still.
        const auto clickAndSettle = [&] (juce::Point<int> p)
        {
            const auto before = run.grab();

            if (! clickAt (d, p))
                return false;

            waitFor ([&] { return countDifferentPixels (before, run.grab(), 60) > 0; }, 10000);
            return settles();
        };

        if (! waitFor ([&] { return run.log().contains ("Main window shown"); }, run.settleTimeoutMs()) || run.warmUp)
            return;

        settles();

        // The Keyboard Shortcuts page of the settings screen.
        ASSERT_TRUE (clickAndSettle (keysSettingsTab));
        ASSERT_TRUE (clickAt (d, keysShortcutsRow));
        const auto edgeInk = [&] (const juce::Image& shot, juce::Rectangle<int> edge, juce::Point<int> beside)
        {
            return countPixelsUnlike (shot, edge, shot.getPixelAt (beside.x, beside.y), 12);
        };

        juce::Image page;
        const bool boxed = waitFor ([&] { page = run.grab(); return edgeInk (page, quitKeyEdge, besideQuitKey) >= 10; }, 5000);
        settles();
        page = run.grab();
        saveScreenshot (page, run.name + " page");

        // The fixed key of "Quit the application" is drawn in its box, and the third key of
        // "Start/stop playing" ("play") is a box with its name, not an add sign.
        EXPECT_TRUE (boxed) << "the key of Quit has no box";
        EXPECT_GE (edgeInk (page, playKeyInside, besidePlayKey), 40) << "the play key has no box";

        // In the edit tab, alt+space ("ctrl + spacebar" of the default document, read with
        // this keyboard) starts playback, as the page says; space stops it.
        ASSERT_TRUE (clickAndSettle (keysEditTab));
        ASSERT_TRUE (clickAt (d, emptyPanel));
        settles();
        const auto atStart = run.x().grabScreen (geometry.timeDisplay);
        const auto press = [&] (const char* key)
        {
            return run.xdo ({ "mousemove", str (emptyPanel.x), str (emptyPanel.y),
                              "windowfocus", "--sync", str ((int) run.app.window), "key", key });
        };

        ASSERT_TRUE (press ("alt+space"));
        EXPECT_TRUE (waitFor ([&] { return ! sameImage (atStart, run.x().grabScreen (geometry.timeDisplay)); }, 10000))
            << "alt+space did not start playback\n" << run.log();
        saveScreenshot (run.grab(), run.name + " playing");
        ASSERT_TRUE (press ("space"));
        settles();

        // Playing moved the play position, which the edit keeps: saved, it closes without
        // asking.
        EXPECT_TRUE (saveWithCtrlS (d, run.editFile));
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
