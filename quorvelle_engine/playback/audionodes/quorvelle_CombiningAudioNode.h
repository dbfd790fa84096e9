#pragma once

#include "quorvelle_AudioNode.h"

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
    */
    void addInput (juce::Range<double> editTime, AudioNode* input);

    /** Adds an input placed from start to end (edit seconds); see the other form. */
    void addInput (double start, double end, AudioNode* input);

    int getNumInputs() const noexcept   { return entries.size(); }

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
        std::unique_ptr<AudioNode> node;
    };

    juce::OwnedArray<Entry> entries;
    juce::OwnedArray<juce::Array<Entry*>> buckets;
    AudioNodeProperties properties;

    const juce::Array<Entry*>* getBucketFor (double editTime) const noexcept;
    static void insertSorted (juce::Array<Entry*>&, Entry*);
    void renderSection (const AudioRenderContext&, juce::Range<double> editTime);

    /** The input that renders over a block itself: the only one that meets the block,
        covering all of it, with no loop in play and an input that clears as this node
        would; null otherwise.
    */
    AudioNode* findInputRenderingOver (const AudioRenderContext&) const noexcept;

    JUCE_DECLARE_NON_COPYABLE (CombiningAudioNode)
};

} // namespace quorvelle_engine
