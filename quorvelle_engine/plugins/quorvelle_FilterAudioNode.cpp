/*
 * Renders a plug-in chain as audio nodes that pull: a node first has its input fill the shared
 * block, then runs its plug-in over that block in place. FilterAudioNode::render holds the common
 * path of bypass, latency shift and recovery from a throwing plug-in, and hands the processing to
 * runFilter, which the fine-grain node replaces with a loop over short sub-blocks. The sidechain
 * nodes build a plug-in's input channels from its own chain and another track's send, and convert
 * between the chain's channel width and the caller's. Nodes are prepared before rendering, since
 * latency, sub-block size, send look-up and buffer sizes are settled there.
 */
#include <quorvelle_engine/plugins/quorvelle_FilterAudioNode.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_AudioScratchBuffer.h>
#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

#include <cmath>
#include <optional>

namespace quorvelle_engine
{

//==============================================================================
FilterAudioNode::FilterAudioNode (AudioNode* inputNode, AudioFilter& f, bool denormalGuard)
    : filter (&f), input (inputNode), addDenormalGuard (denormalGuard)
{
    // Reserved here so that copying a block's MIDI in render need not allocate until a block
    // exceeds this capacity.
    midiCopy.ensureStorageAllocated (ScratchMidiBuffer::initialCapacity);
}

// The input goes first, so the release below finds none and only ends this node's own use of the
// plug-in. The plug-in pointer is dropped last because the release still calls through it.
FilterAudioNode::~FilterAudioNode()
{
    input.reset();
    releaseAudioNodeResources();
    filter = nullptr;
}

void FilterAudioNode::getAudioNodeProperties (AudioNodeProperties& p)
{
    if (input != nullptr)
        input->getAudioNodeProperties (p);

    // At this point p holds the input's width, so the plug-in can derive its output count from the
    // channels it will be fed. The audio and MIDI flags are only ever switched on here, never off.
    p.numberOfChannels = filter->getNumOutputChannels (p.numberOfChannels);
    p.hasAudio = p.hasAudio || filter->producesAudioWithoutInput();
    p.hasMidi = p.hasMidi || filter->takesMidiInput();
}

void FilterAudioNode::prepareAudioNodeToPlay (const AudioNodePrepareInfo& info)
{
    // A repeated call does nothing until the node is released, which keeps baseClassInitialise and
    // baseClassDeinitialise paired.
    if (prepared)
        return;

    prepared = true;
    filter->baseClassInitialise (info);
    latencySeconds = filter->getLatencySeconds();

    // Asking for the properties brings those the nodes below keep (a mixer's, from its
    // inputs) up to date before they are prepared.
    AudioNodeProperties props;
    getAudioNodeProperties (props);

    if (input != nullptr)
    {
        // The input starts later by the plug-in's latency, matching the shift render makes for
        // each processed block. With a latency of 0.01 s, a start at 2.0 s prepares the input for
        // 2.01 s; further plug-ins down the chain add their own latency to that.
        auto shifted = info;
        shifted.startTime = info.startTime + latencySeconds;
        input->prepareAudioNodeToPlay (shifted);
    }
}

// Tells the caller whether this node is still needed. It can go only when its input is not needed,
// the plug-in neither takes MIDI nor is an instrument, and it has no tail to ring out. A plug-in
// that uses MIDI makes the input keep its MIDI even if the caller wants none.
bool FilterAudioNode::pruneInputs (bool keepAudio, bool keepMidi)
{
    const bool usesMidi = filter->takesMidiInput() || filter->isInstrument();
    const bool inputNeeded = input != nullptr && input->pruneInputs (keepAudio, keepMidi || usesMidi);

    return inputNeeded || usesMidi || ! filter->noTail();
}

void FilterAudioNode::releaseAudioNodeResources()
{
    // Makes a second release harmless, and also the destructor's release of a node that was never
    // prepared.
    if (! prepared)
        return;

    prepared = false;

    if (input != nullptr)
        input->releaseAudioNodeResources();

    filter->baseClassDeinitialise();
}

void FilterAudioNode::visitNodes (Visitor& v)
{
    v.visit (*this);

    if (input != nullptr)
        input->visitNodes (v);
}

void FilterAudioNode::prepareForNextBlock (const AudioRenderContext& rc)
{
    filter->prepareForNextBlock (rc);

    if (input != nullptr)
        input->prepareForNextBlock (rc);
}

bool FilterAudioNode::isReadyToRender()
{
    return input == nullptr || input->isReadyToRender();
}

// A frozen plug-in is skipped in live playback only; an offline render still runs it. A disabled
// or failed plug-in is skipped in both.
bool FilterAudioNode::isBypassed (const AudioRenderContext& rc) const
{
    return ! filter->isEnabledForPlayback()
        || (filter->frozen.get() && ! rc.renderingOffline)
        || filter->hasFailedWhileProcessing();
}

void FilterAudioNode::renderOver (const AudioRenderContext& rc)
{
    render (rc, false);
}

// The caller must apply the returned gains to the block itself; an empty result means the block is
// already final.
TrailingGains FilterAudioNode::renderOverLeavingGains (const AudioRenderContext& rc)
{
    return render (rc, true);
}

TrailingGains FilterAudioNode::render (const AudioRenderContext& rc, bool mayLeaveGains)
{
    // A plug-in that may throw keeps a copy of its input, and a clamp needs the gains
    // applied: those render over the block with every gain applied.
    const bool keepsInput = ! filter->neverThrowsWhileProcessing();
    const bool leavesGains = mayLeaveGains && ! keepsInput && ! filter->clampOutput;

    // Done before the bypass test, so a bypassed plug-in also drops its old state when the
    // playhead jumps.
    if ((rc.continuity & AudioRenderContext::playheadJumped) != 0)
        filter->resetFilter();

    if (isBypassed (rc))
    {
        filter->resetAverageProcessTime();

        // A bypassed plug-in leaves the block to its input, rendered at the block's own time
        // without the latency shift used below. With no input the block must still be cleared, as
        // the caller expects it to be overwritten.
        if (input == nullptr)
            AudioRenderContext::clearAll (rc);
        else if (leavesGains)
            return input->renderOverLeavingGains (rc);
        else
            input->renderOver (rc);

        return {};
    }

    // The copy differs from rc only in its time and points at the same audio and MIDI buffers, so
    // the recovery code further down can restore the block through rc. With a latency of 0.01 s, a
    // block starting at 1.0 s is rendered from 1.01 s, so the plug-in's delayed output lines up
    // again.
    AudioRenderContext shifted (rc);

    if (latencySeconds > 0.0)
        shifted.streamTime = rc.streamTime + latencySeconds;

    TrailingGains gains;

    if (input == nullptr)
        AudioRenderContext::clearAll (shifted);
    else if (leavesGains)
        gains = input->renderOverLeavingGains (shifted);
    else
        input->renderOver (shifted);

    // Keep the block as the input left it, in case the plug-in throws. The copy goes to
    // the scratch buffer this thread used last (the input's own, usually), which is still
    // in the processor's cache: a buffer of every node's own would be cold again by the
    // node's next block, and a render of many tracks would spend its time fetching it.
    // A plug-in that never throws needs none: the copies were a pass over every block of
    // every track's volume and meter plug-ins.
    std::optional<AudioScratchBuffer> inputCopy;

    // A block already marked as clear needs no copy: clearing it again restores it.
    if (keepsInput && rc.audioBuffer != nullptr && rc.numSamples > 0 && ! rc.audioBuffer->hasBeenCleared())
    {
        inputCopy.emplace (rc.audioBuffer->getNumChannels(), rc.numSamples);

        for (int c = rc.audioBuffer->getNumChannels(); --c >= 0;)
            inputCopy->buffer.copyFrom (c, 0, *rc.audioBuffer, c, rc.startSample, rc.numSamples);
    }

    // Emptied even when no copy is taken, so that the swap after a failure can't bring back
    // messages of an earlier block. clearQuick keeps the storage.
    midiCopy.clearQuick();

    if (keepsInput && rc.midiBuffer != nullptr)
        midiCopy.addArray (*rc.midiBuffer);

    try
    {
        if (leavesGains)
            return runFilterLeavingGains (shifted, gains);

        runFilter (shifted);
    }
    catch (...)
    {
        // The exception must not leave the render call, so the plug-in is marked as failed and the
        // block goes on as its input left it.
        filter->markProcessingFailed();

        if (rc.audioBuffer != nullptr)
        {
            // Without a copy the block becomes silent. That also covers the path that leaves
            // gains: it runs only when no copy is kept, so gains lost in the throw have no audio
            // left to act on.
            if (inputCopy.has_value())
                for (int c = rc.audioBuffer->getNumChannels(); --c >= 0;)
                    rc.audioBuffer->copyFrom (c, rc.startSample, inputCopy->buffer, c, 0, rc.numSamples);
            else
                rc.audioBuffer->clear (rc.startSample, rc.numSamples);
        }

        if (rc.midiBuffer != nullptr)
            rc.midiBuffer->swapWith (midiCopy);
    }

    return {};
}

void FilterAudioNode::renderAdding (const AudioRenderContext& rc)
{
    // When bypassed, the input can add straight into the destination without an intermediate
    // block. This branch therefore repeats the reset steps of render's bypass path; with no input
    // nothing is added.
    if (! isBypassed (rc))
    {
        AudioNode::callRenderOver (*this, rc);
        return;
    }

    if ((rc.continuity & AudioRenderContext::playheadJumped) != 0)
        filter->resetFilter();

    filter->resetAverageProcessTime();

    if (input != nullptr)
        input->renderAdding (rc);
}

void FilterAudioNode::applyDenormalGuard (const AudioRenderContext& rc)
{
    // The call below names the namespace because the bool member of the same name hides the free
    // function inside this class.
    if (addDenormalGuard && rc.audioBuffer != nullptr && rc.numSamples > 0)
        quorvelle_engine::addDenormalGuard (*rc.audioBuffer, rc.startSample, rc.numSamples);
}

void FilterAudioNode::updateAutomationAtBlockStart (const AudioRenderContext& rc)
{
    // Only a block that doesn't follow on from the previous one needs its parameters set up here.
    if ((rc.continuity & AudioRenderContext::contiguous) != 0)
        return;

    const double t = rc.playHead.streamTimeToSourceTime (rc.streamTime.getStart(), rc.streamTime.getEnd())
                       .editRange1.getStart();

    // Blocks that map to the same edit time again, as with a playhead standing still, don't set
    // the parameters a second time.
    if (t != filter->getLastTime())
    {
        filter->setLastTime (t);

        if (filter->edit.isReadingAutomation())
            filter->applyInterpolatedPointsAt (t);
    }
}

// Limits samples to the range -3.0 to 3.0, about 9.5 dB above full scale: 3.7 becomes 3.0, while
// 1.2 passes unchanged.
void FilterAudioNode::clampIfNeeded (const AudioRenderContext& rc)
{
    if (! filter->clampOutput || rc.audioBuffer == nullptr || rc.audioBuffer->getNumChannels() == 0)
        return;

    auto& b = *rc.audioBuffer;

    // Leaving early also keeps the buffer's clear flag, which getWritePointer would reset, so
    // later nodes can still skip silent blocks.
    if (b.hasBeenCleared())
        return;

    for (int c = 0; c < b.getNumChannels(); ++c)
    {
        auto* d = b.getWritePointer (c);

        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            if (d[i] < -3.0f)       d[i] = -3.0f;
            else if (d[i] > 3.0f)   d[i] = 3.0f;
        }
    }
}

