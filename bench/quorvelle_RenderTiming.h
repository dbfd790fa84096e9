// Timing one offline render of an edit for the render benchmarks.
#pragma once

#include <benchmark/benchmark.h>
#include <ctime>
#include <quorvelle_engine/model/export/quorvelle_Renderer.h>
#include <quorvelle_engine/playback/quorvelle_MixerThreadPool.h>
#include "quorvelle_TestSupport.h"
#include "quorvelle_TestEdits.h"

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

    /** Renders the whole edit into the WAV file on the processor count (which stays set)
        and reads the file back into bytes.
    */
    inline RenderTime renderOnProcessors (quorvelle_engine::Edit& edit, const juce::File& file, double rate, double seconds,
                                          int numCpus, juce::MemoryBlock& bytes, juce::String& error)
    {
        quorvelle_test::TestCallouts::get().numCpus = numCpus;
        quorvelle_engine::MultiCPU::updateNumCPUs();

        auto p = quorvelle_test::wholeEditWaveRender (edit, file, rate, seconds);
        const auto time = timeRender (p, error);
        bytes.reset();
        p.destFile.loadFileAsData (bytes);
        return time;
    }

    /** What the renders of a benchmark's iterations took together. */
    struct RenderTotals
    {
        int renders = 0;
        double wallSeconds = 0.0, cpuSeconds = 0.0;

        /** Seconds of audio per second of wall time. */
        double realTimeFactor (double seconds) const      { return wallSeconds > 0.0 ? renders * seconds / wallSeconds : 0.0; }

        /** Seconds of audio per second of the process's processor time. */
        double cpuRealTimeFactor (double seconds) const   { return cpuSeconds > 0.0 ? renders * seconds / cpuSeconds : 0.0; }
    };

    /** Runs a processor-count benchmark's iterations: render (numCpus, bytes, error), which
        returns a RenderTime, renders once an iteration, and every render must give the bytes
        of one processor's render (made first when it is not there yet); a render that fails
        or differs ends the benchmark with an error. The processor count is one afterwards.
    */
    template <typename RenderFunction>
    RenderTotals runProcessorCountRenders (benchmark::State& state, int numCpus, juce::MemoryBlock& oneProcessorRender,
                                           RenderFunction&& render)
    {
        RenderTotals totals;
        juce::String error;
        juce::MemoryBlock bytes;

        if (oneProcessorRender.isEmpty() && numCpus != 1)
            render (1, oneProcessorRender, error);

        for (auto _ : state)
        {
            const RenderTime time = render (numCpus, bytes, error);
            totals.wallSeconds += time.wallSeconds;
            totals.cpuSeconds += time.cpuSeconds;
            ++totals.renders;

            if (error.isNotEmpty())
            {
                state.SkipWithError (error.toRawUTF8());
                break;
            }

            if (oneProcessorRender.isEmpty())
                oneProcessorRender = bytes;

            if (bytes.getSize() < 1000 || bytes != oneProcessorRender)
            {
                state.SkipWithError ("the rendered file differs from the one rendered with one processor");
                break;
            }
        }

        state.counters["mixerThreads"] = (double) quorvelle_engine::MultiCPU::MixerThreadPool::getInstance().getNumThreads();
        quorvelle_test::TestCallouts::get().numCpus = 1;
        quorvelle_engine::MultiCPU::updateNumCPUs();
        return totals;
    }
}
