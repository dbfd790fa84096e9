#include "quorvelle_SubSampleWaveAudioNode.h"
#include <quorvelle_engine/utilities/quorvelle_AudioScratchBuffer.h>

namespace quorvelle_engine
{

namespace
{
    // The interpolator's value at phase 0 is the middle sample of its five-sample
    // history, so the history must hold the two samples before the wanted position.
    constexpr int samplesBeforePosition = 2;
    constexpr int historySize = 5;
}

void SubSampleWaveAudioNode::prepareAudioNodeToPlay (const AudioNodePrepareInfo& info)
{
    prepareReader (info);

    for (auto& i : interpolators)
        i.reset();
}

void SubSampleWaveAudioNode::prepareForNextBlock (const AudioRenderContext& rc)
{
    moveReaderAheadOfBlock (rc, -historySize);
}

void SubSampleWaveAudioNode::renderSection (const AudioRenderContext& rc, juce::Range<double> editRange)
{
    const int n = rc.numSamples;
    const double t0 = editRange.getStart(), t1 = editRange.getEnd();

    if (rc.audioBuffer == nullptr || n <= 0 || reader == nullptr || t0 >= editTime.getEnd())
        return;

    // A render call keeps its own reference, so that releasing the node's reader on
    // another call cannot free it mid-read.
    const AudioFileCache::Reader::Ptr activeReader (reader);

    if (fileSampleRate <= 0.0 && ! readFileSampleRate())
        return;

    const double r = fileSampleRate * speedRatio;
    const double p0 = (t0 - editTime.getStart() + offset) * r;
    const double p1 = (t1 - editTime.getStart() + offset) * r;
    const double ratio = r * (t1 - t0) / n;   // file samples per output sample

    if (! (ratio > 0.0))
        return;

    const double wholeStart = std::floor (p0);
    const auto first = (juce::int64) wholeStart - samplesBeforePosition;
    const int count = (int) ((juce::int64) std::ceil (p1) - first) + 3;

    const int totalDestChannels = rc.audioBuffer->getNumChannels();
    const int destChannels = std::min (totalDestChannels, maxChannels);

    if (destChannels <= 0 || count <= historySize)
        return;

    AudioScratchBuffer scratch (std::min (destChannels, 2), count);
    const bool readOk = readFrames (rc, *activeReader, first, count, scratch.buffer);

    if (! readOk)
        scratch.buffer.clear();

    const auto gains = gainsForBlock (rc, totalDestChannels);

    // Each channel is interpolated into a row of its own and blended there, so that the
    // blend never touches what other nodes have already added to the block.
    AudioScratchBuffer rendered (1, n);
    auto* out = rendered.buffer.getWritePointer (0);
    const int scratchChannels = scratch.buffer.getNumChannels();
    const float phase = (float) (p0 - wholeStart);
    const int blendLength = std::min (n, blendLengthFor (rc, readOk));

    for (int c = destChannels; --c >= 0;)
    {
        const auto* source = scratch.buffer.getReadPointer (std::min (scratchChannels - 1, c));
        auto& interpolator = interpolators[c];
        float discarded[historySize - 1];

        // Fill the history with the samples up to the block's first whole position and
        // set the phase to its fraction.
        interpolator.reset();
        interpolator.process (1.0, source, discarded, historySize - 1);
        interpolator.process ((double) phase, source + historySize - 1, discarded, 1);

        juce::FloatVectorOperations::clear (out, n);
        interpolator.processAdding (ratio, source + historySize, out, n, count - historySize, 0, gains.of (c));
        blendAndAdd (rc, c, out, n, blendLength);
    }
}

} // namespace quorvelle_engine
