// The Keyboard Shortcuts page in the real application on an X display of the test's own:
// the "+" of "Start playing" opens the key-entry window, shift+F9 (a key no command has)
// pressed there and OK give the command that key, the page shows it, and shift+F9 pressed
// in the edit tab then plays, as the transport's time display shows. In both colour
// schemes.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../transport/quorvelle_TransportGeometry.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_TestEdits.h>

#include <csignal>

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

    class KeyMappingScreenTest  : public AppTest {};
}

TEST_F (KeyMappingScreenTest, AKeyGivenToACommandOnTheShortcutsPageRunsItInTheEditTab)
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

        ChildProcess child;
        const auto output = home.home.getChildFile ("output.txt");
        unsigned long window = 0;
        ASSERT_TRUE (startApplicationAtSize (child, x, { editFile.getFullPathName().toStdString() },
                                             home.getEnvironment (d, session.jack.getServerName()), output, window, { 1280, 800 }));

        const auto area = x.getScreenBounds (window);
        const auto origin = area.getPosition();
        const TransportGeometry geometry (area.getWidth(), area.getHeight());
        const auto grab = [&] { return x.grabScreen (area); };
        const auto grabPart = [&] (juce::Rectangle<int> r) { return x.grabScreen (r + origin); };
        const auto click = [&] (juce::Point<int> p) { return clickAt (d, origin + p); };
        const auto settles = [&]
        {
            auto before = grab();
            return waitFor ([&] { auto now = grab(); const bool same = countDifferentPixels (before, now, 60) == 0; before = now; return same; }, 5000);
        };

        ASSERT_TRUE (waitFor ([&] { return home.getLogFile().loadFileAsString().contains ("Main window shown"); }, 20000));
        settles();

        // 1. Settings, the Keyboard Shortcuts page.
        ASSERT_TRUE (click (keysSettingsTab));
        settles();
        ASSERT_TRUE (click (keysShortcutsRow));
        settles();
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
        ASSERT_TRUE (click (keysEditTab));
        settles();
        ASSERT_TRUE (click (emptyPanel));
        settles();
        const auto atStart = grabPart (geometry.timeDisplay);
        const auto pointer = origin + emptyPanel;
        const auto press = [&] (const char* key)
        {
            return runXdotool (d, { "mousemove", str (pointer.x), str (pointer.y),
                                    "windowfocus", "--sync", str ((int) window), "key", key });
        };

        ASSERT_TRUE (press ("shift+F9"));
        EXPECT_TRUE (waitFor ([&] { return ! sameImage (atStart, grabPart (geometry.timeDisplay)); }, 4000))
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

        x.requestClose (window);

        if (! child.waitForExit (15000))
        {
            saveScreenshot (x.grabScreen ({ 0, 0, 1600, 1000 }), juce::String ("key mapping no quit ") + scheme);
            ADD_FAILURE() << "the application did not quit";
            kill (child.pid, SIGKILL);
        }
    }
}
