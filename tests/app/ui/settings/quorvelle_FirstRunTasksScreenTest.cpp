// The first-run tasks in the real application under Xvfb: a click on "Setup Audio Device"
// in the projects tab's first-run panel opens the Audio Devices page, and the Test button
// of the JACK device completes the task, the button blinking on the page from the first
// time it opens, in either colour scheme; "Scan for loops" opens the Loop Database page,
// and a scan started from its button completes that task; "Scan for plug-ins" opens the
// Plugins page with its "Scanning and Sorting..." button blinking, and a scan of a folder
// started from that button completes that task, whether plug-ins are scanned in a child
// process or in the application itself. What counts is the list the application leaves
// in its user settings when it has closed.

#include "../../quorvelle_XTestSupport.h"
#include "../projects/quorvelle_FirstRunPanelPlaces.h"
#include "quorvelle_SettingsTestSupport.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/mainwindow/ProjectTab.h>
#include <ui/projects/FirstRunComponent.h>
#include <ui/settings/SettingsPanel.h>

#include <algorithm>

using namespace quorvelle_app_test;

namespace
{
    constexpr int audioTaskRow = 1, pluginTaskRow = 3, loopsTaskRow = 4;

    // Window coordinates of the Audio Devices page's "Test" button and of the Loop
    // Database page's "Scan for Loops" button (pages start 204 pixels in, below the menu
    // and tab bars).
    const juce::Point<int> testButtonCentre (404, 24 + 30 + 6 + 5 * 30 + 12), scanButtonCentre (290, 24 + 30 + 8 * 24 + 12);

    /** The value of a user setting in the settings file a run left. */
    juce::String readUserSetting (const AppHome& home, const juce::String& name)
    {
        if (auto xml = juce::parseXML (home.getUserSettingsFile()))
            for (auto* s : xml->getChildWithTagNameIterator ("SETTING"))
                if (s->getStringAttribute ("name").equalsIgnoreCase (name))
                    if (auto* v = s->getFirstChildElement())
                        return v->getStringAttribute ("value");

        return {};
    }

    class FirstRunTasksScreenTest  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
                GTEST_SKIP() << missing;

            ASSERT_TRUE (session.start (temp.folder, "1400x1000x24"));
        }

        /** Starts the application in the home and clicks the task's first-run entry; the
            tab then shows the task's settings page.
        */
        ::testing::AssertionResult startTask (ApplicationOnScreen& app, const AppHome& home, int row, const juce::String& shotName)
        {
            if (auto started = app.start (home, {}, { 1200, 800 }); ! started)
                return started << home.getLogFile().loadFileAsString();

            if (auto steady = app.waitUntilSteady (10000); ! steady)
                return steady << " (the window at the start)";

            const auto entry = getSetupTaskRow (app.size.x, app.size.y, row);
            const int top = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
            const juce::Rectangle<int> tabArea (0, top, app.size.x, app.size.y - top);
            juce::Image shot;

            if (auto shown = app.clickAndWaitUntilAreaChanges (app.origin + juce::Point<int> (entry.getX() + 60, entry.getCentreY()),
                                                               tabArea, shot); ! shown)
                return shown << " (the first-run entry of row " << row << ")";

            saveScreenshot (shot, shotName);
            return ::testing::AssertionSuccess();
        }

        TempFolder temp;
        JackScreenSession session;
    };
}

TEST_F (FirstRunTasksScreenTest, TheTestButtonOfTheJackDeviceCompletesTheAudioTask)
{
    const AppHome home (temp.folder.getChildFile ("audio"));
    ASSERT_TRUE (prepareJackHome (home, false));

    {
        ApplicationOnScreen app (session);
        ASSERT_TRUE (startTask (app, home, audioTaskRow, "first-run audio task page"));

        // The page finds the chooser's Test button within a second of opening.
        juce::Thread::sleep (1500);
        ASSERT_TRUE (clickAt (session.server.displayName, app.origin + testButtonCentre));
        juce::Thread::sleep (1000);
        ASSERT_TRUE (app.quit (20000)) << home.getLogFile().loadFileAsString();
    }

    EXPECT_EQ (readUserSetting (home, "completedTasks"), "1,2");
    EXPECT_TRUE (logHasNoUnexpectedErrors (home));
}

