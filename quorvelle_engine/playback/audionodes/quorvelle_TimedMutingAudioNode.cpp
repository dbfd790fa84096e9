/*
 * Lets the input render the whole block first and then wipes the parts that fall inside the mute
 * ranges, so the input runs through muted stretches too. The ranges are set at construction and
 * only read afterwards; renderOver applies them to each section on either side of a loop wrap.
 */
#include "quorvelle_TimedMutingAudioNode.h"

namespace quorvelle_engine
{

TimedMutingAudioNode::TimedMutingAudioNode (AudioNode* inputNode, const juce::Array<juce::Range<double>>& times)
    : SingleInputAudioNode (inputNode), muteTimes (times)
{
}

TimedMutingAudioNode::~TimedMutingAudioNode() = default;

void TimedMutingAudioNode::muteSection (const AudioRenderContext& rc, juce::Range<double> editTime) const noexcept
{
    const double length = editTime.getLength();

    if (length <= 0.0 || rc.numSamples <= 0)
        return;

    for (auto& range : muteTimes)
    {
        const auto overlap = range.getIntersectionWith (editTime);

        if (overlap.isEmpty())
            continue;

        // Times become sample positions by rounding to the nearest: in 480 samples over 10 ms, an
        // overlap ending 4 ms in stops before sample 192. An overlap that rounds to no samples
        // leaves the audio alone but still filters the MIDI.
        const int first = juce::jlimit (0, rc.numSamples, (int) std::floor ((overlap.getStart() - editTime.getStart()) / length * rc.numSamples + 0.5));
        const int last = juce::jlimit (0, rc.numSamples, (int) std::floor ((overlap.getEnd() - editTime.getStart()) / length * rc.numSamples + 0.5));

        if (rc.audioBuffer != nullptr && last > first)
            rc.audioBuffer->clear (rc.startSample + first, last - first);

        if (rc.midiBuffer != nullptr)
        {
            const double from = rc.midiTimeOffset + (overlap.getStart() - editTime.getStart());
            const double to = rc.midiTimeOffset + (overlap.getEnd() - editTime.getStart());

            // Walking backwards keeps the remaining indices valid after a removal.
            for (int i = rc.midiBuffer->size(); --i >= 0;)
            {
                const double t = rc.midiBuffer->getReference (i).getTimeStamp();

                if (t >= from && t < to)
                    rc.midiBuffer->remove (i);
            }
        }
    }
}

void TimedMutingAudioNode::renderOver (const AudioRenderContext& rc)
{
    if (input != nullptr)
        input->renderOver (rc);
    else
        AudioRenderContext::clearAll (rc);

    renderSplitAtLoop (rc, [this] (const AudioRenderContext& section, juce::Range<double> editTime)
    {
        muteSection (section, editTime);
    });
}

void TimedMutingAudioNode::renderAdding (const AudioRenderContext& rc)
{
    // Muting clears samples in place, which would wipe what other nodes have already added.
    callRenderOver (*this, rc);
}

} // namespace quorvelle_engine
