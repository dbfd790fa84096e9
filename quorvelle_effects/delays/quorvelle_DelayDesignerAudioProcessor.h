// The delay designer: twenty delay taps, each with its own delay, cut filters, pitch shift,
// pan, width, channel swap and level, one of them optionally fed back into all the others.
#pragma once

#include "quorvelle_DelayPieces.h"
#include "../framework/quorvelle_LevelMeasurer.h"
#include "../framework/quorvelle_LinearRampedValue.h"

namespace quorvelle
{

/** "#QEcho Workbench": every tap reads the stereo input back after its own delay (in
    milliseconds, or in grid steps with swing while "sync" is on), filters, pitch-shifts,
    pans, widens or narrows, swaps and scales it; the taps' sum is mixed with the dry
    input. The chosen feedback tap is processed first and its output, times the feedback
    gain, is added to the input of every tap, its own included.

    The editor reads the raw parameter values (through parameterState), lastPositionInfo
    (tempo and numerator only), the level measurers and the live audio feed of
    DelayEditorFeeds; it is told of a new lastPositionInfo as a change listener.
*/
class DelayDesignerAudioProcessor  : public QuorvelleAudioProcessor,
                                     public DelayEditorFeeds,
                                     public juce::ChangeBroadcaster
{
public:
    DelayDesignerAudioProcessor();
    ~DelayDesignerAudioProcessor() override;

    /** The type's description: 2 inputs, 2 outputs. */
    static EffectInfo getEffectInfo();

    static constexpr int numTaps = 20;
    static constexpr int numTapParameters = 13;

    /** The field k of a tap's parameter: the tap t owns parameter index 13 t + k. */
    enum TapField
    {
        tapEnableField, delayMsField, delayIndexField, filterEnableField, lowCutField, highCutField,
        resonanceField, transposeEnableField, transposeField, flipField, panField, spreadField, levelField
    };

    /** The global parameters, after the taps' 260. */
    enum GlobalIndex
    {
        syncIndex = numTaps * numTapParameters, gridIndex, swingIndex, feedbackEnableIndex, feedbackLevelIndex,
        feedbackTapParameterIndex, dryIndex, wetIndex, numParameters
    };

    /** The parameter index of a tap's field. */
    static constexpr int getTapParameterIndex (int tap, int field) noexcept   { return tap * numTapParameters + field; }

    /** "Tap<t + 1><suffix>" for 0 to 259, the global identifiers for 260 to 267, empty
        text above. Safe from any thread; the texts never change.
    */
    const char* getParameterIdentifier (int index) const override;

    /** A rate of 0 counts as 44100 Hz; the block size is not used. Allocates the taps'
        delay lines (10.1 s each).
    */
    void prepareEffect (double sampleRate, int blockSize) override;
    void processEffect (EffectProcessContext&) override;

    /** A bypassed block passes unchanged and the delay lines are not fed. */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using QuorvelleAudioProcessor::processBlockBypassed;

    bool hasEditor() const override;

    /** The effect's own editor. */
    juce::AudioProcessorEditor* createEditor() override;

    /** Brings the feedback, mix and every tap up to date with the parameters, for a
        position whose tempo and time signature have their defaults applied.
    */
    void updateParameters (const juce::AudioPlayHead::CurrentPositionInfo&);

    /** A parameter's current value in its own units, as the audio thread reads it. */
    float getRawValue (int index) const noexcept   { return parameterValues[index]->load (std::memory_order_relaxed); }

    /** Input left and right, output left and right. */
    LevelMeasurer levelMeasurers[4];

    struct TapState;

    /** The tap of index 0 to 19. */
    TapState& getTap (int index) noexcept          { return *taps[index]; }

    /** The tap that is fed back, or -1 while feedback is off. */
    int getFeedbackTapIndex() const noexcept       { return feedbackTapIndex; }

private:
    std::atomic<float>* parameterValues[numParameters] {};
    juce::OwnedArray<TapState> taps;
    bool feedbackEnabled = false;
    int feedbackTapIndex = -1;
    LinearRampedValue feedbackGain, dryGain, wetGain;
    double sampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayDesignerAudioProcessor)
};

//==============================================================================
/** A tap's delay in seconds, between 0.005 and 10: its milliseconds while "sync" is not
    above 0, otherwise its grid steps at the position's tempo and numerator, odd steps moved
    by the swing. Any thread; no lock.
*/
float getTapDelaySeconds (int tap, const DelayDesignerAudioProcessor&, const juce::AudioPlayHead::CurrentPositionInfo&);

/** Writes a delay of seconds (brought into 0.005 .. 10) into the tap's milliseconds, or,
    while "sync" is on, the nearest grid step (the earlier one on a tie; never step 0),
    notifying the host. Message thread.
*/
void setTapDelaySeconds (int tap, DelayDesignerAudioProcessor&, const juce::AudioPlayHead::CurrentPositionInfo&, float seconds);

/** The length in seconds of a grid step: numerator x 59.999996 / bpm times the grid
    fraction (1/4 to 1/128; 1/4 for an index outside 0 to 10). A tempo that is not above 0
    counts as 120 and a numerator below 1 as 4.
*/
float getTapGridStepSeconds (int gridIndex, const juce::AudioPlayHead::CurrentPositionInfo&) noexcept;

} // namespace quorvelle
