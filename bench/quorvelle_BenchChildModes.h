// Benchmarks that time something in a fresh process: such a benchmark starts this binary
// again with "--child:<name>", and the main runs the function registered under that name
// instead of the benchmarks.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace quorvelle_bench
{
    /** The argument that makes this binary run the named mode. */
    inline std::string childModeArgument (const std::string& name)    { return "--child:" + name; }

    inline std::map<std::string, std::function<int()>>& childModes()
    {
        static std::map<std::string, std::function<int()>> modes;
        return modes;
    }

    /** Registers a mode at static initialisation: `static ChildMode mode ("name", run);` */
    struct ChildMode
    {
        ChildMode (const std::string& name, std::function<int()> run)    { childModes()[name] = std::move (run); }
    };

    /** When the first argument names a registered mode, runs it and gives its exit code
        in code; false otherwise.
    */
    inline bool runChildModeIfRequested (int argc, char** argv, int& code)
    {
        if (argc < 2)
            return false;

        const std::string argument (argv[1]);

        for (auto& [name, run] : childModes())
            if (argument == childModeArgument (name))
            {
                code = run();
                return true;
            }

        return false;
    }
}
