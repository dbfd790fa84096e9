#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

/** Shared between an edit that is built on a background thread and the code that waits
    for it: the loading thread writes progress and completed, the message thread polls
    them. Owned by the caller.
*/
struct LoadContext
{
    /** 0 when the edit starts initialising, 1 once its tracks exist. */
    std::atomic<float> progress { 0.0f };

    /** Set by the edit's constructor when loading finished without being cancelled. */
    std::atomic<bool> completed { false };

    /** The job that loads the edit; its should-stop flag tells whether the load was
        cancelled. May be null.
    */
    juce::ThreadPoolJob* job = nullptr;
};

} // namespace quorvelle_engine
