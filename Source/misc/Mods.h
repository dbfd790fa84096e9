#pragma once

// The one place that decides what "command", "ctrl" and the pop-up click mean.

#include <juce_gui_basics/juce_gui_basics.h>

/** Every screen asks these instead of reading modifier flags itself.

    On Linux the window system reports only Shift, Ctrl and Alt (no Super or Meta key
    reaches the application), so both the "command" and the "ctrl" gestures of the
    interface are the Ctrl key; where one handler gives them different meanings, the
    command meaning wins. The pop-up click is the right mouse button.
*/
namespace Mods
{
    /** The "command" modifier: Ctrl. */
    inline bool isCommand (const juce::ModifierKeys& m) noexcept   { return m.isCommandDown(); }

    /** The "ctrl" modifier: Ctrl as well. */
    inline bool isCtrl (const juce::ModifierKeys& m) noexcept      { return m.isCtrlDown(); }

    /** The click that opens a context menu: the right mouse button. */
    inline bool isPopupClick (const juce::ModifierKeys& m) noexcept { return m.isPopupMenu(); }

    inline bool isCommand (const juce::MouseEvent& e) noexcept     { return isCommand (e.mods); }
    inline bool isCtrl (const juce::MouseEvent& e) noexcept        { return isCtrl (e.mods); }
    inline bool isPopupClick (const juce::MouseEvent& e) noexcept  { return isPopupClick (e.mods); }
}
