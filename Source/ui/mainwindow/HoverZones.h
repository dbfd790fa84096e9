// The named areas of an edit tab that show a part of it when the mouse rests near an
// edge, and hide it again when the mouse leaves.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <map>

//==============================================================================
/** The hover zones of one edit tab. Each zone has a narrow enter area, a wider exit
    area (both kept in the tab's coordinates), an enter and an exit callback and
    optionally the name of a linked zone. A zone is entered when the mouse has rested in
    its enter area for more than 200 ms and its enter callback agrees; it is left as
    soon as the mouse is outside its exit area with no button held and its exit callback
    agrees. While a linked zone is active, the exit areas of both count as one.

    It watches the mouse over the tab and everything in it; its 50 ms timer runs only
    while the mouse moves there. Message thread only.
*/
class HoverZones  : private juce::Timer,
                    private juce::MouseListener
{
public:
    explicit HoverZones (juce::Component& referenceComponent);
    ~HoverZones() override;

    using Callback = std::function<bool()>;
    using LinkedZoneName = std::function<juce::String()>;

    /** False when there is no zone of that name; otherwise whether it has an enter or
        an exit callback.
    */
    bool hasZoneCallbacks (const juce::String& name) const;

    /** Creates the zone when missing and keeps copies of the callbacks. */
    void setZoneCallbacks (const juce::String& name, Callback onEnter, Callback onExit, LinkedZoneName linkedZone);

    /** Callbacks for a zone that slides in a part shown while the flag is set: entering
        sets the flag, when the user lets panels show and hide themselves and it is not
        set yet; leaving clears it. The flag must outlive the zone.
    */
    void setShowFlagCallbacks (const juce::String& name, juce::CachedValue<bool>& flag, LinkedZoneName linkedZone);

    /** Creates the zone when missing; the areas are given in the component's coordinates. */
    void setZoneArea (const juce::String& name, const juce::Component& component,
                      juce::Rectangle<int> enterArea, juce::Rectangle<int> exitArea);

    /** Removes the zone with its callbacks, when there is one. */
    void removeZone (const juce::String& name);

    struct Zone
    {
        bool active = false;
        juce::Rectangle<int> enterArea, exitArea;
        Callback onEnter, onExit;
        LinkedZoneName linkedZoneName;
    };

    /** The zone of that name, or null. */
    const Zone* findZone (const juce::String& name) const;

    /** One tick: what the timer does, with the mouse position (screen) and the number of
        mouse sources with a button down given.
    */
    void update (juce::Point<int> screenPosition, int numButtonsDown);

    static constexpr int intervalMs = 50;
    static constexpr double dwellMs = 200.0;

    /** The mouse as the timer reads it; replaceable by tests. */
    std::function<juce::Point<int>()> getMousePosition = []
    {
        return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    };
    std::function<int()> getNumButtonsDown = []
    {
        return juce::Desktop::getInstance().getNumDraggingMouseSources();
    };

private:
    juce::Component& referenceComponent;
    std::map<juce::String, Zone> zones;
    int lastMouseX = 0, lastMouseY = 0, lastButtonsDown = 0;
    double dwellTime = 0.0;
    bool dwellHandled = false;

    void timerCallback() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoverZones)
};
