// One 128-sample stereo block through an LV2 plug-in (x42's balance, from Debian's
// x42-plugins) hosted in the plug-in host child, against the same plug-in in this
// process: the difference is the round trip over the shared-memory channel (request,
// wake-up of the child's lane thread, reply). Skipped when the plug-in is not installed.

#include <benchmark/benchmark.h>
#include "quorvelle_BenchBlocks.h"
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/plugins/host/quorvelle_PluginProcessManager.h>

using namespace quorvelle_engine;

namespace
{
    // Runs one measurement routine for two benchmarks, which differ only in how the plug-in
    // instance is created. The routine looks the plug-in up, creates and prepares it, then times
    // identical processing of a noise block that is refilled on each pass. A failed lookup or
    // creation marks the run as skipped and returns before the timed loop.
    constexpr int hostBenchBlockSize = 128;
    constexpr double hostBenchSampleRate = 44100.0;
    constexpr const char* balanceURI = "http://gareus.org/oss/lv2/balance";

    enum class Where { inChild, inThisProcess };

    void runBalance (benchmark::State& state, Where where)
    {
        auto* manager = FilterManager::getInstance();
        manager->initialise();

        juce::OwnedArray<juce::PluginDescription> found;

        // LV2 plug-ins are identified by URI, not by file path. The list also stays empty when no
        // LV2 format is registered, so that case takes the same skip below.
        for (auto* format : manager->pluginFormatManager.getFormats())
            if (format->getName() == "LV2")
                format->findAllTypesForFile (found, balanceURI);

        if (found.isEmpty())
        {
            state.SkipWithError ("x42's balance (x42-plugins) is not installed");
            return;
        }

        juce::String error;
        auto instance = where == Where::inChild
                          ? PluginProcessManager::createHostedInstance (*found.getFirst(), hostBenchSampleRate, hostBenchBlockSize, error)
                          : manager->pluginFormatManager.createPluginInstance (*found.getFirst(), hostBenchSampleRate, hostBenchBlockSize, error);

        if (instance == nullptr)
        {
            // The joined string is a temporary that lives until the call ends, long enough for its
            // raw pointer to be read.
            state.SkipWithError (("the plug-in could not be made: " + error).toRawUTF8());
            return;
        }

        instance->prepareToPlay (hostBenchSampleRate, hostBenchBlockSize);

        const auto input = quorvelle_bench::makeNoiseBlock (hostBenchBlockSize);
        juce::AudioBuffer<float> buffer (2, hostBenchBlockSize);

        juce::MidiBuffer midi;
        midi.ensureSize (256);

        for (auto _ : state)
        {
            // processBlock works in place, so the buffer holds the previous output. Without fresh
            // input, the plug-in's gain would compound from pass to pass.
            buffer.copyFrom (0, 0, input, 0, 0, hostBenchBlockSize);
            buffer.copyFrom (1, 0, input, 1, 0, hostBenchBlockSize);
            // The plug-in may leave events in the buffer, and these would otherwise be fed back as
            // input.
            midi.clear();
            instance->processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0)[hostBenchBlockSize - 1]);
        }

        // Inverting the rate gives counted time / (iterations * block length). A block lasts 128 /
        // 44100 s, about 2.9 ms, so 29 microseconds counted per block gives about 0.01.
        state.counters["budget"] = benchmark::Counter (hostBenchBlockSize / hostBenchSampleRate, benchmark::Counter::kIsIterationInvariantRate
                                                                                 | benchmark::Counter::kInvert);
        instance->releaseResources();
        instance.reset();
    }
}

static void BM_BalanceBlockInPluginHost (benchmark::State& state)    { runBalance (state, Where::inChild); }
static void BM_BalanceBlockInThisProcess (benchmark::State& state)   { runBalance (state, Where::inThisProcess); }

BENCHMARK (BM_BalanceBlockInPluginHost);
BENCHMARK (BM_BalanceBlockInThisProcess);
