#pragma once

#include "quorvelle_AudioNode.h"
#include <memory>
#include <vector>

namespace quorvelle_engine
{

/** Plays inputs that each cover a time range of the edit (the clips of a track). In
    each block only the inputs whose range meets the block are rendered; they are found
    through a table of 8-second buckets.
*/
class CombiningAudioNode : public AudioNode
{
public:
    CombiningAudioNode();
    ~CombiningAudioNode() override;

    /** Adds an input placed on an edit time range; the node owns it. A null input is
        ignored; an input with an empty or reversed range is deleted and not added.

        The inputs are kept in order of their starts; among equal starts the one added
        later comes first. An input that starts after every earlier one is appended; one
        added out of that order leaves the sorting to the node's next use (preparing it,
        normally), where all of them are sorted together once, so that a graph of many
        clips is built in n log n in any order.
    */
    void addInput (juce::Range<double> editTime, AudioNode* input);

    /** Adds an input placed from start to end (edit seconds); see the other form. */
    void addInput (double start, double end, AudioNode* input);

    int getNumInputs() const noexcept   { return (int) entries.size(); }

    /** The span of each bucket, and how far each range is widened on both sides when it
        is sorted into buckets, in seconds.
    */
    static constexpr double bucketLength = 8.0;
    static constexpr double bucketOverlap = 6.0;

    void getAudioNodeProperties (AudioNodeProperties&) override;
    void prepareAudioNodeToPlay (const AudioNodePrepareInfo&) override;
    bool pruneInputs (bool keepAudio, bool keepMidi) override;
    void releaseAudioNodeResources() override;
    void visitNodes (Visitor&) override;
    AudioFilter* getFilter() override   { return nullptr; }
    void prepareForNextBlock (const AudioRenderContext&) override;
    bool isReadyToRender() override;
    void renderOver (const AudioRenderContext&) override;
    void renderAdding (const AudioRenderContext&) override;
    bool rendersOverAsClearingThenAdding() const noexcept override     { return true; }

private:
    struct Entry
    {
        double start = 0.0, end = 0.0;
        int numAddedBefore = 0;   // the inputs added before this one: orders equal starts
        std::unique_ptr<AudioNode> node;
    };

    using Bucket = std::vector<Entry*>;

    std::vector<std::unique_ptr<Entry>> entries;
    std::vector<Bucket> buckets;
    AudioNodeProperties properties;
    int numAdded = 0;

    /** False while inputs added out of start order wait to be sorted (see addInput). */
    bool inOrder = true;

    const Bucket* getBucketFor (double editTime) const noexcept;
    static bool comesBefore (const Entry*, const Entry*) noexcept;

    /** Sorts the entries and every bucket when inputs were added out of order. Sorting in
        place allocates nothing, so that even a node rendered without being prepared
        first does not allocate on the audio thread.
    */
    void putInputsInOrder();
    void renderSection (const AudioRenderContext&, juce::Range<double> editTime);

    /** The input that renders over a block itself: the only one that meets the block,
        covering all of it, with no loop in play and an input that clears as this node
        would; null otherwise.
    */
    AudioNode* findInputRenderingOver (const AudioRenderContext&) const noexcept;

    JUCE_DECLARE_NON_COPYABLE (CombiningAudioNode)
};

} // namespace quorvelle_engine
