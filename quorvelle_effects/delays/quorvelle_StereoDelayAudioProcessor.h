// The stereo delay: two lines with selectable sources, millisecond or tempo-synchronised
// times, feedback and cross-feed, pans, low and high cuts, and dry and wet levels.
#pragma once

#include "quorvelle_DelayPieces.h"
#include "../framework/quorvelle_LevelMeasurer.h"
#include "../framework/quorvelle_LinearRampedValue.h"
#include "../dsp/quorvelle_FilterDesign.h"

namespace quorvelle
{

/** "#QStereo Delay": a left and a right delay line of up to 5 s, each fed from a source
    (off, left, right, L + R, L - R), with feedback, cross-feed from the other line and a pan;
    the wet signal is band-limited per side and mixed with the dry input.
*/
class StereoDelayAudioProcessor  : public QuorvelleAudioProcessor,
                                 public DelayEditorFeeds
{
public:
    StereoDelayAudioProcessor();

    /** The type's description: 2 inputs, 2 outputs. */
    static EffectInfo getEffectInfo();

    enum Index
    {
        inputIndex, delaySyncIndex, lSourceIndex, lFeedbackIndex, lCrossFeedbackIndex, lDelayNoteIndex,
        lDelayOffsetIndex, lDelayMsIndex, lPanIndex, lLowCutIndex, lHighCutIndex, rSourceIndex, rFeedbackIndex,
        rCrossFeedbackIndex, rDelayNoteIndex, rDelayOffsetIndex, rDelayMsIndex, rPanIndex, rLowCutIndex,
        rHighCutIndex, dryIndex, wetIndex, numParameters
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

    /** The delay time of a side in milliseconds for the tempo, as refreshParameters sets it. */
    float getDelayMs (bool right, int numerator, double bpm) const;

    /** Input left and right, output left and right. */
    LevelMeasurer levelMeasurers[4];

private:
    float value (int i) const noexcept      { return parameterValues[i]->load (std::memory_order_relaxed); }
    void fillSource (int requested, int& current, const float* inL, const float* inR, float* destination, int n) noexcept;
    void renderSource (int source, const float* inL, const float* inR, float* destination, int n) noexcept;

    std::atomic<float>* parameterValues[numParameters] {};
    double sampleRate = 44100.0;
    int currentSource[2] { 0, 0 }, requestedSource[2] { 0, 0 };
    LinearRampedValue inputGain, leftFeedback, leftCrossFeedback, rightFeedback, rightCrossFeedback,
                      leftPan, rightPan, dry, wet;
    CosineRampedValue leftDelayTime, rightDelayTime;
    InterpolatingDelayLine leftLine, rightLine;
    DelayCutFilters leftCuts, rightCuts;
    juce::AudioBuffer<float> scratch { 4, 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoDelayAudioProcessor)
};

} // namespace quorvelle
