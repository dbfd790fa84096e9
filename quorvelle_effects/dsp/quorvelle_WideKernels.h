// The choice, made once at start-up, between the effects' kernels for AVX2 and FMA and the
// x86-64 baseline (SSE2) ones, which every other processor runs.
#pragma once

namespace quorvelle
{

/** Whether this processor runs AVX2 and FMA (asked of the processor once). */
bool processorHasWideKernels() noexcept;

/** Whether the effects take their AVX2 and FMA kernels now: the processor has them and no
    ScopedBaselineKernels holds them off.
*/
bool useWideKernels() noexcept;

/** While it lives, the effects take their baseline kernels on any processor, so that both
    paths can be compared on one machine. Not for use while audio runs on other threads.
*/
struct ScopedBaselineKernels
{
    ScopedBaselineKernels() noexcept;
    ~ScopedBaselineKernels() noexcept;

    ScopedBaselineKernels (const ScopedBaselineKernels&) = delete;
    ScopedBaselineKernels& operator= (const ScopedBaselineKernels&) = delete;

private:
    bool previous;
};

} // namespace quorvelle
