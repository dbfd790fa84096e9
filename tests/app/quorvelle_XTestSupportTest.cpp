// The real application under Xvfb, ended by the screen tests' own helper: an application
// that cannot end when its run closes it fails the test, with where its threads were.

#include "quorvelle_XTestSupport.h"

#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>

using namespace quorvelle_app_test;

namespace
{
    class ApplicationOnScreenTest  : public AppTest {};

    /** The failures that closing the application reports, each message a line of its own. */
    std::vector<std::string> failuresOfClose (ApplicationOnScreen& app, int timeoutMs)
    {
        ::testing::TestPartResultArray results;

        {
            ::testing::ScopedFakeTestPartResultReporter reporter (::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                                                                  &results);
            app.close (timeoutMs);
        }

        std::vector<std::string> messages;

        for (int i = 0; i < results.size(); ++i)
            messages.push_back (results.GetTestPartResult (i).message());

        return messages;
    }
}

TEST_F (ApplicationOnScreenTest, AnApplicationThatCannotEndFailsItsCloseWithItsStacksUnlessEndedAtOnce)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    JackScreenSession screen;
    ASSERT_TRUE (screen.start (temp.folder, "1600x1000x24", JackScreenSession::Jack::down));

    struct Case
    {
        const char* what;
        int closeTimeoutMs;
        bool stopped;           // the process stopped: it takes no request
        const char* failure;    // what the failure says, or null for none
    };

    const Case cases[] = {
        { "an application that ends",                 10000, false, nullptr },
        { "a stopped application, closed",             3000, true,  "did not quit within 3000 ms" },
        { "a stopped application, ended at once",         0, true,  nullptr },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const AppHome home (temp.folder.getChildFile (juce::String (c.what).removeCharacters (" ,")));
        ApplicationOnScreen app (screen);
        ASSERT_TRUE (app.start (home, {}, { 1280, 800 }));
        const auto pid = app.child.pid;

        if (c.stopped)
        {
            ASSERT_EQ (::kill (pid, SIGSTOP), 0);
        }

        const auto failures = failuresOfClose (app, c.closeTimeoutMs);

        if (c.failure == nullptr)
        {
            EXPECT_TRUE (failures.empty()) << failures.front();
        }
        else
        {
            ASSERT_EQ (failures.size(), 1u);

            // It says so, names the windows still showing and where the threads waited.
            EXPECT_THAT (failures.front(), ::testing::HasSubstr (c.failure));
            EXPECT_THAT (failures.front(), ::testing::HasSubstr ("the windows:"));
            EXPECT_THAT (failures.front(), ::testing::ContainsRegex ("#[0-9]+ .* in "));
        }

        // Closed: a second close does nothing.
        EXPECT_TRUE (failuresOfClose (app, c.closeTimeoutMs).empty());
        EXPECT_EQ (app.window, 0u);
        EXPECT_TRUE (waitFor ([&] { return app.child.waitForExit (0); }, 5000)) << "the application still runs";
        EXPECT_TRUE (screen.x->findViewableWindows ("Quorvelle").empty());
    }
}
