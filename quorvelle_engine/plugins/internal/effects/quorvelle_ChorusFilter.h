// The engine's built-in chorus plug-in.
#pragma once

#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>

namespace quorvelle_engine
{

//==============================================================================
/** A sine-modulated delay per channel (20 ms plus up to the depth) mixed with the dry
    signal by an equal-power crossfade, as the plug-in type "chorus". The second channel's
    modulation runs ahead by width × π. Its settings are not automatable.

    The lines are made for the deepest setting when the plug-in is prepared, so a change
    of depth while playing never allocates; settings are read limited to the ranges the
    chorus's editor offers (a speed of 0 would never move).
*/
class ChorusFilter  : public AudioFilter
{
public:
    explicit ChorusFilter (const AudioFilterCreationInfo&);
    ~ChorusFilter() override;

    static const char* xmlTypeName;

    static constexpr float maxDepthMs = 20.0f;

    juce::String getSelectableDescription() override        { return TRANS("Chorus Plugin"); }
    juce::String getName() override                         { return TRANS("Chorus"); }
    juce::String getPluginType() override                   { return xmlTypeName; }
    juce::String getShortName() override                    { return getName(); }
    int getNumOutputChannels (int numInputs) override       { return std::min (numInputs, 2); }
    bool needsWholeBlocks() override                        { return false; }

    /** Copies the four settings that the tree holds and that differ. */
    void restorePluginStateFromValueTree (const juce::ValueTree&) override;

    void initialiseFilter (const AudioNodePrepareInfo&) override;
    void deinitialiseFilter() override;
    void applyToBuffer (const AudioRenderContext&) override;

    /** The line length in samples for a depth at a sample rate. */
    static int getLineLength (float depthMs, double rate) noexcept;

    /** The modulation phase (radians, kept within 0 … 2π) and the write position. */
    float getPhase() const noexcept                         { return phase; }
    int getWritePosition() const noexcept                   { return writePosition; }

    juce::CachedValue<float> depthMs, width, mixProportion, speedHz;

private:
    juce::AudioBuffer<float> lines;
    int writePosition = 0, capacity = 0;
    float phase = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChorusFilter)
};

} // namespace quorvelle_engine
