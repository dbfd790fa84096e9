#pragma once

// For tests that make the platform's web view in the test process.

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_app_test
{
    /** While it lives, web views made in this process run their engine in a child that
        JUCE starts from this executable (the test main hands the child's argument to the
        engine's main), as it does in the application. Without it JUCE would only fork
        the test process and run the engine in that copy, which a process with the
        test's threads does not survive.
    */
    struct ScopedWebViewChildFromExecutable
    {
        ScopedWebViewChildFromExecutable() : previous (juce::JUCEApplicationBase::createInstance)
        {
            // Never called: JUCE only asks whether it is set.
            juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
        }

        ~ScopedWebViewChildFromExecutable()     { juce::JUCEApplicationBase::createInstance = previous; }

        juce::JUCEApplicationBase::CreateInstanceFunction previous;
    };
}
