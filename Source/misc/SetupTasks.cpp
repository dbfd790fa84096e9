// The getting-started tasks offered after installation, which of them are done, and the
// quick start guide and tutorial video that two of them show.

#include "SetupTasks.h"

#include "AppRequests.h"
#include "Launcher.h"
#include "QuorvelleApp.h"
#include "UIInteraction.h"
#include "../ui/mainwindow/MainWindow.h"
#include "../ui/mainwindow/MainWindowContent.h"
#include "../ui/widgets/StandardButton.h"
#include "../online/BazaarTab.h"
#include "../online/MarketplaceWebView.h"

#include <BinaryData.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_MessageThreadCallback.h>
#include <quorvelle_engine/utilities/quorvelle_ThreadPoolJobWithProgress.h>

namespace
{
    // Holds the finished task ids as text such as "1,3". Since the ids are stored between runs,
    // giving a task another id would change the meaning of settings already saved.
    constexpr const char* completedTasksSetting = "completedTasks";

    // Returns null when there is no application object or no front window, so callers test the
    // result before using it.
    MainWindowContent* getFrontContent()
    {
        if (auto* app = QuorvelleApp::getApp())
            if (auto* window = app->getWindowManager().getFrontWindow())
                return &window->getContent();

        return nullptr;
    }

    /** Opens a settings page of the front main window and highlights; nothing without one. */
    void showSettingsPageAndHighlight (SetupTask& task, const juce::String& page)
    {
        if (auto* content = getFrontContent())
        {
            // The page is shown first because highlightComponents works on whatever is attached at
            // the moment it runs; buttons attached while the page opens are then included.
            content->showSettingsPage (page);
            task.highlightComponents();
        }
    }

    // Keeps the empty perform() of the base class, so starting it shows nothing. The manager's
    // constructor counts it as done when no finished tasks are stored.
    struct InstallSetupTask  : public SetupTask
    {
        int getID() const override                  { return 1; }
        juce::String getName() const override       { return "Install Quorvelle"; }
        juce::String getDescription() const override { return "Download Quorvelle and copy it into your Applications folder"; }
    };

    // Its id equals SetupTaskManager::audioTaskId, and the two must stay equal. perform() does not
    // complete the task; that takes a later setTaskCompleted (2) while it is still the current
    // task.
    struct AudioSetupTask  : public SetupTask
    {
        int getID() const override                  { return 2; }
        juce::String getName() const override       { return "Setup Audio Device"; }
        juce::String getDescription() const override { return "Select your audio input and output device, then use the 'Test' button to ensure that it's working."; }
        void perform() override                     { showSettingsPageAndHighlight (*this, "Audio Devices"); }
    };

    struct MidiSetupTask  : public SetupTask
    {
        int getID() const override                  { return 3; }
        juce::String getName() const override       { return "Setup MIDI Device"; }
        juce::String getDescription() const override { return "Enable any MIDI devices you may have."; }

        void perform() override
        {
            if (auto* content = getFrontContent())
                content->showSettingsPage ("MIDI Devices");

            // Completed at once, even when there was no front window to show the page in. This
            // counts because startTask has already made 3 the current task.
            manager->setTaskCompleted (getID());
        }
    };

    // Completed through the scanFinishedCallback that the manager's constructor installs, which
    // reports the literal id 4. The id here, that literal and pluginTaskId have to agree.
    struct PluginSetupTask  : public SetupTask
    {
        int getID() const override                  { return 4; }
        juce::String getName() const override       { return "Scan for plug-ins"; }
        juce::String getDescription() const override { return "Scan for plug-ins to add more effects and instruments to Quorvelle."; }
        void perform() override                     { showSettingsPageAndHighlight (*this, "Plugins"); }
    };

    struct LoopsSetupTask  : public SetupTask
    {
        int getID() const override                  { return 5; }
        juce::String getName() const override       { return "Scan for loops"; }
        juce::String getDescription() const override { return "Scan for loops to build a database of sounds that can be added to your songs."; }
        void perform() override                     { showSettingsPageAndHighlight (*this, "Loop Database"); }
    };

    struct DemoSongSetupTask  : public SetupTask
    {
        int getID() const override                  { return 6; }
        juce::String getName() const override       { return "Download a demo song"; }
        juce::String getDescription() const override { return "Need inspiration? Download a demo song and see what Quorvelle can do."; }

        // Shows the workspace and highlights the buttons attached under id 6, but leaves the task
        // open: completion has to be reported separately.
        void perform() override
        {
            if (auto* content = getFrontContent())
            {
                content->showWorkspace();
                highlightComponents();
            }
        }
    };

