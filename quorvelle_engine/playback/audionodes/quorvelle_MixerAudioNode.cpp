#include "quorvelle_MixerAudioNode.h"
#include <quorvelle_engine/playback/quorvelle_MixerThreadPool.h>
#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

#include <thread>

#if JUCE_USE_SSE_INTRINSICS
 #include <emmintrin.h>
 #include <immintrin.h>
#endif

namespace quorvelle_engine
{

/** The MIDI messages an input may write per block before its list must grow. */
static constexpr int midiListCapacity = 1024;

static const juce::int64 minimumWorkPerThreadTicks
    = (juce::int64) ((double) juce::Time::getHighResolutionTicksPerSecond()
                       * MixerAudioNode::SharingChooser::minimumWorkPerThreadMicroseconds * 1.0e-6);

#if JUCE_USE_SSE_INTRINSICS && (defined (__GNUC__) || defined (__clang__))
 #define QUORVELLE_MIXER_ADDS_WITH_AVX 1

/** Float samples added into double ones eight at a time, with the processor's 256-bit
    registers: the same exact conversions and the same sums as one at a time. Compiled for
    AVX alone and called only where the processor has it, so the build stays x86-64 baseline.
*/
__attribute__ ((target ("avx")))
static int addFloatsIntoDoublesEightAtATime (double* dest, const float* src, int num) noexcept
{
    int i = 0;

    for (; i + 8 <= num; i += 8)
    {
        const __m256 f = _mm256_loadu_ps (src + i);
        const __m256d low = _mm256_add_pd (_mm256_loadu_pd (dest + i), _mm256_cvtps_pd (_mm256_castps256_ps128 (f)));
        const __m256d high = _mm256_add_pd (_mm256_loadu_pd (dest + i + 4), _mm256_cvtps_pd (_mm256_extractf128_ps (f, 1)));
        _mm256_storeu_pd (dest + i, low);
        _mm256_storeu_pd (dest + i + 4, high);
    }

    return i;
}

/** The group sums of sumFloatsAsDoubles eight samples at a time with the processor's
    256-bit registers, the same operations in the same order; returns the samples done.
*/
__attribute__ ((target ("avx")))
static int sumFloatsAsDoublesEightAtATime (double* dest, bool addToDest, const float* const* sources, const float* gains,
                                           int numSources, bool startFromZero, int num) noexcept
{
    int i = 0;

    for (; i + 8 <= num; i += 8)
    {
        __m256d low, high;
        int k = 0;

        if (startFromZero)
        {
            low = high = _mm256_setzero_pd();
        }
        else
        {
            const __m256 f = _mm256_mul_ps (_mm256_loadu_ps (sources[0] + i), _mm256_set1_ps (gains[0]));
            low = _mm256_cvtps_pd (_mm256_castps256_ps128 (f));
            high = _mm256_cvtps_pd (_mm256_extractf128_ps (f, 1));
            k = 1;
        }

        for (; k < numSources; ++k)
        {
            const __m256 f = _mm256_mul_ps (_mm256_loadu_ps (sources[k] + i), _mm256_set1_ps (gains[k]));
            low = _mm256_add_pd (low, _mm256_cvtps_pd (_mm256_castps256_ps128 (f)));
            high = _mm256_add_pd (high, _mm256_cvtps_pd (_mm256_extractf128_ps (f, 1)));
        }

        if (addToDest)
        {
            low = _mm256_add_pd (_mm256_loadu_pd (dest + i), low);
            high = _mm256_add_pd (_mm256_loadu_pd (dest + i + 4), high);
        }

        _mm256_storeu_pd (dest + i, low);
        _mm256_storeu_pd (dest + i + 4, high);
    }

    return i;
}
#else
 #define QUORVELLE_MIXER_ADDS_WITH_AVX 0
#endif

/** Float samples into double ones: copied (replace) or added. Four or eight at a time
    where the processor has the instructions; each sum is the same as one sample at a time
    gives.
*/
template <bool replace>
static void floatsIntoDoubles (double* dest, const float* src, int num) noexcept
{
    int i = 0;

   #if QUORVELLE_MIXER_ADDS_WITH_AVX
    // Every track of a mix is added this way: half the instructions of the loop below.
    if constexpr (! replace)
        if (processorHasAvx())
            i = addFloatsIntoDoublesEightAtATime (dest, src, num);
   #endif

   #if JUCE_USE_SSE_INTRINSICS
    for (; i + 4 <= num; i += 4)
    {
        const __m128 f = _mm_loadu_ps (src + i);
        __m128d low = _mm_cvtps_pd (f);
        __m128d high = _mm_cvtps_pd (_mm_movehl_ps (f, f));

        if constexpr (! replace)
        {
            low = _mm_add_pd (_mm_loadu_pd (dest + i), low);
            high = _mm_add_pd (_mm_loadu_pd (dest + i + 2), high);
        }

        _mm_storeu_pd (dest + i, low);
        _mm_storeu_pd (dest + i + 2, high);
    }
   #endif

    for (; i < num; ++i)
    {
        if constexpr (replace)
            dest[i] = (double) src[i];
        else
            dest[i] += (double) src[i];
    }
}

/** The sum of a group's inputs in one pass: for each sample, starting from +0 or from the
    first source, each source in turn multiplied by its gain in single precision, converted
    exactly and added, and the sum then stored in dest or added to it. These are the very
    operations, in the order, of multiplying each source by its gain in place (a gain of 1
    leaves every value as it is), clearing (or copying the first source into) a double
    buffer, adding the sources one after the other with floatsIntoDoubles and adding that
    buffer to dest, without the passes of the sources' gains and of the buffer.
*/
static void sumFloatsAsDoubles (double* dest, bool addToDest, const float* const* sources, const float* gains,
                                int numSources, bool startFromZero, int num) noexcept
{
    jassert (startFromZero || numSources > 0);
    int i = 0;

   #if QUORVELLE_MIXER_ADDS_WITH_AVX
    if (processorHasAvx())
        i = sumFloatsAsDoublesEightAtATime (dest, addToDest, sources, gains, numSources, startFromZero, num);
   #endif

    for (; i < num; ++i)
    {
        int k = 0;
        double sum = 0.0;

        if (! startFromZero)
        {
            sum = (double) (sources[0][i] * gains[0]);
            k = 1;
        }

        for (; k < numSources; ++k)
            sum = sum + (double) (sources[k][i] * gains[k]);

        dest[i] = addToDest ? dest[i] + sum : sum;
    }
}

/** Double samples rounded to floats, four at a time where the processor can. */
static void doublesToFloats (float* dest, const double* src, int num) noexcept
{
    int i = 0;

   #if JUCE_USE_SSE_INTRINSICS
    for (; i + 4 <= num; i += 4)
        _mm_storeu_ps (dest + i, _mm_movelh_ps (_mm_cvtpd_ps (_mm_loadu_pd (src + i)),
                                                _mm_cvtpd_ps (_mm_loadu_pd (src + i + 2))));
   #endif

    for (; i < num; ++i)
        dest[i] = (float) src[i];
}

static const juce::int64 ticksToWaitForHelpersToPrepare
    = (juce::int64) ((double) juce::Time::getHighResolutionTicksPerSecond() * 10.0e-6);

/** Below this many sample additions (groups × samples) the groups' sums of a shared block
    in double precision are added whole, each in its turn, into the mix buffer; from it on,
    they are added chunk by chunk straight into the block.
*/
static constexpr int minimumAdditionsToShare = 8 * 2048;

/** The least number of samples of one chunk of a long block's sum. */
static constexpr int minimumSamplesPerChunk = 1024;

/** One shared block of a mixer, in up to three phases: preparing the inputs for the block,
    rendering them and, for a long block in double precision, adding them up into the
    block (one chunk of the block per task). Preparing and rendering deal their tasks
    alike, so that each input is prepared by the thread that then renders it: the state
    the preparation writes (positions in files, which clips play) stays in that thread's
    cache instead of travelling to this thread and back on every block.

    A long block in double precision renders one input per task, each into a block of its
    own, so that the threads share the work out finely (a thread that was held up leaves
    the inputs it has not started to the others); the thread that renders a group's last
    input sums the group. The block is cut into chunks of neighbouring samples, each a
    task of the last phase: the thread that takes one starts the chunk from the block's
    samples, adds every group's sum into it in group order and writes it back into the
    block. No thread waits for another's turn: once the last input has been rendered, the
    chunks are shared out like the inputs.

    The other blocks render one group per task, summed in the group's own buffers, and
    each thread adds the sums of the groups it rendered into the block, in group order: as
    soon as it has rendered one whose turn it is, or once it has rendered all of its own,
    when the groups before each of them have been added (a short block's additions are too
    small to share out). Either way these are the additions, in the order, of a block
    rendered on one thread.
*/
class MixerAudioNode::BlockJob : public MixerJob
{
public:
    /** The most chunks a long block's sum is cut into. */
    static constexpr int maxChunks = 32;