// The order matters: the plug-in must see the guard noise and the parameter values of this
// position, and the clamp acts on what it puts out.
void FilterAudioNode::runFilter (const AudioRenderContext& rc)
{
    applyDenormalGuard (rc);
    updateAutomationAtBlockStart (rc);
    filter->applyToBufferWithAutomation (rc);
    clampIfNeeded (rc);
}

TrailingGains FilterAudioNode::runFilterLeavingGains (const AudioRenderContext& rc, TrailingGains gains)
{
    // The guard's noise goes into the block as the plug-in would see it.
    if (addDenormalGuard)
    {
        // Gains still pending from the input are applied before the noise is added, since they
        // would otherwise scale the noise too. They are then emptied so that they are not applied
        // twice.
        gains.applyTo (rc);
        gains = {};
    }

    applyDenormalGuard (rc);
    updateAutomationAtBlockStart (rc);
    filter->applyToBufferWithAutomation (rc, gains);
    clampIfNeeded (rc);
    return gains;
}

//==============================================================================
FineGrainFilterAudioNode::FineGrainFilterAudioNode (AudioNode* inputNode, AudioFilter& f, bool denormalGuard)
    : FilterAudioNode (inputNode, f, denormalGuard)
{
    subBlockMidi.ensureStorageAllocated (ScratchMidiBuffer::initialCapacity);
    collectedMidi.ensureStorageAllocated (ScratchMidiBuffer::initialCapacity);
}

