// The X display that tests of this process put real main windows on: one Xvfb server for
// the whole process, started on first use.
#pragma once

#include "quorvelle_XTestSupport.h"

#include <ui/LookAndFeelInstances.h>

namespace quorvelle_app_test
{
    /** The display's name, empty when Xvfb would not start. JUCE keeps its connection to
        the display it first opened until the process ends, so every test shares this one.
    */
    inline const std::string& getDisplayForThisProcess()
    {
        static TempFolder folder;
        static XvfbServer server;
        static std::unique_ptr<XClient> atomKeeper;
        static const bool started = [] {
            if (! server.start (folder.folder))
                return false;

            // The atoms a window manager would have made; this connection stays open so
            // that the server keeps them.
            atomKeeper = std::make_unique<XClient> (server.displayName);
            atomKeeper->createWindowManagerAtoms();

            // JUCE's window code in this process reads and writes window properties
            // with these atoms too; on a bare server they do not exist, and Xlib would
            // end the test on the first request that names one.
            atomKeeper->createAtoms ({ "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE",
                                       "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_FRAME_EXTENTS" });
            setenv ("DISPLAY", server.displayName.c_str(), 1);
            return true;
        }();

        static const std::string none;
        return started ? server.displayName : none;
    }

    /** Starts the process's display (when it can) and says whether windows of this
        process can be put on it. JUCE's desktop reads its screens once, when it is
        first used: a test before this one in the same process that used it without the
        display leaves it without a screen, and a window centred on the screen would
        then read a screen that is not there.
    */
    inline ::testing::AssertionResult hasScreenForThisProcess()
    {
        if (getDisplayForThisProcess().empty())
            return ::testing::AssertionFailure() << "Xvfb would not start";

        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            return ::testing::AssertionFailure() << "no screen: run this test in a process of its own, as ctest does";

        return ::testing::AssertionSuccess();
    }

    /** hasScreenForThisProcess, then the look-and-feels made after the display (which
        they read) in the Default scheme: what a test needs before it puts windows of this
        process on the display.
    */
    inline ::testing::AssertionResult prepareScreenForThisProcess()
    {
        if (auto screen = hasScreenForThisProcess(); ! screen)
            return screen;

        auto* instances = LookAndFeelInstances::getInstance();
        instances->createLookAndFeels();
        instances->setLightColourScheme (false);
        return ::testing::AssertionSuccess();
    }

    /** An AppTest whose windows go on the display of this process: skipped where Xvfb is
        not installed, else the display and the look-and-feels readied
        (prepareScreenForThisProcess). A fixture's own SetUp calls this one first and
        returns when the test is skipped or has failed.
    */
    class InProcessScreenTest  : public AppTest
    {
    protected:
        void SetUp() override
        {
            AppTest::SetUp();

            if (! findProgram ("Xvfb").existsAsFile())
                GTEST_SKIP() << "Xvfb is not installed";

            ASSERT_TRUE (prepareScreenForThisProcess());
        }
    };
}