    /** Where a long block in double precision is summed, chunk by chunk. */
    struct Chunks
    {
        float* const* channels = nullptr;   // the block's channels
        double* const* sums = nullptr;      // the mix buffer's channels, as many
        int numChannels = 0;
        bool startFromZero = false;         // the block is overwritten (or was clear): its samples are not read
        int numChunks = 0, samplesPerChunk = 0;   // no chunks: the groups are added whole
    };

    /** Prepares with the first context (when not null), then renders with the second
        (when not null), adding the groups' sums as described.
    */
    BlockJob (MixerAudioNode& m, const AudioRenderContext* contextToPrepare, const AudioRenderContext* contextToRender,
              bool doublePrecision, Chunks chunksToAdd) noexcept
        : MixerJob ({ contextToPrepare != nullptr ? tasksPerPhase (m, chunksToAdd) : 0,
                      contextToRender != nullptr ? tasksPerPhase (m, chunksToAdd) : 0,
                      contextToRender != nullptr ? chunksToAdd.numChunks : 0 }, m.taskClaims.get()),
          mixer (m), preparing (contextToPrepare), rendering (contextToRender), inDoublePrecision (doublePrecision),
          chunks (chunksToAdd), numGroups (m.getNumGroups()), numInputs (m.inputs.size()),
          renderingStart (contextToPrepare != nullptr ? tasksPerPhase (m, chunksToAdd) : 0),
          addingStart (renderingStart + (contextToRender != nullptr ? tasksPerPhase (m, chunksToAdd) : 0)),
          renderers (m.groupRenderers.get())
    {
        jassert (chunks.numChunks <= maxChunks);

        // Preparing is quick: without a moment's wait this thread would prepare nearly
        // every input itself. A helper that is asleep is not waited for long.
        if (preparing != nullptr)
            ticksBeforeTakingOthersTasks = ticksToWaitForHelpersToPrepare;

        nextJobFollowsSoon = (rendering != nullptr ? rendering : preparing)->renderingOffline;

        if (rendering != nullptr)
            for (int g = 0; g < numGroups; ++g)
            {
                renderers[g].thread.store (nullptr, std::memory_order_relaxed);
                renderers[g].inputsLeft.store (std::min (inputsPerGroup, numInputs - g * inputsPerGroup), std::memory_order_relaxed);
            }
    }