TEST_F (FirstRunTasksScreenTest, TheAudioTaskMakesTheTestButtonBlinkTheFirstTimeThePageOpens)
{
    for (const bool light : { false, true })
    {
        const juce::String scheme (light ? "Light Scheme" : "Default");
        SCOPED_TRACE (scheme);
        const AppHome home (temp.folder.getChildFile (light ? "blink light" : "blink"));
        ASSERT_TRUE (prepareJackHome (home, light));

        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.start (home, {}, { 1200, 800 })) << home.getLogFile().loadFileAsString();
        ASSERT_TRUE (app.waitUntilSteady (10000)) << "the window at the start";

        // The entry's click opens the page (made there and then, on the first visit of the
        // settings tab) and the button blinks for five seconds: its place is watched from the
        // click on, as a steady picture comes only once the blinking is over.
        const auto button = juce::Rectangle<int> (80, 24).withCentre (testButtonCentre);
        const auto entry = getSetupTaskRow (app.size.x, app.size.y, audioTaskRow);
        ASSERT_TRUE (clickAt (session.server.displayName, app.origin + juce::Point<int> (entry.getX() + 60, entry.getCentreY())));
        std::vector<juce::Image> windows;

        for (const auto end = juce::Time::getMillisecondCounter() + 4000; juce::Time::getMillisecondCounter() < end;)
        {
            windows.push_back (app.grab());
            juce::Thread::sleep (40);
        }

        std::vector<juce::Image> looks;

        for (auto& w : windows)
            looks.push_back (w.getClippedImage (button).createCopy());

        juce::Image shot;
        ASSERT_TRUE (app.waitUntilSteady (shot, 10000));
        saveScreenshot (shot, "first-run audio task page after the blinking " + scheme);
        const auto unlit = shot.getClippedImage (button).createCopy();
        const int area = button.getWidth() * button.getHeight();
        const auto isUnlit = [&] (const juce::Image& look) { return countPixelsChanged (unlit, look, look.getBounds()) < 20; };
        const auto isLit = [&] (const juce::Image& look) { return countPixelsChanged (unlit, look, look.getBounds()) > area / 2; };

        // Once the page shows the button unlit, its whole face lights up and goes out again
        // every quarter of a second.
        const auto firstUnlit = std::find_if (looks.begin(), looks.end(), isUnlit);
        ASSERT_NE (firstUnlit, looks.end()) << "the Audio Devices page did not show within 4 s";
        int flashes = 0;
        bool wasLit = false;

        for (auto look = firstUnlit; look != looks.end(); ++look)
        {
            if (isLit (*look) && ! wasLit)
            {
                if (flashes++ == 0)
                    saveScreenshot (windows[(size_t) (look - looks.begin())], "first-run audio task Test button lit " + scheme);
            }

            if (isLit (*look))
                wasLit = true;
            else if (isUnlit (*look))
                wasLit = false;
        }

        EXPECT_GE (flashes, 3) << "the Test button does not blink";
        ASSERT_TRUE (app.quit (20000)) << home.getLogFile().loadFileAsString();
        EXPECT_TRUE (logHasNoUnexpectedErrors (home));
    }
}

TEST_F (FirstRunTasksScreenTest, AScanFromTheLoopPageCompletesTheLoopsTask)
{
    const AppHome home (temp.folder.getChildFile ("loops"));
    ASSERT_TRUE (prepareJackHome (home, false));

    // Loops to find: one small wave file in the folder the scan searches.
    const auto loops = temp.folder.getChildFile ("loops/My Loops");
    ASSERT_TRUE (loops.createDirectory());
    juce::StringPairArray properties;
    properties.set ("loopPaths", loops.getFullPathName());
    storeApplicationProperties (home.getPropertiesFile(), properties);

    {
        ApplicationOnScreen app (session);
        ASSERT_TRUE (startTask (app, home, loopsTaskRow, "first-run loops task page"));

        // "Scan for new and changed loops", the menu's first item.
        ASSERT_TRUE (chooseFromMenuWithKeys (*session.x, session.server.displayName, app.origin + scanButtonCentre, { "Down", "Return" }));
        juce::Thread::sleep (1500);
        ASSERT_TRUE (app.quit (20000)) << home.getLogFile().loadFileAsString();
    }

    EXPECT_EQ (readUserSetting (home, "completedTasks"), "1,5");
    EXPECT_TRUE (logHasNoUnexpectedErrors (home));
}

