// The suite's five-band equaliser with band solo and two analyser feeds.
#pragma once

#include "../framework/quorvelle_QuorvelleAudioProcessor.h"
#include "../framework/quorvelle_LevelMeasurer.h"
#include "../framework/quorvelle_LinearRampedValue.h"
#include "quorvelle_StereoBiquad.h"
#include "../filters/quorvelle_AnalyserFeeds.h"

namespace quorvelle
{

//==============================================================================
/** "#QEqualiser": five biquad bands in series (each with state, frequency, gain, Q, shape
    and slope), an output gain, and a solo mode that plays one band's region through a
    high-pass and/or low-pass at Solo Gain. Feeds preAnalyser with the input and
    postAnalyser with the result before the output gain.
*/
class EqualiserAudioProcessor  : public QuorvelleAudioProcessor
{
public:
    static constexpr int numBands = 5;
    static constexpr int numParameters = 34;
    enum { outputGainIndex = 30, soloBandIndex = 31, soloGainIndex = 32, analyserModeIndex = 33 };

    EqualiserAudioProcessor();
    ~EqualiserAudioProcessor() override;

    static EffectInfo getEffectInfo();

    const char* getParameterIdentifier (int index) const override;
    void prepareEffect (double sampleRate, int blockSize) override;
    void processEffect (EffectProcessContext&) override;
    void releaseResources() override;

    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    /** Redesigns the bands whose parameters changed since the last block. */
    void updateBands();

    /** The slopes in dB per octave that the Slope parameter indexes. */
    static const juce::Array<int>& getSlopes();

    /** "Off", "Pre", "Post", "Pre & Post". */
    static juce::StringArray getAnalyserModeNames();

    /** Input left, input right, output left, output right. */
    LevelMeasurer levelMeasurers[4];

    std::atomic<float>* parameterValues[numParameters] {};
    /** The input feed, the processed feed, and the listeners told the sample rate. */
    AnalyserFeeds analysers;
    BufferGenerator& preAnalyser = analysers.preAnalyser;
    BufferGenerator& postAnalyser = analysers.postAnalyser;

    double getSampleRate() const noexcept   { return sampleRate; }

private:
    struct Band
    {
        FilterSettings settings;
        StereoBiquad filter;
    };

    void designBand (Band&, const FilterSettings&);

    /** Gives the output and solo gains the targets of their parameters when these moved. */
    void updateGains();

    Band bands[numBands], soloLowPass, soloHighPass;
    double sampleRate = 44100.0;
    LinearRampedValue outputGain, soloGain;
    float outputGainDb = std::numeric_limits<float>::quiet_NaN(), soloGainDb = std::numeric_limits<float>::quiet_NaN();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqualiserAudioProcessor)
};

} // namespace quorvelle
