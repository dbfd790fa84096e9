// The engine's built-in reverb plug-in.
#pragma once

#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>

namespace quorvelle_engine
{

//==============================================================================
/** JUCE's juce::Reverb as the plug-in type "reverb", driven by six automatable settings
    (room size, damping, wet and dry level, width, freeze mode). While its input is silent
    (within ±0.000125) and its output has been silent for longer than the network's
    longest delay, it skips processing.
*/
class ReverbFilter  : public AudioFilter
{
public:
    explicit ReverbFilter (const AudioFilterCreationInfo&);
    ~ReverbFilter() override;

    static const char* xmlTypeName;

    /** The level within which a block counts as silent (about -78 dB). */
    static constexpr float silenceLevel = 0.000125f;

    juce::String getSelectableDescription() override        { return TRANS("Reverb Plugin"); }
    juce::String getName() override                         { return TRANS("Reverb"); }
    juce::String getPluginType() override                   { return xmlTypeName; }
    int getNumOutputChannels (int numInputs) override       { return std::min (numInputs, 2); }
    bool needsWholeBlocks() override                        { return false; }

    /** Copies the six settings that the tree holds and that differ. */
    void restorePluginStateFromValueTree (const juce::ValueTree&) override;

    void initialiseFilter (const AudioNodePrepareInfo&) override;
    void deinitialiseFilter() override {}
    void resetFilter() override                             { reverb.reset(); }
    void applyToBuffer (const AudioRenderContext&) override;

    /** Longer than the reverb network's longest path to its output (JUCE's longest comb
        and all-pass lines with the stereo spread come to about 50 ms).
    */
    static constexpr double longestDelaySeconds = 0.06;

    /** True when the output has been silent for longer than longestDelaySeconds. */
    bool isSilent() const noexcept                          { return silent; }

    juce::CachedValue<float> roomSize, damp, wet, dry, width, mode;
    AutomatableParameter::Ptr roomSizeParameter, dampingParameter, wetParameter, dryParameter,
                              widthParameter, modeParameter;

private:
    bool silent = true;
    int silentSamples = 0;
    juce::Reverb reverb;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbFilter)
};

} // namespace quorvelle_engine
