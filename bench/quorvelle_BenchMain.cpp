// The benchmarks' main: JUCE's message manager exists for the whole run, as in the
// application, so that engine objects behave as they do there.

#include <benchmark/benchmark.h>
#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/plugins/host/quorvelle_PluginSlaveProcess.h>
#include "quorvelle_BenchChildModes.h"
#include "quorvelle_BenchSetUps.h"

#include <vector>

namespace quorvelle_bench
{
    static std::vector<std::function<void()>>& getReleases()
    {
        static std::vector<std::function<void()>> releases;
        return releases;
    }

    void releaseAtEndOfRun (std::function<void()> release)
    {
        getReleases().push_back (std::move (release));
    }

    void releaseSetUps()
    {
        auto& releases = getReleases();

        while (! releases.empty())
        {
            auto release = std::move (releases.back());
            releases.pop_back();
            release();
        }
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // The plug-in host benchmarks start this binary as their plug-in host child.
    if (argc > 1 && juce::String (argv[1]).startsWith (juce::String ("--") + quorvelle_engine::pluginHostProcessID + ":"))
    {
        if (! quorvelle_engine::PluginSlaveProcess::startIfRequested (argv[1]))
            return 1;

        juce::MessageManager::getInstance()->runDispatchLoop();
        return 0;
    }

    int childCode = 0;

    if (quorvelle_bench::runChildModeIfRequested (argc, argv, childCode))
    {
        juce::DeletedAtShutdown::deleteAll();
        return childCode;
    }

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    quorvelle_bench::releaseSetUps();
    benchmark::Shutdown();
    juce::DeletedAtShutdown::deleteAll();
    return 0;
}
