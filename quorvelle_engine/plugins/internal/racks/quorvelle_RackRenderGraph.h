// The render state of a rack type: one node per plug-in, delay lines that line up
// parallel paths of different latency, and the rack's own input and output buffers.
#pragma once

#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterType.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilter.h>

#include <vector>

namespace quorvelle_engine
{

//==============================================================================
/** A fixed delay of one channel, sized when the graph is built. */
struct RackDelayLine
{
    /** Allocates the line, cleared (message thread). */
    void setDelay (int samples);

    /** Adds the source, delayed, into the destination. */
    void addDelayed (const float* source, float* dest, int numSamples) noexcept;

    juce::HeapBlock<float> line;
    int length = 0, position = 0;
};

//==============================================================================
/** Built on the message thread whenever the rack changes and swapped into the rack type
    under its lock; `processBlock` runs under that lock and allocates nothing (MIDI
    lists have room reserved; only a burst beyond it grows them).
*/
struct RackFilterType::RenderGraph
{
    struct Node;

    struct Input
    {
        Node* source = nullptr;     // null: a rack input pin
        int srcPin = 0, dstPin = 0;
        RackDelayLine delay;
    };

    struct Output
    {
        int srcPin = 0, dstPin = 0;
        RackDelayLine delay;
    };

    struct Node
    {
        AudioFilter::Ptr filter;    // null for the pass-through of rack inputs to outputs
        ProjectItemID id;
        juce::AudioBuffer<float> buffer;
        int numChannels = 2;
        MidiMessageArray midi;
        int numInputs = 0, numOutputs = 0;
        int ownLatency = 0, pathLatency = 0;
        bool processed = false, feedsRackOutput = false, visiting = false;
        std::vector<Input> inputs;
        std::vector<Output> outputs;
    };

    /** The graph of a rack's tree as it is now, with buffers of blockSize samples (none
        for 0, when only the latency is wanted). The wires and pins are read from the tree
        itself, so that the graph is right even while other listeners of the tree have not
        heard of a change yet; plug-ins come from the rack's list entries of the tree's
        FILTERINSTANCE children. Wires that name a plug-in not in the rack are left out,
        and logged when `logProblems`.
    */
    static std::unique_ptr<RenderGraph> build (const juce::ValueTree& rackState, const juce::Array<FilterInfo*>&,
                                               double sampleRate, int blockSize, bool logProblems);

    /** The delay, in samples, of the longest path from the inputs to the outputs. */
    static int computeLatency (const juce::ValueTree& rackState, const juce::Array<FilterInfo*>&, double sampleRate);

    /** One block of an instance (blocks longer than the graph's block size are done in
        pieces). renderNow: this instance renders the graph in this block.
    */
    void processBlock (RackFilter&, const AudioRenderContext&, const RackFilter::Gains&,
                       bool renderNow, bool shared) noexcept;

    int latencySamples = 0;
    int blockSize = 0;

private:
    void processPiece (RackFilter&, const AudioRenderContext&, int start, int num,
                       const RackFilter::Gains& from, const RackFilter::Gains& to,
                       bool renderNow, bool shared) noexcept;
    void processNode (Node&, const AudioRenderContext&, int numSamples) noexcept;
    void renderOutputs (const AudioRenderContext&, int numSamples) noexcept;
    void takeInputs (RackFilter&, juce::AudioBuffer<float>&, int start, int num,
                     const RackFilter::Gains& from, const RackFilter::Gains& to, bool shared) noexcept;
    void mixOutputs (RackFilter&, juce::AudioBuffer<float>&, int start, int num,
                     const RackFilter::Gains& from, const RackFilter::Gains& to) noexcept;

    static void computePathLatency (Node&);

    juce::OwnedArray<Node> nodes;
    juce::AudioBuffer<float> inputBuffer, outputBuffer;
    MidiMessageArray midiIn, midiOut;
};

} // namespace quorvelle_engine
