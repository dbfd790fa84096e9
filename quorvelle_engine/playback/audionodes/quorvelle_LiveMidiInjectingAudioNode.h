#pragma once

#include "quorvelle_AudioNode.h"

namespace quorvelle_engine
{

class AudioTrack;

/** Lets the message thread send MIDI into a playing track (guide notes, the track
    muter, the MIDI editor): injected messages wait in the node and join the MIDI of the
    next block it renders.

    Every prepared node is listed in a registry shared by all instances, under one lock;
    each node guards its own queue with its own lock, which the rendering thread takes
    only while it moves waiting messages into a block.
*/
class LiveMidiInjectingAudioNode  : public SingleInputAudioNode
{
public:
    LiveMidiInjectingAudioNode (AudioTrack&, AudioNode* input);
    ~LiveMidiInjectingAudioNode() override;

    /** Callable from any thread: the first registered node of the track takes the
        message; false when no node of that track is registered.
    */
    static bool injectMessage (const AudioTrack&, const juce::MidiMessage&);

    /** Registers the node and takes over messages that wait in other nodes of the same
        track (the node of a graph this one replaces).
    */
    void prepareAudioNodeToPlay (const AudioNodePrepareInfo&) override;
    void releaseAudioNodeResources() override;
    void renderOver (const AudioRenderContext&) override;
    void renderAdding (const AudioRenderContext&) override;

    const AudioTrack& getTrack() const noexcept     { return track; }

private:
    AudioTrack& track;
    juce::CriticalSection lock;
    MidiMessageArray pendingMessages;
    std::atomic<int> numPending { 0 };

    struct Registry;
    static Registry& getRegistry();
    void removeFromRegistry();
    void swapPendingMessagesWith (LiveMidiInjectingAudioNode&);

    JUCE_DECLARE_NON_COPYABLE (LiveMidiInjectingAudioNode)
};

} // namespace quorvelle_engine