    struct MarketplaceSetupTask  : public SetupTask
    {
        int getID() const override                  { return 7; }
        juce::String getName() const override       { return "Visit the marketplace"; }
        juce::String getDescription() const override { return "Need more effects and instruments? Check out what's available on marketplace."; }

        // The tab shows the marketplace's pages: only where a web view can be made.
        bool isAvailable() const override           { return MarketplaceWebView::isAvailable(); }
        juce::String getUnavailableReason() const override { return MarketplaceWebView::getUnavailableReason(); }

        // startTask checks isAvailable() before it calls this, so a direct caller has to make the
        // same check.
        void perform() override
        {
            findBazaarTab();
            manager->setTaskCompleted (getID());
        }
    };

    //==============================================================================
    /** Asks for the tutorial video's address in the background (never holding up the
        message thread) and opens it in the web browser.
    */
    struct TutorialRequestJob  : public quorvelle_engine::ThreadPoolJobWithProgress
    {
        TutorialRequestJob() : ThreadPoolJobWithProgress (TRANS("URL Load")) {}

        JobStatus runJob() override
        {
            // This request may take as long as the network needs, which is why it runs in the job
            // and not in perform(). A missing reply or one with another root tag gives an empty
            // address, and then nothing is opened.
            const auto reply = AppRequests::loadXmlReply (AppRequests::createRequestURL ("getTutorialVideo"), true);
            const auto url = reply != nullptr && reply->hasTagName ("TUTORIAL") ? reply->getStringAttribute ("url") : juce::String();

            // The exit check comes after the request, so a job told to stop in the meantime opens
            // no browser. The lambda copies the address and goes through callBlocking because
            // runJob works on a pool thread.
            if (url.isNotEmpty() && ! shouldExit())
                quorvelle_engine::callBlocking ([url] { Launcher::openWebAddress (url); });

            // Returned for a failed request too, so the job is not run again and the user sees no
            // message from it.
            return jobHasFinished;
        }

        // A constant, as the single request has no measurable steps.
        float getCurrentTaskProgress() override     { return 1.0f; }
    };

    struct TutorialSetupTask  : public SetupTask
    {
        int getID() const override                  { return 8; }
        juce::String getName() const override       { return "Watch the tutorial video"; }
        juce::String getDescription() const override { return "See Quorvelle in action!"; }

        void perform() override
        {
            // Marked done before the request is even queued, so the outcome of the job has no
            // influence on the task.
            manager->setTaskCompleted (getID());

            auto* jobs = quorvelle_engine::BackgroundJobManager::getInstance();
            auto* job = new TutorialRequestJob();
            // The job gets its manager and is registered there before the thread pool receives it.
            // In the reverse order a short job could run, or even finish, before its registration.
            job->manager = jobs;
            jobs->addJob (job);
            jobs->triggerAsyncUpdate();
            // The second argument hands ownership to the pool, which deletes the job when it has
            // finished; the pointer must not be used after this call.
            jobs->getThreadPool().addJob (job, true);
        }
    };

    struct QuickStartGuideSetupTask  : public SetupTask
    {
        int getID() const override                  { return 9; }
        juce::String getName() const override       { return "Show the quick start guide"; }
        juce::String getDescription() const override { return "Show the quick start guide to get you started with Quorvelle"; }

        void perform() override
        {
            // Counts as done even if the guide then fails to open and the user gets the warning
            // box.
            manager->setTaskCompleted (getID());
            showQuickStartGuide();
        }
    };
}

//==============================================================================
SetupTask::~SetupTask()
{
    // The buttons belong to the screens and may outlive the task, so it must leave their listener
    // lists or a later click would call a deleted object. A button that has already gone gives a
    // null reference, fails the cast and is skipped.
    for (auto& c : components)
        if (auto* b = dynamic_cast<juce::Button*> (c.get()))
            b->removeListener (this);

    components.clear();
}

void SetupTask::highlightComponents()
{
    bool plainButton = false;

    for (auto& c : components)
    {
        // Tested before juce::Button because a StandardButton passes that cast as well. It flashes
        // by itself once given a period, so it does not need the blink timer.
        if (auto* sb = dynamic_cast<StandardButton*> (c.get()))
        {
            sb->setFlashing (250);
            // Removing before adding leaves a single registration however often the task is
            // highlighted. A click then reaches buttonClicked, which ends the highlight early.
            sb->removeListener (this);
            sb->addListener (this);
        }
        else if (auto* b = dynamic_cast<juce::Button*> (c.get()))
        {
            // The change is made without notification: a notified one would be sent out as a
            // click, and this task, listening to the button, would stop its own highlight.
            b->setToggleState (true, juce::dontSendNotification);
            b->removeListener (this);
            b->addListener (this);
            plainButton = true;
        }
    }

    // Highlighting again while the timer runs restarts the five seconds.
    startTimer (stopTimerId, 5000);

    // Plain buttons start switched on and are inverted every 250 ms, so one full on and off cycle
    // takes half a second.
    if (plainButton)
        startTimer (blinkTimerId, 250);
}

