// Keeps a click on a pop-up menu's item that the framework's menu would let pass in the
// menu's first moments.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The framework's pop-up menu takes no button release in the first 250 ms after its
    window is made, so that the release of the press that opened it chooses nothing. A
    click given wholly inside the menu in that time (a quick second click at the menu
    that appeared under the pointer) was lost with it: the item stayed lit, the menu open.

    The keeper watches every menu window the application's look-and-feel is asked to
    prepare. A press that the menu window itself receives came after the menu opened; when
    its release comes on the same item within the menu's first moments and the menu is
    still open once the framework has handled it, the keeper chooses the item the menu has
    lit (the one under the pointer), as the menu's own Return key does. A release that the
    menu took, or one later than its first moments, is left to the menu.
*/
class MenuClickKeeper  : private juce::MouseListener
{
public:
    /** The time after a menu window is made in which the framework's menu takes no
        release, with the length of the menu's own polling of the mouse (its 20 Hz timer
        may see the button come up before the release event arrives).
    */
    static constexpr juce::uint32 ignoredReleaseMs = 250 + 50;

    /** Watches the menu window for the rest of its life. */
    static void watch (juce::Component& menuWindow);

private:
    MenuClickKeeper() = default;
    static MenuClickKeeper& getInstance();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** The menu window the event's component belongs to, null when it is none that is watched. */
    static juce::Component* findWatchedWindow (juce::Component*);

    /** The window's child (a menu item) at the screen position, null when there is none. */
    static juce::Component* findItemAt (juce::Component& window, juce::Point<int> screenPosition);

    juce::Component::SafePointer<juce::Component> pressedWindow, pressedItem;
    int pressedSource = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuClickKeeper)
};
