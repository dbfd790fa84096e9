// Helpers for free-standing windows and asynchronous modal results: a self-deleting
// dialog window that remembers its place, a posted focus grab, and a modal callback
// guarded by a component's lifetime.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

/** A dialog window showing one content component. It remembers its position and size
    in the application property named by its key and deletes itself when closed.
*/
class OwnedDialogWindow  : public juce::DialogWindow,
                           private juce::DeletedAtShutdown
{
public:
    /** Takes the content out of the options; an empty key stores nothing. The window
        goes on the desktop only where there is a display to put it on.

        A window that stays on top is made so before its content goes in: changing that
        later gives the window a new native window, which the engine of a web view in
        the content does not survive.
    */
    OwnedDialogWindow (juce::DialogWindow::LaunchOptions&, const juce::String& positionKey, bool alwaysOnTop = false);

    /** Stores the window's state under the key, then hides and deletes the window. */
    void closeButtonPressed() override;

    const juce::String positionKey;
};

/** A posted message that gives the component the keyboard focus once the message loop
    has shown a new window; nothing when the component has gone by then.
*/
class AsyncFocusGrabber  : public juce::CallbackMessage
{
public:
    explicit AsyncFocusGrabber (juce::Component&);
    ~AsyncFocusGrabber() override;

    void messageCallback() override {}

private:
    juce::WeakReference<juce::Component> target;
};

/** The completion callback of a modal component or menu: calls the function with the
    result, but only while the component still exists.
*/
class ModalCallback  : public juce::ModalComponentManager::Callback
{
public:
    ModalCallback (juce::Component*, std::function<void (int)> callback);

    void modalStateFinished (int result) override;

private:
    juce::WeakReference<juce::Component> component;
    std::function<void (int)> callback;
    const bool onlyWhileComponentExists = true;
};

/** The keys of a dialog's content shown modally: Return ends the component's modal state
    with 1 (as its OK button does) and Escape with 0 (as Cancel does), while it is modal.
    Whether the key was one of the two.
*/
bool exitModalStateOnReturnOrEscape (juce::Component&, const juce::KeyPress&);
