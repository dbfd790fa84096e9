// The text plug-in: a titled note in a plug-in chain that leaves the sound alone.
#pragma once

#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>

namespace quorvelle_engine
{

//==============================================================================
/** A note placed in a plug-in list, plug-in type "text": a title (shown as the
    plug-in's name) and a body of text. Blocks pass through unchanged.
*/
class TextFilter  : public AudioFilter
{
public:
    explicit TextFilter (const AudioFilterCreationInfo&);
    ~TextFilter() override;

    static const char* xmlTypeName;

    /** A new FILTER state of type "text" with no other property. */
    static juce::ValueTree create();

    juce::String getSelectableDescription() override        { return TRANS("Text Plugin"); }

    /** The title, or "Text Plugin" while it is empty. */
    juce::String getName() override;
    juce::String getPluginType() override                   { return xmlTypeName; }

    void initialiseFilter (const AudioNodePrepareInfo&) override    {}
    void deinitialiseFilter() override                              {}
    void applyToBuffer (const AudioRenderContext&) override         {}
    int getNumOutputChannels (int numInputs) override       { return numInputs; }
    bool producesAudioWithoutInput() override               { return false; }
    bool needsWholeBlocks() override                        { return false; }

    juce::CachedValue<juce::String> title, body;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextFilter)
};

} // namespace quorvelle_engine
