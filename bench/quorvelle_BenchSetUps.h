// What the benchmarks keep for the whole run (edits, projects, media made once).

#pragma once

#include <functional>
#include <utility>

namespace quorvelle_bench
{
    /** Adds a release to those that releaseSetUps runs. */
    void releaseAtEndOfRun (std::function<void()>);

    /** Runs the releases, the last added first. The benchmarks' main calls it once they
        have run, while the engine's singletons and the framework still exist: a set-up
        kept in a function static would go only after them, closing an edit whose timers
        and singletons had gone.
    */
    void releaseSetUps();

    /** A set-up made on first use, kept until releaseSetUps. */
    template <typename T, typename... Args>
    T& keepForRun (Args&&... args)
    {
        auto* setUp = new T (std::forward<Args> (args)...);
        releaseAtEndOfRun ([setUp] { delete setUp; });
        return *setUp;
    }
}
