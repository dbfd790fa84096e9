#pragma once

// Helpers of the tests that run scripts against the application: an application object
// for the look-ups of the current edit and the front window, and a fixture with edits.

#include "quorvelle_CommandsTestSupport.h"
#include "quorvelle_TestSupport.h"
#include "../quorvelle_EditTabTestSupport.h"

#include <commands/MacrosManager.h>
#include <commands/QuorvelleCommandManager.h>
#include <misc/QuorvelleApp.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>

namespace quorvelle_app_test
{
    /** The application object, not started: its window manager, command manager and
        current edit answer the application's look-ups as they do in the program.
    */
    struct ScopedTestApp
    {
        ScopedTestApp()
        {
            // The framework's application base accepts an object only in a program
            // that has a factory for it.
            previousFactory = juce::JUCEApplicationBase::createInstance;
            juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
            app = std::make_unique<QuorvelleApp>();

            // Closing the last window must not end the test's message loop.
            app->getWindowManager().onLastWindowClosed = nullptr;
        }

        ~ScopedTestApp()
        {
            app->currentEdit = nullptr;
            app.reset();
            juce::JUCEApplicationBase::createInstance = previousFactory;
        }

        QuorvelleApp& operator*() const noexcept    { return *app; }
        QuorvelleApp* operator->() const noexcept   { return app.get(); }

        std::unique_ptr<QuorvelleApp> app;
        juce::JUCEApplicationBase::CreateInstanceFunction previousFactory = nullptr;
    };

    /** A script function run with the play position at "from", and where it should leave it. */
    struct PlayPositionCase { double from; const char* function; double to; };

    /** Runs each case's function with the runner, the play position first put at its
        start, and checks the position afterwards.
    */
    inline void expectPlayPositions (quorvelle_engine::Edit& edit, const std::function<juce::String (const juce::String&)>& runScript,
                                     std::initializer_list<PlayPositionCase> cases)
    {
        auto& transport = edit.getTransportControl();

        for (auto& c : cases)
        {
            transport.setCurrentPosition (c.from, false, false);
            EXPECT_EQ (runScript ("Quorvelle." + juce::String (c.function) + "();"), "") << c.function;
            EXPECT_NEAR (edit.getViewState().cursorPosition.get(), c.to, 1.0e-6) << c.function << " from " << c.from;
        }
    }

    /** A test with the application object and its own preferences folder. */
    class ScriptAppTest  : public CommandManagerTest
    {
    protected:
        void SetUp() override
        {
            CommandManagerTest::SetUp();
            app = std::make_unique<ScopedTestApp>();
        }

        void TearDown() override
        {
            app.reset();
            edits.clear();
            CommandManagerTest::TearDown();
        }

        MacrosManager& getMacros() const   { return (*app)->getCommandManager().getMacrosManager(); }

        /** A new edit that becomes the application's current one; the fixture owns it. */
        quorvelle_engine::Edit* openEdit()
        {
            edits.push_back (quorvelle_engine::Edit::createNewEdit());
            (*app)->currentEdit = edits.back().get();
            return edits.back().get();
        }

        std::vector<std::unique_ptr<quorvelle_engine::Edit>> edits;
        std::unique_ptr<ScopedTestApp> app;
    };
}
