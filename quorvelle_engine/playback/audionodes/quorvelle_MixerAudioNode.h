#pragma once

#include "quorvelle_AudioNode.h"
#include <quorvelle_engine/playback/quorvelle_MixerThreadPool.h>
#include <optional>

namespace quorvelle_engine
{

/** Sums inputs that all play at once: the tracks under an output device, the
    sub-tracks of a folder track, the tracks of a render.

    The inputs are summed in groups of neighbouring inputs (the groups depend only on the
    number of inputs): each input of a group renders over the group's input buffer and
    is added, in input order, into the group's sum, and the groups' sums are added into
    the block in group order. The same additions happen in the same order whether the
    groups were rendered one after the other or spread over the mixer threads, so the sum
    is the same, bit for bit, for any number of threads, and MIDI reaches the block's list
    in input order. A mixer thread renders each input over an input buffer of its own and
    sums it into its group's buffers, so that only the groups' sums, not every input's
    block, travel to the thread that adds them up. In
    double precision the groups sum in double buffers, and the block's sum is accumulated
    in a double buffer that starts from what the block held.

    A mixer that may use the threads measures how long its inputs take to render and
    asks for as many threads as the work is worth: a block too small to share renders on
    the calling thread alone, since waking threads would cost more than it saves. It
    also times the blocks it shares against the blocks it renders alone and keeps to the
    faster way, so that more processors never make its blocks slower. The way is chosen
    when the block is prepared. A shared block is one hand-over to the threads: they
    prepare the inputs (each on the thread that then renders it, so that what the
    preparation writes stays in that thread's cache), render them and add the groups'
    sums into the block in group order (a long block input by input, then chunk by
    chunk, any thread taking any chunk once every input is rendered); so the inputs of a shared block are
    prepared when the mixer renders, or when it is asked whether it is ready to, with the
    context given to `prepareForNextBlock`.
*/
class MixerAudioNode : public AudioNode
{
public:
    MixerAudioNode (bool use64Bit, bool multiCpu);
    ~MixerAudioNode() override;

    /** Appends an input (the mixer owns it); null is ignored. Inputs are added while the
        graph is built, never while it renders.
    */
    void addInput (AudioNode*);

    int getNumInputs() const noexcept           { return inputs.size(); }
    AudioNode* getInput (int index) const       { return inputs[index]; }

    /** Decided at preparation: whether the inputs are shared with the mixer threads. */
    bool isUsingThreadPool() const noexcept     { return useThreadPool; }

    void getAudioNodeProperties (AudioNodeProperties&) override;
    void prepareAudioNodeToPlay (const AudioNodePrepareInfo&) override;
    bool pruneInputs (bool keepAudio, bool keepMidi) override;
    void releaseAudioNodeResources() override;
    void visitNodes (Visitor&) override;
    AudioFilter* getFilter() override           { return nullptr; }
    void prepareForNextBlock (const AudioRenderContext&) override;
    bool isReadyToRender() override;
    void renderOver (const AudioRenderContext&) override;
    void renderAdding (const AudioRenderContext&) override;

    /** The number of neighbouring inputs summed together before their sum is added into
        the block (the last group may have fewer).
    */
    static constexpr int inputsPerGroup = 4;

    /** Chooses how many mixer threads a mixer asks to help with each block, from how
        long its recent blocks took alone and with each number of helpers tried.

        None while the work is too small to share. Otherwise the number whose blocks have
        been the quickest lately: each helper saves a share of the work but costs the
        hand-over, so past some number more helpers make a block slower, and where that
        lies depends on the work and on the machine. The counts tried are a few steps
        (`helpersOfStep`) up to as many as the work is worth. Now and then a few blocks in
        a row are rendered with the step below, the step above or alone, so that every
        measurement follows what the inputs and the machine do now; while the quickest
        stays the same those checks come less and less often.
    */
    class SharingChooser
    {
    public:
        /** Forgets every measurement: the next blocks render alone and measure the work. */
        void reset() noexcept;

        /** The helpers worth asking for the next block, for a mixer of numTasks tasks and
            a pool of numThreads mixer threads.
        */
        int getNumHelpersForNextBlock (int numTasks, int numThreads) noexcept;

        /** After a block: the helpers it asked for, whether any came, and how long it
            took to prepare, render and add its inputs (in high-resolution ticks).
        */
        void blockRendered (int numHelpersAskedFor, bool wasHelped, juce::int64 ticks) noexcept;

