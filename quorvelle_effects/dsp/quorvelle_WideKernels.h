// The choice, made once at start-up, between the effects' kernels for AVX2 and FMA (some of
// them also for AVX-512) and the x86-64 baseline (SSE2) ones, which every other processor runs.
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

/** Whether this processor also runs AVX-512 (its foundation), which some kernels take for
    registers of sixteen floats or eight doubles.
*/
bool processorHas512BitKernels() noexcept;

/** Whether the kernels that have a 512-bit form take it now: the wide kernels are taken, the
    processor has AVX-512, and no Scoped256BitKernels holds it off. Each such kernel has an
    AVX2 form for the processors without it.
*/
bool use512BitKernels() noexcept;

/** While it lives, the kernels that have a 512-bit form take their AVX2 one, so that both
    can be compared on a processor with AVX-512. Not for use while audio runs on other threads.
*/
struct Scoped256BitKernels
{
    Scoped256BitKernels() noexcept;
    ~Scoped256BitKernels() noexcept;

    Scoped256BitKernels (const Scoped256BitKernels&) = delete;
    Scoped256BitKernels& operator= (const Scoped256BitKernels&) = delete;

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
