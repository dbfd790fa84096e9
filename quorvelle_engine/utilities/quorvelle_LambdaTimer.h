#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <functional>

namespace quorvelle_engine
{

/** A timer whose every tick calls the function its owner set, or does nothing when
    none is set. Started and stopped like any juce::Timer.
*/
class LambdaTimer  : public juce::Timer
{
public:
    LambdaTimer() = default;
    explicit LambdaTimer (std::function<void()> f) : callback (std::move (f)) {}
    ~LambdaTimer() override   { stopTimer(); }

    void timerCallback() override
    {
        if (callback)
            callback();
    }

    std::function<void()> callback;

private:
    JUCE_DECLARE_NON_COPYABLE (LambdaTimer)
};

} // namespace quorvelle_engine
