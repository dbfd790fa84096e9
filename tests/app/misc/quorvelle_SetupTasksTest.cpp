// The first-run tasks: which are stored as completed and when, highlighting the buttons
// attached to a task, the quick start guide, and the projects tab's demo-song button.

#include "../quorvelle_AppTestSupport.h"
#include "../online/quorvelle_FakeWebView.h"

#include <misc/Launcher.h>
#include <misc/SetupTasks.h>
#include <online/MarketplaceWebView.h>
#include <ui/mainwindow/ProjectTab.h>
#include <ui/projects/FirstRunComponent.h>
#include <ui/widgets/StandardButton.h>

#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;

namespace
{
    // Drives the setup task manager through its public calls and compares its set of completed ids
    // with the comma-separated user setting. The manager is a singleton, so it is deleted around
    // each test, and the next getInstance builds one from the setting. Programs that a task would
    // launch are caught by a replaced starter and kept as text. Highlighting is checked on real
    // buttons, partly by calling the task's timer callbacks by hand rather than waiting for them.
    class SetupTasksTest  : public DefaultSchemeAppTest
    {
    protected:
        void SetUp() override
        {
            DefaultSchemeAppTest::SetUp();
            SetupTaskManager::deleteInstance();
            // Records the command line with its arguments joined by spaces and reports success, so
            // nothing is really launched.
            Launcher::setProgramStarter ([this] (const juce::StringArray& args) { launched.add (args.joinIntoString (" ")); return true; });
        }

        void TearDown() override
        {
            SetupTaskManager::deleteInstance();
            // The starter captures this fixture, so it must be taken out before the fixture is
            // destroyed.
            Launcher::setProgramStarter ({});
            DefaultSchemeAppTest::TearDown();
        }

        static juce::String stored()      { return UserSettings::getInstance().getString ("completedTasks"); }

        // Goes through getInstance, so after a deleteInstance this call also builds the manager
        // and loads the stored list.
        static juce::Array<int> completed()
        {
            juce::Array<int> ids;

            for (int id : SetupTaskManager::getInstance()->completedTasks)
                ids.add (id);

            return ids;
        }

        juce::StringArray launched;
    };
}

TEST_F (SetupTasksTest, OnlyTheTaskStartedLastCountsAndTheSettingListsTheIdsInOrder)
{
    auto* manager = SetupTaskManager::getInstance();
    // Task 1 counts as completed without having been started.
    EXPECT_EQ (completed(), juce::Array<int> ({ 1 }));
    EXPECT_EQ (stored(), "");

    manager->setTaskCompleted (3);   // not started from the panel
    EXPECT_EQ (completed(), juce::Array<int> ({ 1 }));

    manager->startTask (3);          // the MIDI task completes itself
    EXPECT_EQ (completed(), juce::Array<int> ({ 1, 3 }));
    EXPECT_EQ (stored(), "1,3");

    // A scan completes the plug-in task only while it is the current one.
    manager->startTask (4);
    // Task 2 is now the current one, so the end of a scan completes neither it nor task 4. Once
    // task 4 is started again, the same callback adds 4.
    manager->startTask (2);
    quorvelle_engine::FilterManager::getInstance()->scanFinishedCallback();
    EXPECT_EQ (completed(), juce::Array<int> ({ 1, 3 }));

    manager->startTask (4);
    quorvelle_engine::FilterManager::getInstance()->scanFinishedCallback();
    EXPECT_EQ (completed(), juce::Array<int> ({ 1, 3, 4 }));
    EXPECT_EQ (stored(), "1,3,4");
    EXPECT_EQ (FirstRunComponent::getProgressText(), "Setup Progress: 3 / 9");
}

TEST_F (SetupTasksTest, AStoredListIsReadWithoutDuplicatesAndWrittenBackInOrder)
{
    // Ids come out sorted and once each: "3,1,3" gives 1 and 3. The space in "9, 2" does no harm,
    // and text that is no number reads as 0, so "x,5" gives 0 and 5. Task 1 is not added to a list
    // that lacks it.
    const struct { const char* stored; juce::Array<int> ids; } cases[] =
    {
        { "3,1,3", { 1, 3 } },
        { "9, 2", { 2, 9 } },
        { "x,5", { 0, 5 } },
        { "", { 1 } },
    };

    for (auto& c : cases)
    {
        SetupTaskManager::deleteInstance();
        UserSettings::getInstance().setString ("completedTasks", c.stored);
        EXPECT_EQ (completed(), c.ids) << c.stored;
    }

    // A new manager has to read the unsorted list before saving; the setting then holds "1,3".
    SetupTaskManager::deleteInstance();
    UserSettings::getInstance().setString ("completedTasks", "3,1,3");
    SetupTaskManager::getInstance()->saveCompletedTasks();
    EXPECT_EQ (stored(), "1,3");
}

