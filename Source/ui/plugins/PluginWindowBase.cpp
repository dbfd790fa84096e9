// The floating window that every plug-in editor opens in.
#include "PluginWindowBase.h"
#include "../ColourScheme.h"
#include "../LookAndFeelInstances.h"
#include "../PredefinedGraphics.h"
#include "../edit/StripWindow.h"
#include "../mainwindow/EditTab.h"
#include "../mainwindow/MainWindow.h"
#include "../mainwindow/MainWindowContent.h"
#include "../mainwindow/WindowManager.h"
#include "../../commands/MacrosManager.h"
#include "../../commands/QuorvelleCommandManager.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/quorvelle_PluginWindowState.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_WindowSystem.h>

using quorvelle_engine::ScopedCrashTrace;

namespace
{
    // Both pointers are null until setApplicationServices is called and are not owned here, so the
    // functions that use them check for null first.
    juce::ApplicationCommandManager* windowCommandManager = nullptr;
    WindowManager* windowManager = nullptr;

    /** The application's own command manager, whose macros manager runs every command. */
    QuorvelleCommandManager* applicationCommands()
    {
        // The cast gives null for a manager of another class: macros are then unavailable, while
        // getKeyMappings, which needs no cast, still works.
        return dynamic_cast<QuorvelleCommandManager*> (windowCommandManager);
    }

    MacrosManager* getApplicationMacros()
    {
        auto* commands = applicationCommands();
        return commands != nullptr ? &commands->getMacrosManager() : nullptr;
    }

    juce::KeyPressMappingSet* getKeyMappings()
    {
        return windowCommandManager != nullptr ? windowCommandManager->getKeyMappings() : nullptr;
    }

    /** A key pressed in a plug-in window (the originator; none for a window of the plug-in
        host child) given to the key mappings; false without them.
    */
    bool sendKeyToMappings (const juce::KeyPress& key, juce::Component* originator)
    {
        auto* mappings = getKeyMappings();
        return mappings != nullptr && mappings->keyPressed (key, originator);
    }

    // The counterpart of sendKeyToMappings for keys going down or up; false likewise means that
    // nothing took the change.
    bool sendKeyStateToMappings (bool isKeyDown, juce::Component* originator)
    {
        auto* mappings = getKeyMappings();
        return mappings != nullptr && mappings->keyStateChanged (isKeyDown, originator);
    }
}

//==============================================================================
EmptyShapeButton::EmptyShapeButton()
    : juce::ShapeButton ({}, juce::Colours::black, juce::Colours::black, juce::Colours::black)
{
}

//==============================================================================
PluginWindowBase::PluginWindowBase (const juce::String& name, juce::Point<int> position, int minimumWidth, int minimumHeight,
                                    juce::Component* contentToOwn, juce::Colour background)
    : juce::DocumentWindow (name, background, juce::DocumentWindow::closeButton, true),
      lockButton (TRANS("Lock"), juce::Colours::transparentBlack, juce::Colours::transparentBlack, juce::Colours::transparentBlack)
{
    const ScopedCrashTrace trace (__FILE__, "PluginWindowBase", __LINE__);

    setColour (juce::DocumentWindow::textColourId, juce::Colours::white);
    setTitleBarButtonsRequired (juce::DocumentWindow::closeButton, true);

    // The look-and-feel is borrowed, and only if its owner already exists; otherwise the window
    // keeps the default one.
    if (auto* instances = LookAndFeelInstances::getInstanceWithoutCreating())
        if (instances->pluginWindowLookAndFeel != nullptr)
            setLookAndFeel (instances->pluginWindowLookAndFeel);

    // The top edge never leaves the screen, so the title bar can always be grabbed.
    getConstrainer()->setMinimumOnscreenAmounts (0x10000, 50, 30, 50);

    lockButton.setWantsKeyboardFocus (false);
    lockButton.addListener (this);
    // The lock is a child of the window itself, not of its content, so that resized() can place it
    // in the title bar.
    addAndMakeVisible (lockButton);

    // Only the position matters here: the next call sizes the window to fit its content, and goes
    // on following the content's size.
    setBounds (position.x, position.y, getWidth(), getHeight());
    setContentOwned (contentToOwn, true);
    setResizable (true, false);
    setResizeLimits (minimumWidth, minimumHeight, 4000, 4000);

    if (getConstrainer() != nullptr)
        setBoundsConstrained (getBounds());
}

