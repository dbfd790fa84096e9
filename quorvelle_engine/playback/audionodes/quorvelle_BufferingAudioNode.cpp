/*
 * Serves device blocks out of a larger chunk that the input renders in one go. Asking for the
 * properties sets the buffer's channel count and preparation sets its length, so both come before
 * rendering. After that samplesLeft counts down the unread part of the chunk, while
 * nextPendingMidi moves through the chunk's messages.
 */
#include "quorvelle_BufferingAudioNode.h"
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

BufferingAudioNode::BufferingAudioNode (AudioNode* in, int lengthSamples)
    : SingleInputAudioNode (in), bufferLength (lengthSamples)
{
}

void BufferingAudioNode::getAudioNodeProperties (AudioNodeProperties& props)
{
    SingleInputAudioNode::getAudioNodeProperties (props);
    buffer.setSize (std::max (1, props.numberOfChannels), buffer.getNumSamples());
}

void BufferingAudioNode::prepareAudioNodeToPlay (const AudioNodePrepareInfo& info)
{
    CRASH_TRACER;
    const int block = std::max (1, info.blockSizeSamples);
    // Rounded up so that equal blocks use up a chunk exactly: 1000 requested samples with blocks
    // of 256 become 4 * 256 = 1024.
    bufferLength = std::max (1, (bufferLength + block - 1) / block) * block;

    buffer.setSize (buffer.getNumChannels(), bufferLength);
    buffer.clear();
    pendingMidi.ensureStorageAllocated (ScratchMidiBuffer::initialCapacity);
    pendingMidi.clearQuick();
    nextPendingMidi = 0;
    sampleRate = info.sampleRate;
    // With nothing left to read, the first block renders a chunk even if it is flagged as
    // contiguous.
    samplesLeft = 0;

    auto inputInfo = info;
    inputInfo.blockSizeSamples = bufferLength;
    SingleInputAudioNode::prepareAudioNodeToPlay (inputInfo);
}

void BufferingAudioNode::renderOver (const AudioRenderContext& rc)
{
    AudioRenderContext::clearAll (rc);
    renderAdding (rc);
}

void BufferingAudioNode::renderChunk (const AudioRenderContext& rc)
{
    AudioRenderContext chunk (rc);
    const double start = rc.streamTime.getStart();
    chunk.streamTime = { start, start + std::max (0.0, bufferLength / sampleRate) };
    chunk.audioBuffer = &buffer;
    chunk.startSample = 0;
    chunk.numSamples = bufferLength;
    chunk.midiBuffer = &pendingMidi;
    // Pending messages are kept relative to the chunk's start; each block's own offset
    // is added when they are handed out.
    chunk.midiTimeOffset = 0.0;

    AudioRenderContext::clearAll (chunk);
    nextPendingMidi = 0;
    samplesLeft = bufferLength;

    if (input != nullptr)
    {
        // The input is readied here, once per chunk, because this node's own prepareForNextBlock
        // does nothing.
        input->prepareForNextBlock (chunk);
        input->renderAdding (chunk);
    }
}

void BufferingAudioNode::renderAdding (const AudioRenderContext& rc)
{
    if ((rc.continuity & AudioRenderContext::contiguous) == 0 || samplesLeft < rc.numSamples)
        renderChunk (rc);

    // With a chunk of 1024 and blocks of 256, the second block finds 768 left and reads from 256;
    // the fifth finds 0 left and gets a new chunk.
    const int readPos = bufferLength - samplesLeft;

    if (rc.audioBuffer != nullptr && rc.numSamples > 0 && ! buffer.hasBeenCleared())
        for (int c = std::min (rc.audioBuffer->getNumChannels(), buffer.getNumChannels()); --c >= 0;)
            rc.audioBuffer->addFrom (c, rc.startSample, buffer, c, readPos, rc.numSamples);

    if (rc.midiBuffer != nullptr)
    {
        const double t0 = readPos / sampleRate;
        const double limit = std::max (t0 + rc.streamTime.getLength(), t0);

        while (nextPendingMidi < pendingMidi.size()
                && pendingMidi.getReference (nextPendingMidi).getTimeStamp() <= limit)
        {
            auto m = pendingMidi.getReference (nextPendingMidi++);
            // A message 0.012 s into the chunk, in a block that starts 0.010 s into it, goes out
            // at 0.002 s plus the block's own offset.
            m.setTimeStamp (m.getTimeStamp() - t0 + rc.midiTimeOffset);
            rc.midiBuffer->add (m);
        }
    }

    samplesLeft -= rc.numSamples;
}

} // namespace quorvelle_engine
