// The engine's built-in echo plug-in.
#pragma once

#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>

namespace quorvelle_engine
{

//==============================================================================
/** One feedback delay line per channel (at most two) as the plug-in type "delay": a delay
    time in whole milliseconds, a feedback gain in dB (-30 dB and below is none) and an
    equal-power wet/dry mix.

    A sample comes back after exactly L = sampleRate × length / 1000 samples, and again
    every L samples, each time times the feedback gain. The lines are made for the
    longest delay (maxLengthMs) when the plug-in is prepared, so a change of length while
    playing never allocates; lengths are limited to 1 sample … maxLengthMs.
*/
class DelayFilter  : public AudioFilter
{
public:
    explicit DelayFilter (const AudioFilterCreationInfo&);
    ~DelayFilter() override;

    static const char* xmlTypeName;

    /** The longest delay the lines hold: the longest the delay's editor offers. */
    static constexpr int maxLengthMs = 1000;

    juce::String getSelectableDescription() override        { return TRANS("Delay Plugin"); }
    juce::String getName() override                         { return TRANS("Delay"); }
    juce::String getPluginType() override                   { return xmlTypeName; }
    int getNumOutputChannels (int numInputs) override       { return std::min (numInputs, 2); }
    bool needsWholeBlocks() override                        { return false; }

    /** Copies feedback, mix and length when the tree holds them and they differ. */
    void restorePluginStateFromValueTree (const juce::ValueTree&) override;

    void initialiseFilter (const AudioNodePrepareInfo&) override;
    void deinitialiseFilter() override;
    void resetFilter() override;
    void applyToBuffer (const AudioRenderContext&) override;

    /** The delay in samples at a sample rate for the current length, limited as above. */
    int getDelaySamples (double rate) const noexcept;

    juce::CachedValue<float> feedback, mix;
    juce::CachedValue<int> length;
    AutomatableParameter::Ptr feedbackParameter, mixParameter;

private:
    juce::AudioBuffer<float> lines;
    int writePosition = 0;
    int capacity = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayFilter)
};

} // namespace quorvelle_engine
