// Keeps a click on a pop-up menu's item that the framework's menu would let pass in the
// menu's first moments.

#include "MenuClickKeeper.h"

namespace
{
    /** When the keeper was asked to watch the window (the millisecond counter). */
    const juce::Identifier madeAtProperty ("quorvelleMenuMadeAtMs");
}

MenuClickKeeper& MenuClickKeeper::getInstance()
{
    // Outlives every menu window: a component forgets its mouse listeners when it goes.
    static MenuClickKeeper keeper;
    return keeper;
}

void MenuClickKeeper::watch (juce::Component& menuWindow)
{
    menuWindow.getProperties().set (madeAtProperty, (juce::int64) juce::Time::getMillisecondCounter());
    menuWindow.addMouseListener (&getInstance(), true);
}

juce::Component* MenuClickKeeper::findWatchedWindow (juce::Component* c)
{
    for (; c != nullptr; c = c->getParentComponent())
        if (c->getProperties().contains (madeAtProperty))
            return c;

    return nullptr;
}

juce::Component* MenuClickKeeper::findItemAt (juce::Component& window, juce::Point<int> screenPosition)
{
    auto* c = window.getComponentAt (window.getLocalPoint (nullptr, screenPosition));

    while (c != nullptr && c != &window && c->getParentComponent() != &window)
        c = c->getParentComponent();

    return c == &window ? nullptr : c;
}

void MenuClickKeeper::mouseDown (const juce::MouseEvent& e)
{
    pressedWindow = findWatchedWindow (e.originalComponent);
    pressedItem = pressedWindow != nullptr ? findItemAt (*pressedWindow, e.getScreenPosition()) : nullptr;
    pressedSource = e.source.getIndex();
}

void MenuClickKeeper::mouseUp (const juce::MouseEvent& e)
{
    auto* window = findWatchedWindow (e.originalComponent);

    if (window == nullptr || window != pressedWindow.getComponent() || pressedItem == nullptr
         || e.source.getIndex() != pressedSource)
        return;

    const juce::Component::SafePointer<juce::Component> item (pressedItem.getComponent());
    pressedWindow = nullptr;
    pressedItem = nullptr;

    const auto madeAt = (juce::uint32) (juce::int64) window->getProperties()[madeAtProperty];

    if (juce::Time::getMillisecondCounter() - madeAt > ignoredReleaseMs
         || findItemAt (*window, e.getScreenPosition()) != item.getComponent())
        return;

    // The menu handles the same release, before or after this listener (it hears its items'
    // and the desktop's mouse): whether it took the click shows once the event has been
    // dispatched. A menu that chose or closed has left its modal state (a submenu is
    // deleted with it); one still modal let the click pass.
    juce::MessageManager::callAsync ([w = juce::Component::SafePointer<juce::Component> (window), item]
    {
        if (w != nullptr && item != nullptr && w->isShowing() && w->isCurrentlyModal (false))
            w->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    });
}
