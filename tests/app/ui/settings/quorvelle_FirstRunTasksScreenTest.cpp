// The first-run tasks in the real application under Xvfb: a click on "Setup Audio Device"
// in the projects tab's first-run panel opens the Audio Devices page, and the Test button
// of the JACK device completes the task; "Scan for loops" opens the Loop Database page,
// and a scan started from its button completes that task. What counts is the list the
// application leaves in its user settings when it has closed.

#include "../../quorvelle_XTestSupport.h"
#include "../projects/quorvelle_FirstRunPanelPlaces.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/mainwindow/ProjectTab.h>
#include <ui/projects/FirstRunComponent.h>

using namespace quorvelle_app_test;

namespace
{
    constexpr int audioTaskRow = 1, loopsTaskRow = 4;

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
