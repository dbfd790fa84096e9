// The suite's three-band crossover: three band-passes, each on its own pair of outputs.
#pragma once

#include "../framework/quorvelle_QuorvelleAudioProcessor.h"
#include "../framework/quorvelle_LevelMeasurer.h"
#include "../framework/quorvelle_LinearRampedValue.h"
#include "../filters/quorvelle_DspFilter.h"
#include "../filters/quorvelle_AnalyserFeeds.h"

namespace quorvelle
{

//==============================================================================
/** "#QCrossover": two inputs, six outputs. Band b (1 to 3) is a Butterworth band-pass of
    1/Q octaves around its frequency, order 2 x Slope + 2 (1 to 10), delivered on outputs
    2(b-1) and 2(b-1)+1 (with a mono input, on output b-1); a band not switched on carries
    the unfiltered input. An output gain follows on all channels.
*/
class CrossoverAudioProcessor  : public QuorvelleAudioProcessor
{
public:
    static constexpr int numBands = 3;
    static constexpr int numParameters = 20;
    enum { outputGainIndex = 18, analyserModeIndex = 19 };

    CrossoverAudioProcessor();
    ~CrossoverAudioProcessor() override;

    static EffectInfo getEffectInfo();

    const char* getParameterIdentifier (int index) const override;
    void prepareEffect (double sampleRate, int blockSize) override;
    void processEffect (EffectProcessContext&) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout&) const override;

    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    /** The band-pass order of a Slope value: 2 x slope + 2, held within 1 to 10. */
    static int getOrderForSlope (int slope) noexcept;

    /** The design parameters of a band: the 1/Q-octave span around the frequency, its
        arithmetic centre (held between 10 Hz and half the rate) and its width.
    */
    static Dsp::ParameterSet getBandParameters (double sampleRate, double frequency, double q, int order) noexcept;

    /** A one-channel band-pass design of up to order 10, unsmoothed or gliding over 1000
        samples.
    */
    static std::unique_ptr<Dsp::Filter> createBandDesign (bool smoothed);

    /** Input left and right, then the six outputs. */
    LevelMeasurer levelMeasurers[8];

    std::atomic<float>* parameterValues[numParameters] {};
    /** The input feed, the processed feed, and the listeners told the sample rate. */
    AnalyserFeeds analysers;
    BufferGenerator& preAnalyser = analysers.preAnalyser;
    BufferGenerator& postAnalyser = analysers.postAnalyser;

    /** The band (0 to 2) whose output feeds postAnalyser; negative stops that feed. */
    std::atomic<int> analysedBand { 0 };

    double getSampleRate() const noexcept   { return sampleRate; }

private:
    struct Band
    {
        FilterSettings settings;
        DspFilter filters[2];
    };

    void updateBands();

    Band bands[numBands];
    double sampleRate = 44100.0;
    LinearRampedValue outputGain;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CrossoverAudioProcessor)
};

} // namespace quorvelle