        /** The least work, in microseconds, worth handing to one more thread: below it
            the hand-over (waking the thread, its cache misses on the inputs' state, and
            the calling thread's on the buffers the other one wrote) costs more than it
            saves. So a block is shared only when its inputs alone take at least twice
            this (the calling thread's share and one helper's), by the median of the
            last three blocks rendered alone.
        */
        static constexpr double minimumWorkPerThreadMicroseconds = 12.0;

        /** The numbers of helpers tried, step by step (step 0: alone). */
        static constexpr int helpersOfStep[] = { 0, 1, 2, 3, 5, 7, 11, 15, 23, 31, 47, 63 };
        static constexpr int numSteps = (int) std::size (helpersOfStep);

        /** The first check comes this many blocks after the first measurements: they are
            of three blocks each, and on a busy machine the first shared blocks can be
            held up enough to make sharing look slower than it is. A render of a minute
            in long blocks has fewer than two hundred of them.
        */
        static constexpr juce::uint32 blocksBeforeFirstCheck = 16;

        /** Every so many blocks after the quickest changes, another step is checked
            again ...
        */
        static constexpr juce::uint32 blocksBetweenChecks = 64;

        /** ... and at most this many once the quickest has stayed the same for a while. */
        static constexpr juce::uint32 mostBlocksBetweenChecks = 1024;

        /** The blocks of one check, rendered in a row: the first shared block after a
            while alone finds the mixer threads asleep, the next ones find them polling.
        */
        static constexpr juce::uint32 blocksPerCheck = 3;

        /** Rendering alone is checked only where the check's cost, the time its blocks
            take beyond the quickest way's by the averages, is at most this share of the
            blocks since the last check (a long shared block checked alone early in a
            render costs several times its own length, and the shared blocks show it
            themselves when sharing gets slower), or first of all once the quickest way's
            average has halved or doubled since alone was measured: the work has changed.
        */
        static constexpr double mostOfTheIntervalForCheckingAlone = 1.0 / 32.0;

    private:
        /** How long the recent blocks of one kind took. */
        struct RecentTimes
        {
            juce::int64 ticks[3] {};
            int next = 0;
            int sinceRestart = 0;    // blocks added since the average last started afresh (at most 3)
            bool measured = false;   // three blocks have been added
            double average = 0.0;

            /** Adds a block's time; the average counts at most `longest` of it. */
            void add (juce::int64 t, juce::int64 longest) noexcept;

            /** Makes the average start afresh from the next three blocks, whose median it
                takes: for a way not measured for a while, whose old times say nothing of now.
            */
            void restart() noexcept     { sinceRestart = 0; }

            /** The median of the last three: the size of the work, which one block whose
                thread was pre-empted, or one quiet block, does not change.
            */
            juce::int64 median() const noexcept;

            /** A running average (each block weighs an eighth), which counts the blocks
                that a pre-empted thread held up: they are part of what sharing costs,
                and it is by this that the two ways are compared.
            */
            double getAverage() const noexcept      { return average; }
        };

        RecentTimes times[numSteps];     // [0]: the blocks rendered alone
        int quickestStep = -1, checkedStep = 0, nextCheck = 0;   // -1: none chosen yet
        double quickestAverageWhenAloneMeasured = 0.0;
        juce::uint32 blocksBetweenThisCheck = blocksBeforeFirstCheck, blocksSinceCheck = 0, checkBlocksLeft = 0;

        /** The highest step the work is worth (0: it is too small to share). */
        int getTopStep (int numTasks, int numThreads) const noexcept;
    };

private:
    /** The buffers the inputs of a group render over: in double precision one for each
        input, which the group's sum then reads in one pass; otherwise the first serves
        every input in turn.
    */
    struct InputBuffers
    {
        juce::AudioBuffer<float> inputs[inputsPerGroup];
        MidiMessageArray inputMidi;
    };

    /** The buffers one group of inputs is summed in. */
    struct GroupBuffers
    {
        juce::AudioBuffer<float> sum;        // the group's sum in single precision
        juce::AudioBuffer<double> sum64;     // ... and in double precision
        MidiMessageArray midi;
        bool hasAudio = false;               // some input of the group wrote audio
        bool sumIsInMixBuffer = false;       // ... and the sum was added into the mix buffer already
    };

    /** What one input of a long shared block in double precision rendered: its block and
        MIDI, and the steady gains it left for the sum to apply.
    */
    struct InputRender
    {
        juce::AudioBuffer<float> block;
        MidiMessageArray midi;
        TrailingGains gains;
        bool hasSound = false;   // the input wrote audio into the block
    };

    class BlockJob;