PluginWindowBase::~PluginWindowBase()
{
    // The lock is a member, destroyed before the base window, so it is unhooked from its listener
    // and its parent while both still exist.
    lockButton.removeListener (this);
    removeChildComponent (&lockButton);
    setLookAndFeel (nullptr);
}

void PluginWindowBase::show()
{
    const ScopedCrashTrace trace (__FILE__, "show", __LINE__);

    setVisible (true);
    toFront (false);
    startTimer (timerIntervalMs);

    if (getConstrainer() != nullptr)
        setBoundsConstrained (getBounds());
}

void PluginWindowBase::setHandle (std::unique_ptr<PluginWindowHandle> h)
{
    handle = std::move (h);
    // Shows the new handle's lock state at once instead of up to 303 ms later, at the next timer
    // tick.
    updateLockButton();
}

void PluginWindowBase::updateLockButton()
{
    const bool locked = handle != nullptr && handle->isWindowLocked();
    const int shape = locked ? 1 : 0;

    // lastLockShape starts at -1, which matches neither state, so the first call sets a shape:
    // unlocked gives 0, -1 becomes 0 and the open padlock is set. The next unlocked call finds 0
    // and leaves the path alone. The colours below are set on every call, so a changed scheme
    // shows without a change of lock.
    if (shape != lastLockShape)
    {
        lastLockShape = shape;
        const auto& graphics = PredefinedGraphics::getInstance();
        // The flags keep the bounds that resized() gave the button, fit the padlock inside them in
        // its own proportions, and leave out a drop shadow.
        lockButton.setShape (locked ? graphics.lockClosed : graphics.lockOpen, false, true, false);
    }

    // The open padlock stands out on the scheme's background: backgroundContrastColour
    // is black or white by its brightness, at 0.8 alpha.
    const auto c = locked ? schemeColours.red : schemeColours.backgroundContrastColour;
    lockButton.setColours (c, c.brighter (0.4f), c.brighter (0.4f));
}

//==============================================================================
juce::Array<juce::WeakReference<juce::Component>>& PluginWindowBase::getAllWindows()
{
    static juce::Array<juce::WeakReference<juce::Component>> windows;
    return windows;
}

void PluginWindowBase::addToWindowList (PluginWindowBase& w)
{
    // Duplicates are not checked for: broughtToFront removes the window first. The entry is a weak
    // reference, so it may stay behind when the window is deleted, reading null until
    // bringAllToFront drops it.
    getAllWindows().add (&w);
}

void PluginWindowBase::removeFromWindowList (PluginWindowBase& w)
{
    auto& windows = getAllWindows();

    // Walks backwards so that a removal shifts only entries already looked at, and goes on after a
    // match to catch repeated ones.
    for (int i = windows.size(); --i >= 0;)
        if (windows.getReference (i).get() == &w)
            windows.remove (i);
}

void PluginWindowBase::bringAllToFront()
{
    auto& windows = getAllWindows();

    for (int i = windows.size(); --i >= 0;)
        if (windows.getReference (i).get() == nullptr)
            windows.remove (i);
}

void PluginWindowBase::putFloatingWindowsBackInFront()
{
    // Each window's broughtToFront moves it to the end of the list: walk a copy, oldest
    // first. The framework's own always-on-top windows keep their place at the front.
    const auto windows = getAllWindows();

    // With A then B in the list, A is brought forward first and B after it, so B ends in front and
    // the list reads A, B again. A deleted window gives a null cast and is passed over.
    for (auto& ref : windows)
        if (auto* w = dynamic_cast<PluginWindowBase*> (ref.get()))
            if (w->keptOnTopInPlace.value_or (false) && w->isShowing())
                if (auto* peer = w->getPeer())
                    peer->handleBroughtToFront();
}

// Either pointer may be null, which turns off what depends on it. The objects must stay alive
// until another call replaces or clears them.
void PluginWindowBase::setApplicationServices (juce::ApplicationCommandManager* commands, WindowManager* windows) noexcept
{
    windowCommandManager = commands;
    windowManager = windows;
}

