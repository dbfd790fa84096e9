// The MIDI modifier plug-in: transposes the notes of a track's MIDI by whole semitones.
#pragma once

#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>

namespace quorvelle_engine
{

//==============================================================================
/** Plug-in type "midiModifier": moves every note-on, note-off and polyphonic
    aftertouch by the rounded value of its "semitones up" parameter (-36 to 36),
    wrapping within the 128 note numbers. Audio is left alone.
*/
class MidiModifierFilter  : public AudioFilter
{
public:
    explicit MidiModifierFilter (const AudioFilterCreationInfo&);
    ~MidiModifierFilter() override;

    static const char* xmlTypeName;

    juce::String getSelectableDescription() override        { return TRANS("MIDI Modifier Plugin"); }
    juce::String getName() override                         { return TRANS("MIDI Modifier"); }
    juce::String getShortName() override                    { return TRANS("MIDI Modifier"); }
    juce::String getPluginType() override                   { return xmlTypeName; }

    int getNumOutputChannels (int) override                 { return 0; }
    void getChannelNames (juce::StringArray*, juce::StringArray*) override {}
    bool takesAudioInput() override                         { return false; }
    bool takesMidiInput() override                          { return true; }
    bool canBeAddedToClip() override                        { return false; }
    bool needsWholeBlocks() override                        { return false; }

    /** Copies `semitonesUp` when the tree has another value. */
    void restorePluginStateFromValueTree (const juce::ValueTree&) override;

    void initialiseFilter (const AudioNodePrepareInfo&) override    {}
    void deinitialiseFilter() override                              {}
    void applyToBuffer (const AudioRenderContext&) override;

    /** "(Original pitch)" near 0, else the value as semitones. */
    static juce::String semitonesToText (float);

    /** The leading number of a text, limited to -36..36 (no number reads as 0). */
    static float textToSemitones (const juce::String&);

    juce::CachedValue<float> semitonesUp;
    AutomatableParameter* semitonesParam = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiModifierFilter)
};

} // namespace quorvelle_engine
