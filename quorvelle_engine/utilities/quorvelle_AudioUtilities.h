#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/utilities/quorvelle_VectorKernels.h>

namespace quorvelle_engine
{

/** The value the denormal guard adds to (or fills into) samples. */
constexpr float denormalGuardValue = 4.5e-8f;

/** Adds the guard value to every sample of the range of every channel; a buffer
    flagged clear has the range filled with it instead and is no longer flagged clear.
    Real-time safe.
*/
void addDenormalGuard (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

/** Adds one source channel into one destination channel with a gain moving linearly
    from startGain towards endGain. A source flagged clear adds nothing. Real-time safe.
*/
void addFromWithGainRamp (juce::AudioBuffer<float>& dest, const juce::AudioBuffer<float>& source,
                          int destChannel, int destStartSample,
                          int sourceChannel, int sourceStartSample,
                          float startGain, float endGain, int numSamples) noexcept;

/** True when the processor runs AVX instructions. The engine is built for the x86-64
    baseline; its loops compiled for AVX alone are called only where this is true.
*/
bool processorHasAvx() noexcept;

/** True when the processor runs AVX and fused multiply-add instructions. */
bool processorHasAvxAndFma() noexcept;

/** True when the processor runs the instructions of the form (best and baseline always). */
bool processorRuns (VectorKernels) noexcept;

/** The form that runs when this one is asked for: the form itself where the processor runs
    it, otherwise (and for best) the processor's own: fused, avx or baseline. Never best.
*/
VectorKernels kernelsToRun (VectorKernels) noexcept;

/** True when the processor runs SSSE3 instructions. */
bool processorHasSsse3() noexcept;

/** True when the processor runs AVX2 instructions. */
bool processorHasAvx2() noexcept;

/** False when a sample of the range of any channel is infinite or not a number.
    Real-time safe.
*/
bool allSamplesFinite (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

/** A level as text: "+" for levels of 0 and above, the level with that many decimals and
    " dB"; "-INF dB" when the level is at or below the silence threshold.
*/
juce::String getGainDbText (float levelDb, int numDecimalPlaces, float silenceThresholdDb);

/** "Centre", or the pan with three decimals and "Left" or "Right" (translated). */
juce::String getPanString (float pan);

/** "+3 semitones", "-1 semitone", "+2.50 semitones" … (translated). */
juce::String getSemitonesAsString (double semitones);

/** The translated names of the pan laws, optionally preceded by "(Use Default)". */
juce::StringArray getPanLawDescription (bool includeDefault);

/** Clears the crash guard "deadMansPedal" and writes the properties file. */
void clearDeadMansPedal();

} // namespace quorvelle_engine
