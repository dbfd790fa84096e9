#pragma once

// What the tests of real plug-in windows share: the test binary starts a copy of itself
// on an Xvfb server of its own, and that child, told the display in its environment,
// runs the tests that open windows there.

#include "../../quorvelle_XTestSupport.h"

#include <sys/wait.h>

namespace quorvelle_app_test
{
    inline const char* const pluginWindowDisplayVariable = "QUORVELLE_PLUGIN_WINDOW_DISPLAY";

    /** In the child: the display the parent started, once, before any window; false in
        a test binary that was not started so.
    */
    bool enterChildDisplay();

    inline void pump (int ms)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    /** Runs the child's tests of the filter on a fresh Xvfb server; its output. */
    struct ChildOnDisplay
    {
        bool start (const juce::String& filter, const std::vector<std::string>& extraEnv = {})
        {
            if (! server.start (temp.folder))
                return false;

            auto env = home.getEnvironment (server.displayName);
            env.push_back (std::string (pluginWindowDisplayVariable) + "=" + server.displayName);

            for (auto& e : extraEnv)
                env.push_back (e);

            const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
            return child.start ({ self.getFullPathName().toStdString(), ("--gtest_filter=" + filter).toStdString() }, env, output);
        }

        juce::String getOutput() const   { return output.loadFileAsString(); }

        TempFolder temp;
        XvfbServer server;
        AppHome home { temp.folder };
        ChildProcess child;
        juce::File output { temp.folder.getChildFile ("child.txt") };
    };

    /** Runs the child's tests of the filter on a fresh Xvfb server and checks that it
        ended well, with so many tests passed ("11 tests").
    */
    inline void expectChildTestsPass (const juce::String& filter, const juce::String& numberPassed)
    {
        ChildOnDisplay run;
        ASSERT_TRUE (run.start (filter)) << run.server.getOutput();
        ASSERT_TRUE (run.child.waitForExit (120000)) << run.getOutput();
        EXPECT_TRUE (WIFEXITED (run.child.status) && WEXITSTATUS (run.child.status) == 0) << run.getOutput().toStdString();
        EXPECT_TRUE (run.getOutput().contains ("[  PASSED  ] " + numberPassed)) << run.getOutput().toStdString();
    }
}
