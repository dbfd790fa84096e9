// The forms in which the effects' vector steps are compiled.
#pragma once

namespace quorvelle_engine
{

/** The forms in which the effects' vector steps are compiled, each for processors of a
    kind: with fused multiply-adds for those with AVX and FMA, the baseline steps compiled
    for AVX for those with AVX alone, the x86-64 baseline for every one. An effect with no
    form of its own for a kind runs the one it has for the kind below (the baseline for AVX
    alone). best: the form for this processor. processorRuns and kernelsToRun
    (quorvelle_AudioUtilities.h) say which the processor runs.
*/
enum class VectorKernels { best, fused, avx, baseline };

} // namespace quorvelle_engine
