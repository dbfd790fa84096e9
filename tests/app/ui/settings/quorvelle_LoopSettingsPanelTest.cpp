// The loop database page's rows against the real settings stores: choice rows by their
// stored indexes, the file-types menu's ticks and flips, the folder chooser of the user
// loop folder and the normalised library order.

#include "../../quorvelle_AppTestSupport.h"
#include "../widgets/quorvelle_FakeMousePointer.h"

#include <misc/SetupTasks.h>
#include <projects/LibraryManager.h>
#include <projects/LoopScan.h>
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>
#include <ui/settings/LoopSettingsPanel.h>
#include <misc/UIInteraction.h>
#include <ui/properties/ButtonPropertyComp.h>
#include <ui/properties/PathBoxPropertyComp.h>
#include <ui/properties/ReorderingPropertyComp.h>

#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;

namespace
{
    class LoopSettingsPanelTest  : public AppTest
    {
    protected:
        LoopSettingsPanel page;
    };
}

TEST_F (LoopSettingsPanelTest, ChoiceAndToggleRowsStoreTheirIndexesAndReadThemBack)
{
    auto& settings = UserSettings::getInstance();

    // Defaults first: "Ask", "Match tempo and pitch", synced.
    EXPECT_EQ (page.getProperty ("Add Loops").toString(), "Ask");
    EXPECT_EQ (page.getProperty ("Loop Previewing").toString(), "Match tempo and pitch");
    EXPECT_EQ (page.getProperty ("Sync Loop Previews to Edit"), juce::var (true));

    struct Case { const char* label; juce::var value; const char* setting; const char* stored; };
    const Case cases[] = {
        { "Add Loops", "Import", "newLoopMode", "0" },
        { "Add Loops", "Add path", "newLoopMode", "1" },
        { "Loop Previewing", "Match pitch", "loopPreviewMode", "2" },
        { "Loop Previewing", "Don't match tempo or pitch", "loopPreviewMode", "0" },
        { "Sync Loop Previews to Edit", false, "loopPreviewsSynced", "0" },
        { "Sync Loop Previews to Edit", true, "loopPreviewsSynced", "1" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.label) + " = " + c.value.toString());
        page.setProperty (c.label, c.value);
        EXPECT_EQ (settings.getString (c.setting), juce::String (c.stored));
        EXPECT_EQ (page.getProperty (c.label), c.value);
    }

    // A text that is not a choice stores -1; an index outside the list reads empty.
    page.setProperty ("Add Loops", "Sometimes");
    EXPECT_EQ (settings.getString ("newLoopMode"), "-1");
    EXPECT_EQ (page.getProperty ("Add Loops").toString(), "");
    settings.setString ("loopPreviewMode", "7");
    EXPECT_EQ (page.getProperty ("Loop Previewing").toString(), "");

    EXPECT_EQ (page.getProperty ("Other").toString(), "Other");
}

TEST_F (LoopSettingsPanelTest, FileTypesMenuTicksFromTheSettingsAndFlipsTheChosenOne)
{
    auto& settings = UserSettings::getInstance();
    const auto label = juce::String ("File Types to Add<p>");

    // No settings stored: choosing "Apple loops" (on by default) stores "0";
    // "MP3/Ogg/etc..." (off by default) stores "1".
    responder.menuAnswers = { 1, 5, 5, 0 };
    page.setProperty (label, {});
    EXPECT_EQ (settings.getString ("appleLoops"), "0");
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0], juce::StringArray ({ "Apple loops", "Acid loops", "REX", "WAV/AIFF", "MP3/Ogg/etc..." }));

    page.setProperty (label, {});
    EXPECT_EQ (settings.getString ("mp3oggetc"), "1");
    page.setProperty (label, {});
    EXPECT_EQ (settings.getString ("mp3oggetc"), "0");

    // Dismissed: nothing changes.
    page.setProperty (label, {});
    EXPECT_EQ (settings.getString ("appleLoops"), "0");
    EXPECT_EQ (settings.getString ("acidLoops", "absent"), "absent");
}

