// The interaction timers' glides and the one timer that repaints for all of them.
#include "quorvelle_InteractionTimer.h"

namespace quorvelle
{

//==============================================================================
class InteractionTimer::UpdateCaller  : public juce::Timer
{
public:
    ~UpdateCaller() override        { stopTimer(); }

    // A timer whose state changes again in mid-glide is already listed and stays listed once.
    void add (InteractionTimer* t)
    {
        timers.addIfNotAlreadyThere (t);
        startTimer (40);
    }

    void remove (InteractionTimer* t)
    {
        timers.removeFirstMatchingValue (t);

        if (timers.isEmpty())
            stopTimer();
    }

    bool contains (const InteractionTimer* t) const     { return timers.contains (const_cast<InteractionTimer*> (t)); }

    void timerCallback() override
    {
        // Each timer listed when the tick began is handled once, whatever the callbacks do.
        const auto listed = timers;
        juce::Array<InteractionTimer*> finished;
        const auto now = juce::Time::getApproximateMillisecondCounter();

        for (auto* t : listed)
        {
            // A callback earlier in this tick may have removed or destroyed this timer. The copied
            // pointer is therefore only compared with the live list before it is followed.
            if (! timers.contains (t))
                continue;

            for (auto* e : t->entries)
            {
                // The safe pointer turns null when a registered component is deleted, so
                // components need not unregister.
                if (e->component == nullptr)
                    continue;

                if (e->repaint)
                    e->component->repaint();

                if (e->relayout)
                    e->component->resized();
            }

            // The check comes after the repaints, so a glide that has run out still gets a last
            // repaint at its final level before it leaves the list.
            if ((float) (now - t->startTime) * 0.001f > t->glideSeconds)
                finished.add (t);
        }

        for (auto* t : finished)
            remove (t);
    }

private:
    juce::Array<InteractionTimer*> timers;
};

//==============================================================================
namespace
{
    juce::SpinLock sharedLock;
    int numUsers = 0;
    InteractionTimer::UpdateCaller* shared = nullptr;
}

InteractionTimer::InteractionTimer()
    : startTime (juce::Time::getApproximateMillisecondCounter())
{
    const juce::SpinLock::ScopedLockType sl (sharedLock);

    if (numUsers++ == 0)
        shared = new UpdateCaller();

    updateCaller = shared;
}

InteractionTimer::~InteractionTimer()
{
    // Must come before the count drops: this object still counts as a user, so the shared updater
    // is sure to exist, and no tick can reach the entries once it is off the list.
    updateCaller->remove (this);
    entries.clear();

    const juce::SpinLock::ScopedLockType sl (sharedLock);

    if (--numUsers == 0)
    {
        delete shared;
        shared = nullptr;
    }
}

void InteractionTimer::addComponent (juce::Component* c)
{
    auto* e = entries.add (new Entry());
    e->component = c;
}

float InteractionTimer::getLevelAt (juce::uint32 timeMs) const noexcept
{
    // States outside 0 to 2 use the nearest level, so a state of 5 glides to 1.
    const float target = levels[juce::jlimit (0, 2, state)];

    if (target == startLevel)
        return target;

    // The signed cast makes a time slightly before the start negative, which limits to 0, and the
    // unsigned subtraction survives a wrap of the counter. Going from 0.5 to 1, the level after
    // 165 ms is 0.75.
    const float progress = juce::jlimit (0.0f, 1.0f, (float) (juce::int32) (timeMs - startTime) * 0.001f / glideSeconds);
    return startLevel + (target - startLevel) * progress;
}

void InteractionTimer::setState (int newState)
{
    if (newState == state)
        return;

    // Has to be read while state, startLevel and startTime still describe the old glide; taken any
    // later, an interrupted glide would jump instead of continuing from the level on screen.
    startLevel = getLevelAt (juce::Time::getApproximateMillisecondCounter());
    previousState = state;
    state = newState;
    startTime = juce::Time::getApproximateMillisecondCounter();
    updateCaller->add (this);
}

bool InteractionTimer::isGliding() const
{
    // Stays true until the first tick after the glide's end, so it can outlast the glide a little.
    return updateCaller->contains (this);
}

bool InteractionTimer::hasSharedUpdater()
{
    const juce::SpinLock::ScopedLockType sl (sharedLock);
    return shared != nullptr;
}

bool InteractionTimer::isSharedTimerRunning()
{
    const juce::SpinLock::ScopedLockType sl (sharedLock);
    return shared != nullptr && shared->isTimerRunning();
}

} // namespace quorvelle
