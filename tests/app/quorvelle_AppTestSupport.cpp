#include "quorvelle_AppTestSupport.h"

#include <atomic>
#include <memory>

#include <projects/NotificationCentre.h>
#include <ui/LookAndFeelInstances.h>
#include <ui/mainwindow/EditPreviewRenderJob.h>
#include <ui/propertypanels/PanelClassRegistrations.h>

#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/utilities/quorvelle_ThreadPoolJobWithProgress.h>

namespace quorvelle_app_test
{

namespace
{
    /** The notification centre keeps the file of the preferences folder it was first
        made in for the rest of the process. Made before the first test, it keeps the
        process's own folder, not that of whichever test first shows a side panel while
        the test has a configuration folder of its own, which goes with the test (the
        centre's saves would then find no folder). It goes after the last test, as it
        does at the application's shutdown.
    */
    struct ProcessNotificationCentre  : public ::testing::EmptyTestEventListener
    {
        void OnTestProgramStart (const ::testing::UnitTest&) override   { NotificationCentre::getInstance(); }
        void OnTestProgramEnd (const ::testing::UnitTest&) override     { NotificationCentre::deleteInstance(); }
    };

    [[maybe_unused]] const bool centreListenerAdded = []
    {
        ::testing::UnitTest::GetInstance()->listeners().Append (new ProcessNotificationCentre());
        return true;
    }();
}

TestResponder::TestResponder()   { UIInteraction::setResponder (this); }
TestResponder::~TestResponder()  { UIInteraction::setResponder (nullptr); }

juce::ValueTree newClipState (const juce::String& type, const juce::String& name, double start, double length)
{
    juce::ValueTree v (ModelIds::CLIP);
    v.setProperty (ModelIds::type, type, nullptr);

    if (name.isNotEmpty())
        v.setProperty (ModelIds::name, name, nullptr);

    v.setProperty (ModelIds::start, start, nullptr);
    v.setProperty (ModelIds::length, length, nullptr);
    return v;
}

juce::StringArray TestResponder::getBubbleTexts() const
{
    juce::StringArray texts;

    for (auto& b : bubbles)
        texts.add (b.text);

    return texts;
}

void TestResponder::showMessageBox (juce::MessageBoxIconType icon, const juce::String& title,
                                    const juce::String& message, const juce::String& buttonText, juce::Component*)
{
    boxes.push_back ({ Box::Kind::message, icon, title, message, { buttonText } });
}

bool TestResponder::showOkCancelBox (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                                     const juce::String& button1, const juce::String& button2, juce::Component*)
{
    boxes.push_back ({ Box::Kind::okCancel, icon, title, message, { button1, button2 } });

    if (okCancelAnswers.empty())
        return false;

    const bool answer = okCancelAnswers.front();
    okCancelAnswers.pop_front();
    return answer;
}

int TestResponder::showYesNoCancelBox (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                                       const juce::String& button1, const juce::String& button2, const juce::String& button3,
                                       juce::Component*)
{
    boxes.push_back ({ Box::Kind::yesNoCancel, icon, title, message, { button1, button2, button3 } });

    if (yesNoCancelAnswers.empty())
        return 0;

    const int answer = yesNoCancelAnswers.front();
    yesNoCancelAnswers.pop_front();
    return answer;
}

juce::Array<juce::File> TestResponder::chooseFiles (const FileChooserRequest& request)
{
    fileRequests.push_back (request);

    if (whileChooserShows != nullptr)
        whileChooserShows (request);

    if (fileAnswers.empty())
        return {};

    auto answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

juce::StringArray TestResponder::recordMenu (const juce::PopupMenu& menu)
{
    juce::StringArray texts, shortcuts;
    juce::Array<bool> enabled;

    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        texts.add (it.getItem().text);
        shortcuts.add (it.getItem().shortcutKeyDescription);
        enabled.add (it.getItem().isEnabled);
    }

    menusShown.push_back (texts);
    menuShortcuts.push_back (shortcuts);
    menuItemsEnabled.push_back (enabled);
    return texts;
}

void TestResponder::showPopupMenuAsync (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                        std::function<void (int)> callback)
{
    if (! menuAnswers.empty() || ! menuTextAnswers.empty())
    {
        callback (showPopupMenu (menu, options));
        return;
    }

    asyncMenus.push_back ({ recordMenu (menu), options, std::move (callback) });
}

int TestResponder::showPopupMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options&)
{
    recordMenu (menu);

    if (whileMenuShows != nullptr)
        whileMenuShows();

    if (menuAnswers.empty())
    {
        if (menuTextAnswers.empty())
            return 0;

        const auto text = menuTextAnswers.front();
        menuTextAnswers.pop_front();

        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().text == text && it.getItem().subMenu == nullptr && it.getItem().itemID != 0)
                return it.getItem().itemID;

        return 0;
    }

    const int answer = menuAnswers.front();
    menuAnswers.pop_front();
    return answer;
}

