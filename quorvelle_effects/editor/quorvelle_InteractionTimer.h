// A level between 0 and 1 that glides to a new target when the user's interaction with a
// part of a component changes, with one shared timer repainting while any glide runs.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle
{

/** States 0 (idle), 1 (pointer over) and 2 (pressed) have the levels 0, 0.5 and 1; a change
    of state glides from the level reached to the new state's level over 0.33 s, during
    which the registered components are repainted every 40 ms by one timer shared by all
    interaction timers of the process. Message thread only.
*/
class InteractionTimer
{
public:
    InteractionTimer();
    ~InteractionTimer();

    /** Registers a component to repaint while a glide runs; no check for duplicates. */
    void addComponent (juce::Component*);

    /** Starts a glide towards the state's level; nothing when the state is unchanged. */
    void setState (int newState);

    int getState() const noexcept                       { return state; }

    /** The level reached now. */
    float getLevel() const                              { return getLevelAt (juce::Time::getApproximateMillisecondCounter()); }

    /** The level reached at a time of the approximate millisecond counter. */
    float getLevelAt (juce::uint32 timeMs) const noexcept;

    /** Whether the shared timer lists this one as gliding. */
    bool isGliding() const;

    /** Whether a shared updater exists, and whether its timer runs (for tests). */
    static bool hasSharedUpdater();
    static bool isSharedTimerRunning();

    class UpdateCaller;

    juce::uint32 startTime;
    int previousState = 0, state = 0;
    float levels[3] { 0.0f, 0.5f, 1.0f };
    float startLevel = 0.0f;
    float glideSeconds = 0.33f;

private:
    struct Entry
    {
        juce::Component::SafePointer<juce::Component> component;
        bool repaint = true, relayout = false;
    };

    UpdateCaller* updateCaller = nullptr;
    juce::OwnedArray<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InteractionTimer)
};

} // namespace quorvelle