// Reached from a click on an attached button as well as from the stop timer. After a click the
// stop timer keeps running and later repeats this clean-up, which changes nothing on buttons that
// are already still.
void SetupTask::stopHighlighting()
{
    stopTimer (blinkTimerId);

    for (auto& c : components)
    {
        if (auto* sb = dynamic_cast<StandardButton*> (c.get()))
        {
            // A button that is not flashing is left alone, which spares it a needless repaint.
            if (sb->getFlashPeriod() > 0)
            {
                sb->setFlashing (0);
                sb->repaint();
            }
        }
        else if (auto* b = dynamic_cast<juce::Button*> (c.get()))
        {
            b->setToggleState (false, juce::dontSendNotification);
        }
    }
}

void SetupTask::timerCallback (int timerId)
{
    if (timerId == blinkTimerId)
    {
        // Inverts the plain buttons and leaves out StandardButtons, whose toggle state is not used
        // for highlighting.
        for (auto& c : components)
            if (auto* b = dynamic_cast<juce::Button*> (c.get()); b != nullptr && dynamic_cast<StandardButton*> (b) == nullptr)
                b->setToggleState (! b->getToggleState(), juce::dontSendNotification);
    }
    else if (timerId == stopTimerId)
    {
        stopHighlighting();
        stopTimer (blinkTimerId);
        // JUCE timers repeat until stopped, so without this the clean-up would run again every
        // five seconds.
        stopTimer (stopTimerId);

        for (auto& c : components)
            if (auto* b = dynamic_cast<juce::Button*> (c.get()); b != nullptr && dynamic_cast<StandardButton*> (b) == nullptr)
                b->setToggleState (false, juce::dontSendNotification);
    }
}

//==============================================================================
SetupTaskManager* SetupTaskManager::instance = nullptr;

// Created on first use. After deletion another call builds a new manager from the saved setting,
// with currentTask back at 0.
SetupTaskManager* SetupTaskManager::getInstance()
{
    // Message thread only, as everything of the first-run tasks.
    if (instance == nullptr)
        instance = new SetupTaskManager();

    return instance;
}

void SetupTaskManager::deleteInstance()
{
    // The destructor resets the pointer, so a second call deletes null and does nothing, also when
    // DeletedAtShutdown has already removed the object.
    delete instance;
}

SetupTaskManager::SetupTaskManager()
{
    juce::StringArray pieces;
    pieces.addTokens (UserSettings::getInstance().getString (completedTasksSetting), ",", {});

    // The stored text "1, 3" gives the ids 1 and 3; the sorted set drops repeated ids.
    for (auto& p : pieces)
        completedTasks.add (p.trim().getIntValue());

    // An empty setting yields no pieces, so a first run starts with just the install task done.
    if (completedTasks.isEmpty())
        completedTasks.add (1);

    for (auto* task : std::initializer_list<SetupTask*> { new InstallSetupTask(), new AudioSetupTask(), new MidiSetupTask(),
                                                          new PluginSetupTask(), new LoopsSetupTask(), new DemoSongSetupTask(),
                                                          new MarketplaceSetupTask(), new TutorialSetupTask(),
                                                          new QuickStartGuideSetupTask() })
    {
        // Tasks report their completion through this pointer, so it has to be set before perform()
        // can run. The array owns the tasks and deletes them.
        task->manager = this;
        tasks.add (task);
    }

    // The callback captures nothing and looks up the instance when it runs, so one that arrives
    // after the manager has gone finds null and is ignored. A scan started outside the first-run
    // panel is reported here too, but setTaskCompleted drops it unless 4 is the current task.
    if (auto* filters = quorvelle_engine::FilterManager::getInstance())
        filters->scanFinishedCallback = []
        {
            if (auto* m = SetupTaskManager::instance)
                m->setTaskCompleted (4);
        };
}

SetupTaskManager::~SetupTaskManager()
{
    // Cleared first, so that a callback arriving during destruction no longer finds this object.
    if (instance == this)
        instance = nullptr;

    saveCompletedTasks();

    // Runs from the end so that no remaining entry has to move. Removing a task deletes it, which
    // also takes it off the buttons it listens to.
    for (int i = tasks.size(); --i >= 0;)
        tasks.remove (i);
}

