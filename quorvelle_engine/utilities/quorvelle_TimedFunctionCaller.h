#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <functional>

namespace quorvelle_engine
{

/** Calls a function once, after a delay, on the message thread, unless the watched
    component is deleted first.

    Create it with new and forget it: it deletes itself when the timer fires (after the
    call), when the component is deleted (without the call), or at shutdown with the
    other DeletedAtShutdown objects (without the call). Message thread only.
*/
class TimedFunctionCaller  : public juce::DeletedAtShutdown,
                             private juce::Timer,
                             private juce::ComponentListener
{
public:
    TimedFunctionCaller (juce::Component& componentToWatch, std::function<void()> f, int delayMilliseconds);
    ~TimedFunctionCaller() override;

private:
    juce::WeakReference<juce::Component> component;
    std::function<void()> function;

    void timerCallback() override;
    void componentBeingDeleted (juce::Component&) override;
    void detachFromComponent();

    JUCE_DECLARE_NON_COPYABLE (TimedFunctionCaller)
};

} // namespace quorvelle_engine
