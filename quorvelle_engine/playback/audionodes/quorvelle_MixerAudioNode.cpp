#include "quorvelle_MixerAudioNode.h"
#include <quorvelle_engine/playback/quorvelle_MixerThreadPool.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

/** The MIDI messages an input may write per block before its list must grow. */
static constexpr int midiListCapacity = 1024;

/** The least work, in microseconds, worth handing to one more thread: below it the hand-
    over (waking the thread, its cache misses on the inputs' state, and this thread's on
    the buffers the other one wrote) costs more than it saves.
*/
static constexpr double minimumWorkPerThreadMicroseconds = 12.0;

/** Tasks per thread taking part: more than one, so that a thread that was late or
    slow is made up for by the others.
*/
static constexpr int tasksPerParticipant = 2;

/** Every so many blocks a mixer renders one block the way it has found slower. */
static constexpr juce::uint32 blocksBetweenProbes = 32;

static const juce::int64 minimumWorkPerThreadTicks
    = (juce::int64) ((double) juce::Time::getHighResolutionTicksPerSecond() * minimumWorkPerThreadMicroseconds * 1.0e-6);

/** Renders the inputs, a run of neighbouring inputs per task, each over its own buffer. */
class MixerAudioNode::Job : public MixerJob
{
public:
    Job (MixerAudioNode& m, const AudioRenderContext& c, int numTasksToRun) noexcept
        : MixerJob (numTasksToRun, m.taskClaims.get()), mixer (m), context (c),
          inputsPerTask ((m.inputs.size() + numTasksToRun - 1) / numTasksToRun) {}

    void runTask (int index) override
    {
        const int end = std::min (mixer.inputs.size(), (index + 1) * inputsPerTask);

        for (int i = index * inputsPerTask; i < end; ++i)
            mixer.renderInputInto (i, *mixer.inputBuffers.getUnchecked (i), context);
    }

private:
    MixerAudioNode& mixer;
    const AudioRenderContext& context;
    const int inputsPerTask;
};

/** Adds the rendered inputs into the mix buffer, one range of samples per step, so that
    the additions of a long block with many inputs are shared out as well. Each sample
    still receives the inputs in input order, so the sum does not depend on the ranges.
*/
class MixerAudioNode::SumJob : public MixerJob
{
public:
    SumJob (const MixerAudioNode& m, double* const* channels, int numSamplesToAdd, int samplesPerStep) noexcept
        : MixerJob ((numSamplesToAdd + samplesPerStep - 1) / samplesPerStep, m.taskClaims.get()),
          mixer (m), mixChannels (channels), numSamples (numSamplesToAdd), stepSize (samplesPerStep) {}

    void runTask (int index) override
    {
        const int start = index * stepSize;
        mixer.addInputsToMixBuffer (mixChannels, start, std::min (stepSize, numSamples - start));
    }

private:
    const MixerAudioNode& mixer;
    double* const* mixChannels;
    const int numSamples, stepSize;
};

/** Below this many sample additions (inputs × samples) a block's sum is not shared. */
static constexpr int minimumAdditionsToShare = 32 * 2048;

/** The least number of samples of one step of a shared sum. */
static constexpr int minimumSamplesPerSumStep = 256;

/** The most steps a shared sum is cut into (the task claims are sized for it). */
static constexpr int maxSumSteps = 64;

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
    // The first blocks render on this thread and measure the work.
    aloneTimes = {};
    sharedTimes = {};
    numBlocksDecided = 0;

    allocateInputBuffers (useThreadPool ? inputs.size() : 1, numChannels, blockSize);

    if (useThreadPool)
        taskClaims.reset (new MixerJob::TaskClaim[(size_t) std::max (inputs.size(), maxSumSteps)]);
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

