#pragma once

#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolAutomatableParameter.h>

namespace quorvelle_engine
{

//==============================================================================
/** A folder track's VCA fader, a plug-in of type "vca". It leaves the audio that passes
    through it alone: the volume plug-ins of the audio tracks inside the folder read its
    level and add it to their own faders.
*/
class VcaFilter  : public AudioFilter
{
public:
    explicit VcaFilter (const AudioFilterCreationInfo&);
    ~VcaFilter() override;

    static const char* xmlTypeName;

    /** A new default state: a FILTER of type "vca". */
    static juce::ValueTree create();

    //==============================================================================
    juce::String getSelectableDescription() override        { return getName(); }
    juce::String getName() override                         { return TRANS("VCA"); }
    juce::String getPluginType() override                   { return xmlTypeName; }
    bool needsWholeBlocks() override                        { return false; }
    bool canBeAddedToClip() override                        { return false; }
    bool canBeAddedToRack() override                        { return false; }

    /** Only a VCA on a submix folder goes with the selection's copy and delete; on a plain
        folder the VCA belongs to the folder itself.
    */
    bool mayBeCopiedOrDeleted() override;

    /** Copies `volume` when the tree holds it. */
    void restorePluginStateFromValueTree (const juce::ValueTree&) override;

    void initialiseFilter (const AudioNodePrepareInfo&) override   {}
    void deinitialiseFilter() override                              {}
    void applyToBuffer (const AudioRenderContext&) override         {}

    //==============================================================================
    /** The fader's level in dB at an edit time: from its automation curve when the curve
        has points, else from its current value; -100 for position 0. Audio thread safe.
    */
    float getVcaDb (double editTime) const;

    /** The mute button of the VCA (message thread). */
    void muteOrUnmute();

    juce::CachedValue<float> volume;
    AutomatableParameter::Ptr vcaParameter;

private:
    float levelBeforeMuteDb = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VcaFilter)
};

} // namespace quorvelle_engine