TEST_F (LoopSettingsPanelTest, UserLoopFolderIsChosenThroughTheFolderChooser)
{
    const auto chosen = temp.folder.getChildFile ("My Loops");
    chosen.createDirectory();

    // By default the user's loops go to a folder of the home folder, inside the loop
    // folder that is searched by default.
    const auto defaultFolder = LoopSettingsPanel::getUserLoopFolder (false);
    EXPECT_TRUE (defaultFolder.isAChildOf (juce::File::getSpecialLocation (juce::File::userHomeDirectory)))
        << defaultFolder.getFullPathName();
    EXPECT_TRUE (defaultFolder.isAChildOf (juce::File (LoopSettingsPanel::getLoopFolders())));

    // A typed text is no browse request and changes nothing.
    page.setProperty ("User Loops Path", "/somewhere/else");
    EXPECT_TRUE (responder.fileRequests.empty());
    EXPECT_EQ (page.getProperty ("User Loops Path").toString(), defaultFolder.getFullPathName());

    // Cancelled: nothing stored, nothing made.
    page.setProperty ("User Loops Path", "$BROWSE");
    ASSERT_EQ (responder.fileRequests.size(), 1u);
    EXPECT_EQ (responder.fileRequests[0].mode, UIResponder::FileChooserRequest::Mode::chooseFolder);
    EXPECT_EQ (responder.fileRequests[0].initialLocation, defaultFolder);
    EXPECT_FALSE (defaultFolder.exists());
    EXPECT_EQ (GlobalFunctions::getProperty ("userLoopPaths", "none").toString(), "none");

    // Asked to make it, it is made where it was said to be.
    EXPECT_TRUE (LoopSettingsPanel::getUserLoopFolder (true).isDirectory());
    EXPECT_TRUE (defaultFolder.isDirectory());

    responder.fileAnswers = { { chosen } };
    page.setProperty ("User Loops Path", "$browse");
    EXPECT_EQ (GlobalFunctions::getProperty ("userLoopPaths").toString(), chosen.getFullPathName());
    EXPECT_EQ (page.getProperty ("User Loops Path").toString(), chosen.getFullPathName());
    EXPECT_EQ (responder.fileRequests[1].initialLocation, defaultFolder);

    // The loop folders are stored as the text the path editor sends.
    page.setProperty ("Loop Directories", "/a;/b c");
    EXPECT_EQ (GlobalFunctions::getProperty ("loopPaths").toString(), "/a;/b c");
    EXPECT_EQ (page.getProperty ("Loop Directories").toString(), "/a;/b c");
}

TEST_F (LoopSettingsPanelTest, LibraryOrderIsCompletedAndStoredOnlyWhenItChanges)
{
    auto& settings = UserSettings::getInstance();

    // The search panels hear of a new order through the library manager they hold.
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override   { ++count; }
        int count = 0;
    } counter;

    juce::SharedResourcePointer<LibraryManager> libraries;
    libraries->addChangeListener (&counter);
    const int& changes = counter.count;

    EXPECT_EQ (page.getProperty ("Library Order").toString(), "Loop Preset Plugin");

    struct Case { const char* typed; const char* stored; int changes; };
    const Case cases[] = {
        { "Loop Preset Plugin", "loop preset plugin", 0 },   // the default again: nothing stored
        { "Preset Loop", "preset loop plugin", 1 },
        { "  plugin\tPreset ", "plugin preset loop", 2 },
        { "", "loop preset plugin", 3 },
        { "loop preset plugin", "loop preset plugin", 3 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        page.setProperty ("Library Order", c.typed);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (settings.getString ("libraryOrder", "loop preset plugin"), juce::String (c.stored));
        EXPECT_EQ (changes, c.changes);
    }

    libraries->removeChangeListener (&counter);
    EXPECT_EQ (page.getDescription().upToFirstOccurrenceOf (":", false, false), "Loop Database");
}

