// The tape delay: two cross-fed lines whose read positions wow and flutter together, with a
// left/right trim, hiss on the echoes, low and high cuts and a dry/wet mix.
#pragma once

#include "quorvelle_DelayPieces.h"
#include "../framework/quorvelle_LevelMeasurer.h"
#include "../framework/quorvelle_LinearRampedValue.h"
#include "../dsp/quorvelle_FilterDesign.h"

namespace quorvelle
{

/** "#QTape Delay": each line's echo feeds the other line, so a one-sided input's echoes
    alternate between the sides; a slow and a fast sine move both read positions.
*/
class TapeDelayAudioProcessor  : public QuorvelleAudioProcessor,
                               public DelayEditorFeeds
{
public:
    TapeDelayAudioProcessor();

    /** The type's description: 2 inputs, 2 outputs. */
    static EffectInfo getEffectInfo();

    enum Index
    {
        inputIndex, delaySyncIndex, feedbackIndex, delayNoteIndex, delayNoteOffsetIndex, delayMsIndex,
        delayTrimIndex, wowFreqIndex, wowIntIndex, flutterFreqIndex, flutterIntIndex, noiseIndex,
        lowCutIndex, highCutIndex, dryIndex, wetIndex, numParameters
    };

    const char* getParameterIdentifier (int index) const override;
    void prepareEffect (double sampleRate, int blockSize) override;
    void processEffect (EffectProcessContext&) override;

    /** A bypassed block passes unchanged. */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using QuorvelleAudioProcessor::processBlockBypassed;

    bool hasEditor() const override                          { return true; }

    /** The effect's own editor, at its fixed size. */
    juce::AudioProcessorEditor* createEditor() override;

    /** Brings every target up to date for a bar of the numerator's beats at the tempo. */
    void refreshParameters (int numerator, double bpm);

    /** The delay time in milliseconds before the trim, as refreshParameters sets it. */
    float getDelayMs (int numerator, double bpm) const;

    /** Input left and right, output left and right. */
    LevelMeasurer levelMeasurers[4];

    /** Reseeds both hiss generators, so that a render can be repeated exactly. */
    void setNoiseSeed (juce::int64 seed)     { leftNoise.setSeed (seed); rightNoise.setSeed (seed + 1); }

private:
    /** A sine of -1 to 1 whose phase runs on at the rate it is given per sample. */
    struct SineOscillator
    {
        double phase = 0.0;

        /** The next n values into out; with no out, the phase alone runs on as far. */
        void process (float* out, int n, float hz, double sampleRate) noexcept
        {
            const double step = (double) hz / sampleRate;

            for (int i = 0; i < n; ++i)
            {
                // sin (2 pi phase) as a polynomial: the float std::sin gives, but where the
                // sine lies within about 1e-15 of halfway between two floats or of 0.
                if (out != nullptr)
                    out[i] = (float) CosineRampedValue::sineOfTurn (phase);

                // The phase is never below 0: under 1 its whole part is 0.
                phase += step;

                if (phase >= 1.0)
                    phase -= std::floor (phase);
            }
        }
    };

    float value (int i) const noexcept      { return parameterValues[i]->load (std::memory_order_relaxed); }
    /** juce::Random's own steps (juce_Random.cpp) inline, on a copy of its seed that goes
        back to it at the end: the same numbers, with no call for each.
    */
    struct Draws
    {
        explicit Draws (juce::Random& r) noexcept : random (r), seed (r.getSeed()) {}
        ~Draws()    { random.setSeed (seed); }

        float nextFloat() noexcept
        {
            seed = (juce::int64) ((((juce::uint64) seed) * multiplier + increment) & seedBits);
            return floatOf ((juce::uint64) seed);
        }

        /** juce::Random's float of a seed. It divides by 2^32, which is the same as this
            product by 2^-32 (a power of two) but takes far longer.
        */
        static float floatOf (juce::uint64 seed) noexcept
        {
            const auto result = static_cast<float> (static_cast<juce::uint32> ((int) (seed >> 16))) * (1.0f / 4294967296.0f);
            return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
        }

        static constexpr juce::uint64 multiplier = 0x5deece66dULL, increment = 11, seedBits = 0xffffffffffffULL;

        juce::Random& random;
        juce::int64 seed;

        JUCE_DECLARE_NON_COPYABLE (Draws)
    };

    /** Draws u and v from -1 to 1 until they fall inside the unit circle but not at its
        centre, as the polar method of normal numbers does: s = u^2 + v^2.
    */
    static void drawInsideCircle (Draws&, float& u, float& s) noexcept;

    /** n calls of drawInsideCircle, each one's u and s in turn into u and s, and the seed
        left where the calls would leave it.
    */
    static void drawInsideCircles (Draws&, float* u, float* s, int n) noexcept;

    std::atomic<float>* parameterValues[numParameters] {};
    float sampleRate = 44100.0f;
    LinearRampedValue inputGain, feedback, wowRate, flutterRate, wowDepth, flutterDepth, leftHiss, rightHiss, dry, wet;
    CosineRampedValue leftDelayTime, rightDelayTime;
    InterpolatingDelayLine leftLine, rightLine;
    DelayCutFilters leftCuts, rightCuts;
    juce::AudioBuffer<float> scratch { 5, 0 };
    SineOscillator wow, flutter;
    const float hissScale = 0.01f;
    juce::Random leftNoise, rightNoise;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapeDelayAudioProcessor)
};

} // namespace quorvelle
