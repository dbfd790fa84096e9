// Biquads worked out four samples at a time: each block's outputs come from its inputs and
// the block before through precomputed columns, so that the work runs across the samples
// of a block (and both channels) in one wide register instead of waiting on the recursion
// from sample to sample.
#pragma once

namespace quorvelle
{

/** The columns of one biquad (transposed direct form II, y = b0 x + s1) for blocks of four
    samples. The outputs y[0..3] of a block are the sum over j of x[j] x fromInput[j], plus
    s1 x fromS1 + s2 x fromS2 of the state before the block; the state after it follows
    from the block's last two inputs and outputs as the recursion works it out. Worked out
    in double from the float coefficients.
*/
struct BiquadBlockForm
{
    static constexpr int length = 4;

    void design (float b0, float b1, float b2, float a1, float a2) noexcept;

    float fromInput[length][length];
    float fromS1[length], fromS2[length];
    float b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

/** One filter of a series for each of two channels. */
struct BiquadBlockStage
{
    const BiquadBlockForm* form[2];
    float s1[2], s2[2];    ///< the state of each channel, in and out
};

/** Filters a stereo block in place through up to four stages in series, each stage one
    block of four behind the one before so that their recursions overlap; the count%4
    samples at the end go sample by sample with the forms' coefficients and the given b0s.
    Uses AVX2 and FMA: call it only when useWideKernels().
*/
void runBiquadBlockSeries (BiquadBlockStage* stages, const float* b0s, int numStages,
                           float* left, float* right, int count) noexcept;

} // namespace quorvelle
