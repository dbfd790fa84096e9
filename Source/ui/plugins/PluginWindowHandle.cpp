// How a plug-in's window state reaches its open editor window, and where a new window
// opens on screen.
#include "PluginWindowHandle.h"
#include "PluginWindowBase.h"

#include <quorvelle_engine/plugins/quorvelle_PluginWindowState.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

using quorvelle_engine::ScopedCrashTrace;

// Passes show, hide, lock and close requests between a plug-in's window state and its editor
// window, and works out where a new window goes. The window is held through a SafePointer, which
// turns null once the component is deleted, so the methods test it before use; state and edit are
// plain references and must outlive the handle. The static half needs no handle: openWindowAt
// sends the saved bounds through chooseWindowBounds and stores the result before the factory runs.
PluginWindowHandle::PluginWindowHandle (quorvelle_engine::PluginWindowState& s, quorvelle_engine::Edit& e, PluginWindowBase* w)
    : state (s), edit (e), window (w)
{
}

void PluginWindowHandle::toFront (bool grabKeyboardFocus)
{
    const ScopedCrashTrace trace (__FILE__, "toFront", __LINE__);

    if (window != nullptr)
        window->toFront (grabKeyboardFocus);
}

void PluginWindowHandle::hide()
{
    const ScopedCrashTrace trace (__FILE__, "hide", __LINE__);

    if (window != nullptr)
        window->setVisible (false);
}

bool PluginWindowHandle::isShowing() const
{
    const ScopedCrashTrace trace (__FILE__, "isShowing", __LINE__);
    return window != nullptr && window->isShowing();
}

bool PluginWindowHandle::isWindowLocked() const
{
    const ScopedCrashTrace trace (__FILE__, "isWindowLocked", __LINE__);
    return state.windowLocked;
}

void PluginWindowHandle::setWindowLocked (bool locked)
{
    const ScopedCrashTrace trace (__FILE__, "setWindowLocked", __LINE__);
    state.windowLocked = locked;
}

void PluginWindowHandle::closeWindowByUser()
{
    // A window that exists but is already invisible ends the call here, so closing it twice does
    // not reach the state a second time.
    if (window != nullptr && ! window->isVisible())
        return;

    // This may delete the window and this handle with it: nothing of either is touched
    // afterwards.
    state.closedByUser();
}

//==============================================================================
juce::Rectangle<int> PluginWindowHandle::chooseWindowBounds (juce::Rectangle<int> saved,
                                                             const juce::RectangleList<int>& displayUserAreas,
                                                             const juce::Component* focused)
{
    const int w = saved.getWidth(), h = saved.getHeight();

    if (w > 0 && h > 0)
    {
        // Saved bounds of 500 × 400 at 0, 0 give a strip 168 wide at x 166: the outer thirds round
        // down and the middle takes the remainder.
        const juce::Rectangle<int> grabbed (saved.getX() + w / 3, saved.getY() + 40,
                                            juce::jmax (0, w - 2 * (w / 3)), juce::jmax (0, h - 40));

        // The strip is tested against the areas taken together, so a window that straddles two
        // adjoining displays keeps its place.
        if (displayUserAreas.containsRectangle (grabbed))
            return saved;
    }

    juce::Rectangle<int> placed (defaultX, defaultY, defaultWidth, defaultHeight);

    if (focused != nullptr)
        if (auto* top = focused->getTopLevelComponent())
            placed.setPosition (top->getPosition().translated (cascadeOffset, cascadeOffset));

    return placed;
}

juce::RectangleList<int> PluginWindowHandle::getDisplayUserAreas()
{
    juce::RectangleList<int> areas;

    for (auto& d : juce::Desktop::getInstance().getDisplays().displays)
        areas.addWithoutMerging (d.userArea);

    return areas;
}

std::unique_ptr<juce::Component> PluginWindowHandle::openWindowAt (juce::Rectangle<int>& lastWindowBounds,
                                                                   const std::function<std::unique_ptr<juce::Component>()>& factory)
{
    const ScopedCrashTrace trace (__FILE__, "setVisible", __LINE__);

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // The factory takes no arguments, so the chosen bounds must be in the caller's rectangle
    // before it runs.
    lastWindowBounds = chooseWindowBounds (lastWindowBounds, getDisplayUserAreas(), focused);

    // Making the window may delete the component that had the focus; the weak reference is then
    // null and no focus is given back.
    const juce::WeakReference<juce::Component> hadFocus (focused);
    auto window = factory();

    if (auto* c = hadFocus.get())
        c->grabKeyboardFocus();

    return window;
}
