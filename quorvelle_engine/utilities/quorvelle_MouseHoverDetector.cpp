/*
 * Turns mouse events and a timer into hover notifications. A move to a new position restarts the
 * timer; if it fires with the pointer still over the watched component, hasJustHovered is set and
 * mouseHovered called. The next such move or interrupt() clears the flag and calls
 * mouseMovedAfterHover.
 */
#include <quorvelle_engine/utilities/quorvelle_MouseHoverDetector.h>

namespace quorvelle_engine
{

MouseHoverDetector::MouseHoverDetector (int hoverTime)
    : getMouseScreenPosition ([] { return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition(); }),
      internalTimer (*this), hoverTimeMillisecs (hoverTime)
{
}

MouseHoverDetector::~MouseHoverDetector()
{
    // Unregisters internalTimer, so the component keeps no pointer to a destroyed listener.
    setHoverComponent (nullptr, false);
}

void MouseHoverDetector::setHoverComponent (juce::Component* c, bool children)
{
    if (source != nullptr)
    {
        internalTimer.stopTimer();
        hasJustHovered = false;
        source->removeMouseListener (&internalTimer);
        source = nullptr;
    }

    includeChildren = children;
    source = c;

    if (source != nullptr)
        source->addMouseListener (&internalTimer, true);
}

//==============================================================================
void MouseHoverDetector::HoverDetectorInternal::mouseMove (const juce::MouseEvent& e)
{
    const auto p = owner.source != nullptr ? e.getEventRelativeTo (owner.source).getPosition() : e.getPosition();

    // A move event at an unchanged position must not restart the countdown or end a hover.
    if (p.x == lastX && p.y == lastY)
        return;

    lastX = p.x;
    lastY = p.y;

    if (owner.source != nullptr)
        startTimer (owner.hoverTimeMillisecs);

    if (owner.hasJustHovered)
    {
        // Cleared before the call, so a re-entrant event can't report the same hover's end twice.
        owner.hasJustHovered = false;
        owner.mouseMovedAfterHover();
    }
}

void MouseHoverDetector::HoverDetectorInternal::interrupt()
{
    stopTimer();

    if (owner.hasJustHovered)
    {
        owner.hasJustHovered = false;
        owner.mouseMovedAfterHover();
    }
}

void MouseHoverDetector::HoverDetectorInternal::timerCallback()
{
    stopTimer();
    auto* source = owner.source;

    if (source == nullptr)
        return;

    const auto p = source->getLocalPoint (nullptr, owner.getMouseScreenPosition()).roundToInt();

    if (! source->contains (p))
        return;

    // contains() ignores components lying in front, so the top-level component is asked which one
    // is actually hit at that point.
    auto* top = source->getTopLevelComponent();
    auto* under = top->getComponentAt (top->getLocalPoint (source, p));

    if (! (under == source || (owner.includeChildren && source->isParentOf (under))))
        return;

    owner.hasJustHovered = true;
    owner.mouseHovered (p.x, p.y);
}

} // namespace quorvelle_engine