TEST_F (LoopSettingsPanelTest, TheScanButtonStandsForTheFirstRunLoopsTaskAndAScanCompletesIt)
{
    SetupTaskManager::deleteInstance();
    GlobalFunctions::setProperty ("loopPaths", temp.folder.getChildFile ("no loops here").getFullPathName());
    page.rebuildPropertyPanel();
    auto* tasks = SetupTaskManager::getInstance();
    auto* task = tasks->getTask (SetupTaskManager::loopsTaskId);
    ASSERT_NE (task, nullptr);

    auto* scanRow = dynamic_cast<ButtonPropertyComp*> (page.getPropertySet().findProperty ("Scan for Loops<p>"));
    ASSERT_NE (scanRow, nullptr);
    ASSERT_EQ (task->components.size(), 1);
    EXPECT_EQ (task->components.getFirst().get(), scanRow->getEditor());

    tasks->startTask (SetupTaskManager::loopsTaskId);

    // A dismissed menu, or a rescan the user cancels, leaves the task open.
    struct Case { std::deque<int> menu; std::deque<bool> ok; bool completed; };
    const Case cases[] = { { {}, {}, false }, { { 2 }, { false }, false }, { { 1 }, {}, true } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.menu.empty() ? 0 : c.menu.front());
        responder.menuAnswers = c.menu;
        responder.okCancelAnswers = c.ok;
        page.setProperty ("Scan for Loops<p>", true);
        EXPECT_EQ (tasks->completedTasks.contains (SetupTaskManager::loopsTaskId), c.completed);
    }

    ASSERT_FALSE (responder.boxes.empty());
    EXPECT_EQ (responder.boxes.back().title, "Rescan loops");
    EXPECT_EQ (UserSettings::getInstance().getString ("completedTasks"), "1,5");

    // The scan started runs to its end before the page goes.
    auto& pool = quorvelle_engine::BackgroundJobManager::getInstance()->getThreadPool();
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&]
    {
        for (int i = 0; i < pool.getNumJobs(); ++i)
            if (dynamic_cast<LoopScanJob*> (pool.getJob (i)) != nullptr)
                return false;

        return true;
    }, 30000));
    SetupTaskManager::deleteInstance();
}

namespace quorvelle_LoopSettingsPanelTest
{
    /** Answers as the test responder does and keeps the options of each menu shown. */
    struct LoopMenuOptionsRecorder  : public TestResponder
    {
        int showPopupMenu (const juce::PopupMenu& m, const juce::PopupMenu::Options& o) override
        {
            options.push_back (o);
            return TestResponder::showPopupMenu (m, o);
        }

        std::vector<juce::PopupMenu::Options> options;
    };
}

TEST_F (LoopSettingsPanelTest, TheScanMenuDropsFromTheScanButtonUnderTheMouse)
{
    page.rebuildPropertyPanel();
    auto* scanRow = dynamic_cast<ButtonPropertyComp*> (page.getPropertySet().findProperty ("Scan for Loops<p>"));
    ASSERT_NE (scanRow, nullptr);
    ASSERT_NE (scanRow->getEditor(), nullptr);

    FakeMousePointer pointer;
    pointer.underMouse = scanRow->getEditor();
    quorvelle_LoopSettingsPanelTest::LoopMenuOptionsRecorder recorder;
    UIInteraction::setResponder (&recorder);
    page.setProperty ("Scan for Loops<p>", true);      // dismissed
    UIInteraction::setResponder (&responder);

    ASSERT_EQ (recorder.options.size(), 1u);
    EXPECT_EQ (recorder.options[0].getTargetComponent(), scanRow->getEditor());
    EXPECT_EQ (recorder.menusShown[0], juce::StringArray ({ "Scan for new and changed loops", "Clear database and rescan all loops" }));
}

TEST_F (LoopSettingsPanelTest, TheLoopFoldersAndTheLibraryOrderHaveTheirListRowsOnThePage)
{
    GlobalFunctions::setProperty ("loopPaths", "/a;/b c");
    page.rebuildPropertyPanel();
    page.setSize (900, 600);
    auto& set = page.getPropertySet();

    auto* folders = dynamic_cast<PathBoxPropertyComp*> (set.findProperty ("Loop Directories"));
    ASSERT_NE (folders, nullptr);
    auto* order = dynamic_cast<ReorderingPropertyComp*> (set.findProperty ("Library Order"));
    ASSERT_NE (order, nullptr);

    // The rows show what the stores hold.
    folders->refresh();
    order->refresh();
    EXPECT_EQ (folders->getValue().toString(), "/a;/b c");
    EXPECT_EQ (order->getValue().toString(), "Loop Preset Plugin");

    // In the grid cells of the page: the folders under the user loop folder, the order
    // below the preview rows.
    EXPECT_EQ (juce::Rectangle<int> (folders->gridX, folders->gridY, folders->gridWidth, folders->gridHeight),
               juce::Rectangle<int> (0, 1, 24, 6));
    EXPECT_EQ (juce::Rectangle<int> (order->gridX, order->gridY, order->gridWidth, order->gridHeight),
               juce::Rectangle<int> (0, 15, 16, 4));
}
