/*
 * Passes the input's signal on or withholds it, according to an audibility check made as each
 * render call starts. That answer is compared with the one remembered from the previous call, a
 * state that the overwriting and adding paths share, so that a fall into silence is noticed once
 * and can send the all-notes-off message. While silent, the input is no longer rendered unless the
 * track feeds side-chains.
 */
#include "quorvelle_TrackMutingAudioNode.h"
#include <quorvelle_engine/playback/devices/quorvelle_InputDevice.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>

namespace quorvelle_engine
{

TrackMutingAudioNode::TrackMutingAudioNode (Track& t, AudioNode* inputNode, bool watchRecordingInputs)
    : SingleInputAudioNode (inputNode),
      edit (t.edit),
      track (&t),
      wasAudible (t.audible.load()),
      isSidechainSource (t.isSidechainSource())
{
    // The recording inputs live in the edit's playback context; without one (and when
    // rendering to a file) there is nothing to watch.
    if (! watchRecordingInputs)
        return;

    auto* transport = edit.getTransport();
    auto* context = transport != nullptr ? transport->playbackContext.get() : nullptr;

    if (context == nullptr)
        return;

    // The list is fixed here: an input that starts recording into the track later is not watched
    // by this node. The pointers are not owned, so the inputs must outlive it.
    for (auto* list : { &context->waveInputs, &context->midiInputs })
        for (auto* i : *list)
            if (i->isRecordingActive() && (Track*) i->getTargetTrack() == &t)
                recordingInputs.add (i);
}

TrackMutingAudioNode::TrackMutingAudioNode (Track& t, AudioNode* inputNode,
                                            const juce::Array<InputDeviceInstance*>& inputsToWatch)
    : TrackMutingAudioNode (t, inputNode, false)
{
    recordingInputs = inputsToWatch;
}

TrackMutingAudioNode::TrackMutingAudioNode (Edit& e, AudioNode* inputNode, const juce::Array<Track*>& heard)
    : SingleInputAudioNode (inputNode),
      edit (e),
      wasAudible (true),
      isSidechainSource (false)
{
    // The list holds references, which keep the tracks alive as long as the node.
    for (auto* t : heard)
        tracksHeard.add (t);

    // This must follow the loop, as the check reads tracksHeard; starting from the real state
    // keeps the first block from looking like a change.
    wasAudible = isAudibleNow();
}

TrackMutingAudioNode::~TrackMutingAudioNode() = default;

bool TrackMutingAudioNode::isAudibleNow() const
{
    if (track == nullptr)
    {
        // With no tracks in the list the node is silent.
        for (int i = tracksHeard.size(); --i >= 0;)
            if (tracksHeard.getObjectPointerUnchecked (i)->audible.load())
                return true;

        return false;
    }

    if (! track->audible.load())
        return false;

    for (int i = recordingInputs.size(); --i >= 0;)
        if (recordingInputs.getUnchecked (i)->shouldTrackContentsBeMuted())
            return false;

    return true;
}

void TrackMutingAudioNode::addAllNotesOff (const AudioRenderContext& rc)
{
    // The caller must have checked that there is a MIDI buffer. The message is stamped with the
    // start of the block.
    rc.midiBuffer->add (juce::MidiMessage (allNotesOffByte, rc.midiTimeOffset));
}

void TrackMutingAudioNode::renderOver (const AudioRenderContext& rc)
{
    // This method returns nothing, so it must not let the input leave gains that would then be
    // lost.
    render (rc, false);
}

TrailingGains TrackMutingAudioNode::renderOverLeavingGains (const AudioRenderContext& rc)
{
    return render (rc, true);
}

TrailingGains TrackMutingAudioNode::render (const AudioRenderContext& rc, bool mayLeaveGains)
{
    const bool audible = isAudibleNow();

    if (audible != wasAudible)
    {
        wasAudible = audible;

        if (! audible && rc.midiBuffer != nullptr && ! isSidechainSource)
        {
            // The input still renders this block, so that its state moves on with time,
            // but only the all-notes-off message leaves the node.
            AudioRenderContext::clearAll (rc);

            if (input != nullptr)
                input->renderOver (rc);

            AudioRenderContext::clearAll (rc);
            // Added after the second clear, which would otherwise remove it along with the input's
            // output.
            addAllNotesOff (rc);
            return {};
        }
    }

    // Only what an audible track's input renders leaves the node, gains left included.
    if (audible)
    {
        if (input == nullptr)
            AudioRenderContext::clearAll (rc);
        else if (mayLeaveGains)
            return input->renderOverLeavingGains (rc);
        else
            input->renderOver (rc);

        return {};
    }

    // The input runs for its side-chain send alone; what it leaves in the buffers is cleared
    // below.
    if (isSidechainSource && input != nullptr)
        input->renderOver (rc);

    AudioRenderContext::clearAll (rc);
    return {};
}

void TrackMutingAudioNode::renderAdding (const AudioRenderContext& rc)
{
    const bool audible = isAudibleNow();

    if (audible != wasAudible)
    {
        wasAudible = audible;

        if (! audible && rc.midiBuffer != nullptr && ! isSidechainSource)
        {
            addAllNotesOff (rc);

            if (input != nullptr)
                input->renderAdding (rc);

            return;
        }
    }

    if (audible)
    {
        if (input != nullptr)
            input->renderAdding (rc);
    }
    else if (isSidechainSource)
    {
        // While the track stays silent, renderOver runs the input and clears the result, so the
        // send is kept up to date and the block gains nothing audible.
        callRenderOver (*this, rc);
    }
}

} // namespace quorvelle_engine