void SetupTaskManager::setTaskCompleted (int taskId)
{
    // With task 2 current, a report for task 5 is ignored. A repeated report for a finished task
    // also ends here, so listeners get no second message.
    if (taskId != currentTask || completedTasks.contains (taskId))
        return;

    completedTasks.add (taskId);
    // The message is delivered asynchronously, so the setting has been saved by the time listeners
    // react.
    sendChangeMessage();
    saveCompletedTasks();
}

void SetupTaskManager::saveCompletedTasks()
{
    juce::StringArray ids;

    // The set iterates in ascending order, so completing 3 and then 2 on a first run gives
    // "1,2,3".
    for (int id : completedTasks)
        ids.add (juce::String (id));

    // Nothing is stored while only the install task counts as done by default.
    const auto text = ids.joinIntoString (",");

    // Writes only a changed text. With nothing stored and "1" as the text the setting stays empty;
    // once task 3 is done, "1,3" is written.
    if (text != UserSettings::getInstance().getString (completedTasksSetting) && ! (text == "1" && UserSettings::getInstance().getString (completedTasksSetting).isEmpty()))
        UserSettings::getInstance().setString (completedTasksSetting, text);
}

// Keeps a weak reference, so a component may be deleted without being detached. The task starts
// listening to it only in highlightComponents.
void SetupTaskManager::attachTaskComponent (int taskId, juce::Component* component)
{
    for (auto* task : tasks)
        if (task->getID() == taskId)
            task->components.add (juce::WeakReference<juce::Component> (component));
}

void SetupTaskManager::detachTaskComponent (int taskId, juce::Component* component)
{
    // A component attached twice loses one entry per call. Passing null matches the first entry
    // whose component is null or has been deleted.
    for (auto* task : tasks)
        if (task->getID() == taskId)
            for (int i = 0; i < task->components.size(); ++i)
                if (task->components.getReference (i).get() == component)
                {
                    task->components.remove (i);
                    // Removal shifts the later entries down, so the loop ends here instead of
                    // going on with an index that would skip one.
                    break;
                }
}

void SetupTaskManager::startTask (int taskId)
{
    // Set before perform(), because several tasks complete themselves inside it and
    // setTaskCompleted accepts only the current id. It changes even if the id is unknown or the
    // task unavailable.
    currentTask = taskId;

    if (auto* task = getTask (taskId); task != nullptr && task->isAvailable())
        task->perform();
}

// Searches by id, not by position, so the order of the array is free to change. The manager keeps
// ownership of the result.
SetupTask* SetupTaskManager::getTask (int taskId) const
{
    for (auto* task : tasks)
        if (task->getID() == taskId)
            return task;

    return nullptr;
}

//==============================================================================
juce::File getQuickStartGuideFile()
{
    return getCacheFolder().getChildFile ("Quorvelle 7 Quick Start Guide.pdf");
}

void showQuickStartGuide()
{
    const auto target = getQuickStartGuideFile();
    bool written = false;

    int size = 0;

    if (const auto* data = BinaryData::getNamedResource ("QuickStartGuide_zip", size); data != nullptr && size > 0)
    {
        // The stream reads the embedded data in place without copying it. It is declared before
        // the archive because the archive keeps reading from it and must be destroyed first.
        juce::MemoryInputStream archiveStream (data, (size_t) size, false);
        juce::ZipFile archive (archiveStream);

        for (int i = 0; i < archive.getNumEntries(); ++i)
        {
            const auto* entry = archive.getEntry (i);

            // Compares just the end of the name, so the guide is also found inside a folder of the
            // archive.
            if (entry->filename.endsWithIgnoreCase ("Quorvelle 7 Quick Start Guide.pdf"))
            {
                if (std::unique_ptr<juce::InputStream> in (archive.createStreamForEntry (i)); in != nullptr)
                {
                    juce::MemoryBlock pdf;
                    in->readIntoMemoryBlock (pdf);
                    // Overwrites the copy from an earlier call, so the guide opened is the one
                    // this build carries.
                    written = target.replaceWithData (pdf.getData(), pdf.getSize());
                }

                // The first matching entry decides; if it could not be read or written, no other
                // is tried.
                break;
            }
        }
    }

    // The flag is still false after a missing resource, an archive without the guide, an
    // unreadable entry or a failed write, so one message covers these cases. An older copy left in
    // the cache folder is not opened in its place.
    if (! written || ! target.existsAsFile())
    {
        UIInteraction::showMessageBox (juce::MessageBoxIconType::WarningIcon, TRANS("Quorvelle"),
                                       TRANS("Can't find the help documentation!"));
        return;
    }

    Launcher::openDocument (target);
}
