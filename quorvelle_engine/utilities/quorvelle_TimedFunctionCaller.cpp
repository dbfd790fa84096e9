#include <quorvelle_engine/utilities/quorvelle_TimedFunctionCaller.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

TimedFunctionCaller::TimedFunctionCaller (juce::Component& componentToWatch, std::function<void()> f, int delayMilliseconds)
    : component (&componentToWatch), function (std::move (f))
{
    componentToWatch.addComponentListener (this);
    startTimer (delayMilliseconds);
}

TimedFunctionCaller::~TimedFunctionCaller()
{
    detachFromComponent();
    function = nullptr;
    stopTimer();
}

void TimedFunctionCaller::detachFromComponent()
{
    if (auto* c = component.get())
        c->removeComponentListener (this);

    component = nullptr;
}

void TimedFunctionCaller::timerCallback()
{
    CRASH_TRACER;
    stopTimer();

    // Detach before calling: the function may delete the component, and that must not
    // delete this object a second time.
    detachFromComponent();

    if (function)
        function();

    delete this;
}

void TimedFunctionCaller::componentBeingDeleted (juce::Component& c)
{
    c.removeComponentListener (this);
    component = nullptr;
    delete this;
}

} // namespace quorvelle_engine
