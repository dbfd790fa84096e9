// The MIDI patch bay plug-in: moves each MIDI channel to another channel or drops it.
#pragma once

#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>

#include <array>

namespace quorvelle_engine
{

//==============================================================================
/** Plug-in type "midipatchbay". Its "mappings" property holds the destination (1 to 16,
    0 drops) of each source channel 1 to 16 as decimal numbers separated by spaces;
    system messages are dropped, the engine's all-notes-off marker (0xFD) passes.
*/
class MidiPatchBayFilter  : public AudioFilter
{
public:
    /** Entry 0 belongs to system messages and is always 0; entry n is channel n's
        destination.
    */
    using MidiMappingTable = std::array<juce::int8, 17>;

    explicit MidiPatchBayFilter (const AudioFilterCreationInfo&);
    ~MidiPatchBayFilter() override;

    static const char* xmlTypeName;

    /** A new FILTER state of type "midipatchbay". */
    static juce::ValueTree createState();

    juce::String getSelectableDescription() override        { return TRANS("MIDI Patch Bay Plugin"); }
    juce::String getName() override                         { return TRANS("Patch Bay Plugin"); }
    juce::String getShortName() override                    { return TRANS("MIDIPatch"); }
    juce::String getPluginType() override                   { return xmlTypeName; }

    int getNumOutputChannels (int) override                 { return 0; }
    void getChannelNames (juce::StringArray*, juce::StringArray*) override {}
    bool takesAudioInput() override                         { return false; }
    bool takesMidiInput() override                          { return true; }
    bool canBeAddedToClip() override                        { return false; }
    bool needsWholeBlocks() override                        { return false; }

    void initialiseFilter (const AudioNodePrepareInfo&) override    {}
    void deinitialiseFilter() override                              {}
    void applyToBuffer (const AudioRenderContext&) override;

    /** The table that "mappings" holds: each number's low 8 bits, a missing or
        unreadable one as 0, the 17th and later ignored.
    */
    MidiMappingTable getMappings() const;

    /** Writes entries 1 to 16 to "mappings", with undo. */
    void setMappings (const MidiMappingTable&);

    /** The first entry whose destination is 1 to 16, as (index, destination); (-1, -1)
        when none is.
    */
    std::pair<int, int> getFirstMappedChannel() const;

    static MidiMappingTable identityMappings();

protected:
    void valueTreeChanged() override;

private:
    juce::CriticalSection mappingLock;
    MidiMappingTable cachedMappings {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiPatchBayFilter)
};

} // namespace quorvelle_engine
