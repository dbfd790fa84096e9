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
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
       #else
        return false;
       #endif
    }

    std::atomic<bool> baselineHeld { false };
}

bool processorHasWideKernels() noexcept
{
    static const bool has = askProcessor();
    return has;
}

bool useWideKernels() noexcept
{
    return processorHasWideKernels() && ! baselineHeld.load (std::memory_order_relaxed);
}

ScopedBaselineKernels::ScopedBaselineKernels() noexcept
    : previous (baselineHeld.exchange (true))
{
}

ScopedBaselineKernels::~ScopedBaselineKernels() noexcept
{
    baselineHeld = previous;
}

} // namespace quorvelle