    void runTask (int index) override
    {
        if (index >= addingStart)
        {
            addChunk (index - addingStart);
            return;
        }

        if (index < renderingStart)
        {
            if (addsInChunks())
            {
                mixer.inputs.getUnchecked (index)->prepareForNextBlock (*preparing);
                return;
            }

            const int end = std::min (mixer.inputs.size(), (index + 1) * inputsPerGroup);

            for (int i = index * inputsPerGroup; i < end; ++i)
                mixer.inputs.getUnchecked (i)->prepareForNextBlock (*preparing);

            return;
        }

        if (addsInChunks())
        {
            const int input = index - renderingStart;
            auto& r = *mixer.inputRenders.getUnchecked (input);

            try
            {
                // An input that throws adds nothing; the block is not used.
                r.hasSound = false;
                r.gains = mixer.renderInputInto (input, r.block, r.midi, *rendering, true);
                r.hasSound = ! r.block.hasBeenCleared();
            }
            catch (...)
            {
                inputOfGroupRendered (input / inputsPerGroup);
                throw;
            }

            noteHelped();
            inputOfGroupRendered (input / inputsPerGroup);
            return;
        }

        const int group = index - renderingStart;

        try
        {
            // Each thread over its own input buffers.
            const int participant = getCurrentParticipant();
            jassert (participant < mixer.inputBuffers.size());
            mixer.renderGroup (group, *mixer.inputBuffers.getUnchecked (participant),
                               *mixer.groupBuffers.getUnchecked (group), *rendering, inDoublePrecision, false);
        }
        catch (...)
        {
            // The groups after it are still added in turn; the block is not used.
            renderers[group].thread.store (getThisThread(), std::memory_order_release);
            throw;
        }

        noteHelped();
        renderers[group].thread.store (getThisThread(), std::memory_order_release);
        addOwnGroupsInTurn (false);
    }

    void ranTasksOfPhase (int phase) noexcept override
    {
        // Once every task of the phase has been claimed, the groups this thread rendered
        // are all it will render: it adds them, each in its turn.
        if (rendering != nullptr && phase == 1 && ! addsInChunks())
            addOwnGroupsInTurn (true);
    }

    /** After the job: whether a mixer thread rendered any of its groups. */
    bool wasHelped() const noexcept     { return helped.load (std::memory_order_relaxed); }

private:
    MixerAudioNode& mixer;
    const AudioRenderContext* const preparing;
    const AudioRenderContext* const rendering;
    const bool inDoublePrecision;
    const Chunks chunks;
    const int numGroups, numInputs, renderingStart, addingStart;
    GroupRenderer* const renderers;
    const std::thread::id runner { std::this_thread::get_id() };
    std::atomic<bool> helped { false };

    /** The next group to add into the block (the groups before it have been added), on a
        cache line of its own.
    */
    alignas (64) std::atomic<int> nextToAdd { 0 };

    bool addsInChunks() const noexcept      { return chunks.numChunks > 0; }

    /** The tasks of preparing or rendering: one per input for a block added in chunks,
        otherwise one per group.
    */
    static int tasksPerPhase (const MixerAudioNode& m, const Chunks& c) noexcept
    {
        return c.numChunks > 0 ? m.inputs.size() : m.getNumGroups();
    }

