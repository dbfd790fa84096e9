// The choice, made once at start-up, between the effects' kernels for AVX2 and FMA and the
// x86-64 baseline (SSE2) ones, which every other processor runs.
#pragma once

#if defined (__x86_64__) || defined (__i386__)
 #include <immintrin.h>
#endif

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

#if defined (__x86_64__) || defined (__i386__)
/** The lanes that are finite, and 0 (flushNonFinite's 0) in place of the others: x - x is 0
    for a finite x alone (one taken as 0 below the normal range too), so that the test keeps
    no constants in registers beside a loop's own.
*/
__attribute__ ((target ("avx2"))) inline __m256 finiteLanes (__m256 x) noexcept
{
    return _mm256_and_ps (x, _mm256_cmp_ps (_mm256_sub_ps (x, x), _mm256_setzero_ps(), _CMP_EQ_OQ));
}
#endif

} // namespace quorvelle
