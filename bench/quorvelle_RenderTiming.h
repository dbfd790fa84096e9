// Timing one offline render of an edit for the render benchmarks.
#pragma once

#include <ctime>
#include <quorvelle_engine/model/export/quorvelle_Renderer.h>

namespace quorvelle_bench
{
    /** What one render took, on the wall clock and in the process's processor time. */
    struct RenderTime
    {
        bool completed = false;
        double wallSeconds = 0.0, cpuSeconds = 0.0;
    };

    /** Renders with the parameters on this thread and says how long it took. A render that
        does not complete leaves the renderer's message in error, or "the render did not
        complete" where the renderer gives none.
    */
    inline RenderTime timeRender (const quorvelle_engine::Renderer::Parameters& p, juce::String& error)
    {
        RenderTime t;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto cpuStart = std::clock();
        quorvelle_engine::Renderer::render ("Rendering", p, &error, &t.completed);
        t.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        t.cpuSeconds = (double) (std::clock() - cpuStart) / CLOCKS_PER_SEC;

        if (! t.completed && error.isEmpty())
            error = "the render did not complete";

        return t;
    }
}