bool PluginWindowBase::keyPressedInHostedWindow (const juce::KeyPress& key)
{
    return sendKeyToMappings (key, nullptr);
}

bool PluginWindowBase::keyStateChangedInHostedWindow (bool isKeyDown)
{
    return sendKeyStateToMappings (isKeyDown, nullptr);
}

bool PluginWindowBase::isEditShowing (int editInstanceNumber)
{
    if (windowManager == nullptr)
        return false;

    // A hidden tab does not end the search, since another tab may hold the same edit and be on
    // screen. A tab without an edit is skipped.
    for (auto* w : windowManager->getMainWindows())
        for (auto* tab : w->getContent().getEditTabs())
            if (auto* e = tab->getEdit(); e != nullptr && e->getInstanceNumber() == editInstanceNumber && tab->isShowing())
                return true;

    return false;
}

void PluginWindowBase::updateAlwaysOnTop (EditTab& tab)
{
    if (! isVisible())
        return;

    // In this case the window floats whether or not the process is in the foreground, and the test
    // below is not reached.
    if (juce::SystemStats::isRunningInAppExtensionSandbox())
    {
        if (! isKeptOnTop())
            setKeptOnTop (true);

        return;
    }

    const bool active = juce::Process::isForegroundProcess();

    // Goes on only when the application has just become active or inactive. The timer calls this
    // on its ticks, and without the check each one would stack the windows again.
    if (active == isKeptOnTop())
        return;

    setKeptOnTop (active);

    if (! active)
    {
        if (auto* owner = tab.getTopLevelComponent())
        {
            // The two calls together leave the window directly above its owner: the first gives
            // the order owner, window; the second moves the owner just behind, giving window,
            // owner.
            toBehind (owner);
            owner->toBehind (this);
        }
    }
}

bool PluginWindowBase::isKeptOnTop() const
{
    // The framework's own flag does not know of a state set in place, so that state wins when
    // there is one.
    return keptOnTopInPlace.value_or (isAlwaysOnTop());
}

void PluginWindowBase::setKeptOnTop (bool shouldBeOnTop)
{
    if (auto* peer = getPeer())
    {
        // The native window is asked first. If that fails, or there is no peer yet, the
        // framework's flag is used below.
        if (quorvelle_engine::setNativeWindowKeptAbove (peer->getNativeHandle(), shouldBeOnTop))
        {
            // Recorded before toFront, whose broughtToFront callback can run code that asks for
            // the current state.
            keptOnTopInPlace = shouldBeOnTop;

            if (shouldBeOnTop)
                toFront (false);

            return;
        }
    }

    // Clearing the in-place state makes isKeptOnTop read the framework's flag, which is what holds
    // from here on.
    keptOnTopInPlace.reset();
    setAlwaysOnTop (shouldBeOnTop);
}

//==============================================================================
void PluginWindowBase::visibilityChanged()
{
    juce::DocumentWindow::visibilityChanged();

    if (! isVisible())
    {
        stopTimer();

        // A window manager may drop the state of a window that is hidden: it is asked for
        // again once the window shows.
        keptOnTopInPlace.reset();
    }
    else if (! isTimerRunning())
    {
        // Covers a window made visible by a plain setVisible rather than by show(). A running
        // timer is left alone so that its interval is not restarted.
        startTimer (timerIntervalMs);
    }
}

bool PluginWindowBase::keyPressed (const juce::KeyPress& key)
{
    // This comparison matches Escape without modifiers only; Shift+Escape goes on to the key
    // mappings. The key counts as used here, so a command mapped to plain Escape does not run from
    // this path.
    if (key == juce::KeyPress::escapeKey)
    {
        closeSoon();
        return true;
    }

    return sendKeyToMappings (key, this);
}

void PluginWindowBase::closeSoon()
{
    // Closing may delete the window, which must not happen under the peer that is
    // delivering a key.
    juce::MessageManager::callAsync ([w = juce::Component::SafePointer<PluginWindowBase> (this)]
                                     {
                                         if (w != nullptr)
                                             w->closeButtonPressed();
                                     });
}

void PluginWindowBase::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    // Without a macros manager the window offers no commands, and getCommandInfo leaves the info
    // as it was given.
    if (auto* macros = getApplicationMacros())
        commands.addArray (macros->getAllCommands (true));
}

