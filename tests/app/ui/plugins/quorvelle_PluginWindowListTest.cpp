// The list of open plug-in windows: what tidying it when a main window comes to the front
// or the focus moves keeps, drops and leaves alone.

#include "../../quorvelle_AppTestSupport.h"

#include <ui/plugins/PluginWindowBase.h>

using namespace quorvelle_app_test;

namespace
{
    /** Puts the list back as it was when the test ends. */
    struct ScopedWindowList
    {
        ScopedWindowList() : saved (PluginWindowBase::getAllWindows())   { PluginWindowBase::getAllWindows().clear(); }
        ~ScopedWindowList()                                             { PluginWindowBase::getAllWindows() = saved; }

        juce::Array<juce::WeakReference<juce::Component>> saved;
    };
}

TEST (PluginWindowListTest, TidyingDropsTheGoneWindowsAndKeepsTheOthersInOrder)
{
    ScopedWindowList scoped;
    auto& windows = PluginWindowBase::getAllWindows();

    // An empty list stays empty.
    PluginWindowBase::bringAllToFront();
    EXPECT_TRUE (windows.isEmpty());

    juce::OwnedArray<juce::Component> made;

    for (int i = 0; i < 5; ++i)
    {
        auto* c = made.add (new juce::Component ("window " + juce::String (i)));
        c->setVisible (i % 2 == 0);
        windows.add (c);
    }

    windows.add (nullptr);          // an entry that was empty from the start

    // Windows 1 and 3 go; 0, 2 and 4 stay, in their order, as visible as they were.
    made.remove (3);
    made.remove (1);
    PluginWindowBase::bringAllToFront();
    ASSERT_EQ (windows.size(), 3);
    EXPECT_EQ (windows[0].get(), made[0]);
    EXPECT_EQ (windows[1].get(), made[1]);
    EXPECT_EQ (windows[2].get(), made[2]);

    for (auto* c : made)
        EXPECT_TRUE (c->isVisible()) << c->getName();

    // When every window has gone the list is empty.
    made.clear();
    PluginWindowBase::bringAllToFront();
    EXPECT_TRUE (windows.isEmpty());
}