void MixerAudioNode::addInputsToMixBuffer (double* const* mixChannels, int start, int num) const noexcept
{
    for (int i = 0; i < inputs.size(); ++i)
    {
        const auto& audio = inputBuffers.getUnchecked (i)->audio;

        if (audio.hasBeenCleared())
            continue;

        const int numChannels = std::min (audio.getNumChannels(), mixBuffer.getNumChannels());

        for (int c = 0; c < numChannels; ++c)
        {
            auto* dest = mixChannels[c] + start;
            auto* src = audio.getReadPointer (c, start);

            for (int n = 0; n < num; ++n)
                dest[n] += (double) src[n];
        }
    }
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

void MixerAudioNode::RecentTimes::add (juce::int64 t) noexcept
{
    ticks[next] = t;
    next = (next + 1) % 3;
    count = std::min (count + 1, 3);
}

juce::int64 MixerAudioNode::RecentTimes::median() const noexcept
{
    const auto a = ticks[0], b = ticks[1], c = ticks[2];
    return std::max (std::min (a, b), std::min (std::max (a, b), c));
}

int MixerAudioNode::getNumHelpersForNextBlock() noexcept
{
    // The first blocks render alone and measure the work.
    if (! useThreadPool || inputBuffers.size() < inputs.size() || aloneTimes.count < 3)
        return 0;

    const int numHelpers = (int) std::min ((juce::int64) inputs.size(),
                                           aloneTimes.median() / minimumWorkPerThreadTicks) - 1;

    if (numHelpers <= 0 || sharedTimes.count < 3)
        return std::max (0, numHelpers);

    const bool sharingIsFaster = sharedTimes.median() < aloneTimes.median();
    const bool probeTheOtherWay = (++numBlocksDecided % blocksBetweenProbes) == 0;
    return sharingIsFaster != probeTheOtherWay ? numHelpers : 0;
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

    const int numHelpers = getNumHelpersForNextBlock();
    const auto start = useThreadPool ? juce::Time::getHighResolutionTicks() : 0;

    if (numHelpers > 0)
    {
        auto& pool = MultiCPU::MixerThreadPool::getInstance();
        const int numParticipants = std::min (numHelpers, pool.getNumThreads()) + 1;
        Job job (*this, rc, std::min (inputs.size(), numParticipants * tasksPerParticipant));
        pool.runJob (job, numHelpers);

        if (inDoublePrecision && inputs.size() * rc.numSamples >= minimumAdditionsToShare)
        {
            const int samplesPerStep = std::max ({ minimumSamplesPerSumStep,
                                                   (rc.numSamples + numHelpers) / (numHelpers + 1),
                                                   (rc.numSamples + maxSumSteps - 1) / maxSumSteps });
            SumJob sum (*this, mixBuffer.getArrayOfWritePointers(), rc.numSamples, samplesPerStep);
            pool.runJob (sum, numHelpers);

            if (rc.midiBuffer != nullptr)
                for (int i = 0; i < inputs.size(); ++i)
                    if (auto& midi = inputBuffers.getUnchecked (i)->midi; ! midi.isEmpty())
                        rc.midiBuffer->addArray (midi);
        }
        else
        {
            for (int i = 0; i < inputs.size(); ++i)
                addInputBuffer (*inputBuffers.getUnchecked (i), rc, inDoublePrecision);
        }
    }
    else
    {
        if (inputBuffers.isEmpty())   // rendered without preparation
            allocateInputBuffers (1, std::max (2, properties.numberOfChannels), std::max (1, rc.numSamples));

        // One buffer serves every input in turn; the additions are the same, in the same
        // order, as when the inputs are shared out.
        auto& buffer = *inputBuffers.getUnchecked (0);

        for (int i = 0; i < inputs.size(); ++i)
        {
            renderInputInto (i, buffer, rc);
            addInputBuffer (buffer, rc, inDoublePrecision);
        }
    }

    if (useThreadPool)
        (numHelpers > 0 ? sharedTimes : aloneTimes).add (juce::Time::getHighResolutionTicks() - start);

    if (inDoublePrecision)
        storeMixBuffer (rc);
}

} // namespace quorvelle_engine
