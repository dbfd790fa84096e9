// The reverb editor's offline response: a noise burst rendered through an engine of its
// own on a worker thread, its wave, decay time and spectra handed to the message thread.
#pragma once

#include "quorvelle_ReverbAudioProcessor.h"
#include "../filters/quorvelle_BufferGenerator.h"

namespace quorvelle
{

//==============================================================================
/** Watches every reverb parameter and, 15 ms after the last change, renders 0.5 s of
    noise and 20 s of tail at 44.1 kHz with the current settings on its own worker. The
    results replace the shown ones as a whole on the message thread, after which the
    change listeners are called. An interrupted computation leaves the shown results.
*/
class ReverbSampleWave  : public juce::ReferenceCountedObject,
                          public juce::ChangeBroadcaster,
                          private juce::ThreadPoolJob,
                          private juce::Value::Listener,
                          private BufferGenerator::Listener,
                          private juce::Timer
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ReverbSampleWave>;

    static constexpr double sampleRate = 44100.0;
    static constexpr int burstSamples = 22050;
    static constexpr int renderedSamples = 904050;
    static constexpr int responseSamples = 882000;

    explicit ReverbSampleWave (ReverbAudioProcessor&);
    ~ReverbSampleWave() override;

    /** The shown response wave, mono, 44.1 kHz, from the end of the burst. */
    const juce::AudioBuffer<float>& getWave() const noexcept      { return wave; }

    /** The shown spectra, one per 2048 samples of the wave, oldest first. */
    const juce::OwnedArray<juce::AudioBuffer<float>>& getSpectra() const noexcept   { return spectra; }

    /** The shown decay time in samples (whole seconds below -50 dB); 0 when not found. */
    int getDecaySamples() const noexcept                           { return decaySamples; }

    /** The number of computations finished and taken so far. */
    int getNumResults() const noexcept                             { return numResults; }

    /** Whether a computation is waiting for its timer or running. */
    bool isComputing() const;

private:
    struct Results
    {
        juce::AudioBuffer<float> wave;
        juce::OwnedArray<juce::AudioBuffer<float>> spectra;
        int decaySamples = 0;
    };

    void valueChanged (juce::Value&) override                     { startTimer (15); }
    void timerCallback() override;
    JobStatus runJob() override;
    void newSpectrum (const float* magnitudes, int numBins, double rate) override;

    /** Renders and analyses into the results; false when asked to stop. */
    bool renderResponse (Results&);
    void takeResults (Results&);

    juce::ThreadPool pool { 1, 0, juce::Thread::Priority::background };
    ReverbAudioProcessor& processor;
    juce::AudioBuffer<float> wave;
    juce::OwnedArray<juce::AudioBuffer<float>> spectra;
    int decaySamples = 0;
    int numResults = 0;
    juce::OwnedArray<juce::Value> parameterValues;
    Results* collecting = nullptr;       // the worker's results while it pushes spectra
    juce::WeakReference<ReverbSampleWave> self;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ReverbSampleWave)
    JUCE_DECLARE_NON_COPYABLE (ReverbSampleWave)
};

} // namespace quorvelle
