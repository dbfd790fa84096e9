#pragma once

#include "quorvelle_LeafAudioNode.h"
#include <quorvelle_engine/utilities/quorvelle_CachedProperty.h>

namespace quorvelle_engine
{

/** Plays a MIDI clip's sequence into the block's MIDI list. After a jump it restores
    the channel's controller state and re-sounds held notes; at the loop end and when
    the clip is muted it ends the sounding notes.
*/
class MidiAudioNode : public LeafAudioNode
{
public:
    /** sequence: event times in seconds from the clip's start; note-ons are linked to
        their note-offs here. level (decibels) and mute are the clip's live values, read
        once per block; clipOwner keeps them alive while the node exists.
    */
    MidiAudioNode (const juce::MidiMessageSequence& sequence,
                   juce::Range<double> editTime,
                   int midiChannel,
                   const CachedProperty<float>& level,
                   const CachedProperty<bool>& mute,
                   juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> clipOwner);

    void getAudioNodeProperties (AudioNodeProperties&) override;
    void prepareAudioNodeToPlay (const AudioNodePrepareInfo&) override {}
    bool pruneInputs (bool keepAudio, bool keepMidi) override   { juce::ignoreUnused (keepAudio); return keepMidi; }
    void renderAdding (const AudioRenderContext&) override;

private:
    juce::MidiMessageSequence sequence;
    juce::Range<double> editTime;
    int midiChannel;
    int nextIndex = 0;
    const CachedProperty<float>& level;
    const CachedProperty<bool>& mute;
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> clip;
    bool wasMuted;

    void renderSection (const AudioRenderContext&, juce::Range<double> editRange);
    void sendNoteOffs (MidiMessageArray&, double clipTime, double timeStamp) const;
    void chaseState (MidiMessageArray&, double clipTime, double midiTimeOffset) const;

    JUCE_DECLARE_NON_COPYABLE (MidiAudioNode)
};

} // namespace quorvelle_engine
