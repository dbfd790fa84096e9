#pragma once

#include <quorvelle_engine/playback/audionodes/quorvelle_SidechainSendAudioNode.h>

#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>

namespace quorvelle_engine
{

//==============================================================================
/** Plays one plug-in in a graph: renders its input, then hands the whole block to the
    plug-in. Built by AudioFilter::createAudioNode.

    The input is rendered the plug-in's latency earlier, so that the plug-in's delayed
    output lines up with the edit's time. When the plug-in throws while processing, the
    block is given back as the input left it, the plug-in is marked failed (and reported
    on the message thread) and bypassed until it is initialised again; playback goes on.
*/
class FilterAudioNode  : public AudioNode
{
public:
    FilterAudioNode (AudioNode* input, AudioFilter&, bool addDenormalGuard);
    ~FilterAudioNode() override;

    void getAudioNodeProperties (AudioNodeProperties&) override;
    void prepareAudioNodeToPlay (const AudioNodePrepareInfo&) override;
    bool pruneInputs (bool keepAudio, bool keepMidi) override;
    void releaseAudioNodeResources() override;
    void visitNodes (Visitor&) override;
    AudioFilter* getFilter() override                   { return filter.get(); }
    void prepareForNextBlock (const AudioRenderContext&) override;
    bool isReadyToRender() override;
    void renderOver (const AudioRenderContext&) override;
    void renderAdding (const AudioRenderContext&) override;

    /** For a plug-in that never throws and is not clamped: the gains the input left are
        handed to the plug-in (a meter nobody reads lets them pass, a steady volume adds
        its own), and what it leaves goes on to the caller.
    */
    TrailingGains renderOverLeavingGains (const AudioRenderContext&) override;

    AudioNode* getInput() const noexcept                { return input.get(); }
    double getLatencySeconds() const noexcept           { return latencySeconds; }

protected:
    /** Runs the plug-in over a block whose input has been rendered. */
    virtual void runFilter (const AudioRenderContext&);

    /** The same over a block whose input left gains unapplied; returns those left then. */
    TrailingGains runFilterLeavingGains (const AudioRenderContext&, TrailingGains inputGains);

    /** The steps of both renderOver and renderOverLeavingGains: with mayLeaveGains the
        input's and the plug-in's steady gains are handed on where the plug-in allows it.
    */
    TrailingGains render (const AudioRenderContext&, bool mayLeaveGains);

    /** Brings the automation to the block's start when the block does not follow on. */
    void updateAutomationAtBlockStart (const AudioRenderContext&);
    void applyDenormalGuard (const AudioRenderContext&);
    void clampIfNeeded (const AudioRenderContext&);

    AudioFilter::Ptr filter;
    std::unique_ptr<AudioNode> input;
    const bool addDenormalGuard;
    bool prepared = false;
    double latencySeconds = 0.0;

private:
    bool isBypassed (const AudioRenderContext&) const;

    // The MIDI as the input left it, kept so that a plug-in that throws can be bypassed
    // for that block too (the audio is kept in scratch memory while the plug-in runs).
    MidiMessageArray midiCopy;

    JUCE_DECLARE_NON_COPYABLE (FilterAudioNode)
};

//==============================================================================
/** A FilterAudioNode that runs the plug-in on sub-blocks of 128 samples (at 44.1 and
    48 kHz; more at higher rates) so that automation and MIDI take effect finely.
*/
class FineGrainFilterAudioNode  : public FilterAudioNode
{
public:
    FineGrainFilterAudioNode (AudioNode* input, AudioFilter&, bool addDenormalGuard);

    void prepareAudioNodeToPlay (const AudioNodePrepareInfo&) override;

    /** Runs in sub-blocks, which take no gains: it renders over the block. */
    TrailingGains renderOverLeavingGains (const AudioRenderContext& rc) override    { renderOver (rc); return {}; }

    /** 128 × the sample rate's nearest multiple of 44.1 kHz (halves to even), at least 128. */
    static int getSubBlockSizeForSampleRate (double sampleRate);

    int getMaxSubBlockSize() const noexcept             { return maxSubBlockSize; }

protected:
    void runFilter (const AudioRenderContext&) override;

private:
    MidiMessageArray subBlockMidi, collectedMidi;
    int maxSubBlockSize = 128;
};

/** Collects the send nodes of one track. */
struct SidechainSendNodeVisitor  : public AudioNode::Visitor
{
    explicit SidechainSendNodeVisitor (ProjectItemID id) : wantedID (id) {}

    void visit (AudioNode&) override;

    const ProjectItemID wantedID;
    juce::Array<SidechainSendAudioNode*> found;
};

//==============================================================================
/** Replaces a plug-in's input with its input channels assembled from the track's
    signal (source channels 0 and 1) and the side-chain source's (2 and up), summed as
    the wires say. Channels no wire feeds are silent.
*/
class SidechainReceiveAudioNode  : public SingleInputAudioNode
{
public:
    SidechainReceiveAudioNode (AudioNode* input, AudioFilter&, ProjectItemID sourceTrackID,
                               int numPluginInputs, const juce::Array<std::pair<int, int>>& wires);

    void getAudioNodeProperties (AudioNodeProperties&) override;
    void prepareAudioNodeToPlay (const AudioNodePrepareInfo&) override;
    void renderOver (const AudioRenderContext&) override;
    void renderAdding (const AudioRenderContext&) override;

    /** The source's send node when exactly one was found in the graph. */
    SidechainSendAudioNode* getSendNode() const noexcept    { return sendNode; }

private:
    AudioFilter& filter;
    const ProjectItemID sourceTrackID;
    const int numPluginInputs;
    const juce::Array<std::pair<int, int>> wires;
    SidechainSendAudioNode* sendNode = nullptr;
};

/** Lets the plug-in node in a side-chain work on more channels than the track carries:
    renders it into a buffer of its own and hands on only the caller's channels.
*/
class SidechainReceiveWrapperAudioNode  : public SingleInputAudioNode
{
public:
    explicit SidechainReceiveWrapperAudioNode (AudioNode* filterNode);

    void getAudioNodeProperties (AudioNodeProperties&) override;
    void prepareAudioNodeToPlay (const AudioNodePrepareInfo&) override;
    void renderOver (const AudioRenderContext&) override;
    void renderAdding (const AudioRenderContext&) override;

private:
    juce::AudioBuffer<float> buffer;
    int numChannels = 2;
};

} // namespace quorvelle_engine
