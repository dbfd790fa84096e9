#include "quorvelle_CombiningAudioNode.h"
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <algorithm>

namespace quorvelle_engine
{

CombiningAudioNode::CombiningAudioNode() = default;
CombiningAudioNode::~CombiningAudioNode() = default;

bool CombiningAudioNode::comesBefore (const Entry* a, const Entry* b) noexcept
{
    // By start; among equal starts the newest comes first.
    if (a->start != b->start)
        return a->start < b->start;

    return a->numAddedBefore > b->numAddedBefore;
}

void CombiningAudioNode::addInput (juce::Range<double> editTime, AudioNode* input)
{
    addInput (editTime.getStart(), editTime.getEnd(), input);
}

void CombiningAudioNode::addInput (double start, double end, AudioNode* input)
{
    std::unique_ptr<AudioNode> node (input);

    if (node == nullptr || ! (start < end))
        return;

    AudioNodeProperties p;
    node->getAudioNodeProperties (p);
    properties.hasAudio = properties.hasAudio || p.hasAudio;
    properties.hasMidi = properties.hasMidi || p.hasMidi;
    properties.numberOfChannels = std::max (properties.numberOfChannels, p.numberOfChannels);

    auto e = std::make_unique<Entry>();
    e->start = start;
    e->end = end;
    e->numAddedBefore = numAdded++;
    e->node = std::move (node);

    // Appended everywhere: an input that starts later than every other one is then in
    // its place, in the entries and in each of its buckets; any other makes the lists
    // wait for one sort (the clips of a track come in start order, but not every caller's
    // inputs do).
    if (! entries.empty() && ! (entries.back()->start < start))
        inOrder = false;

    const int first = std::max (0, (int) (start - bucketOverlap) / (int) bucketLength);
    const int last = std::max (0, (int) (end + bucketOverlap) / (int) bucketLength);

    if ((int) buckets.size() <= last)
        buckets.resize ((size_t) last + 1);

    for (int b = first; b <= last; ++b)
        buckets[(size_t) b].push_back (e.get());

    entries.push_back (std::move (e));
}

void CombiningAudioNode::putInputsInOrder()
{
    if (inOrder)
        return;

    std::sort (entries.begin(), entries.end(), [] (const auto& a, const auto& b) { return comesBefore (a.get(), b.get()); });

    for (auto& bucket : buckets)
        std::sort (bucket.begin(), bucket.end(), comesBefore);

    inOrder = true;
}

const CombiningAudioNode::Bucket* CombiningAudioNode::getBucketFor (double editTime) const noexcept
{
    if (! (editTime >= 0.0))
        return nullptr;

    const double index = editTime / bucketLength;

    if (index >= (double) buckets.size())
        return nullptr;

    return &buckets[(size_t) index];
}

void CombiningAudioNode::getAudioNodeProperties (AudioNodeProperties& props)
{
    props = properties;
}

void CombiningAudioNode::prepareAudioNodeToPlay (const AudioNodePrepareInfo& info)
{
    CRASH_TRACER;
    putInputsInOrder();

    for (auto& e : entries)
    {
        auto entryInfo = info;
        entryInfo.startTime = info.startTime - e->start;
        e->node->prepareAudioNodeToPlay (entryInfo);
    }
}

bool CombiningAudioNode::pruneInputs (bool keepAudio, bool keepMidi)
{
    putInputsInOrder();
    bool anyPruned = false;

    // From the last input to the first, each one that is not wanted is deleted at once;
    // the lists are closed up in one pass afterwards rather than at each deletion.
    for (auto i = entries.size(); i-- > 0;)
    {
        auto& e = *entries[i];

        if (! e.node->pruneInputs (keepAudio, keepMidi))
        {
            e.node.reset();
            anyPruned = true;
        }
    }

    if (anyPruned)
    {
        const auto isPruned = [] (const Entry* e) { return e->node == nullptr; };

        for (auto& bucket : buckets)
            bucket.erase (std::remove_if (bucket.begin(), bucket.end(), isPruned), bucket.end());

        entries.erase (std::remove_if (entries.begin(), entries.end(), [&] (const auto& e) { return isPruned (e.get()); }),
                       entries.end());
    }

    return ! entries.empty();
}

void CombiningAudioNode::releaseAudioNodeResources()
{
    putInputsInOrder();

    for (auto& e : entries)
        e->node->releaseAudioNodeResources();
}

void CombiningAudioNode::visitNodes (Visitor& v)
{
    putInputsInOrder();
    v.visit (*this);

    for (auto& e : entries)
        e->node->visitNodes (v);
}

bool CombiningAudioNode::isReadyToRender()
{
    putInputsInOrder();

    for (auto& e : entries)
        if (! e->node->isReadyToRender())
            return false;

    return true;
}

void CombiningAudioNode::prepareForNextBlock (const AudioRenderContext& rc)
{
    putInputsInOrder();
    auto& ph = rc.playHead;
    const double editStart = ph.streamTimeToSourceTime (rc.streamTime.getStart(), rc.streamTime.getEnd())
                               .editRange1.getStart();

    if (auto* bucket = getBucketFor (editStart))
        for (auto* e : *bucket)
            e->node->prepareForNextBlock (rc);

    // Near the loop end the material at the loop start is made ready as well.
    if (ph.looping && editStart > ph.loopEnd - 4.0)
        if (auto* bucket = getBucketFor (ph.loopStart))
            for (auto* e : *bucket)
                e->node->prepareForNextBlock (rc);
}

void CombiningAudioNode::renderOver (const AudioRenderContext& rc)
{
    putInputsInOrder();

    // A clip that plays the whole block renders over it without its being cleared first.
    if (auto* only = findInputRenderingOver (rc))
    {
        only->renderOver (rc);
        return;
    }

    AudioRenderContext::clearAll (rc);
    renderAdding (rc);
}

AudioNode* CombiningAudioNode::findInputRenderingOver (const AudioRenderContext& rc) const noexcept
{
    auto& ph = rc.playHead;

    if ((! properties.hasAudio && ! properties.hasMidi) || rc.numSamples <= 0 || (ph.looping && ! ph.rollInToLoop))
        return nullptr;

    const auto window = ph.streamTimeToSourceTime (rc.streamTime.getStart(), rc.streamTime.getEnd());

    if (window.isSplit)
        return nullptr;

    // The inputs renderSection would render, with the block unchanged for the one found.
    const double a = window.editRange1.getStart(), b = window.editRange1.getEnd();
    auto* bucket = getBucketFor (a);
    const Entry* found = nullptr;

    if (bucket == nullptr)
        return nullptr;

    for (auto* e : *bucket)
    {
        if (a >= e->end)
            continue;

        if (b <= e->start)
            break;

        if (found != nullptr)
            return nullptr;

        found = e;
    }

    if (found == nullptr || b > found->end || found->start > a || ! found->node->rendersOverAsClearingThenAdding())
        return nullptr;

    return found->node.get();
}

void CombiningAudioNode::renderAdding (const AudioRenderContext& rc)
{
    putInputsInOrder();

    if (! properties.hasAudio && ! properties.hasMidi)
        return;

    renderSplitAtLoop (rc, [this] (const AudioRenderContext& section, juce::Range<double> editTime)
                           {
                               renderSection (section, editTime);
                           });
}

void CombiningAudioNode::renderSection (const AudioRenderContext& rc, juce::Range<double> editTime)
{
    const double a = editTime.getStart();
    const double b = editTime.getEnd();
    auto* bucket = getBucketFor (a);

    if (bucket == nullptr)
        return;

    for (auto* e : *bucket)
    {
        if (a >= e->end)
            continue;

        if (b <= e->start)
            break;

        AudioRenderContext copy (rc);

        // Sample counts are rounded to the nearest sample as the file players round
        // their positions, so that an input that ends or starts inside a block reads
        // exactly as many source frames as it renders.
        if (b > e->end)
        {
            const double streamLength = rc.streamTime.getLength();
            copy.streamTime = { rc.streamTime.getStart(), rc.streamTime.getStart() + std::max (0.0, e->end - a) };
            copy.numSamples = streamLength > 0.0 ? std::max (0, (int) (rc.numSamples * (e->end - a) / streamLength + 0.5)) : 0;
        }

        const double m = e->start - a;

        if (m > 0.0)
        {
            const double streamLength = copy.streamTime.getLength();
            const int skip = streamLength > 0.0 ? std::min (copy.numSamples, (int) (copy.numSamples * m / streamLength + 0.5))
                                                : copy.numSamples;
            copy.startSample += skip;
            copy.numSamples -= skip;
            copy.midiTimeOffset += m;
            const double newStart = copy.streamTime.getStart() + m;
            copy.streamTime = { newStart, std::max (copy.streamTime.getEnd(), newStart) };
        }

        if (copy.numSamples < 1 && copy.midiBuffer == nullptr)
            continue;

        e->node->renderAdding (copy);
    }
}

} // namespace quorvelle_engine
