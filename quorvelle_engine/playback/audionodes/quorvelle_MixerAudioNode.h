#pragma once

#include "quorvelle_AudioNode.h"
#include <quorvelle_engine/playback/quorvelle_MixerThreadPool.h>

namespace quorvelle_engine
{

/** Sums inputs that all play at once: the tracks under an output device, the
    sub-tracks of a folder track, the tracks of a render.

    Each input is rendered over a buffer of its own and the buffers are added into the
    block in input order, whether the inputs were rendered one after the other or spread
    over the mixer threads. The sum is therefore the same, bit for bit, for any number of
    threads, and MIDI reaches the block's list in input order. In double precision the
    sum is accumulated in a double buffer that starts from what the block held.

    A mixer that may use the threads measures how long its inputs take to render and
    asks for as many threads as the work is worth: a block too small to share renders on
    the calling thread alone, since waking threads would cost more than it saves. It
    also times the blocks it shares against the blocks it renders alone and keeps to the
    faster way, so that more processors never make its blocks slower.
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

private:
    struct InputBuffer
    {
        juce::AudioBuffer<float> audio;
        MidiMessageArray midi;
    };

    class Job;
    class SumJob;

    juce::OwnedArray<AudioNode> inputs;
    AudioNodeProperties properties;
    juce::AudioBuffer<double> mixBuffer;
    bool use64Bit = false;
    bool multiCpu = false;
    bool useThreadPool = false;
    juce::OwnedArray<InputBuffer> inputBuffers;   // one per input with the pool, else one
    std::unique_ptr<MixerJob::TaskClaim[]> taskClaims;   // with the pool: one per task of a job
    /** How long the last three blocks of one kind took to render and add their inputs. */
    struct RecentTimes
    {
        juce::int64 ticks[3] {};
        int next = 0, count = 0;

        void add (juce::int64) noexcept;

        /** The median: one block that took long because its thread was pre-empted, or
            one quiet block, does not change the decision.
        */
        juce::int64 median() const noexcept;
    };

    RecentTimes aloneTimes, sharedTimes;   // blocks rendered on this thread alone, and shared
    juce::uint32 numBlocksDecided = 0;

    /** The number of mixer threads worth asking to help with the next block: none while
        the work is too small to share, or while sharing has been measured slower than
        rendering alone. One block in a while is rendered the other way, so that both
        measurements follow what the inputs and the machine do now.
    */
    int getNumHelpersForNextBlock() noexcept;

    void mergeProperties (AudioNode&);
    void allocateInputBuffers (int numBuffers, int numChannels, int numSamples);

    /** Renders one input over the given buffer. */
    void renderInputInto (int inputIndex, InputBuffer&, const AudioRenderContext&);

    /** Adds a rendered input into the block, or into the mix buffer when summing in
        double precision.
    */
    void addInputBuffer (InputBuffer&, const AudioRenderContext&, bool intoMixBuffer);

    /** Adds the rendered inputs' samples [start, start + num) into the mix buffer's
        channels, input after input.
    */
    void addInputsToMixBuffer (double* const* mixChannels, int start, int num) const noexcept;

    void loadMixBuffer (const AudioRenderContext&);
    void storeMixBuffer (const AudioRenderContext&);

    JUCE_DECLARE_NON_COPYABLE (MixerAudioNode)
};

} // namespace quorvelle_engine
