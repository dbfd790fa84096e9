// The engine's built-in phaser plug-in.
#pragma once

#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>

namespace quorvelle_engine
{

//==============================================================================
/** Four first-order all-pass stages per channel with feedback, as the plug-in type
    "phaser": their corner sweeps exponentially between 100 Hz and 100 × 2^depth Hz and
    back, and their output is added to the input. Its settings are not automatable; they
    are read limited to the ranges its editor offers.
*/
class PhaserFilter  : public AudioFilter
{
public:
    explicit PhaserFilter (const AudioFilterCreationInfo&);
    ~PhaserFilter() override;

    static const char* xmlTypeName;

    juce::String getSelectableDescription() override        { return TRANS("Phaser Plugin"); }
    juce::String getName() override                         { return TRANS("Phaser"); }
    juce::String getPluginType() override                   { return xmlTypeName; }
    int getNumOutputChannels (int numInputs) override       { return std::min (numInputs, 2); }
    bool needsWholeBlocks() override                        { return false; }

    /** Copies the three settings that the tree holds and that differ. */
    void restorePluginStateFromValueTree (const juce::ValueTree&) override;

    void initialiseFilter (const AudioNodePrepareInfo&) override;
    void deinitialiseFilter() override {}
    void applyToBuffer (const AudioRenderContext&) override;

    /** The sweep: wp stands for a corner of wp × sampleRate / π Hz. */
    double getSweepValue() const noexcept                   { return wp; }
    double getSweepFactor() const noexcept                  { return sweepFactor; }
    double getMinimumSweepValue() const noexcept            { return minWp; }

    juce::CachedValue<float> depth, rate, feedback;

private:
    double stages[2][8] {};
    double wp = 0.0, sweepFactor = 1.0, minWp = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhaserFilter)
};

} // namespace quorvelle_engine