void TestResponder::showBubble (const Bubble& b)
{
    bubbles.push_back ({ b.text, b.target.getComponent(), b.area, b.allowedPlacement, b.durationMs,
                         juce::MessageManager::existsAndIsCurrentThread() });
}

void TestResponder::hideBubble()
{
    ++numBubbleHides;
}

bool TestResponder::runTaskWithProgressBar (juce::Component*, quorvelle_engine::ThreadPoolJobWithProgress& job)
{
    if (cancelTasks)
        job.signalJobShouldExit();

    bool finished = false;

    for (;;)
    {
        const auto status = job.runJob();

        if (status == juce::ThreadPoolJob::jobHasFinished)
        {
            finished = ! job.shouldExit();
            break;
        }

        if (job.shouldExit())
            break;
    }

    tasks.push_back ({ job.getJobName(), finished });
    return finished;
}

bool TestResponder::runThreadWithProgressWindow (juce::ThreadWithProgressWindow& thread)
{
    // Cancel pressed at once: the body sees the request to stop from its start.
    if (cancelTasks)
        thread.signalThreadShouldExit();

    thread.run();
    const bool finished = ! cancelTasks;
    tasks.push_back ({ thread.getAlertWindow() != nullptr ? thread.getAlertWindow()->getName() : juce::String(), finished });

    if (afterProgressWindowThread != nullptr)
        afterProgressWindowThread (thread);

    return finished;
}

int TestResponder::runModalDialog (juce::Component& dialog)
{
    dialogsRun.push_back (dialog.getName());

    if (dialogAnswers.empty())
        return 0;

    auto answer = std::move (dialogAnswers.front());
    dialogAnswers.pop_front();
    return answer (dialog);
}

void TestResponder::launchCallOutBox (std::unique_ptr<juce::Component> content, juce::Rectangle<int> area)
{
    callOutContents.push_back (std::move (content));
    callOutAreas.push_back (area);
}

void TestResponder::showModelessWindow (juce::Component& window)
{
    modelessWindows.emplace_back (&window);
}

//==============================================================================
void AppTest::SetUp()
{
    // A preview that an earlier fixture started as its members went, after its TearDown.
    EditPreviewRenderJob::stopAllRenders();

    registerPanelClasses();
    log = std::make_unique<CapturingLogger>();
    GlobalFunctions::PropsFileHolder::getInstance().setFile (getPropertiesFile());
    UserSettings::getInstance().setFile (getUserSettingsFile());
}

void AppTest::TearDown()
{
    // What the test posted and has not yet seen delivered (a bubble of a failed freeze,
    // say, which goes through callAsync) reaches this test's responder, not the next
    // test's: the queue is run up to a message posted now, after everything before it.
    auto reached = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([reached] { reached->store (true); });
    quorvelle_test::pumpUntil ([reached] { return reached->load(); }, 5000);

    // A preview that a test's closed edit tab started renders no further into the next
    // test (nor past the end of the program): it is stopped while its engine is there.
    EditPreviewRenderJob::stopAllRenders();

    GlobalFunctions::PropsFileHolder::deleteInstance();
    UserSettings::getInstance().setFile (temp.folder.getChildFile ("unused.qvlsettings"));
    UserSettings::getInstance().setNeedsSaving (false);
    log.reset();
}

//==============================================================================
void DefaultSchemeAppTest::SetUp()
{
    AppTest::SetUp();
    auto* instances = LookAndFeelInstances::getInstance();
    instances->createLookAndFeels();
    instances->setLightColourScheme (false);
}

void DefaultSchemeAppTest::TearDown()
{
    if (auto* instances = LookAndFeelInstances::getInstanceWithoutCreating())
        instances->setLightColourScheme (false);

    AppTest::TearDown();
}

} // namespace quorvelle_app_test
