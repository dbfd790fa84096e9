// The engine's built-in low-pass or high-pass filter plug-in.
#pragma once

#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_StereoBiquadCascade.h>

namespace quorvelle_engine
{

//==============================================================================
/** One second-order Butterworth section (12 dB per octave) per channel on up to two
    channels, low-pass or high-pass, as the plug-in type "lowpass". After filtering every
    sample closer to 0 than 2^-18 becomes 0 and every sample is limited to ±3.

    The cut-off frequency is automatable; "mode" chooses the kind: exactly "highpass"
    gives the high-pass filter, any other text the low-pass one.
*/
class LowPassFilter  : public AudioFilter
{
public:
    explicit LowPassFilter (const AudioFilterCreationInfo&);
    ~LowPassFilter() override;

    static const char* xmlTypeName;

    juce::String getSelectableDescription() override        { return TRANS("Low/High-Pass Filter"); }
    juce::String getName() override                         { return "LPF/HPF"; }
    juce::String getPluginType() override                   { return xmlTypeName; }
    juce::String getShortName() override                    { return "HP/LP"; }
    int getNumOutputChannels (int numInputs) override       { return std::min (numInputs, 2); }
    bool needsWholeBlocks() override                        { return false; }

    void initialiseFilter (const AudioNodePrepareInfo&) override;
    void deinitialiseFilter() override {}
    void applyToBuffer (const AudioRenderContext&) override;

    /** Highest design frequency as a fraction of the sample rate (see EqualiserFilter). */
    static constexpr double maxFrequencyRatio = 0.49;

    juce::CachedValue<float> frequency;
    juce::CachedValue<juce::String> mode;
    AutomatableParameter::Ptr frequencyParameter;

private:
    void updateFilters();

    StereoBiquadCascade filters { 1 };   // one section, both channels
    juce::SpinLock filterLock;           // keeps a design on another thread from tearing a block
    float lastFrequency = 0.0f;
    bool lastHighPass = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LowPassFilter)
};

} // namespace quorvelle_engine