// Keeps sub-blocks at a similar duration across sample rates, with 128 samples as the minimum.
// 44100 and 48000 give 128, 96000 gives 2 * 128 = 256 and 192000 gives 512; 22050 rounds to 0 and
// is raised to 128.
int FineGrainFilterAudioNode::getSubBlockSizeForSampleRate (double rate)
{
    const int multiple = (int) std::nearbyint (rate / 44100.0);   // the default rounding mode sends halves to even
    return std::max (128, 128 * multiple);
}

void FineGrainFilterAudioNode::prepareAudioNodeToPlay (const AudioNodePrepareInfo& info)
{
    FilterAudioNode::prepareAudioNodeToPlay (info);
    maxSubBlockSize = getSubBlockSizeForSampleRate (info.sampleRate);
}

// Calls the plug-in once per sub-block so that its automation is applied in finer steps than the
// whole block. With a sub-block size of 128, a block of 500 samples runs as 128, 128, 128 and 116.
void FineGrainFilterAudioNode::runFilter (const AudioRenderContext& rc)
{
    applyDenormalGuard (rc);
    updateAutomationAtBlockStart (rc);

    subBlockMidi.clearQuick();
    collectedMidi.clearQuick();

    AudioRenderContext sub (rc);
    // The plug-in gets a private MIDI buffer stamped from the start of each sub-block, hence the
    // zero offset. A null buffer stays null.
    sub.midiBuffer = rc.midiBuffer != nullptr ? &subBlockMidi : nullptr;
    sub.midiTimeOffset = 0.0;

    const int numSamples = rc.numSamples;

    if (numSamples > 0)
    {
        const double secondsPerSample = rc.streamTime.getLength() / numSamples;
        int sampleOffset = 0, nextMessage = 0;
        double timeOffset = 0.0;

        while (sampleOffset < numSamples)
        {
            const int n = std::min (maxSubBlockSize, numSamples - sampleOffset);
            const double d = n * secondsPerSample;

            if (rc.midiBuffer != nullptr)
            {
                subBlockMidi.clearQuick();
                const auto& messages = *rc.midiBuffer;

                // Relies on messages sorted by time: nextMessage carries on from one sub-block to
                // the next and the scan stops at the first message that lies beyond the current
                // one.
                while (nextMessage < messages.size())
                {
                    const auto& m = messages.getReference (nextMessage);
                    const double t = m.getTimeStamp();

                    if (t < rc.midiTimeOffset)
                    {
                        ++nextMessage;
                        continue;
                    }

                    if (t > timeOffset + d)
                        break;

                    subBlockMidi.add (m);
                    // Makes the time relative to the sub-block. At 48000 Hz a sub-block of 128
                    // samples lasts about 0.00267 s, so a message at 0.004 s falls in the second
                    // one with the time 0.00133 s.
                    subBlockMidi.getReference (subBlockMidi.size() - 1).setTimeStamp (t - timeOffset);
                    ++nextMessage;
                }
            }

            sub.startSample = rc.startSample + sampleOffset;
            sub.numSamples = n;
            sub.streamTime = { rc.streamTime.getStart() + timeOffset, rc.streamTime.getStart() + timeOffset + d };

            filter->applyToBufferWithAutomation (sub);

            if (rc.midiBuffer != nullptr)
                for (const auto& m : subBlockMidi)
                {
                    // Read back after the plug-in has run, so messages it added, changed or
                    // removed are what is passed on. Adding timeOffset returns them to block time:
                    // 0.00133 s in the second sub-block is 0.004 s again.
                    collectedMidi.add (m);
                    collectedMidi.getReference (collectedMidi.size() - 1).setTimeStamp (m.getTimeStamp() + timeOffset);
                }

            sampleOffset += n;
            timeOffset += d;
        }
    }

    // Swapping hands over the collected messages without copying; the old ones end up in
    // collectedMidi, which is emptied at the start of the next call.
    if (rc.midiBuffer != nullptr)
        rc.midiBuffer->swapWith (collectedMidi);

    clampIfNeeded (rc);
}

