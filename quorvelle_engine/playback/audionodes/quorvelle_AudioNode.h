#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/playback/quorvelle_PlayHead.h>

namespace quorvelle_engine
{

class AudioFilter;
class AudioNode;

/** The MIDI list of a block: messages with time stamps in seconds from the start of
    the top-level block.
*/
using MidiMessageArray = juce::Array<juce::MidiMessage>;

/** What a node produces. The caller zeroes it before asking. */
struct AudioNodeProperties
{
    bool hasAudio = false;
    bool hasMidi = false;
    int numberOfChannels = 0;
};

/** What a graph is prepared with. */
struct AudioNodePrepareInfo
{
    double startTime = 0.0;                      // edit seconds where playback will start
    double sampleRate = 44100.0;
    int blockSizeSamples = 0;                    // the largest block that will be rendered
    const juce::Array<AudioNode*>* rootNodes = nullptr;
    PlayHead* playHead = nullptr;
};

/** One block to render. Nodes that change it for their inputs copy it. */
struct AudioRenderContext
{
    /** Bits of `continuity`. */
    enum ContinuityFlags
    {
        contiguous       = 1,   // the block follows the previous one without a jump
        playheadJumped   = 2,   // first block after the play head moved or playback started
        lastBlockOfLoop  = 4,   // the block ends at the loop end
        firstBlockOfLoop = 8    // the block starts at the loop start after a jump back
    };

    PlayHead& playHead;
    juce::Range<double> streamTime;
    juce::AudioBuffer<float>* audioBuffer = nullptr;
    int startSample = 0;
    int numSamples = 0;
    MidiMessageArray* midiBuffer = nullptr;
    double midiTimeOffset = 0.0;
    int continuity = contiguous;
    bool renderingOffline = false;

    /** Whether a file player blends the start of this block from the last sample it
        played: after a jump, a loop restart or the start of playback, so that the change
        does not click. An offline render is not blended where it starts: it has no
        earlier sound, and its first samples are the material as it is.
    */
    bool blendsFromPreviousBlock() const noexcept
    {
        if ((continuity & (contiguous | firstBlockOfLoop)) == contiguous)
            return false;

        return ! renderingOffline || (continuity & firstBlockOfLoop) != 0;
    }

    /** Silences the audio region and empties the MIDI list. The list keeps its storage,
        so that refilling it on the audio thread does not allocate.
    */
    static void clearAll (const AudioRenderContext&) noexcept;
};

/** Steady gains of a block's first two channels that a node left for its caller to
    apply: the block the node rendered, channel 0 multiplied by `left` and channel 1 by
    `right` (each sample in single precision, as a plug-in's own multiplication gives), is
    the block the node renders over. Further channels are as rendered.
*/
struct TrailingGains
{
    float left = 1.0f, right = 1.0f;

    bool isUnity() const noexcept           { return left == 1.0f && right == 1.0f; }
    float of (int channel) const noexcept   { return channel == 0 ? left : (channel == 1 ? right : 1.0f); }

    /** Multiplies the block's region as the gains say (nothing for a block marked clear). */
    void applyTo (const AudioRenderContext&) const noexcept;
};

//==============================================================================
/** One node of a playback or rendering graph. A node owns its inputs.

    Order of calls: the graph is built, `pruneInputs` and `getAudioNodeProperties` are
    called on the root, then `prepareAudioNodeToPlay` on every root; then, per block,
    `prepareForNextBlock` on the root followed by `renderOver` or `renderAdding`. A node
    prepares its inputs for a block before any of them renders it or is asked whether it
    is ready to, though not always within its own `prepareForNextBlock` (a mixer that
    shares the block with the mixer threads prepares its inputs on them when it renders).
    Exceptions thrown while rendering reach the caller of the root's render call, from
    whichever thread rendered the node.
*/
class AudioNode
{
public:
    virtual ~AudioNode() = default;

    /** Walks a graph: `visit` is called on each node, parents before children. */
    class Visitor
    {
    public:
        virtual ~Visitor() = default;
        virtual void visit (AudioNode&) = 0;
    };

    virtual void getAudioNodeProperties (AudioNodeProperties&) = 0;
    virtual void prepareAudioNodeToPlay (const AudioNodePrepareInfo&) = 0;
    virtual bool pruneInputs (bool keepAudio, bool keepMidi) = 0;
    virtual void releaseAudioNodeResources() = 0;
    virtual void visitNodes (Visitor&) = 0;
    virtual AudioFilter* getFilter() = 0;
    virtual void prepareForNextBlock (const AudioRenderContext&) {}
    virtual bool isReadyToRender() { return true; }
    virtual void renderOver (const AudioRenderContext&) = 0;
    virtual void renderAdding (const AudioRenderContext&) = 0;

