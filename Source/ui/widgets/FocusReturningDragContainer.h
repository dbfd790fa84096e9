// The drag container of the application's windows, which gives the keys back when a drag ends.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** A drag container whose drags leave the keyboard with the application.

    A drag's image that is a window of its own takes the keyboard focus while it lives
    (for Escape), and when it goes no window of the application has the focus: on a
    display without a window manager nothing hands it back, so ctrl+S, space and ctrl+Z
    reached nothing until the user clicked. When a drag ends and no window of the
    application has the focus, the window under the drop (or, for a drop outside them all,
    the window the drag started in) takes it, and within it the component that had the
    keys before the drag if it still shows there, else the window's default component.
*/
class FocusReturningDragContainer  : public juce::DragAndDropContainer
{
public:
    FocusReturningDragContainer();
    ~FocusReturningDragContainer() override;

    /** The component of this container's window that takes the keys after a drag when
        the one that had them before is not there; null for the window itself.
    */
    virtual juce::Component* getDefaultKeyboardComponent()      { return nullptr; }

    /** True when a window of the application has the keyboard focus. */
    static bool anyWindowHasKeyboardFocus();

    /** The front window of the application whose area holds the point, leaving out windows
        that let clicks through (a drag's image, its fading copy); null for none. The
        framework's own search (Desktop::findComponentAt) also asks the display whether
        another window lies at the point, and right after a drop it finds none there.
    */
    static juce::Component* findWindowAt (juce::Point<int> screenPosition);

protected:
    void dragOperationStarted (const juce::DragAndDropTarget::SourceDetails&) override;
    void dragOperationEnded (const juce::DragAndDropTarget::SourceDetails&) override;

private:
    class PressFocusRecorder;
    class KeysReturner;

    /** Gives the window the keyboard focus, and then the component inside it: the one that
        had the keys before the drag when it still shows there, else the window's default.
    */
    void giveKeysBack (juce::Component& window, juce::Component* hadTheKeys);

    juce::Component::SafePointer<juce::Component> hadTheKeys, windowOfDrag;
    std::unique_ptr<KeysReturner> returner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusReturningDragContainer)
};