//==============================================================================
void SidechainSendNodeVisitor::visit (AudioNode& node)
{
    // A send reached through several roots or paths is counted once, which the test for exactly
    // one match in prepareAudioNodeToPlay depends on.
    if (auto* send = dynamic_cast<SidechainSendAudioNode*> (&node))
        if (send->trackID == wantedID)
            found.addIfNotAlreadyThere (send);
}

//==============================================================================
SidechainReceiveAudioNode::SidechainReceiveAudioNode (AudioNode* inputNode, AudioFilter& f, ProjectItemID id,
                                                      int numInputs, const juce::Array<std::pair<int, int>>& w)
    : SingleInputAudioNode (inputNode), filter (f), sourceTrackID (id), numPluginInputs (numInputs), wires (w)
{
}

void SidechainReceiveAudioNode::getAudioNodeProperties (AudioNodeProperties& p)
{
    SingleInputAudioNode::getAudioNodeProperties (p);
    p.numberOfChannels = std::max (p.numberOfChannels, numPluginInputs);
}

void SidechainReceiveAudioNode::prepareAudioNodeToPlay (const AudioNodePrepareInfo& info)
{
    SingleInputAudioNode::prepareAudioNodeToPlay (info);

    SidechainSendNodeVisitor visitor (sourceTrackID);

    if (info.rootNodes != nullptr)
        for (auto* root : *info.rootNodes)
            if (root != nullptr)
                root->visitNodes (visitor);

    // The send is used only when the match is unique. With none or several, sendNode is null and
    // wires from the sidechain add nothing.
    sendNode = visitor.found.size() == 1 ? visitor.found.getFirst() : nullptr;
}