    /** After each input of a long block: the thread that rendered a group's last input
        sums the group, as `renderGroup` would, into the group's buffers.
    */
    void inputOfGroupRendered (int group)
    {
        if (renderers[group].inputsLeft.fetch_sub (1, std::memory_order_acq_rel) != 1)
            return;

        auto& g = *mixer.groupBuffers.getUnchecked (group);
        const juce::AudioBuffer<float>* withSound[inputsPerGroup];
        TrailingGains gainsOf[inputsPerGroup];
        int numWithSound = 0;
        g.hasAudio = false;
        g.sumIsInMixBuffer = false;
        g.midi.clearQuick();

        for (int i = group * inputsPerGroup; i < std::min (numInputs, (group + 1) * inputsPerGroup); ++i)
        {
            const auto& r = *mixer.inputRenders.getUnchecked (i);

            if (r.hasSound)
            {
                gainsOf[numWithSound] = r.gains;
                withSound[numWithSound++] = &r.block;
            }

            if (rendering->midiBuffer != nullptr && ! r.midi.isEmpty())
                g.midi.addArray (r.midi);
        }

        mixer.sumGroupInDoublePrecision (g, withSound, gainsOf, numWithSound, rendering->numSamples, false);
    }

    void noteHelped() noexcept
    {
        // Written once: a store on every task would move the job's line, which every
        // participant reads, from one thread's cache to the next.
        if (std::this_thread::get_id() != runner && ! helped.load (std::memory_order_relaxed))
            helped.store (true, std::memory_order_relaxed);
    }

    static const void* getThisThread() noexcept
    {
        static thread_local const char mark = 0;
        return &mark;
    }

    /** Adds the groups this thread rendered whose turn has come; waiting for the turn of
        each that is left, or else only while the next group to add is one of them.
    */
    void addOwnGroupsInTurn (bool waitForTurns) noexcept
    {
        const auto* self = getThisThread();

        for (int n = 0;;)
        {
            const int next = nextToAdd.load (std::memory_order_acquire);

            if (next >= numGroups)
                return;

            if (renderers[next].thread.load (std::memory_order_acquire) == self)
            {
                // Only the thread that rendered a group adds it, so this one is the only
                // one to move the count on now.
                mixer.addGroupSum (*mixer.groupBuffers.getUnchecked (next), *rendering, inDoublePrecision);
                nextToAdd.store (next + 1, std::memory_order_release);
                continue;
            }

            // None of this thread's groups is left to add.
            if (! rendersAGroupFrom (next, self))
                return;

            // The groups before this thread's next one are being rendered or added.
            if (! waitForTurns)
                return;

            MultiCPU::pause();

            // Lets a thread that shares this processor go on.
            if ((++n & 63) == 0)
                std::this_thread::yield();
        }
    }

    /** Adds every group's sum, in group order, into one chunk of a long block: starting
        from the block's samples (or zero where the block is overwritten or was clear) and
        writing the chunk back into the block; the first chunk also takes the groups' MIDI,
        in group order.
    */
    void addChunk (int chunk) noexcept
    {
        const int start = chunk * chunks.samplesPerChunk;
        const int num = std::min (chunks.samplesPerChunk, rendering->numSamples - start);

        for (int c = 0; c < chunks.numChannels; ++c)
        {
            auto* sum = chunks.sums[c] + start;
            float* block = chunks.channels[c] + rendering->startSample + start;

            if (chunks.startFromZero)
                juce::FloatVectorOperations::clear (sum, num);
            else
                floatsIntoDoubles<true> (sum, block, num);

            for (int group = 0; group < numGroups; ++group)
            {
                const auto& g = *mixer.groupBuffers.getUnchecked (group);

                if (g.hasAudio && c < g.sum64.getNumChannels())
                    juce::FloatVectorOperations::add (sum, g.sum64.getReadPointer (c, start), num);
            }

            doublesToFloats (block, sum, num);
        }

        if (chunk == 0 && rendering->midiBuffer != nullptr)
            for (int group = 0; group < numGroups; ++group)
                if (const auto& g = *mixer.groupBuffers.getUnchecked (group); ! g.midi.isEmpty())
                    rendering->midiBuffer->addArray (g.midi);
    }

