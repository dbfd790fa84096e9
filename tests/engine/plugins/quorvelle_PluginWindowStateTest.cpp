// When a plug-in's window is shown and hidden: 100 ms after the places that show it
// change, never against the user's closing, the lock or the double-click setting.
#include <quorvelle_engine/plugins/quorvelle_PluginWindowState.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include "quorvelle_TestSupport.h"

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // Counts the windows it is asked for, which tells a window shown again from one made anew. An
    // empty component stands for the plug-in's editor.
    struct TestWindowState  : public PluginWindowState
    {
        bool deletesWindowWhenHidden() override     { return deletes; }

        std::unique_ptr<juce::Component> createWindow() override
        {
            ++windowsMade;
            return std::make_unique<juce::Component>();
        }

        bool deletes = true;
        int windowsMade = 0;
    };

    class PluginWindowStateTest  : public EngineTest
    {
    protected:
        void TearDown() override
        {
            // The setting outlives the test, and one test turns it on, so it is put back for those
            // that follow.
            UserSettings::getInstance().setValue ("windowsDoubleClick", false);
            EngineTest::TearDown();
        }

        /** Lets the decision run: more than its delay of message-loop time. */
        static void letItDecide()     { pumpMessageLoop (3 * PluginWindowState::decisionDelayMs); }
    };
}

TEST_F (PluginWindowStateTest, TheWindowFollowsTheRowsThatShowItUnlessLocked)
{
    for (const bool locked : { false, true })
    {
        SCOPED_TRACE (locked ? "locked" : "not locked");
        TestWindowState s;
        s.windowLocked = locked;

        s.addShowRequest();
        EXPECT_EQ (s.getWindow(), nullptr);                      // not at once
        ASSERT_TRUE (pumpUntil ([&] { return s.isWindowShowing(); }, 5000));

        // The number of requests goes from 1 to 2 and back to 1, so the decision that follows must
        // leave the window alone.
        s.addShowRequest();
        s.removeShowRequest();
        letItDecide();
        EXPECT_TRUE (s.isWindowShowing());                       // one row still shows it
        EXPECT_EQ (s.windowsMade, 1);

        s.removeShowRequest();
        letItDecide();
        // Without the lock the last request's removal hides the window, and as deletes is true the
        // window is deleted too. With the lock it stays and keeps showing.
        EXPECT_EQ (s.isWindowShowing(), locked);
        EXPECT_EQ (s.getWindow() != nullptr, locked);
    }
}

TEST_F (PluginWindowStateTest, RowsDoNotOpenAWindowTheUserClosedOrThatOpensOnADoubleClick)
{
    {
        TestWindowState s;
        s.addShowRequest();
        ASSERT_TRUE (pumpUntil ([&] { return s.isWindowShowing(); }, 5000));

        s.closedByUser();
        EXPECT_FALSE (s.isWindowShowing());
        // The first request was never withdrawn, so this is a second one on top of it. Neither may
        // override the user's closing.
        s.addShowRequest();
        letItDecide();
        EXPECT_FALSE (s.isWindowShowing());

        // The user's opening takes effect at once, without the delay that requests go through.
        s.openedByUser();
        EXPECT_TRUE (s.isWindowShowing());
    }

    UserSettings::getInstance().setValue ("windowsDoubleClick", true);
    TestWindowState s;
    s.addShowRequest();
    letItDecide();
    EXPECT_EQ (s.getWindow(), nullptr);
    EXPECT_EQ (s.windowsMade, 0);
}

TEST_F (PluginWindowStateTest, AWindowThatIsKeptIsOnlyHiddenAndShownAgain)
{
    TestWindowState s;
    s.deletes = false;
    s.addShowRequest();
    ASSERT_TRUE (pumpUntil ([&] { return s.isWindowShowing(); }, 5000));
    // Kept to compare identity later: the same address and a count of one window show that nothing
    // was rebuilt.
    auto* window = s.getWindow();

    s.removeShowRequest();
    letItDecide();
    EXPECT_EQ (s.getWindow(), window);
    EXPECT_FALSE (s.isWindowShowing());

    s.addShowRequest();
    ASSERT_TRUE (pumpUntil ([&] { return s.isWindowShowing(); }, 5000));
    EXPECT_EQ (s.getWindow(), window);
    EXPECT_EQ (s.windowsMade, 1);
}

TEST_F (PluginWindowStateTest, ARequestedWindowWaitsForAMenuOrDialogToBeAnswered)
{
    TestWindowState s;
    juce::Component menu;
    menu.setSize (100, 100);
    menu.enterModalState (false);

    s.addShowRequest();
    letItDecide();
    // Waiting twice covers several decision delays, so the window has to be held back for as long
    // as the modal component is up and not just once.
    letItDecide();
    EXPECT_EQ (s.windowsMade, 0);
    EXPECT_FALSE (s.isWindowShowing());

    // No new request is made after this: the one from before has to be remembered and acted on.
    menu.exitModalState (0);
    ASSERT_TRUE (pumpUntil ([&] { return s.isWindowShowing(); }, 5000));
    EXPECT_EQ (s.windowsMade, 1);
}