    /** Whether renderOver leaves the block, its clear mark included, bit for bit as
        clearing it (AudioRenderContext::clearAll) and then calling renderAdding would. A
        node that would clear a block for such an input calls the input's renderOver
        instead and leaves the clearing to it: a file player that fills the whole block
        from the file then writes it once instead of clearing it first.
    */
    virtual bool rendersOverAsClearingThenAdding() const noexcept   { return false; }

    /** Renders over the block as renderOver does, except that a node whose last step is
        a steady gain may leave that gain for the caller, which applies it in the pass in
        which it reads the block (a mixer, as it sums its inputs). By default nothing is
        left: the node renders over the block.
    */
    virtual TrailingGains renderOverLeavingGains (const AudioRenderContext& rc)     { renderOver (rc); return {}; }

    /** Renders a node that can only replace what the block holds, and adds its result
        to the block instead.
    */
    static void callRenderOver (AudioNode&, const AudioRenderContext&);

    /** Renders a block in one or two sections: when the block wraps at the loop end the
        first section ends at the loop end (continuity gains `lastBlockOfLoop`) and the
        second starts at the loop start (continuity is `firstBlockOfLoop`).
        renderSection is called with (context, edit range).
    */
    template <typename SectionRenderer>
    static void renderSplitAtLoop (const AudioRenderContext& rc, SectionRenderer&& renderSection)
    {
        auto& ph = rc.playHead;
        const auto window = ph.streamTimeToSourceTime (rc.streamTime.getStart(), rc.streamTime.getEnd());

        if (window.isSplit)
        {
            const double d = window.editRange1.getLength();
            const double s = rc.streamTime.getLength();

            AudioRenderContext first (rc);
            first.streamTime = { rc.streamTime.getStart(), rc.streamTime.getStart() + std::max (0.0, d) };
            const int n = s > 0.0 ? std::min (rc.numSamples, (int) (rc.numSamples * d / s)) : 0;
            first.numSamples = n;
            first.continuity |= AudioRenderContext::lastBlockOfLoop;
            renderSection (first, window.editRange1);

            AudioRenderContext second (rc);
            const double secondStart = first.streamTime.getEnd();
            second.streamTime = { secondStart, std::max (rc.streamTime.getEnd(), secondStart) };
            second.startSample += n;
            second.numSamples -= n;
            second.midiTimeOffset += d;
            second.continuity = AudioRenderContext::firstBlockOfLoop;
            renderSection (second, window.editRange2);
        }
        else if (ph.looping && ! ph.rollInToLoop)
        {
            AudioRenderContext section (rc);

            if (window.editRange1.getEnd() >= std::max (ph.loopStart, ph.loopEnd) - 0.000001)
                section.continuity |= AudioRenderContext::lastBlockOfLoop;

            if (window.editRange1.getStart() <= ph.loopStart + 0.000001)
                section.continuity = AudioRenderContext::firstBlockOfLoop;

            renderSection (section, window.editRange1);
        }
        else
        {
            renderSection (rc, window.editRange1);
        }
    }
};

//==============================================================================
/** A node with one owned input (which may be null), to which it forwards everything. */
class SingleInputAudioNode : public AudioNode
{
public:
    explicit SingleInputAudioNode (AudioNode* inputNode) : input (inputNode) {}

    void getAudioNodeProperties (AudioNodeProperties&) override;
    void prepareAudioNodeToPlay (const AudioNodePrepareInfo&) override;
    bool pruneInputs (bool keepAudio, bool keepMidi) override;
    void releaseAudioNodeResources() override;
    void visitNodes (Visitor&) override;
    AudioFilter* getFilter() override;
    void prepareForNextBlock (const AudioRenderContext&) override;
    bool isReadyToRender() override;
    void renderOver (const AudioRenderContext&) override;
    void renderAdding (const AudioRenderContext&) override;

    AudioNode* getInput() const noexcept   { return input.get(); }

protected:
    std::unique_ptr<AudioNode> input;

private:
    JUCE_DECLARE_NON_COPYABLE (SingleInputAudioNode)
};

//==============================================================================
/** Lends a MIDI list from a process-wide pool of lists that keep their storage, so
    that a node can gather messages on the audio thread without allocating.
*/
class ScratchMidiBuffer
{
public:
    ScratchMidiBuffer();
    ~ScratchMidiBuffer();

    /** The borrowed list, empty when lent. */
    MidiMessageArray& list;

    /** The number of messages each pooled list holds before it must grow. */
    static constexpr int initialCapacity = 1024;

    struct Record;

private:
    explicit ScratchMidiBuffer (Record&);
    static Record& borrow();
    Record& record;

    JUCE_DECLARE_NON_COPYABLE (ScratchMidiBuffer)
};

/** Adds the block region of a rendered buffer (samples from 0) into a destination
    region: copied when the destination is marked clear, added otherwise; nothing when
    the source is marked clear. Channels up to the smaller count of the two.
*/
void addRenderedBlock (juce::AudioBuffer<float>& dest, int destStart,
                       const juce::AudioBuffer<float>& source, int numSamples) noexcept;

} // namespace quorvelle_engine
