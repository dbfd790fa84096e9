// The editors of the chorus, the flanger and the bit crusher: title bar, a row of knobs
// with names and readouts, buttons for the choice parameters, meters at the sides, and
// the bit crusher's graph of what it does to a sine.
#pragma once

#include "../editor/quorvelle_QuorvelleAudioProcessorEditor.h"
#include "../editor/quorvelle_EffectMeterSet.h"
#include "../editor/quorvelle_ParamButton.h"
#include "quorvelle_ChorusAudioProcessor.h"
#include "quorvelle_FlangerAudioProcessor.h"
#include "quorvelle_BitCrusherAudioProcessor.h"

namespace quorvelle
{

//==============================================================================
/** 650 x 206: delay, depth, rate and mix knobs, then the "Sine" and "Triangle" buttons. */
class ChorusAudioProcessorEditor  : public QuorvelleAudioProcessorEditor
{
public:
    explicit ChorusAudioProcessorEditor (ChorusAudioProcessor&);

    void resized() override;

    EffectMeterSet meters;
    juce::Array<juce::Slider*> knobs;
    juce::Array<ParamButton*> shapeButtons;
};

//==============================================================================
/** 700 x 206: gain; delay, depth and rate; mix and feedback, in three groups of knobs. */
class FlangerAudioProcessorEditor  : public QuorvelleAudioProcessorEditor
{
public:
    explicit FlangerAudioProcessorEditor (FlangerAudioProcessor&);

    void resized() override;

    EffectMeterSet meters;
    juce::Array<juce::Slider*> knobs;
};

//==============================================================================
/** 1000 x 206: drive, resolution and downsampling knobs on the left, the graph between
    the meters in the middle, the clip-level slider and the "Clip", "Fold" and "Wrap"
    buttons on the right.
*/
class BitCrusherAudioProcessorEditor  : public QuorvelleAudioProcessorEditor
{
public:
    explicit BitCrusherAudioProcessorEditor (BitCrusherAudioProcessor&);
    ~BitCrusherAudioProcessorEditor() override;

    void resized() override;

    /** One cycle of a sine across the width, run through a crusher state of its own with
        the current settings and drawn over guide lines; recomputed when a parameter
        changes or the size does.
    */
    class BitCrusherGraph  : public juce::Component,
                             private juce::Value::Listener,
                             private juce::AsyncUpdater
    {
    public:
        explicit BitCrusherGraph (BitCrusherAudioProcessor&);
        ~BitCrusherGraph() override;

        void paint (juce::Graphics&) override;
        void resized() override                           { triggerAsyncUpdate(); }

        /** The processed wave, one sample per pixel column (computed when painted). */
        const juce::AudioBuffer<float>& getWave() const   { return wave; }

        /** Fills the wave for the current width when it is empty. */
        void computeWave();

    private:
        void valueChanged (juce::Value&) override        { triggerAsyncUpdate(); }
        void handleAsyncUpdate() override;

        BitCrusherAudioProcessor& processor;
        juce::Value values[BitCrusherAudioProcessor::numParameters];
        juce::AudioBuffer<float> wave;
    };

    EffectMeterSet meters;
    juce::Array<juce::Slider*> knobs;
    juce::Slider* clipSlider = nullptr;
    juce::Array<ParamButton*> modeButtons;
    std::unique_ptr<BitCrusherGraph> graph;
};

} // namespace quorvelle
