// The processor's instruction sets, asked once.
#include "quorvelle_WideKernels.h"
#include <atomic>

namespace quorvelle
{

namespace
{
    bool askProcessor() noexcept
    {
       #if defined (__x86_64__) || defined (__i386__)
        __builtin_cpu_init();
        // Both are required: a processor with AVX2 but no FMA answers false and stays on the
        // baseline.
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
       #else
        return false;
       #endif
    }

    bool askProcessorFor512Bits() noexcept
    {
       #if defined (__x86_64__) || defined (__i386__)
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx512f");
       #else
        return false;
       #endif
    }

    // Shared by the whole process, so a scope on one thread changes the choice on every thread.
    std::atomic<bool> baselineHeld { false }, narrowHeld { false };
}

bool processorHasWideKernels() noexcept
{
    // The static keeps the first answer, and its initialisation is thread-safe.
    static const bool has = askProcessor();
    return has;
}

bool useWideKernels() noexcept
{
    return processorHasWideKernels() && ! baselineHeld.load (std::memory_order_relaxed);
}

bool processorHas512BitKernels() noexcept
{
    static const bool has = askProcessorFor512Bits();
    return has;
}

bool use512BitKernels() noexcept
{
    // Holding the baseline also turns this off, through useWideKernels(); narrowHeld alone leaves
    // the 256-bit choice untouched.
    return useWideKernels() && processorHas512BitKernels() && ! narrowHeld.load (std::memory_order_relaxed);
}

ScopedBaselineKernels::ScopedBaselineKernels() noexcept
    : previous (baselineHeld.exchange (true))
{
}

ScopedBaselineKernels::~ScopedBaselineKernels() noexcept
{
    // Restores what the constructor found, so an inner nested scope puts back true and only the
    // outermost puts back false. Scopes must therefore end in reverse order.
    baselineHeld = previous;
}

Scoped256BitKernels::Scoped256BitKernels() noexcept
    : previous (narrowHeld.exchange (true))
{
}

Scoped256BitKernels::~Scoped256BitKernels() noexcept
{
    narrowHeld = previous;
}

} // namespace quorvelle
