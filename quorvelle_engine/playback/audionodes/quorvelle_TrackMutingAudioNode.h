#pragma once

#include "quorvelle_AudioNode.h"
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>

namespace quorvelle_engine
{

class Edit;
class InputDeviceInstance;

/** Applies a track's mute and solo state to its signal.

    The state is the track's `audible` flag, read once per block without a lock, forced
    off while one of the watched recording inputs replaces the track's material. When the
    track falls silent and the block carries MIDI, the block gets a single 0xFD message
    (the engine's all-notes-off marker) so that instruments stop their notes. A track that
    feeds side-chains keeps rendering its input while silent, so that its send stays
    current.
*/
class TrackMutingAudioNode  : public SingleInputAudioNode
{
public:
    /** With watchRecordingInputs, the inputs of the edit's playback context that record
        into this track are watched.
    */
    TrackMutingAudioNode (Track&, AudioNode* input, bool watchRecordingInputs);

    /** The same with the recording inputs to watch given directly. */
    TrackMutingAudioNode (Track&, AudioNode* input, const juce::Array<InputDeviceInstance*>& recordingInputs);

    /** A node made for the edit and no single track: the frozen material of an output
        device, which sounds while at least one of the frozen tracks it holds is audible.
        So it falls silent when another track is soloed or all of them are muted, and
        plays when one of them is soloed.
    */
    TrackMutingAudioNode (Edit&, AudioNode* input, const juce::Array<Track*>& tracksHeard);

    ~TrackMutingAudioNode() override;

    void renderOver (const AudioRenderContext&) override;
    void renderAdding (const AudioRenderContext&) override;

    /** While the track is audible, the gains its input leaves go on to the caller. */
    TrailingGains renderOverLeavingGains (const AudioRenderContext&) override;

    /** The one-byte message that tells the engine's instruments to stop every note. */
    static constexpr int allNotesOffByte = 0xfd;

    /** The track the node is made for; null for a node made for the edit. */
    Track* getTrack() const noexcept    { return track.get(); }

private:
    /** renderOver, handing on the input's gains when it may leave them. */
    TrailingGains render (const AudioRenderContext&, bool mayLeaveGains);

    Edit& edit;
    Track::Ptr track;
    juce::ReferenceCountedArray<Track> tracksHeard;
    bool wasAudible;
    const bool isSidechainSource;
    juce::Array<InputDeviceInstance*> recordingInputs;

    bool isAudibleNow() const;
    static void addAllNotesOff (const AudioRenderContext&);

    JUCE_DECLARE_NON_COPYABLE (TrackMutingAudioNode)
};

} // namespace quorvelle_engine
