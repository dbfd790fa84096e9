#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_AudioNodeBuildParams.h>

#include <functional>

namespace quorvelle_engine
{

class AudioNode;
class AudioTrack;
class Clip;
class Edit;
class FolderTrack;
class OutputDevice;

//==============================================================================
/** Where the playback graph takes the material that tracks and plug-ins produce.

    The playback context builds the root chain of every output device itself (the mix
    of the tracks routed to it, master fades, preview level, click track); the node of
    each track, the master plug-in chain and the insert sends come from the builders
    registered here. A builder that is not registered contributes nothing.
*/
struct PlaybackGraphSources
{
    /** The node of one audio track (owned by the caller), or null. */
    std::function<AudioNode* (AudioTrack&, const AudioNodeBuildParams&)> createAudioTrackNode;

    /** The node of one submix folder (owned by the caller), or null. */
    std::function<AudioNode* (FolderTrack&, const AudioNodeBuildParams&)> createFolderTrackNode;

    /** The send nodes of the edit's insert plug-ins for a device, appended to the list. */
    std::function<void (Edit&, OutputDevice&, juce::Array<AudioNode*>&)> createInsertSendNodes;

    /** Wraps a chain in the edit's master plug-ins (the first one gets the noise flag;
        a MIDI device's chain gets none) and then its master volume; returns the new top
        of the chain, which owns the old one. Renders that use the master plug-ins build
        their master chain with it too.
    */
    std::function<AudioNode* (Edit&, AudioNode* chain, bool addAntiDenormalNoise, bool forMidiDevice)> applyMasterChain;

    /** The process-wide set of builders. */
    static PlaybackGraphSources& get();
};

} // namespace quorvelle_engine
