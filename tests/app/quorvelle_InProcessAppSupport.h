#pragma once

// The application made inside a test process, on the process's own X display: its
// look-and-feels, a listed project "Songs", and main windows that open edits in tabs.

#include "quorvelle_AppTestSupport.h"
#include "quorvelle_EditTabTestSupport.h"
#include "quorvelle_InProcessDisplay.h"

#include <misc/QuorvelleApp.h>
#include <ui/LookAndFeelInstances.h>
#include <ui/mainwindow/EditTab.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/mainwindow/WindowManager.h>

namespace quorvelle_app_test
{
    struct InProcessApp
    {
        /** Starts the display (when it can) and the application; the test is to stop
            (its fatal failures say why) when this fails.
        */
        void setUp (const juce::File& folder)
        {
            ASSERT_TRUE (prepareScreenForThisProcess());

            projects.setUp (folder);
            previousFactory = juce::JUCEApplicationBase::createInstance;
            juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
            app = std::make_unique<QuorvelleApp>();
            app->getWindowManager().onLastWindowClosed = nullptr;
        }

        /** A new main window at the place, showing the item's edit once it has loaded;
            null (with a failure) when it does not load.
        */
        EditTab* openEditInNewWindow (quorvelle_engine::ProjectItem::Ptr item, juce::Rectangle<int> bounds = { 50, 50, 1200, 800 })
        {
            auto* window = app->getWindowManager().createNewWindow();
            window->setBounds (bounds);
            juce::Component::SafePointer<EditTab> tab (window->getContent().showEdit (item));
            EXPECT_TRUE (waitUntilLoaded (tab));
            return tab != nullptr && tab->getEdit() != nullptr ? tab.getComponent() : nullptr;
        }

        void tearDown()
        {
            if (app != nullptr)
            {
                app->getWindowManager().closeAllWindows();
                juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
                app.reset();
                juce::JUCEApplicationBase::createInstance = previousFactory;
            }

            projects.tearDown();

            if (LookAndFeelInstances::getInstanceWithoutCreating() != nullptr)
                LookAndFeelInstances::getInstance()->setLightColourScheme (false);
        }

        EditTabProjects projects;
        std::unique_ptr<QuorvelleApp> app;
        juce::JUCEApplicationBase::CreateInstanceFunction previousFactory = nullptr;
    };

    /** A test with the application made in its own process (InProcessApp), skipped where
        Xvfb is missing. A SetUp of its own calls this one's first and goes on only when the
        test is neither skipped nor failed.
    */
    class InProcessAppTest  : public AppTest
    {
    protected:
        void SetUp() override
        {
            AppTest::SetUp();

            if (! findProgram ("Xvfb").existsAsFile())
                GTEST_SKIP() << "Xvfb is not installed";

            inProcess.setUp (temp.folder);
        }

        void TearDown() override
        {
            inProcess.tearDown();
            AppTest::TearDown();
        }

        /** Opens a new edit of the project with one track of that name (createEditItem)
            in a new main window at the bounds, once it has loaded: its tab in tab, its edit
            in edit. A fatal failure when it does not load.
        */
        void openNewEdit (const juce::String& trackName, juce::Rectangle<int> bounds = { 50, 50, 1200, 800 })
        {
            auto item = createEditItem (*inProcess.projects.project, trackName);
            ASSERT_NE (item, nullptr);
            tab = inProcess.openEditInNewWindow (item, bounds);
            ASSERT_NE (tab, nullptr);
            edit = tab->getEdit();
        }

        InProcessApp inProcess;
        juce::Component::SafePointer<EditTab> tab;
        quorvelle_engine::Edit* edit = nullptr;
    };
}
