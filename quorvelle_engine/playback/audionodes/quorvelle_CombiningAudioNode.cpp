#include "quorvelle_CombiningAudioNode.h"
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

CombiningAudioNode::CombiningAudioNode() = default;
CombiningAudioNode::~CombiningAudioNode() = default;

void CombiningAudioNode::insertSorted (juce::Array<Entry*>& list, Entry* e)
{
    // Before the first entry whose start is not earlier: among equal starts the newest
    // comes first.
    int index = 0;

    while (index < list.size() && list.getUnchecked (index)->start < e->start)
        ++index;

    list.insert (index, e);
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

    auto* e = new Entry();
    e->start = start;
    e->end = end;
    e->node = std::move (node);

    int index = 0;

    while (index < entries.size() && entries.getUnchecked (index)->start < start)
        ++index;

    entries.insert (index, e);

    const int first = std::max (0, (int) (start - bucketOverlap) / (int) bucketLength);
    const int last = std::max (0, (int) (end + bucketOverlap) / (int) bucketLength);

    while (buckets.size() <= last)
        buckets.add (new juce::Array<Entry*>());

    for (int b = first; b <= last; ++b)
        insertSorted (*buckets.getUnchecked (b), e);
}

const juce::Array<CombiningAudioNode::Entry*>* CombiningAudioNode::getBucketFor (double editTime) const noexcept
{
    if (! (editTime >= 0.0))
        return nullptr;

    const double index = editTime / bucketLength;

    if (index >= (double) buckets.size())
        return nullptr;

    return buckets.getUnchecked ((int) index);
}

void CombiningAudioNode::getAudioNodeProperties (AudioNodeProperties& props)
{
    props = properties;
}

void CombiningAudioNode::prepareAudioNodeToPlay (const AudioNodePrepareInfo& info)
{
    CRASH_TRACER;

    for (auto* e : entries)
    {
        auto entryInfo = info;
        entryInfo.startTime = info.startTime - e->start;
        e->node->prepareAudioNodeToPlay (entryInfo);
    }
}

bool CombiningAudioNode::pruneInputs (bool keepAudio, bool keepMidi)
{
    for (int i = entries.size(); --i >= 0;)
    {
        auto* e = entries.getUnchecked (i);

        if (! e->node->pruneInputs (keepAudio, keepMidi))
        {
            for (auto* b : buckets)
                b->removeAllInstancesOf (e);

            entries.remove (i);
        }
    }

    return ! entries.isEmpty();
}

void CombiningAudioNode::releaseAudioNodeResources()
{
    for (auto* e : entries)
        e->node->releaseAudioNodeResources();
}

void CombiningAudioNode::visitNodes (Visitor& v)
{
    v.visit (*this);

    for (auto* e : entries)
        e->node->visitNodes (v);
}

bool CombiningAudioNode::isReadyToRender()
{
    for (auto* e : entries)
        if (! e->node->isReadyToRender())
            return false;

    return true;
}

void CombiningAudioNode::prepareForNextBlock (const AudioRenderContext& rc)
{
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
