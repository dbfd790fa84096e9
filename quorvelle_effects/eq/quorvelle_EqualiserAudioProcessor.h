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
class EqualiserAudioProcessor  : public QuorvelleAudioProcessor,
                                 private juce::AudioProcessorValueTreeState::Listener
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

    /** Redesigns the bands whose parameters changed since the last time. */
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

    /** Reads the parameters again (bands, gains, solo band) when one of them moved since
        the last read or the sample rate changed; a block without a change reads none.
    */
    void updateSettings() noexcept;

    /** Counts a move of any parameter, on whichever thread set it. */
    void parameterChanged (const juce::String&, float) override;

    Band bands[numBands], soloLowPass, soloHighPass;
    double sampleRate = 44100.0;
    LinearRampedValue outputGain, soloGain;
    float outputGainDb = std::numeric_limits<float>::quiet_NaN(), soloGainDb = std::numeric_limits<float>::quiet_NaN();
    int soloBand = -1;

    // The parameters' moves counted, and the count at the last read of them; a new
    // sample rate makes the next block read them again.
    std::atomic<juce::uint32> parameterMoves { 0 };
    juce::uint32 movesRead = 0;
    bool settingsStale = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqualiserAudioProcessor)
};

} // namespace quorvelle
