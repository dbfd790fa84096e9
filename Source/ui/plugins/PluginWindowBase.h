#pragma once

// The floating window that every plug-in editor opens in: a title bar with the close
// button on the left and a lock on the right, a timer that keeps the window in step with
// the edit tab of its plug-in, and the process-wide list of open plug-in windows.

#include "PluginWindowHandle.h"

#include <optional>

class EditTab;
class WindowManager;

//==============================================================================
/** A shape button with no name, black in every state and no shape: its users give it
    a shape and colours.
*/
class EmptyShapeButton  : public juce::ShapeButton
{
public:
    EmptyShapeButton();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmptyShapeButton)
};

//==============================================================================
/** The base of the plug-in editor windows. It reaches its plug-in's window state and
    edit only through its handle, which the window factory gives it; without one the
    lock reads unlocked and the timer checks no edit tab. While it has the keyboard focus
    it is the target of the application's commands: the macros manager runs them, and a
    command invoked by Escape closes the window. Message thread only.
*/
class PluginWindowBase  : public juce::DocumentWindow,
                          public juce::ApplicationCommandTarget,
                          public juce::Button::Listener,
                          private juce::Timer
{
public:
    /** The window takes the content and follows its size; it is placed at the position
        and may not be made smaller than the minimum size.
    */
    PluginWindowBase (const juce::String& name, juce::Point<int> position, int minimumWidth, int minimumHeight,
                      juce::Component* contentToOwn, juce::Colour background);
    ~PluginWindowBase() override;

    /** The interval of the timer that follows the edit tab and refreshes the lock. */
    static constexpr int timerIntervalMs = 303;

    /** Makes the window visible, brings it to the front without the keyboard focus and
        starts the timer.
    */
    void show();

    /** The handle that the factory made for this window (null before, and for a window
        made without one).
    */
    void setHandle (std::unique_ptr<PluginWindowHandle>);
    PluginWindowHandle* getHandle() const noexcept          { return handle.get(); }

    /** Shows the closed padlock in the scheme's red when the state is locked, else the
        open one in black or white (whichever stands out on the scheme's background) at
        0.8 alpha; both brighten under the mouse.
    */
    void updateLockButton();

    /** The title: the plug-in's name, after its owner's when it has one. */
    virtual juce::String getWindowTitle() = 0;

    //==============================================================================
    /** The open plug-in windows, the one that came to the front last at the end; an
        entry whose window has been deleted reads null.
    */
    static juce::Array<juce::WeakReference<juce::Component>>& getAllWindows();

    /** Appends the window to the list. */
    static void addToWindowList (PluginWindowBase&);

    /** Removes every entry of the list that is this window. */
    static void removeFromWindowList (PluginWindowBase&);

    /** Tidies the list when a main window comes to the front or the keyboard focus
        moves: drops the entries whose window has gone, keeping the others in their
        order. No window is moved, shown or focused.
    */
    static void bringAllToFront();

    /** The framework's order of the windows, front first, by which a drop finds its
        target, does not know that the window system keeps some windows above the
        others: a main window that comes to the front (a click on it, the press that
        starts a drag) comes before the plug-in windows floating above it on screen, and
        a drop on one of them would go to the main window below. Puts the shown windows
        floating in place back at the front of that order, in their own order. No window
        is moved on screen, shown or focused. Called when a main window comes to the front.
    */
    static void putFloatingWindowsBackInFront();

    /** What the windows need of the application, set at start-up: the command manager
        whose key mappings get the keys pressed in a plug-in window, and the window
        manager whose edit tabs the windows follow (without one they follow none).
    */
    static void setApplicationServices (juce::ApplicationCommandManager*, WindowManager*) noexcept;

    /** For the windows of plug-ins in the plug-in host child, which have no window in
        this process: a key or key state goes to the same key mappings as one pressed in
        a window here (false without them), and the window shows while some edit tab of
        the same window manager holds the edit (by its instance number) and is on screen.
    */
    static bool keyPressedInHostedWindow (const juce::KeyPress&);
    static bool keyStateChangedInHostedWindow (bool isKeyDown);
    static bool isEditShowing (int editInstanceNumber);

    /** While the window is visible: with the application active it floats above every
        window; otherwise it sits directly above the main window that holds the tab.
    */
    virtual void updateAlwaysOnTop (EditTab&);

    /** Whether the window floats above every other window. */
    bool isKeptOnTop() const;

    /** Makes it float above every window, or no longer. Where the window system lets
        it be asked for in place, the native window stays as it is: making it again, as
        the framework's always-on-top does on X11, would destroy the plug-in's own
        editor window inside it and leave the window empty.
    */
    void setKeptOnTop (bool);

    //==============================================================================
    void visibilityChanged() override;
    float getDesktopScaleFactor() const override            { return 1.0f; }
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void resized() override;
    void broughtToFront() override;
    void closeButtonPressed() override;

    /** The close button, Escape or the window manager: the handle closes the window as
        the user asked.
    */
    void userTriedToCloseWindow() override;
    void buttonClicked (juce::Button*) override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override     { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>&) override;
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override;
    bool perform (const juce::ApplicationCommandTarget::InvocationInfo&) override;

    /** Closes the window as its close button does, on the next message: not under the
        peer or the command that asked (Escape here or in a main window).
    */
    void closeSoon();

    juce::ShapeButton lockButton;

protected:
    /** Refreshes the window: the lock; hides a window that is visible but not on
        screen (minimised); shows the window exactly while the edit tab of its edit is
        showing, and hides it when no tab holds the edit.
    */
    void timerCallback() override;

private:
    std::unique_ptr<PluginWindowHandle> handle;
    int lastLockShape = -1;
    std::optional<bool> keptOnTopInPlace;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginWindowBase)
};
