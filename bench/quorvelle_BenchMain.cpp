// The benchmarks' main: JUCE's message manager exists for the whole run, as in the
// application, so that engine objects behave as they do there.

#include <benchmark/benchmark.h>
#include <quorvelle_engine/quorvelle_JuceHeaders.h>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    juce::DeletedAtShutdown::deleteAll();
    return 0;
}
