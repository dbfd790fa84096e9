// Costs of the engine foundations that sit on hot paths: a crash-trace scope,
// opened by nearly every function, and a scratch-buffer loan,
// taken by audio rendering code for every block.

#include <benchmark/benchmark.h>
#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/utilities/quorvelle_AudioScratchBuffer.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

using namespace quorvelle_engine;

namespace
{
    [[gnu::noinline]] int tracedLeaf (int x)
    {
        CRASH_TRACER;
        return x + 1;
    }

    [[gnu::noinline]] int tracedNested (int x)
    {
        CRASH_TRACER;
        return tracedLeaf (x) + tracedLeaf (x + 1);
    }
}

// One CRASH_TRACER scope opened and closed. With ->Threads (n) every thread does the
// same at once, so the one list lock is contended.
static void BM_CrashTraceScope (benchmark::State& state)
{
    int x = 0;

    for (auto _ : state)
    {
        x = tracedLeaf (x);
        benchmark::DoNotOptimize (x);
    }

    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_CrashTraceScope)->Threads (1)->Threads (2)->Threads (4)->Threads (8)->UseRealTime();

// Three scopes, two of them nested in the first (the list holds up to two of this
// thread's records at once).
static void BM_CrashTraceNestedScopes (benchmark::State& state)
{
    int x = 0;

    for (auto _ : state)
    {
        x = tracedNested (x);
        benchmark::DoNotOptimize (x);
    }

    state.SetItemsProcessed (state.iterations() * 3);
}
BENCHMARK (BM_CrashTraceNestedScopes)->Threads (1)->Threads (4)->UseRealTime();

// A scope opened while other scopes of other threads stay open on the list (the pop
// searches from the oldest end, so long-lived entries of other threads lengthen it).
static void BM_CrashTraceScopeBehindOpenScopes (benchmark::State& state)
{
    std::vector<CrashTraceEntry> others ((size_t) state.range (0));

    for (auto& e : others)
        pushCrashTraceEntry (e);

    int x = 0;

    for (auto _ : state)
    {
        x = tracedLeaf (x);
        benchmark::DoNotOptimize (x);
    }

    for (auto& e : others)
        popCrashTraceEntry (e);

    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_CrashTraceScopeBehindOpenScopes)->Arg (0)->Arg (16)->Arg (64);

// A loan from a warm pool (a free record of sufficient size exists): the common case,
// no allocation. With ->Threads (n) the loans of several threads contend for the
// pool's lock.
static void BM_ScratchBufferLoanWarm (benchmark::State& state)
{
    {
        AudioScratchBuffer warm (2, 512);   // builds the pool outside the timing
    }

    const int numChannels = (int) state.range (0);
    const int numSamples = (int) state.range (1);

    for (auto _ : state)
    {
        AudioScratchBuffer s (numChannels, numSamples);
        benchmark::DoNotOptimize (s.buffer.getWritePointer (0));
    }

    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_ScratchBufferLoanWarm)->Args ({ 2, 512 })->Args ({ 8, 4096 })
    ->Threads (1)->Threads (4)->UseRealTime();

// Eight loans held at once, then returned: the whole initial pool in use.
static void BM_ScratchBufferEightNestedLoans (benchmark::State& state)
{
    {
        AudioScratchBuffer warm (2, 512);
    }

    for (auto _ : state)
    {
        AudioScratchBuffer a (2, 512), b (2, 512), c (2, 512), d (2, 512),
                           e (2, 512), f (2, 512), g (2, 512), h (2, 512);
        benchmark::DoNotOptimize (h.buffer.getWritePointer (1));
    }

    state.SetItemsProcessed (state.iterations() * 8);
}
BENCHMARK (BM_ScratchBufferEightNestedLoans);
