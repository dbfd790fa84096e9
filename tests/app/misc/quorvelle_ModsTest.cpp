// What "command", "ctrl" and the pop-up click mean on Linux.

#include <gtest/gtest.h>

#include <misc/Mods.h>

// Runs a table of raw JUCE modifier flags through the three Mods predicates: the ctrl flag alone
// decides isCommand and isCtrl, and the right button flag alone decides isPopupClick.
TEST (ModsTest, CommandAndCtrlAreTheCtrlKeyAndThePopUpClickIsTheRightButton)
{
    using M = juce::ModifierKeys;

    struct Case { int flags; bool command, ctrl, popup; };

    // A ctrl-click with the left button is command and ctrl but no pop-up, unlike on macOS, where
    // JUCE counts it as one.
    const Case cases[] =
    {
        { 0,                                      false, false, false },
        { M::ctrlModifier,                        true,  true,  false },
        { M::shiftModifier,                       false, false, false },
        { M::altModifier,                         false, false, false },
        { M::rightButtonModifier,                 false, false, true  },
        { M::leftButtonModifier,                  false, false, false },
        { M::ctrlModifier | M::leftButtonModifier, true, true,  false },
        { M::shiftModifier | M::rightButtonModifier, false, false, true },
    };

    for (auto& c : cases)
    {
        const juce::ModifierKeys mods (c.flags);
        // Streaming the flags tells which row failed.
        EXPECT_EQ (Mods::isCommand (mods), c.command) << c.flags;
        EXPECT_EQ (Mods::isCtrl (mods), c.ctrl) << c.flags;
        EXPECT_EQ (Mods::isPopupClick (mods), c.popup) << c.flags;
    }
}
