// Self-deleting dialog windows, posted focus grabs, guarded modal callbacks and the
// side-chain editor's call-out box.
#include "ModalHelpers.h"
#include "../../misc/UIInteraction.h"

#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

// Supports modal dialogs and windows that outlive the code that opened them: keys that end a modal
// state, a window that deletes itself, a focus grab done as a message dies, and a result callback
// tied to a component. The last two hold their component by weak reference, so it may be deleted
// while they wait.
bool exitModalStateOnReturnOrEscape (juce::Component& c, const juce::KeyPress& key)
{
    const bool ok = key == juce::KeyPress::returnKey;

    if (! ok && key != juce::KeyPress::escapeKey)
        return false;

    if (c.isCurrentlyModal())
        c.exitModalState (ok ? 1 : 0);

    // The two keys count as used even when the component is not modal.
    return true;
}

OwnedDialogWindow::OwnedDialogWindow (juce::DialogWindow::LaunchOptions& o, const juce::String& key, bool alwaysOnTop)
    : juce::DialogWindow (o.dialogTitle, o.dialogBackgroundColour, o.escapeKeyTriggersCloseButton,
                          UIInteraction::canShowWindows()),
      positionKey (key)
{
    setUsingNativeTitleBar (o.useNativeTitleBar);
    setAlwaysOnTop (alwaysOnTop);

    // The window deletes the content only if the options owned it. Passing true sizes the window
    // to the content, which the centring below relies on.
    if (o.content.willDeleteObject())
        setContentOwned (o.content.release(), true);
    else
        setContentNonOwned (o.content.release(), true);

    setResizable (o.resizable, o.useBottomRightCornerResizer);
    const auto stored = positionKey.isNotEmpty() ? GlobalFunctions::getProperty (positionKey).toString() : juce::String();

    if (UIInteraction::canShowWindows())
    {
        // Centred first, so the window still has a sensible place when nothing is stored or the
        // restore fails.
        centreAroundComponent (o.componentToCentreAround, getWidth(), getHeight());

        if (stored.isNotEmpty())
            restoreWindowStateFromString (stored);
    }
    else if (stored.isNotEmpty())
    {
        // Without a display there are no screens to fit the window into: the stored
        // place and size are taken as they are.
        juce::StringArray tokens;
        tokens.addTokens (stored, false);
        tokens.removeEmptyStrings();

        if (tokens[0].startsWithIgnoreCase ("fs"))
            tokens.remove (0);

        // A missing token reads as 0, so "10 20 300" gives a height of 0 and is ignored, while "fs
        // 10 20 300 200" gives 300 x 200 at (10, 20).
        const juce::Rectangle<int> r (tokens[0].getIntValue(), tokens[1].getIntValue(),
                                      tokens[2].getIntValue(), tokens[3].getIntValue());

        if (! r.isEmpty())
            setBounds (r);
    }
}

void OwnedDialogWindow::closeButtonPressed()
{
    if (positionKey.isNotEmpty())
        GlobalFunctions::setProperty (positionKey, getWindowStateAsString());

    setVisible (false);
    // The window must have been made with new, and nothing may touch it after this call.
    delete this;
}

//==============================================================================
AsyncFocusGrabber::AsyncFocusGrabber (juce::Component& c)  : target (&c) {}

// The grab happens here because a posted message is reference-counted and released after its
// delivery; messageCallback has nothing to do.
AsyncFocusGrabber::~AsyncFocusGrabber()
{
    if (auto* c = target.get())
        c->grabKeyboardFocus();
}

//==============================================================================
ModalCallback::ModalCallback (juce::Component* c, std::function<void (int)> f)
    : component (c), callback (std::move (f))
{
    // An empty function would otherwise fail only later, in modalStateFinished, far from the code
    // that passed it.
    jassert (callback != nullptr);
}

void ModalCallback::modalStateFinished (int result)
{
    // A callback made with a null component is dropped here as well.
    if (onlyWhileComponentExists && component.get() == nullptr)
        return;

    callback (result);
}
