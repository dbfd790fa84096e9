// The multiply-adds of the effects' vector steps, fused (one rounding) or not. Included by
// a file of steps once for each form of them: QUORVELLE_MULTIPLY_ADDS_FUSED says which
// (fused where the steps are compiled for AVX and FMA). Deliberately without an include
// guard.

/** a b + c: fused or not, as the form says. */
forcedinline __m128 mulAdd (__m128 a, __m128 b, __m128 c) noexcept
{
   #if QUORVELLE_MULTIPLY_ADDS_FUSED
    return _mm_fmadd_ps (a, b, c);
   #else
    return _mm_add_ps (_mm_mul_ps (a, b), c);
   #endif
}

forcedinline __m128d mulAdd (__m128d a, __m128d b, __m128d c) noexcept
{
   #if QUORVELLE_MULTIPLY_ADDS_FUSED
    return _mm_fmadd_pd (a, b, c);
   #else
    return _mm_add_pd (_mm_mul_pd (a, b), c);
   #endif
}

/** The lower lane of a b + c, the upper lane a's. */
forcedinline __m128d mulAddLower (__m128d a, __m128d b, __m128d c) noexcept
{
   #if QUORVELLE_MULTIPLY_ADDS_FUSED
    return _mm_fmadd_sd (a, b, c);
   #else
    return _mm_add_sd (_mm_mul_sd (a, b), c);
   #endif
}