    bool rendersAGroupFrom (int first, const void* self) const noexcept
    {
        for (int g = first; g < numGroups; ++g)
            if (renderers[g].thread.load (std::memory_order_relaxed) == self)
                return true;

        return false;
    }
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

void MixerAudioNode::allocateBuffers (int numGroupBuffers, int numInputBuffers, int numChannels, int numSamples)
{
    groupBuffers.clear();
    inputBuffers.clear();

    for (int i = 0; i < numGroupBuffers; ++i)
    {
        auto* b = groupBuffers.add (new GroupBuffers());
        b->sum.setSize (numChannels, numSamples);
        b->sum.clear();

        if (use64Bit)
            b->sum64.setSize (numChannels, numSamples);

        if (properties.hasMidi)
            b->midi.ensureStorageAllocated (midiListCapacity);
    }

    for (int i = 0; i < numInputBuffers; ++i)
    {
        auto* b = inputBuffers.add (new InputBuffers());

        // In double precision a group's inputs each render over one of their own.
        for (int k = 0; k < (use64Bit ? inputsPerGroup : 1); ++k)
        {
            b->inputs[k].setSize (numChannels, numSamples);
            b->inputs[k].clear();
        }

        if (properties.hasMidi)
            b->inputMidi.ensureStorageAllocated (midiListCapacity);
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
    sharing.reset();
    blockIsPrepared = false;

    // Threads that the pool gains later are not asked to help until it is prepared again.
    allocateBuffers (useThreadPool ? getNumGroups() : 1,
                     useThreadPool ? MultiCPU::MixerThreadPool::getInstance().getNumThreads() + 1 : 1,
                     numChannels, blockSize);

    // A long shared block in double precision renders each input into a block of its own.
    inputRenders.clear();

    if (useThreadPool && use64Bit)
    {
        for (int i = 0; i < inputs.size(); ++i)
        {
            auto* r = inputRenders.add (new InputRender());
            r->block.setSize (numChannels, blockSize);
            r->block.clear();

            if (properties.hasMidi)
                r->midi.ensureStorageAllocated (midiListCapacity);
        }
    }

    if (useThreadPool)
    {
        taskClaims.reset (new MixerJob::TaskClaim[(size_t) (2 * inputs.size() + BlockJob::maxChunks)]);
        groupRenderers.reset (new GroupRenderer[(size_t) getNumGroups()]);
    }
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
    pendingPreparation.reset();
    blockIsPrepared = false;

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
    // A block prepared and never rendered still has its inputs prepared, before the next.
    runPendingPreparation();

    // The way of the block is chosen here, so that a shared block is prepared on the
    // threads that render it, in the same hand-over.
    const auto start = useThreadPool ? juce::Time::getHighResolutionTicks() : 0;
    helpersForPreparedBlock = getNumHelpersForNextBlock();
    blockIsPrepared = true;

    if (helpersForPreparedBlock > 0)
    {
        pendingPreparation.emplace (rc);
    }
    else
    {
        for (auto* i : inputs)
            i->prepareForNextBlock (rc);
    }

    preparationTicks = useThreadPool ? juce::Time::getHighResolutionTicks() - start : 0;
}

std::optional<AudioRenderContext> MixerAudioNode::takePendingPreparation() noexcept
{
    // Taken before the inputs are prepared, so that one that throws leaves none pending.
    std::optional<AudioRenderContext> context;

    if (pendingPreparation.has_value())
    {
        context.emplace (*pendingPreparation);
        pendingPreparation.reset();
    }

    return context;
}

void MixerAudioNode::runPendingPreparation()
{
    if (const auto context = takePendingPreparation())
    {
        const auto start = juce::Time::getHighResolutionTicks();
        BlockJob job (*this, &*context, nullptr, false, {});
        MultiCPU::MixerThreadPool::getInstance().runJob (job, helpersForPreparedBlock);
        preparationTicks += juce::Time::getHighResolutionTicks() - start;
    }
}

bool MixerAudioNode::isReadyToRender()
{
    // An input's readiness may depend on its preparation.
    runPendingPreparation();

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

    renderInputs (rc, true);
}

//==============================================================================
TrailingGains MixerAudioNode::renderInputInto (int inputIndex, juce::AudioBuffer<float>& target, MidiMessageArray& targetMidi,
                                               const AudioRenderContext& rc, bool mayLeaveGains)
{
    AudioRenderContext copy (rc);
    copy.startSample = 0;

    if (rc.audioBuffer != nullptr)
    {
        // Keeps its memory when large enough; only a block larger than the prepared
        // size (or more channels) makes it grow.
        target.setSize (rc.audioBuffer->getNumChannels(), rc.numSamples, false, false, true);
        copy.audioBuffer = &target;
    }

    targetMidi.clearQuick();
    copy.midiBuffer = rc.midiBuffer != nullptr ? &targetMidi : nullptr;

    auto& input = *inputs.getUnchecked (inputIndex);

    if (mayLeaveGains)
        return input.renderOverLeavingGains (copy);

    input.renderOver (copy);
    return {};
}

void MixerAudioNode::renderGroup (int groupIndex, InputBuffers& over, GroupBuffers& g, const AudioRenderContext& rc,
                                  bool inDoublePrecision, bool addIntoMixBuffer)
{
    const bool withAudio = rc.audioBuffer != nullptr && rc.numSamples > 0;
    const int numSamples = rc.numSamples;
    const int first = groupIndex * inputsPerGroup;
    const int end = std::min (inputs.size(), first + inputsPerGroup);
    g.hasAudio = false;
    g.sumIsInMixBuffer = false;
    g.midi.clearQuick();

    if (withAudio && inDoublePrecision)
    {
        // Each input over a buffer of its own, and the group summed in one pass: the
        // inputs that wrote audio, each channel from the first of them on (from zero where
        // that one has no such channel), in input order, each with the steady gains it
        // left to be applied as it is summed.
        const juce::AudioBuffer<float>* withSound[inputsPerGroup];
        TrailingGains gainsOf[inputsPerGroup];
        int numWithSound = 0;

        for (int i = first; i < end; ++i)
        {
            auto& buffer = over.inputs[i - first];
            const auto gains = renderInputInto (i, buffer, over.inputMidi, rc, true);

            if (! buffer.hasBeenCleared())
            {
                gainsOf[numWithSound] = gains;
                withSound[numWithSound++] = &buffer;
            }

            if (rc.midiBuffer != nullptr && ! over.inputMidi.isEmpty())
                g.midi.addArray (over.inputMidi);
        }

        sumGroupInDoublePrecision (g, withSound, gainsOf, numWithSound, numSamples, addIntoMixBuffer);
        return;
    }

    auto& buffer = over.inputs[0];

    if (withAudio)
    {
        g.sum.setSize (rc.audioBuffer->getNumChannels(), numSamples, false, false, true);
        g.sum.clear();
    }

    for (int i = first; i < end; ++i)
    {
        renderInputInto (i, buffer, over.inputMidi, rc, false);

        if (withAudio && ! buffer.hasBeenCleared())
        {
            addRenderedBlock (g.sum, 0, buffer, numSamples);
            g.hasAudio = true;
        }

        if (rc.midiBuffer != nullptr && ! over.inputMidi.isEmpty())
            g.midi.addArray (over.inputMidi);
    }
}

void MixerAudioNode::sumGroupInDoublePrecision (GroupBuffers& g, const juce::AudioBuffer<float>* const* withSound,
                                                const TrailingGains* gainsOf, int numWithSound, int numSamples,
                                                bool addIntoMixBuffer)
{
    if (numWithSound == 0)
        return;

    const int numChannels = mixBuffer.getNumChannels();

    if (! addIntoMixBuffer)
        g.sum64.setSize (numChannels, std::max (numSamples, g.sum64.getNumSamples()), false, false, true);

    for (int c = 0; c < numChannels; ++c)
    {
        const float* sources[inputsPerGroup];
        float gains[inputsPerGroup];
        int numSources = 0;

        for (int k = 0; k < numWithSound; ++k)
        {
            if (c < withSound[k]->getNumChannels())
            {
                gains[numSources] = gainsOf[k].of (c);
                sources[numSources++] = withSound[k]->getReadPointer (c);
            }
        }

        const bool startFromZero = c >= withSound[0]->getNumChannels();
        auto* dest = addIntoMixBuffer ? mixBuffer.getWritePointer (c) : g.sum64.getWritePointer (c);
        sumFloatsAsDoubles (dest, addIntoMixBuffer, sources, gains, numSources, startFromZero, numSamples);
    }

    g.hasAudio = true;
    g.sumIsInMixBuffer = addIntoMixBuffer;
}

void MixerAudioNode::addGroupSum (GroupBuffers& g, const AudioRenderContext& rc, bool intoMixBuffer)
{
    if (g.hasAudio && ! g.sumIsInMixBuffer && rc.audioBuffer != nullptr && rc.numSamples > 0)
    {
        if (intoMixBuffer)
        {
            const int numChannels = std::min (g.sum64.getNumChannels(), mixBuffer.getNumChannels());

            for (int c = 0; c < numChannels; ++c)
                juce::FloatVectorOperations::add (mixBuffer.getWritePointer (c), g.sum64.getReadPointer (c), rc.numSamples);
        }
        else
        {
            addRenderedBlock (*rc.audioBuffer, rc.startSample, g.sum, rc.numSamples);
        }
    }

    if (rc.midiBuffer != nullptr && ! g.midi.isEmpty())
        rc.midiBuffer->addArray (g.midi);
}

void MixerAudioNode::ensureMixBufferFits (const AudioRenderContext& rc)
{
    const int numChannels = std::max (2, rc.audioBuffer->getNumChannels());

    if (mixBuffer.getNumSamples() < rc.numSamples || mixBuffer.getNumChannels() < numChannels)
        mixBuffer.setSize (std::max (numChannels, mixBuffer.getNumChannels()),
                           std::max (rc.numSamples, mixBuffer.getNumSamples()), false, false, true);
}

void MixerAudioNode::loadMixBuffer (const AudioRenderContext& rc)
{
    auto& dest = *rc.audioBuffer;

    for (int c = 0; c < mixBuffer.getNumChannels(); ++c)
    {
        auto* mix = mixBuffer.getWritePointer (c);

        if (c < dest.getNumChannels() && ! dest.hasBeenCleared())
        {
            floatsIntoDoubles<true> (mix, dest.getReadPointer (c, rc.startSample), rc.numSamples);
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
        // Writing clears the buffer's clear mark.
        doublesToFloats (dest.getWritePointer (c, rc.startSample), mixBuffer.getReadPointer (c), rc.numSamples);
    }
}

//==============================================================================
void MixerAudioNode::SharingChooser::reset() noexcept
{
    *this = {};
}

void MixerAudioNode::SharingChooser::RecentTimes::add (juce::int64 t, juce::int64 longest) noexcept
{
    ticks[next] = t;
    next = (next + 1) % 3;
    const auto counted = (double) std::min (t, longest);

    // The average starts from the median of its first three blocks, so that a first
    // shared block that had to wake the threads does not weigh on it.
    if (sinceRestart < 2)
        average = counted;
    else if (sinceRestart == 2)
        average = (double) std::min (median(), longest);
    else
        average += (counted - average) * 0.125;

    sinceRestart = std::min (sinceRestart + 1, 3);
    measured = measured || sinceRestart == 3;
}

juce::int64 MixerAudioNode::SharingChooser::RecentTimes::median() const noexcept
{
    const auto a = ticks[0], b = ticks[1], c = ticks[2];
    return std::max (std::min (a, b), std::min (std::max (a, b), c));
}

int MixerAudioNode::SharingChooser::getTopStep (int numTasks, int numThreads) const noexcept
{
    const auto worth = std::min ((juce::int64) numThreads,
                                 std::min ((juce::int64) numTasks, times[0].median() / minimumWorkPerThreadTicks) - 1);
    int top = 0;

    while (top + 1 < numSteps && helpersOfStep[top + 1] <= worth)
        ++top;

    return top;
}

int MixerAudioNode::SharingChooser::getNumHelpersForNextBlock (int numTasks, int numThreads) noexcept
{
    // The first blocks render alone and measure the work.
    if (! times[0].measured)
        return 0;

    const int top = getTopStep (numTasks, numThreads);

    if (top == 0)
        return 0;

    // Work worth sharing more widely than measured so far is shared as widely first.
    if (! times[top].measured)
        return helpersOfStep[top];

    int quickest = 0;

    for (int step = 1; step <= top; ++step)
        if (times[step].measured && times[step].getAverage() < times[quickest].getAverage())
            quickest = step;

    // A step that has just become the quickest is soon checked against the others; one
    // that stays the quickest is checked less and less often, since each check costs the
    // blocks it renders the slower way.
    if (quickest != quickestStep)
    {
        if (quickestStep >= 0)   // the first choice keeps the first, shorter interval
            blocksBetweenThisCheck = blocksBetweenChecks;

        // The first choice, and one after rendering alone, follows blocks alone that
        // measured the work.
        if (quickestStep <= 0)
            quickestAverageWhenAloneMeasured = times[quickest].getAverage();

        quickestStep = quickest;
        blocksSinceCheck = 0;
        checkBlocksLeft = 0;
    }

    if (checkBlocksLeft > 0)
    {
        --checkBlocksLeft;
        return helpersOfStep[checkedStep];
    }

    if (++blocksSinceCheck < blocksBetweenThisCheck)
        return helpersOfStep[quickest];

    // In turn the step below, the step above and alone, each where there is one. Alone
    // is checked too since its median is the size of the work: at once when the work
    // has changed, otherwise where that costs little against the blocks since the last
    // check.
    const auto quickestAverage = times[quickest].getAverage();
    const bool workHasChanged = quickestAverage > 2.0 * quickestAverageWhenAloneMeasured
                                 || 2.0 * quickestAverage < quickestAverageWhenAloneMeasured;
    const bool aloneIsCheap = (double) blocksPerCheck * (times[0].getAverage() - quickestAverage)
                                <= mostOfTheIntervalForCheckingAlone * (double) blocksBetweenThisCheck * quickestAverage;
    const int candidates[] = { quickest - 1, quickest < top ? quickest + 1 : -1, quickest > 1 && aloneIsCheap ? 0 : -1 };
    checkedStep = quickest > 1 && workHasChanged ? 0 : -1;

    for (int i = 0; i < 3 && checkedStep < 0; ++i, nextCheck = (nextCheck + 1) % 3)
        checkedStep = candidates[nextCheck];

    if (checkedStep == 0)
        quickestAverageWhenAloneMeasured = quickestAverage;

    blocksSinceCheck = 0;
    checkBlocksLeft = blocksPerCheck - 1;
    blocksBetweenThisCheck = std::min (blocksBetweenThisCheck * 2, mostBlocksBetweenChecks);

    // A check measures its step afresh: old times say nothing of now.
    times[checkedStep].restart();
    return helpersOfStep[checkedStep];
}

void MixerAudioNode::SharingChooser::blockRendered (int numHelpersAskedFor, bool wasHelped, juce::int64 ticks) noexcept
{
    // A block that no mixer thread came to help (they were all asleep or busy) tells
    // nothing about sharing, and is not counted either way.
    if (numHelpersAskedFor > 0 && ! wasHelped)
        return;

    const auto* step = std::find (std::begin (helpersOfStep), std::end (helpersOfStep), numHelpersAskedFor);

    if (step == std::end (helpersOfStep))
        return;

    // A block held up far beyond the work (a pre-empted thread) counts as twice the
    // work alone: often enough, that still makes sharing the slower way, but one such
    // block does not outweigh the many quick ones around it.
    const auto longest = times[0].measured ? 2 * times[0].median() : std::numeric_limits<juce::int64>::max();
    times[step - std::begin (helpersOfStep)].add (ticks, longest);
}

int MixerAudioNode::getNumHelpersForNextBlock() noexcept
{
    if (! useThreadPool || groupBuffers.size() < getNumGroups() || inputBuffers.isEmpty())
        return 0;

    // As many threads as have input buffers of their own.
    return sharing.getNumHelpersForNextBlock (getNumGroups(), std::min (MultiCPU::MixerThreadPool::getInstance().getNumThreads(),
                                                                        inputBuffers.size() - 1));
}

void MixerAudioNode::renderAdding (const AudioRenderContext& rc)
{
    renderInputs (rc, false);
}

void MixerAudioNode::renderInputs (const AudioRenderContext& rc, bool overwrite)
{
    if ((! properties.hasAudio && ! properties.hasMidi) || inputs.size() < 2)
    {
        if (overwrite)
            AudioRenderContext::clearAll (rc);

        runPendingPreparation();

        if (inputs.size() == 1)
            inputs.getUnchecked (0)->renderAdding (rc);

        return;
    }

    const bool inDoublePrecision = use64Bit && rc.audioBuffer != nullptr && rc.numSamples > 0;

    // A block rendered without being prepared first (a mixer inside a node that does not
    // prepare its inputs) chooses its way now.
    const int numHelpers = blockIsPrepared ? helpersForPreparedBlock : getNumHelpersForNextBlock();
    const auto start = useThreadPool ? juce::Time::getHighResolutionTicks() - (blockIsPrepared ? preparationTicks : 0) : 0;
    blockIsPrepared = false;
    bool blockWasHelped = false;

    // A long shared block's groups are added by the threads chunk by chunk, straight into
    // the block; the other blocks in double precision sum in the mix buffer.
    const bool threadsAddChunks = numHelpers > 0 && inDoublePrecision && inputRenders.size() == inputs.size()
                                   && getNumGroups() * rc.numSamples >= minimumAdditionsToShare;

    // Clearing a block that the chunks overwrite would cost this thread, between the
    // threads' blocks, a pass over the whole block (128 KB for 16,384 stereo samples)
    // that only moves its memory into this thread's cache.
    if (overwrite)
    {
        if (threadsAddChunks)
        {
            if (rc.midiBuffer != nullptr)
                rc.midiBuffer->clearQuick();
        }
        else
        {
            AudioRenderContext::clearAll (rc);
        }
    }

    if (inDoublePrecision)
    {
        // The groups sum as many channels as the mix buffer has.
        ensureMixBufferFits (rc);

        if (! threadsAddChunks)
            loadMixBuffer (rc);
    }

    if (numHelpers > 0)
    {
        BlockJob::Chunks chunks;

        if (threadsAddChunks)
        {
            // The chunks read and write the block, each its own; asking for its channels
            // here clears its clear mark once, on this thread.
            auto& dest = *rc.audioBuffer;
            chunks.startFromZero = overwrite || dest.hasBeenCleared();
            chunks.channels = dest.getArrayOfWritePointers();
            chunks.sums = mixBuffer.getArrayOfWritePointers();
            chunks.numChannels = dest.getNumChannels();
            chunks.samplesPerChunk = std::max (minimumSamplesPerChunk,
                                               (rc.numSamples + BlockJob::maxChunks - 1) / BlockJob::maxChunks);
            chunks.numChunks = (rc.numSamples + chunks.samplesPerChunk - 1) / chunks.samplesPerChunk;
        }

        const auto toPrepare = takePendingPreparation();
        BlockJob job (*this, toPrepare.has_value() ? &*toPrepare : nullptr, &rc, inDoublePrecision, chunks);
        MultiCPU::MixerThreadPool::getInstance().runJob (job, numHelpers);
        blockWasHelped = job.wasHelped();
    }
    else
    {
        if (groupBuffers.isEmpty() || inputBuffers.isEmpty())   // rendered without preparation
            allocateBuffers (1, 1, std::max (2, properties.numberOfChannels), std::max (1, rc.numSamples));

        // One set of buffers serves every group in turn; the additions are the same, in
        // the same order, as when the groups are shared out.
        auto& over = *inputBuffers.getUnchecked (0);
        auto& buffers = *groupBuffers.getUnchecked (0);

        // In double precision each group's sum goes straight into the mix buffer, in the
        // pass that sums it.
        for (int g = 0; g < getNumGroups(); ++g)
        {
            renderGroup (g, over, buffers, rc, inDoublePrecision, inDoublePrecision);
            addGroupSum (buffers, rc, inDoublePrecision);
        }
    }

    // The chunks were written back into the block by the threads that added them.
    if (inDoublePrecision && ! threadsAddChunks)
        storeMixBuffer (rc);

    if (useThreadPool)
        sharing.blockRendered (numHelpers, blockWasHelped, juce::Time::getHighResolutionTicks() - start);
}

} // namespace quorvelle_engine