    juce::OwnedArray<AudioNode> inputs;
    AudioNodeProperties properties;
    juce::AudioBuffer<double> mixBuffer;
    bool use64Bit = false;
    bool multiCpu = false;
    bool useThreadPool = false;
    juce::OwnedArray<GroupBuffers> groupBuffers;   // one per group with the pool, else one

    /** What the inputs render over: one per thread that can take part in a shared block
        (so at most this many less one helpers are asked for), one without the pool. A
        thread renders each input of its groups over its own, so that the buffer stays in
        its cache from one input to the next, as it does on a single thread; only the
        groups' sums are kept apart until they are added up.
    */
    juce::OwnedArray<InputBuffers> inputBuffers;
    juce::OwnedArray<InputRender> inputRenders;          // with the pool in double precision: one per input
    std::unique_ptr<MixerJob::TaskClaim[]> taskClaims;   // with the pool: one per task of a job
    /** Which thread rendered a group of a shared block, on a cache line of its own. */
    struct alignas (64) GroupRenderer
    {
        std::atomic<const void*> thread { nullptr };
        std::atomic<int> inputsLeft { 0 };   // in a block rendered input by input: those not yet rendered
    };

    std::unique_ptr<GroupRenderer[]> groupRenderers;   // ... and one per group of a shared block

    int getNumGroups() const noexcept   { return (inputs.size() + inputsPerGroup - 1) / inputsPerGroup; }

    SharingChooser sharing;

    // The block prepared last and not yet rendered: the helpers it was prepared with, and
    // how long its preparation took.
    bool blockIsPrepared = false;
    int helpersForPreparedBlock = 0;
    juce::int64 preparationTicks = 0;

    // The context of a shared block whose inputs are still to be prepared.
    std::optional<AudioRenderContext> pendingPreparation;

    /** The pending context, if any, which is then no longer pending. */
    std::optional<AudioRenderContext> takePendingPreparation() noexcept;

    /** Prepares the inputs of the pending shared block now, if there is one, on the
        threads that render it.
    */
    void runPendingPreparation();

    /** The number of mixer threads worth asking to help with the next block. */
    int getNumHelpersForNextBlock() noexcept;

    void mergeProperties (AudioNode&);
    void allocateBuffers (int numGroupBuffers, int numInputBuffers, int numChannels, int numSamples);

    /** Renders one input over the given buffer and MIDI list; with mayLeaveGains, the
        input may leave steady gains for the sum to apply, which are returned.
    */
    TrailingGains renderInputInto (int inputIndex, juce::AudioBuffer<float>&, MidiMessageArray&, const AudioRenderContext&,
                                   bool mayLeaveGains);

    /** Renders the inputs of a group one after the other over the given input buffers,
        summing them in the group's buffers (in double precision when asked; then, with
        addIntoMixBuffer, the sum is added straight into the mix buffer instead).
    */
    void renderGroup (int groupIndex, InputBuffers&, GroupBuffers&, const AudioRenderContext&, bool inDoublePrecision,
                      bool addIntoMixBuffer);

    /** Sums a group's inputs that wrote audio (each channel from the first of them on,
        from zero where that one has no such channel, in input order, each with the steady
        gains it left) into the group's double sum, or with addIntoMixBuffer straight into
        the mix buffer; nothing when none wrote audio.
    */
    void sumGroupInDoublePrecision (GroupBuffers&, const juce::AudioBuffer<float>* const* withSound,
                                    const TrailingGains* gains, int numWithSound, int numSamples,
                                    bool addIntoMixBuffer);

    /** Adds a group's sum into the block, or into the mix buffer when summing in double
        precision, and its MIDI into the block's list.
    */
    void addGroupSum (GroupBuffers&, const AudioRenderContext&, bool intoMixBuffer);

    /** Makes the mix buffer hold the block's samples and at least max (2, the block's
        channels) channels (allocating only when the block is larger than prepared).
    */
    void ensureMixBufferFits (const AudioRenderContext&);

    /** Renders the inputs and adds them into the block: over what the block holds, or,
        with overwrite, over silence, as renderOver asks. A block that the threads add up
        chunk by chunk is then not cleared first: every chunk starts from zero and writes
        all of the block's samples.
    */
    void renderInputs (const AudioRenderContext&, bool overwrite);
    void loadMixBuffer (const AudioRenderContext&);
    void storeMixBuffer (const AudioRenderContext&);

    JUCE_DECLARE_NON_COPYABLE (MixerAudioNode)
};

} // namespace quorvelle_engine
