#include "quorvelle_MixerAudioNode.h"
#include <quorvelle_engine/playback/quorvelle_MixerThreadPool.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

/** The MIDI messages an input may write per block before its list must grow. */
static constexpr int midiListCapacity = 1024;

class MixerAudioNode::Job : public MixerJob
{
public:
    Job (MixerAudioNode& m, const AudioRenderContext& c) noexcept
        : MixerJob (m.inputs.size()), mixer (m), context (c) {}

    void renderInput (int index) override
    {
        mixer.renderInputInto (index, *mixer.inputBuffers.getUnchecked (index), context);
    }

private:
    MixerAudioNode& mixer;
    const AudioRenderContext& context;
};

//==============================================================================
MixerAudioNode::MixerAudioNode (bool shouldUse64Bit, bool shouldUseMultiCpu)
    : use64Bit (shouldUse64Bit), multiCpu (shouldUseMultiCpu), useThreadPool (shouldUseMultiCpu)
{
}

MixerAudioNode::~MixerAudioNode() = default;

void MixerAudioNode::mergeProperties (AudioNode& node)
{
    AudioNodeProperties p;
    node.getAudioNodeProperties (p);
    properties.hasAudio = properties.hasAudio || p.hasAudio;
    properties.hasMidi = properties.hasMidi || p.hasMidi;
    properties.numberOfChannels = std::max (properties.numberOfChannels, p.numberOfChannels);
}

void MixerAudioNode::addInput (AudioNode* node)
{
    if (node == nullptr)
        return;

    mergeProperties (*node);
    inputs.add (node);
}

void MixerAudioNode::getAudioNodeProperties (AudioNodeProperties& props)
{
    properties = {};

    for (auto* i : inputs)
        mergeProperties (*i);

    props = properties;
}

void MixerAudioNode::allocateInputBuffers (int numBuffers, int numChannels, int numSamples)
{
    inputBuffers.clear();

    for (int i = 0; i < numBuffers; ++i)
    {
        auto* b = inputBuffers.add (new InputBuffer());
        b->audio.setSize (numChannels, numSamples);
        b->audio.clear();

        if (properties.hasMidi)
            b->midi.ensureStorageAllocated (midiListCapacity);
    }
}

void MixerAudioNode::prepareAudioNodeToPlay (const AudioNodePrepareInfo& info)
{
    CRASH_TRACER;

    for (auto* i : inputs)
        i->prepareAudioNodeToPlay (info);

    const int numChannels = std::max (2, properties.numberOfChannels);
    const int blockSize = std::max (1, info.blockSizeSamples);

    if (use64Bit)
    {
        mixBuffer.setSize (numChannels, blockSize, false, false, true);
        mixBuffer.clear();
    }

    useThreadPool = multiCpu && inputs.size() > 1
                     && MultiCPU::MixerThreadPool::getInstance().getNumThreads() > 0;

    allocateInputBuffers (useThreadPool ? inputs.size() : 1, numChannels, blockSize);
}

bool MixerAudioNode::pruneInputs (bool keepAudio, bool keepMidi)
{
    for (int i = inputs.size(); --i >= 0;)
        if (! inputs.getUnchecked (i)->pruneInputs (keepAudio, keepMidi))
            inputs.remove (i);

    return ! inputs.isEmpty();
}

void MixerAudioNode::releaseAudioNodeResources()
{
    for (auto* i : inputs)
        i->releaseAudioNodeResources();
}

void MixerAudioNode::visitNodes (Visitor& v)
{
    v.visit (*this);

    for (auto* i : inputs)
        i->visitNodes (v);
}

void MixerAudioNode::prepareForNextBlock (const AudioRenderContext& rc)
{
    for (auto* i : inputs)
        i->prepareForNextBlock (rc);
}

bool MixerAudioNode::isReadyToRender()
{
    for (auto* i : inputs)
        if (! i->isReadyToRender())
            return false;

    return true;
}

void MixerAudioNode::renderOver (const AudioRenderContext& rc)
{
    if (inputs.size() == 1)
    {
        inputs.getUnchecked (0)->renderOver (rc);
        return;
    }

    AudioRenderContext::clearAll (rc);
    renderAdding (rc);
}