TEST_F (FirstRunTasksScreenTest, AScanFromThePluginPagesBlinkingButtonCompletesThePluginTask)
{
    // Scanned in a child process (the default) and, with the setting off, in the
    // application's own: either way the scan's end completes the task.
    for (const bool separateProcess : { true, false })
    {
        SCOPED_TRACE (separateProcess ? "in the child" : "in the application");
        const AppHome home (temp.folder.getChildFile (separateProcess ? "plugins" : "plugins here"));
        ASSERT_TRUE (prepareJackHome (home, false));
        juce::StringPairArray settings;
        settings.set ("useSeparateProcessForScanning", separateProcess ? "1" : "0");
        ASSERT_TRUE (storeUserSettings (home, settings));

        // A small folder to scan, remembered as the VST3 folder: one working plug-in.
        const auto vst3Folder = home.home.getChildFile ("My Plugins");
        ASSERT_TRUE (bundleOfModule (QUORVELLE_TEST_GAIN_VST3_MODULE).copyDirectoryTo (vst3Folder.getChildFile ("QuorvelleTestGain.vst3")));
        juce::StringPairArray properties;
        properties.set ("lastPluginScanPath_VST3", vst3Folder.getFullPathName());
        storeApplicationProperties (home.getPropertiesFile(), properties);

        const auto key = [&] (const char* name) { return runXdotool (session.server.displayName, { "key", name }); };
        const auto scansEnded = [&] { return home.getLogFile().loadFileAsString().contains ("----- Ended Plugin Scan"); };

        {
            ApplicationOnScreen app (session);
            ASSERT_TRUE (app.start (home, {}, { 1200, 800 })) << home.getLogFile().loadFileAsString();
            ASSERT_TRUE (app.waitUntilSteady (10000)) << "the window at the start";

            // The page's table stands beside the 200-pixel page list and a 4-pixel gap, at
            // (10, 10) of the page; its "Scanning and Sorting..." button at its bottom left.
            const int top = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
            const int pageX = SettingsPanel::listColumnWidth + 4;
            const int pageW = app.size.x - pageX, pageH = app.size.y - top;
            const int h = pageH - 12, c = std::min (pageW - 12, 920), a = h - std::min (h, 130) - 8;
            const juce::Rectangle<int> list (pageX + 10, top + 10, c - 8, a - 10);
            const juce::Rectangle<int> optionsButton (list.getX() + 2, list.getBottom() - 26, 110, 24);

            // The entry's click opens the page, and the task makes the button blink for five
            // seconds: what the button's place shows is watched from the click on (a steady
            // picture comes only once the blinking is over).
            const auto entry = getSetupTaskRow (app.size.x, app.size.y, pluginTaskRow);
            ASSERT_TRUE (clickAt (session.server.displayName, app.origin + juce::Point<int> (entry.getX() + 60, entry.getCentreY())));
            std::vector<juce::Image> looks;

            for (const auto end = juce::Time::getMillisecondCounter() + 4000; juce::Time::getMillisecondCounter() < end;)
            {
                looks.push_back (app.grab().getClippedImage (optionsButton).createCopy());
                juce::Thread::sleep (40);
            }

            juce::Image shot;
            ASSERT_TRUE (app.waitUntilSteady (shot, 10000));
            saveScreenshot (shot, juce::String ("first-run plug-in task page") + (separateProcess ? "" : " in the application"));
            const auto unlit = shot.getClippedImage (optionsButton).createCopy();
            const auto isUnlit = [&] (const juce::Image& look) { return countPixelsChanged (unlit, look, look.getBounds()) < 20; };

            // Once the page shows its button as it is when not lit, the place changes only
            // when the button lights up.
            const auto firstUnlit = std::find_if (looks.begin(), looks.end(), isUnlit);
            ASSERT_NE (firstUnlit, looks.end()) << "the Plugins page did not show within 4 s";
            const auto lit = std::find_if_not (firstUnlit, looks.end(), isUnlit);
            EXPECT_NE (lit, looks.end()) << "the \"Scanning and Sorting...\" button does not blink";

            if (lit != looks.end())
                saveScreenshot (*lit, juce::String ("first-run plug-in task button lit") + (separateProcess ? "" : " in the application"));

            // "Scanning and Sorting..." > "Scan for new or updated VST3 plug-ins" (the one
            // before last), then "Scan" for the remembered folder.
            auto windowsBefore = session.x->listViewableWindows().size();
            ASSERT_TRUE (clickAt (session.server.displayName, app.origin + juce::Point<int> (optionsButton.getX() + 38, optionsButton.getCentreY())));
            ASSERT_TRUE (waitForMoreWindows (*session.x, windowsBefore, 5000)) << "no menu appeared";
            ASSERT_TRUE (key ("Up"));
            ASSERT_TRUE (key ("Up"));
            ASSERT_TRUE (key ("Return"));
            ASSERT_TRUE (waitFor ([&] { return session.x->findViewableWindows ("Select folders to scan...").size() == 1; }, 5000))
                << "no folder question";
            ASSERT_TRUE (key ("Return"));

            // The scanner logs the end of the scan, after its progress display has gone.
            ASSERT_TRUE (waitFor (scansEnded, 60000)) << home.getLogFile().loadFileAsString();
            juce::Thread::sleep (500);
            saveScreenshot (app.grab(), juce::String ("first-run plug-in task after the scan") + (separateProcess ? "" : " in the application"));
            ASSERT_TRUE (app.quit (20000)) << home.getLogFile().loadFileAsString();
        }

        EXPECT_EQ (readUserSetting (home, "completedTasks"), "1,4");
        EXPECT_TRUE (readSavedKnownList (home.getPropertiesFile()).contains ("QuorvelleTestGain")) << "the scan found nothing";
        EXPECT_EQ (home.getLogFile().loadFileAsString().contains ("----- Launched Plugin Scan Process"), separateProcess);
        EXPECT_TRUE (logHasNoUnexpectedErrors (home));
    }
}