void PluginWindowBase::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    // The dereference relies on getApplicationMacros, which returns non-null only when
    // applicationCommands() does.
    if (auto* macros = getApplicationMacros())
        macros->getCommandInfo (*applicationCommands(), id, info);
}

bool PluginWindowBase::perform (const juce::ApplicationCommandTarget::InvocationInfo& invocation)
{
    // Compares the key code alone, so unlike keyPressed it also catches Escape with modifiers.
    // Returning true reports the command as done, and its macro is not run.
    if (invocation.keyPress.getKeyCode() == juce::KeyPress::escapeKey)
    {
        closeSoon();
        return true;
    }

    auto* macros = getApplicationMacros();
    return macros != nullptr && macros->perform (invocation);
}

bool PluginWindowBase::keyStateChanged (bool isKeyDown)
{
    return sendKeyStateToMappings (isKeyDown, this);
}

void PluginWindowBase::resized()
{
    const ScopedCrashTrace trace (__FILE__, "resized", __LINE__);

    // The base class lays out the title bar and the content first; the lock is then placed over
    // the title bar's right end.
    juce::DocumentWindow::resized();

    auto titleBar = getTitleBarArea();
    // In a title bar at 0, 0 that is 400 wide and 26 high, the area is the last 36 pixels, from x
    // = 364, and the button gets x = 369, y = 4, width 26, height 18. In a bar only 6 high the
    // height would be -2, so it is held at 0.
    auto lockArea = titleBar.removeFromRight (juce::jmin (36, titleBar.getWidth()));
    lockButton.setBounds (lockArea.getX() + 5, lockArea.getY() + 4,
                          juce::jmax (0, lockArea.getWidth() - 10), juce::jmax (0, lockArea.getHeight() - 8));
}

void PluginWindowBase::broughtToFront()
{
    const ScopedCrashTrace trace (__FILE__, "broughtToFront", __LINE__);

    // The title is read again here, so a renamed plug-in or owner shows its new name when the
    // window next comes to the front.
    setName (getWindowTitle());
    // Removing before adding moves the window to the end of the list and keeps it there once,
    // which is the order putFloatingWindowsBackInFront relies on.
    removeFromWindowList (*this);
    addToWindowList (*this);
}

void PluginWindowBase::closeButtonPressed()
{
    // The keys that this window holds would go nowhere once it is gone (on X the focus
    // falls back to the root window, and a request for it dated before that fall is
    // ignored): the edit the plug-in belongs to takes them first.
    if (hasKeyboardFocus (true) && handle != nullptr && windowManager != nullptr)
        if (auto* tab = windowManager->findEditTabForEdit (&handle->edit); tab != nullptr && tab->isShowing())
            if (auto* strip = tab->getStripWindow())
                strip->giveKeysToTrackList();

    // Kept last, because closing may delete this window and no member may be touched afterwards.
    userTriedToCloseWindow();
}

// Without a handle the request does nothing and the window stays open.
void PluginWindowBase::userTriedToCloseWindow()
{
    if (handle != nullptr)
        handle->closeWindowByUser();
}

void PluginWindowBase::buttonClicked (juce::Button* b)
{
    const ScopedCrashTrace trace (__FILE__, "buttonClicked", __LINE__);

    if (b != &lockButton)
        return;

    if (handle != nullptr)
        handle->setWindowLocked (! handle->isWindowLocked());

    // Reads the state back from the handle instead of assuming that the toggle took effect;
    // without a handle the padlock stays open.
    updateLockButton();
    repaint();
}

void PluginWindowBase::timerCallback()
{
    const ScopedCrashTrace trace (__FILE__, "timerCallback", __LINE__);

    // The lock is polled because its state can change through the handle without a click on this
    // button.
    updateLockButton();

    // A minimised window is visible but not on screen.
    setVisible (isShowing());

    // Without a handle there is no edit to look up, and without a window manager no tabs to look
    // in.
    if (handle == nullptr || windowManager == nullptr)
        return;

    if (auto* tab = windowManager->findEditTabForEdit (&handle->edit))
    {
        // Visibility is settled first, since updateAlwaysOnTop returns at once for a hidden
        // window.
        setVisible (tab->isShowing());
        updateAlwaysOnTop (*tab);
    }
    else
    {
        setVisible (false);
    }
}
