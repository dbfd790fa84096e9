// The hover zones of an edit tab.

#include "HoverZones.h"

#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

HoverZones::HoverZones (juce::Component& c)
    : referenceComponent (c)
{
    // The true asks for events from nested children too, so moving over a child also restarts the
    // timer.
    referenceComponent.addMouseListener (this, true);
}

HoverZones::~HoverZones()
{
    referenceComponent.removeMouseListener (this);
    stopTimer();
    zones.clear();
}

bool HoverZones::hasZoneCallbacks (const juce::String& name) const
{
    auto z = zones.find (name);
    return z != zones.end() && (z->second.onEnter || z->second.onExit);
}

void HoverZones::setZoneCallbacks (const juce::String& name, Callback onEnter, Callback onExit, LinkedZoneName linked)
{
    // Creating through operator[] leaves the areas and active state of an existing zone as they
    // are.
    auto& z = zones[name];
    z.onEnter = std::move (onEnter);
    z.onExit = std::move (onExit);
    z.linkedZoneName = std::move (linked);
}

void HoverZones::setShowFlagCallbacks (const juce::String& name, juce::CachedValue<bool>& flag, LinkedZoneName linkedZone)
{
    // Entering returns false when the flag is already set, so the zone stays inactive and a part
    // that was already open isn't hidden when the mouse leaves. Leaving returns true even if the
    // flag was cleared elsewhere, otherwise the zone would stay active.
    setZoneCallbacks (name,
        [&flag]
        {
            if (UserSettings::getInstance().getViewOption (UserSettings::autoshowPanels) && ! flag.get())
            {
                flag = true;
                return true;
            }

            return false;
        },
        [&flag]
        {
            if (flag.get())
                flag = false;

            return true;
        },
        std::move (linkedZone));
}

void HoverZones::setZoneArea (const juce::String& name, const juce::Component& component,
                              juce::Rectangle<int> enterArea, juce::Rectangle<int> exitArea)
{
    auto& z = zones[name];
    // Converted once, here: after a layout change the areas must be set again.
    z.enterArea = referenceComponent.getLocalArea (&component, enterArea);
    z.exitArea = referenceComponent.getLocalArea (&component, exitArea);
}

void HoverZones::removeZone (const juce::String& name)
{
    // The exit callback isn't run, so a part shown by an active zone stays shown.
    zones.erase (name);
}

const HoverZones::Zone* HoverZones::findZone (const juce::String& name) const
{
    auto z = zones.find (name);
    return z != zones.end() ? &z->second : nullptr;
}

void HoverZones::mouseMove (const juce::MouseEvent&)
{
    startTimer (intervalMs);
    timerCallback();
}

void HoverZones::mouseExit (const juce::MouseEvent& e)
{
    // No more moves arrive once the mouse is outside, and the timer may have stopped after a
    // dwell; restarting it lets the next tick see the outside position.
    if (e.eventComponent == &referenceComponent)
        startTimer (intervalMs);
}

void HoverZones::timerCallback()
{
    if (! referenceComponent.isShowing())
    {
        stopTimer();
        return;
    }

    update (getMousePosition(), getNumButtonsDown());
}

void HoverZones::update (juce::Point<int> p, int n)
{
    const auto local = p - referenceComponent.getScreenPosition();

    const auto linkedZone = [this] (const Zone& z) -> Zone*
    {
        if (! z.linkedZoneName)
            return nullptr;

        auto other = zones.find (z.linkedZoneName());
        return other != zones.end() ? &other->second : nullptr;
    };

    if (p.x == lastMouseX && p.y == lastMouseY && n == lastButtonsDown)
    {
        // With 50 ms ticks, 200 is not yet more than 200, so the fifth unchanged tick (250)
        // triggers entry.
        dwellTime += intervalMs;

        if (dwellTime > dwellMs && ! dwellHandled)
        {
            dwellHandled = true;

            for (auto& [name, z] : zones)
            {
                if (z.active)
                    continue;

                auto area = z.enterArea;

                if (auto* other = linkedZone (z))
                {
                    const auto overlap = other->enterArea.getIntersection (area);

                    // Areas that merely touch, such as x 0-10 and 10-20, intersect with zero width
                    // and stay separate.
                    if (overlap.getWidth() > 0 && overlap.getHeight() > 0)
                        area = area.getUnion (other->enterArea);
                }

                if (area.contains (local) && z.onEnter && z.onEnter())
                    z.active = true;
            }

            stopTimer();
        }

        return;
    }

    dwellTime = 0.0;
    dwellHandled = false;

    // Leaving with a button held changes nothing; the release alters n from 1 to 0, which counts
    // as a change and brings the check back here.
    if (! zones.empty() && n == 0)
    {
        for (auto& [name, z] : zones)
        {
            if (! z.active)
                continue;

            auto area = z.exitArea;

            if (auto* other = linkedZone (z); other != nullptr && other->active)
            {
                if (area.getWidth() < 1 || area.getHeight() < 1)
                    area = other->exitArea;
                else if (other->exitArea.getWidth() >= 1 && other->exitArea.getHeight() >= 1)
                    area = area.getUnion (other->exitArea);
            }

            if (! area.contains (local) && z.onExit && z.onExit())
                z.active = false;
        }
    }

    // Kept in screen coordinates, so a window moving under a resting mouse doesn't restart the
    // dwell.
    lastMouseX = p.x;
    lastMouseY = p.y;
    lastButtonsDown = n;
}
