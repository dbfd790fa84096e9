#pragma once

// Helpers of the tests that open edit tabs: waiting for a tab's edit to load, holding
// the background pool busy so that a load job stays queued, and writing edit items.

#include "quorvelle_AppTestSupport.h"

#include <ui/mainwindow/EditTab.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>

#include <condition_variable>
#include <mutex>

namespace quorvelle_app_test
{
    /** Runs the message loop until the tab has finished loading (or the time is up). */
    inline bool waitUntilLoaded (const juce::Component::SafePointer<EditTab>& tab, int timeoutMs = 20000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (tab != nullptr && tab->isLoading() && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        return tab == nullptr || ! tab->isLoading();
    }

    /** Runs the message loop until the loaded tab's edit no longer counts the traffic of
        its loading as a change (or the time is up); true when it got there.
    */
    inline bool waitUntilSettled (const juce::Component::SafePointer<EditTab>& tab, int timeoutMs = 10000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (tab != nullptr && (tab->getEdit() == nullptr || tab->getEdit()->hasChangedSinceSaved())
                && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        return tab != nullptr && tab->getEdit() != nullptr && ! tab->getEdit()->hasChangedSinceSaved();
    }

    /** Makes a main window content of that size in content and shows the item's edit in a
        tab of it, once the tab has loaded; the tab, or null (with a failure) when it did not
        load an edit.
    */
    inline EditTab* showEditInNewContent (std::unique_ptr<MainWindowContent>& content, quorvelle_engine::ProjectItem::Ptr item,
                                          juce::Point<int> size = { 1000, 640 })
    {
        content = std::make_unique<MainWindowContent>();
        content->setSize (size.x, size.y);
        juce::Component::SafePointer<EditTab> tab (content->showEdit (item));
        EXPECT_TRUE (waitUntilLoaded (tab));
        return tab != nullptr && tab->getEdit() != nullptr ? tab.getComponent() : nullptr;
    }

    /** Occupies every thread of the background pool until released, so that a job
        added meanwhile waits in the queue.
    */
    struct PoolBlocker
    {
        PoolBlocker()
        {
            auto& pool = quorvelle_engine::BackgroundJobManager::getInstance()->getThreadPool();

            for (int i = 0; i < quorvelle_engine::BackgroundJobManager::numThreads; ++i)
                pool.addJob ([this]
                {
                    std::unique_lock<std::mutex> l (mutex);
                    ++numWaiting;
                    started.notify_all();
                    released.wait (l, [this] { return isReleased; });
                });

            std::unique_lock<std::mutex> l (mutex);
            started.wait_for (l, std::chrono::seconds (10), [this] { return numWaiting == quorvelle_engine::BackgroundJobManager::numThreads; });
        }

        ~PoolBlocker()   { release(); }

        void release()
        {
            {
                std::lock_guard<std::mutex> l (mutex);
                isReleased = true;
            }
            released.notify_all();
        }

        std::mutex mutex;
        std::condition_variable started, released;
        int numWaiting = 0;
        bool isReleased = false;
    };

    /** Writes an edit of the item, with its last track named "Track from " + the text,
        to the file (by default the item's own file).
    */
    inline void writeEditFile (quorvelle_engine::ProjectItem::Ptr item, const juce::String& trackName,
                               const juce::File& file = {})
    {
        auto e = quorvelle_engine::Edit::createNewEdit (item->getID());

        if (auto* t = e->getAllTracks (true).getLast())
            t->setName ("Track from " + trackName);

        EXPECT_TRUE (e->writeToFile (file == juce::File() ? item->getSourceFile() : file));
    }

    /** A new edit item of the project whose file holds an edit made by writeEditFile. */
    inline quorvelle_engine::ProjectItem::Ptr createEditItem (quorvelle_engine::Project& project, const juce::String& trackName)
    {
        auto item = project.createNewEdit();
        EXPECT_NE (item, nullptr);

        if (item != nullptr)
            writeEditFile (item, trackName);

        return item;
    }
    /** The projects of an edit tab test: the project manager's list read afresh and one
        listed project "Songs" in the given folder; the list is read again at the end.
    */
    struct EditTabProjects
    {
        void setUp (const juce::File& folder)
        {
            manager = quorvelle_engine::ProjectManager::getInstance();
            ASSERT_NE (manager, nullptr);
            manager->loadList();
            project = createListedProject (*manager, folder, "Songs");
            ASSERT_NE (project, nullptr);
        }

        void tearDown()
        {
            project = nullptr;

            if (manager != nullptr)
                manager->loadList();

            // The deferred deleter takes the edits of closed tabs on the message loop.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        }

        quorvelle_engine::ProjectManager* manager = nullptr;
        quorvelle_engine::Project::Ptr project;
    };

    /** A test of edit tabs in the default colour scheme, with the projects set up for it. */
    class EditTabProjectsTest  : public DefaultSchemeAppTest
    {
    protected:
        void SetUp() override
        {
            DefaultSchemeAppTest::SetUp();
            projects.setUp (temp.folder);
        }

        void TearDown() override
        {
            projects.tearDown();
            DefaultSchemeAppTest::TearDown();
        }

        EditTabProjects projects;
    };
} // namespace quorvelle_app_test
