// The engine's built-in four-band equaliser plug-in and its parameter class.
#pragma once

#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_StereoBiquadCascade.h>

#include <atomic>

namespace quorvelle_engine
{

//==============================================================================
/** A band setting of the equaliser: a frequency, a gain or a Q of one band, with the
    texts each kind shows and reads ("80 Hz", "+0.00 dB", "0.500").
*/
class EQAutomatableParameter  : public AutomatableParameter
{
public:
    /** band: 0 low shelf, 1 first peak, 2 second peak, 3 high shelf. */
    EQAutomatableParameter (const juce::String& paramID, const juce::String& name, AutomatableEditElement& owner,
                            float minimum, float maximum, int band, bool isGain, bool isFreq, bool isQ);
    ~EQAutomatableParameter() override;

    /** Frequency: rounded, then " Hz"; gain: "+" from 0 up, two decimals, " dB"; Q: three
        decimals.
    */
    juce::String valueToString (float value) const override;

    /** Frequency: the digits only ("1.5 kHz" gives 15); Q: the number; gain: -100 for a
        text holding "INF", else the number of the text's digits, points and minus signs.
    */
    float stringToValue (const juce::String& text) const override;

    const int bandIndex;
    const bool isGain, isFreq, isQ;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQAutomatableParameter)
};

//==============================================================================
/** A low shelf, two peaking bands and a high shelf in series on up to two channels, with
    an optional polarity inversion, as the plug-in type "4bandEq".

    Each band is a biquad of the Audio EQ Cookbook (designed in double precision and run as
    a state-variable section, which holds its response at any corner), redesigned
    by the audio thread at the start of the block after one of its settings changed; the
    four bands of both channels run together in one StereoBiquadCascade. The audio thread
    takes no lock: the other threads only raise flags (a setting changed, the rate changed
    and the filters are to start from silence), and the response that curve displays draw
    is measured from designs of their own (from the filters' impulse response) and cached
    until a setting changes. A band at exactly 0 dB is skipped and its filters keep their
    state.
*/
class EqualiserFilter  : public AudioFilter
{
public:
    explicit EqualiserFilter (const AudioFilterCreationInfo&);
    ~EqualiserFilter() override;

    static const char* xmlTypeName;

    juce::String getSelectableDescription() override        { return TRANS("4-Band Equaliser Plugin"); }
    juce::String getName() override                         { return TRANS("4-Band Equaliser"); }
    juce::String getPluginType() override                   { return xmlTypeName; }
    juce::String getShortName() override                    { return "EQ"; }
    juce::String getTooltip() override                      { return getName() + "$equaliserplugin"; }
    int getNumOutputChannels (int numInputs) override       { return std::min (numInputs, 2); }
    bool needsWholeBlocks() override                        { return false; }
    bool neverThrowsWhileProcessing() override              { return true; }

    /** Copies the thirteen settings that the tree holds and that differ. */
    void restorePluginStateFromValueTree (const juce::ValueTree&) override;

    void initialiseFilter (const AudioNodePrepareInfo&) override;
    void deinitialiseFilter() override {}
    void applyToBuffer (const AudioRenderContext&) override;

    //==============================================================================
    /** The gain in dB at a frequency, read from the cached response (message thread). */
    float getDBGainAtFrequency (float frequencyHz);

    /** Sets every band to its default through its parameter; the polarity stays. */
    void resetToFlat();

    //==============================================================================
    juce::CachedValue<float> loFreq, loGain, loQ, hiFreq, hiGain, hiQ,
                             midFreq1, midGain1, midQ1, midFreq2, midGain2, midQ2;
    juce::CachedValue<bool> phaseInvert;

    /** The twelve band parameters in their list order: per band frequency, gain, Q;
        bands low, first peak, second peak, high.
    */
    AutomatableParameter::Ptr bandParameters[4][3];

    /** Highest design frequency, as a fraction of the sample rate: settings above it are
        designed at it, so that no band is made from a frequency at or past half the
        sample rate (where the cookbook biquads turn unstable).
    */
    static constexpr double maxFrequencyRatio = 0.49;

    /** Lowest design frequency: a setting below it (there is none in the parameters'
        range) is designed at it.
    */
    static constexpr double minDesignFrequency = 2.0;

protected:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

private:
    /** A band's coefficients for its current settings (any thread). */
    StereoBiquadCascade::Design designBand (int band) const;
    float bandGain (int band) const noexcept;

    // The filters and the settings they were designed from belong to the audio thread.
    StereoBiquadCascade cascade { 4 };
    float lastDesigned[4][3] {};
    std::atomic<bool> resetPending { true };
    std::atomic<bool> bandStale[4] { { true }, { true }, { true }, { true } };
    std::atomic<float> designRate { 44100.0f };

    // The response table belongs to the message thread.
    juce::Array<juce::Point<float>> responseTable;
    std::atomic<bool> responseStale { true };
    juce::dsp::FFT fft { 10 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqualiserFilter)
};

} // namespace quorvelle_engine
