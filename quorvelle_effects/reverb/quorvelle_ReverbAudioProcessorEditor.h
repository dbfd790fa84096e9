// The reverb's editor: nine knobs between a waterfall of the response's spectra and the
// response wave, with meters at the sides.
#pragma once

#include "../editor/quorvelle_QuorvelleAudioProcessorEditor.h"
#include "../editor/quorvelle_EffectMeterSet.h"
#include "quorvelle_ReverbSampleWave.h"

namespace quorvelle
{

/** 1000 x 400: the waterfall across the top half, the knobs in the middle, the wave at
    the bottom, both graphs fed by the editor's ReverbSampleWave.
*/
class ReverbAudioProcessorEditor  : public QuorvelleAudioProcessorEditor
{
public:
    explicit ReverbAudioProcessorEditor (ReverbAudioProcessor&);
    ~ReverbAudioProcessorEditor() override;

    void resized() override;

    /** The spectra of the response, oldest at the upper right, later ones stepping down
        and to the left; 500 Hz to 20 kHz.
    */
    class ReverbFreqResponseComponent  : public juce::Component,
                                         private juce::ChangeListener
    {
    public:
        ReverbFreqResponseComponent (ReverbAudioProcessor&, ReverbSampleWave::Ptr);
        ~ReverbFreqResponseComponent() override;

        void paint (juce::Graphics&) override;

        /** The number of spectra the last paint drew. */
        int numStripsDrawn = 0;

    private:
        void changeListenerCallback (juce::ChangeBroadcaster*) override    { repaint(); }

        ReverbAudioProcessor& processor;
        ReverbSampleWave::Ptr wave;
        const float lowestFrequency = 500.0f, highestFrequency = 20000.0f;
    };

    /** The response wave up to its decay time, as one min-max bar per column. */
    class ReverbResponseComponent  : public juce::Component,
                                     private juce::ChangeListener
    {
    public:
        ReverbResponseComponent (ReverbAudioProcessor&, ReverbSampleWave::Ptr);
        ~ReverbResponseComponent() override;

        void paint (juce::Graphics&) override;

    private:
        void changeListenerCallback (juce::ChangeBroadcaster*) override    { repaint(); }

        ReverbAudioProcessor& processor;
        ReverbSampleWave::Ptr wave;
    };

    EffectMeterSet meters;
    juce::Array<juce::Slider*> knobs;
    ReverbSampleWave::Ptr sampleWave;
    std::unique_ptr<ReverbFreqResponseComponent> frequencyResponse;
    std::unique_ptr<ReverbResponseComponent> response;
};

} // namespace quorvelle