TEST_F (SetupTasksTest, AttachedButtonsBlinkForFiveSecondsAndAClickStopsThem)
{
    auto* manager = SetupTaskManager::getInstance();
    auto* task = manager->getTask (5);
    ASSERT_NE (task, nullptr);

    juce::ToggleButton plain ("plain");
    StandardButton standard ("standard", 3, {});
    manager->attachTaskComponent (5, &plain);
    manager->attachTaskComponent (5, &standard);
    // A null component must be accepted and ignored.
    manager->attachTaskComponent (5, nullptr);

    {
        // This button is destroyed while attached, so highlighting must cope with a component that
        // no longer exists.
        juce::TextButton gone ("gone");
        manager->attachTaskComponent (5, &gone);
    }

    task->highlightComponents();
    // The two kinds of button blink differently: a plain one has its toggle state flipped by the
    // task's blink timer, while a StandardButton is given a flash period of 250 ms and flashes by
    // itself.
    EXPECT_TRUE (plain.getToggleState());
    EXPECT_EQ (standard.getFlashPeriod(), 250);
    EXPECT_TRUE (task->isTimerRunning (SetupTask::blinkTimerId));
    EXPECT_EQ (task->getTimerInterval (SetupTask::stopTimerId), 5000);

    // Stepping the callback by hand flips the state from on to off and back to on, with no
    // waiting.
    task->timerCallback (SetupTask::blinkTimerId);
    EXPECT_FALSE (plain.getToggleState());
    task->timerCallback (SetupTask::blinkTimerId);
    EXPECT_TRUE (plain.getToggleState());

    // The toggle is on at this point, so finding it off shows that stopping resets it rather than
    // leaving it as it was.
    task->timerCallback (SetupTask::stopTimerId);
    EXPECT_FALSE (plain.getToggleState());
    EXPECT_EQ (standard.getFlashPeriod(), 0);
    EXPECT_FALSE (task->isTimerRunning (SetupTask::blinkTimerId));

    // Clicking an attached button ends it at once.
    task->highlightComponents();
    plain.triggerClick();
    // The click is delivered by the message loop; the result of the wait is checked by the next
    // line.
    quorvelle_test::pumpUntil ([&] { return ! task->isTimerRunning (SetupTask::blinkTimerId); });
    EXPECT_FALSE (task->isTimerRunning (SetupTask::blinkTimerId));
    EXPECT_EQ (standard.getFlashPeriod(), 0);
}

TEST_F (SetupTasksTest, TheQuickStartGuideIsExtractedAgainEachTimeAndOpened)
{
    const auto guide = getQuickStartGuideFile();

    for (int run = 0; run < 2; ++run)
    {
        // Spoils the file before each run, so a guide merely left in place from the first run
        // would fail the second.
        guide.replaceWithText ("stale");
        launched.clear();
        SetupTaskManager::getInstance()->startTask (9);

        EXPECT_TRUE (guide.loadFileAsString().startsWith ("%PDF-")) << run;
        EXPECT_EQ (launched, juce::StringArray ({ "xdg-open " + guide.getFullPathName() })) << run;
    }

    EXPECT_TRUE (SetupTaskManager::getInstance()->completedTasks.contains (9));
    EXPECT_TRUE (responder.boxes.empty());
}

TEST_F (SetupTasksTest, TheProjectsTabsDemoSongButtonStandsForTheDemoSongTask)
{
    ProjectTab tab;
    // The tab is in no window, so it needs a size here for its children to be laid out.
    tab.setBounds (0, 0, 1000, 700);
    auto* button = tab.getDemoSongsButton();
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getName(), "Download demo songs");
    EXPECT_TRUE (button->isVisible());
    EXPECT_FALSE (button->getBounds().isEmpty());
    EXPECT_FALSE (tab.getFirstRunPanel()->getBounds().intersects (button->getBounds()));

    auto* task = SetupTaskManager::getInstance()->getTask (6);
    ASSERT_NE (task, nullptr);
    task->highlightComponents();
    // Task 6 was highlighted, not the button, so the flash period shows that the tab attached its
    // button to that task. The cast is unchecked and relies on the button being a StandardButton.
    EXPECT_EQ (static_cast<StandardButton*> (button)->getFlashPeriod(), 250);
    task->stopHighlighting();

    // The marketplace's task can be started only where its pages can be shown.
    auto* marketplace = SetupTaskManager::getInstance()->getTask (7);
    EXPECT_EQ (marketplace->isAvailable(), MarketplaceWebView::isAvailable());
    // Where it cannot be started it says what is missing: a display or the web engine.
    EXPECT_EQ (marketplace->getUnavailableReason().isEmpty(), marketplace->isAvailable());

    if (! marketplace->isAvailable())
        EXPECT_TRUE (marketplace->getUnavailableReason().contains ("display")
                      || marketplace->getUnavailableReason().contains ("WebKit2GTK")) << marketplace->getUnavailableReason();

    {
        // The same task object now answers differently, so availability is worked out at each call
        // and not remembered. The fake views last until the end of this block.
        FakeWebView::ScopedFactory views;
        EXPECT_TRUE (marketplace->isAvailable());
        EXPECT_EQ (marketplace->getUnavailableReason(), juce::String());

        // Without a main window there is no tab to bring forward; the visit still counts.
        SetupTaskManager::getInstance()->startTask (7);
        EXPECT_TRUE (SetupTaskManager::getInstance()->completedTasks.contains (7));
    }
}
