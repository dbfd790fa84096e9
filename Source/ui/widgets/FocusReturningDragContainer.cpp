// The drag container of the application's windows, which gives the keys back when a drag ends.

#include "FocusReturningDragContainer.h"

namespace
{
    /** True for a window that lets clicks through: a drag's image and the fading copy the
        animator leaves of it.
    */
    bool letsClicksThrough (const juce::Component& window)
    {
        auto* peer = window.getPeer();
        return peer != nullptr && (peer->getStyleFlags() & juce::ComponentPeer::windowIgnoresMouseClicks) != 0;
    }
}

//==============================================================================
/** Remembers which component has the keys after each press. A drag starts from a press, and
    its image takes the keys at once, before the container hears of the drag: what the press
    left with the keys is what had them before the drag.
*/
class FocusReturningDragContainer::PressFocusRecorder  : private juce::MouseListener
{
public:
    /** The recorder, installed while any container lives. */
    static void retain()
    {
        if (users++ == 0)
            juce::Desktop::getInstance().addGlobalMouseListener (&get());
    }

    static void release()
    {
        if (--users == 0)
            juce::Desktop::getInstance().removeGlobalMouseListener (&get());
    }

    static juce::Component* getFocusAtLastPress()    { return get().focusAtPress.getComponent(); }

private:
    static PressFocusRecorder& get()
    {
        static PressFocusRecorder recorder;
        return recorder;
    }

    void mouseDown (const juce::MouseEvent&) override
    {
        // A drag started by the press itself has already given its image the keys.
        if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
            if (auto* window = focused->getTopLevelComponent(); window != nullptr && ! letsClicksThrough (*window))
                focusAtPress = focused;
    }

    juce::Component::SafePointer<juce::Component> focusAtPress;
    static inline int users = 0;
};

//==============================================================================
/** Keeps the keys with the component given them. The window's own focus event, which the
    display sends a moment after the window has taken the focus, hands the keys to whatever
    the window last had focused or else to the window itself; should that replace the
    component within the next half second, the component takes the keys again.
*/
class FocusReturningDragContainer::KeysReturner  : private juce::Timer
{
public:
    KeysReturner (juce::Component& w, juce::Component& c)  : window (&w), component (&c)
    {
        component->grabKeyboardFocus();
        startTimer (20);
    }

private:
    void timerCallback() override
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();

        if (window != nullptr && component != nullptr && focused != component.getComponent()
             && (focused == window.getComponent() || window->isParentOf (focused)))
        {
            component->grabKeyboardFocus();
            stopTimer();
        }
        else if (++ticks >= 25)
        {
            stopTimer();
        }
    }

    juce::Component::SafePointer<juce::Component> window, component;
    int ticks = 0;
};

//==============================================================================
FocusReturningDragContainer::FocusReturningDragContainer()
{
    PressFocusRecorder::retain();
}

FocusReturningDragContainer::~FocusReturningDragContainer()
{
    PressFocusRecorder::release();
}

bool FocusReturningDragContainer::anyWindowHasKeyboardFocus()
{
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (juce::ComponentPeer::getPeer (i)->isFocused())
            return true;

    return false;
}

juce::Component* FocusReturningDragContainer::findWindowAt (juce::Point<int> screenPosition)
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c->isVisible() && ! letsClicksThrough (*c) && c->getScreenBounds().contains (screenPosition))
            return c;

    return nullptr;
}

void FocusReturningDragContainer::giveKeysBack (juce::Component& window, juce::Component* previous)
{
    auto* peer = window.getPeer();

    if (peer == nullptr || ! window.isShowing())
        return;

    peer->grabFocus();

    auto* target = [&]() -> juce::Component*
    {
        if (previous != nullptr && window.isParentOf (previous) && previous->isShowing() && previous->getWantsKeyboardFocus())
            return previous;

        if (auto* container = dynamic_cast<FocusReturningDragContainer*> (&window))
            if (auto* c = container->getDefaultKeyboardComponent(); c != nullptr && c->isShowing())
                return c;

        return &window;
    }();

    returner = std::make_unique<KeysReturner> (window, *target);
}

void FocusReturningDragContainer::dragOperationStarted (const juce::DragAndDropTarget::SourceDetails& details)
{
    hadTheKeys = PressFocusRecorder::getFocusAtLastPress();
    windowOfDrag = details.sourceComponent != nullptr ? details.sourceComponent->getTopLevelComponent() : nullptr;
}

void FocusReturningDragContainer::dragOperationEnded (const juce::DragAndDropTarget::SourceDetails&)
{
    if (anyWindowHasKeyboardFocus())
        return;

    auto* window = findWindowAt (juce::Desktop::getMousePosition());

    if (window == nullptr)
        window = windowOfDrag.getComponent();

    if (window != nullptr)
        giveKeysBack (*window, hadTheKeys);
}
