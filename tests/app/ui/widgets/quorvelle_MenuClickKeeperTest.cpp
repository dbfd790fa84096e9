// A click on a pop-up menu's item in the menu's first moments, given to a real menu window on
// the display of this process: the item it was given on is chosen, once; a press and a
// release on different items, or a click on an item that cannot be chosen, choose nothing.

#include "quorvelle_InProcessDisplay.h"

#include <optional>

using namespace quorvelle_app_test;

namespace
{
    class MenuClickKeeperTest  : public InProcessScreenTest
    {
    protected:
        void SetUp() override
        {
            InProcessScreenTest::SetUp();

            if (IsSkipped() || HasFatalFailure())
                return;

            // A menu of a process none of whose windows has the keyboard focus closes of
            // itself at once, as when the user has gone to another application: a window
            // of this process takes the focus, as the application's main window has it.
            host.setWantsKeyboardFocus (true);
            host.setBounds (600, 500, 200, 100);
            host.addToDesktop (0);
            host.setVisible (true);
            host.toFront (true);
            ASSERT_TRUE (quorvelle_test::pumpUntil ([] { return juce::Process::isForegroundProcess(); }, 5000));
        }

        void TearDown() override
        {
            juce::PopupMenu::dismissAllActiveMenus();
            quorvelle_test::pumpUntil ([&] { return findMenuWindow() == nullptr; }, 2000);
            juce::ModifierKeys::currentModifiers = {};
            host.removeFromDesktop();
            AppTest::TearDown();
        }

        juce::Component host;

        /** The test's own connection, which moves the pointer. */
        XClient x { getDisplayForThisProcess() };

        /** The menu's window on the desktop, null when none shows. */
        static juce::Component* findMenuWindow()
        {
            auto& desktop = juce::Desktop::getInstance();

            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* c = desktop.getComponent (i); c->getName() == "menu" && c->isShowing())
                    return c;

            return nullptr;
        }

        /** Gives the window the mouse event at the middle of its child (an item), with the
            buttons, as the window system hands the framework a real one: the pointer is
            there too, where the menu's own polling of the mouse finds it.
        */
        void sendMouse (juce::Component& window, int item, juce::ModifierKeys buttons)
        {
            const auto local = window.getChildComponent (item)->getBounds().getCentre();
            x.movePointer (window.localPointToGlobal (local));

            juce::ModifierKeys::currentModifiers = buttons;
            window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, local.toFloat(), buttons,
                                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                                juce::Time::currentTimeMillis());
        }
    };
}

TEST_F (MenuClickKeeperTest, AClickInTheMenusFirstMomentsChoosesTheItemItWasGivenOnOnly)
{
    struct Case { const char* what; int pressedItem, releasedItem; int chosen; };
    const Case cases[] = {
        { "a click on the second item", 1, 1, 12 },
        { "a click on the first item", 0, 0, 11 },
        { "a press on the first item released on the second", 0, 1, 0 },
        { "a click on the disabled item", 2, 2, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::PopupMenu menu;
        menu.addItem (11, "First");
        menu.addItem (12, "Second");
        menu.addItem (13, "Disabled", false);

        std::optional<int> result;
        int calls = 0;
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 300, 200, 1, 1 }),
                            [&] (int chosen) { result = chosen; ++calls; });

        auto* window = findMenuWindow();
        ASSERT_NE (window, nullptr);
        ASSERT_GE (window->getNumChildComponents(), 3);
        const auto shownAt = juce::Time::getMillisecondCounter();

        // The pointer comes to the item, is pressed and released, all before the menu would
        // take a release itself.
        sendMouse (*window, c.pressedItem, {});
        sendMouse (*window, c.pressedItem, juce::ModifierKeys::leftButtonModifier);
        sendMouse (*window, c.releasedItem, {});
        const auto clickedAfter = juce::Time::getMillisecondCounter() - shownAt;

        if (clickedAfter >= 250)
            GTEST_SKIP() << "the click came " << clickedAfter << " ms after the menu showed, when the menu takes it itself";

        if (c.chosen != 0)
        {
            EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return result.has_value(); }, 5000)) << "the menu stayed open";
            EXPECT_EQ (result.value_or (-1), c.chosen);
        }
        else
        {
            // Past the menu's first moments, and the menu still open with nothing chosen.
            quorvelle_test::pumpMessageLoop (400);
            EXPECT_FALSE (result.has_value()) << result.value_or (-1);
            EXPECT_NE (findMenuWindow(), nullptr);
            juce::PopupMenu::dismissAllActiveMenus();
            EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return result.has_value(); }, 5000));
            EXPECT_EQ (result.value_or (-1), 0);
        }

        // Chosen once: nothing more comes.
        quorvelle_test::pumpMessageLoop (400);
        EXPECT_EQ (calls, 1);
        ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return findMenuWindow() == nullptr; }, 2000));
    }
}
