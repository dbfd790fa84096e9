// The application's one animator: moves and fades components, and drives value
// animations whose callback lays something out for a progress between 0 and 1.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

//==============================================================================
/** One process-wide animator on a 20 ms timer, at most one task per component.

    A component animation moves the component (or a snapshot of it, the proxy) to its
    target bounds and opacity; a value animation calls its callback with the distance
    covered (0 to 1) on every tick and once more with 1 at the end. Asking again for a
    component that is animating retargets its task from where it is.

    It sends a change message (asynchronously) whenever a task is added or ends.
    Message thread only.
*/
class AdvancedComponentAnimator  : public juce::ChangeBroadcaster,
                                   private juce::Timer,
                                   private juce::DeletedAtShutdown
{
public:
    /** The animator, made on first use. */
    static AdvancedComponentAnimator& getInstance();

    /** The animator when it exists, else null. */
    static AdvancedComponentAnimator* getInstanceWithoutCreating() noexcept;

    ~AdvancedComponentAnimator() override;

    /** The callback of a value animation: the component and the distance covered;
        returning false ends the animation.
    */
    using ValueCallback = std::function<bool (juce::Component*, float)>;

    /** Moves and fades the component to the bounds and opacity over the duration. */
    void animateComponent (juce::Component*, juce::Rectangle<int> finalBounds, float finalAlpha,
                           int durationMs, bool useProxy, double startSpeed, double endSpeed);

    /** Calls the callback on every tick for the duration. */
    void animateValue (juce::Component*, ValueCallback, int durationMs, double startSpeed, double endSpeed);

    /** True while a task for the component exists. */
    bool isAnimating (const juce::Component*) const;

    /** The distance covered at a time fraction (0 <= t < 1) for a speed profile made
        from the start and end speeds.
    */
    static double getDistance (double t, double startSpeed, double endSpeed);

    /** One tick with the elapsed milliseconds given (what the timer does with the clock). */
    void advance (int elapsedMs);

    /** The number of tasks. */
    int getNumTasks() const noexcept            { return tasks.size(); }

    /** The millisecond counter the timer reads; replaceable by tests. */
    std::function<juce::uint32()> now = [] { return juce::Time::getMillisecondCounter(); };

    static constexpr int intervalMs = 20;

private:
    AdvancedComponentAnimator() = default;

    struct AnimationTask;
    juce::OwnedArray<AnimationTask> tasks;
    juce::uint32 lastTime = 0;

    AnimationTask* findOrCreateTask (juce::Component*);
    void startTimerIfNeeded();
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdvancedComponentAnimator)
};