//==============================================================================
void MixerAudioNode::renderInputInto (int inputIndex, InputBuffer& target, const AudioRenderContext& rc)
{
    AudioRenderContext copy (rc);
    copy.startSample = 0;

    if (rc.audioBuffer != nullptr)
    {
        // Keeps its memory when large enough; only a block larger than the prepared
        // size (or more channels) makes it grow.
        target.audio.setSize (rc.audioBuffer->getNumChannels(), rc.numSamples, false, false, true);
        copy.audioBuffer = &target.audio;
    }

    target.midi.clearQuick();
    copy.midiBuffer = rc.midiBuffer != nullptr ? &target.midi : nullptr;

    inputs.getUnchecked (inputIndex)->renderOver (copy);
}

void MixerAudioNode::addInputBuffer (InputBuffer& source, const AudioRenderContext& rc, bool intoMixBuffer)
{
    if (rc.audioBuffer != nullptr && rc.numSamples > 0 && ! source.audio.hasBeenCleared())
    {
        if (intoMixBuffer)
        {
            const int numChannels = std::min (source.audio.getNumChannels(), mixBuffer.getNumChannels());

            for (int c = 0; c < numChannels; ++c)
            {
                auto* dest = mixBuffer.getWritePointer (c);
                auto* src = source.audio.getReadPointer (c);

                for (int i = 0; i < rc.numSamples; ++i)
                    dest[i] += (double) src[i];
            }
        }
        else
        {
            addRenderedBlock (*rc.audioBuffer, rc.startSample, source.audio, rc.numSamples);
        }
    }

    if (rc.midiBuffer != nullptr && ! source.midi.isEmpty())
        rc.midiBuffer->addArray (source.midi);
}

void MixerAudioNode::loadMixBuffer (const AudioRenderContext& rc)
{
    auto& dest = *rc.audioBuffer;
    const int numChannels = std::max (2, dest.getNumChannels());

    if (mixBuffer.getNumSamples() < rc.numSamples || mixBuffer.getNumChannels() < numChannels)
        mixBuffer.setSize (std::max (numChannels, mixBuffer.getNumChannels()),
                           std::max (rc.numSamples, mixBuffer.getNumSamples()), false, false, true);

    for (int c = 0; c < mixBuffer.getNumChannels(); ++c)
    {
        auto* mix = mixBuffer.getWritePointer (c);

        if (c < dest.getNumChannels() && ! dest.hasBeenCleared())
        {
            auto* src = dest.getReadPointer (c, rc.startSample);

            for (int i = 0; i < rc.numSamples; ++i)
                mix[i] = (double) src[i];
        }
        else
        {
            juce::FloatVectorOperations::clear (mix, rc.numSamples);
        }
    }
}

void MixerAudioNode::storeMixBuffer (const AudioRenderContext& rc)
{
    auto& dest = *rc.audioBuffer;
    const int numChannels = std::min (dest.getNumChannels(), mixBuffer.getNumChannels());

    for (int c = 0; c < numChannels; ++c)
    {
        auto* out = dest.getWritePointer (c, rc.startSample);   // clears the clear mark
        auto* mix = mixBuffer.getReadPointer (c);

        for (int i = 0; i < rc.numSamples; ++i)
            out[i] = (float) mix[i];
    }
}

void MixerAudioNode::renderAdding (const AudioRenderContext& rc)
{
    if ((! properties.hasAudio && ! properties.hasMidi) || inputs.size() < 2)
    {
        if (inputs.size() == 1)
            inputs.getUnchecked (0)->renderAdding (rc);

        return;
    }

    const bool inDoublePrecision = use64Bit && rc.audioBuffer != nullptr && rc.numSamples > 0;

    if (inDoublePrecision)
        loadMixBuffer (rc);

    if (useThreadPool && inputBuffers.size() >= inputs.size())
    {
        Job job (*this, rc);
        MultiCPU::MixerThreadPool::getInstance().runJob (job);

        for (int i = 0; i < inputs.size(); ++i)
            addInputBuffer (*inputBuffers.getUnchecked (i), rc, inDoublePrecision);
    }
    else
    {
        if (inputBuffers.isEmpty())   // rendered without preparation
            allocateInputBuffers (1, std::max (2, properties.numberOfChannels), std::max (1, rc.numSamples));

        auto& buffer = *inputBuffers.getUnchecked (0);

        for (int i = 0; i < inputs.size(); ++i)
        {
            renderInputInto (i, buffer, rc);
            addInputBuffer (buffer, rc, inDoublePrecision);
        }
    }

    if (inDoublePrecision)
        storeMixBuffer (rc);
}

} // namespace quorvelle_engine