// Builds the plug-in's inputs from the wires alone. Sources 0 and 1 are channels of the node's own
// input, and 2 upwards are the send's channels from 0, so the wire (3, 2) adds the send's channel
// 1 to plug-in input 2. Wires to the same input are summed, and an input without a wire stays
// silent.
void SidechainReceiveAudioNode::renderOver (const AudioRenderContext& rc)
{
    if (input != nullptr)
        input->renderOver (rc);
    else
        AudioRenderContext::clearAll (rc);

    if (rc.audioBuffer == nullptr)
        return;

    auto& dest = *rc.audioBuffer;
    const int numInputChannels = dest.getNumChannels();
    // The input has to be set aside because dest is both its source and the buffer that is resized
    // and cleared below. The minimum of 1 avoids an empty scratch buffer.
    AudioScratchBuffer scratch (std::max (1, numInputChannels), std::max (1, rc.numSamples));
    const bool inputWasClear = dest.hasBeenCleared();

    if (inputWasClear)
        scratch.buffer.clear();
    else
        for (int c = 0; c < numInputChannels; ++c)
            scratch.buffer.copyFrom (c, 0, dest, c, rc.startSample, rc.numSamples);

    // The last argument lets the buffer reuse its memory when that is large enough. Clearing is
    // required, since the wires only add.
    dest.setSize (numPluginInputs, dest.getNumSamples(), false, false, true);
    dest.clear();

    for (const auto& w : wires)
    {
        const int src = w.first, dst = w.second;

        if (! juce::isPositiveAndBelow (dst, dest.getNumChannels()) || src < 0)
            continue;

        if (src < 2)
        {
            // A wire from channel 1 of a mono input has no source and is passed over.
            if (src < numInputChannels && ! inputWasClear)
                dest.addFrom (dst, rc.startSample, scratch.buffer, src, 0, rc.numSamples);
        }
        else if (sendNode != nullptr)
        {
            const auto& source = sendNode->getCurrentBlock();
            // A send block shorter than this one contributes only the samples it has.
            const int n = std::min (rc.numSamples, sendNode->getCurrentBlock().getNumSamples());

            if (src - 2 < source.getNumChannels() && n > 0 && ! source.hasBeenCleared())
                dest.addFrom (dst, rc.startSample, source, src - 2, 0, n);
        }
    }
}

void SidechainReceiveAudioNode::renderAdding (const AudioRenderContext& rc)
{
    AudioNode::callRenderOver (*this, rc);
}

//==============================================================================
SidechainReceiveWrapperAudioNode::SidechainReceiveWrapperAudioNode (AudioNode* filterNode)
    : SingleInputAudioNode (filterNode)
{
}

void SidechainReceiveWrapperAudioNode::getAudioNodeProperties (AudioNodeProperties& p)
{
    SingleInputAudioNode::getAudioNodeProperties (p);
    numChannels = std::max (1, p.numberOfChannels);
    buffer.setSize (numChannels, 512);
}

void SidechainReceiveWrapperAudioNode::prepareAudioNodeToPlay (const AudioNodePrepareInfo& info)
{
    SingleInputAudioNode::prepareAudioNodeToPlay (info);

    // Room for the widest the chain may become, so that rendering does not allocate.
    AudioNodeProperties p;
    // Asks the base class rather than this class's own override, which would set the buffer back
    // to 512 samples.
    SingleInputAudioNode::getAudioNodeProperties (p);
    numChannels = std::max (1, p.numberOfChannels);
    buffer.setSize (std::max (numChannels, 8), std::max (1, info.blockSizeSamples));
    // Narrows the buffer to the chain's width while keeping the larger allocation made just
    // before.
    buffer.setSize (numChannels, std::max (1, info.blockSizeSamples), false, false, true);
}

void SidechainReceiveWrapperAudioNode::renderOver (const AudioRenderContext& rc)
{
    if (input == nullptr)
    {
        AudioRenderContext::clearAll (rc);
        return;
    }

    if (rc.audioBuffer == nullptr || buffer.getNumChannels() == rc.audioBuffer->getNumChannels())
    {
        input->renderOver (rc);
        return;
    }

    auto& dest = *rc.audioBuffer;

    // A node below may have resized this buffer while rendering the previous block, as
    // SidechainReceiveAudioNode does with its destination, so its width is set again before use.
    // It must hold both the chain's channels and the caller's.
    if (buffer.getNumChannels() < dest.getNumChannels() || buffer.getNumSamples() < rc.numSamples)
        buffer.setSize (std::max (numChannels, dest.getNumChannels()),
                        std::max (buffer.getNumSamples(), rc.numSamples), false, false, true);
    else if (buffer.getNumChannels() != std::max (numChannels, dest.getNumChannels()))
        buffer.setSize (std::max (numChannels, dest.getNumChannels()), buffer.getNumSamples(), false, false, true);

    if (dest.hasBeenCleared())
        buffer.clear();
    else
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            if (c < dest.getNumChannels())
                buffer.copyFrom (c, 0, dest, c, rc.startSample, rc.numSamples);
            else
                buffer.clear (c, 0, rc.numSamples);

    // The private buffer holds just this block, so it starts at sample 0 wherever the block sits
    // in the caller's buffer. The MIDI buffer is still the caller's, so MIDI passes through
    // directly.
    AudioRenderContext own (rc);
    own.audioBuffer = &buffer;
    own.startSample = 0;
    input->renderOver (own);

    // Only the caller's channels are written back: with a stereo destination and a chain of 4
    // channels, channels 2 and 3 are dropped. Caller channels the chain doesn't supply are
    // silenced.
    if (buffer.hasBeenCleared())
        dest.clear (rc.startSample, rc.numSamples);
    else
        for (int c = 0; c < dest.getNumChannels(); ++c)
            if (c < buffer.getNumChannels())
                dest.copyFrom (c, rc.startSample, buffer, c, 0, rc.numSamples);
            else
                dest.clear (c, rc.startSample, rc.numSamples);
}

void SidechainReceiveWrapperAudioNode::renderAdding (const AudioRenderContext& rc)
{
    AudioNode::callRenderOver (*this, rc);
}

} // namespace quorvelle_engine
