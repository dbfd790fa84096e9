/*
 * Lets the input render a block, then scales the samples inside a fade range in place. Both render
 * methods first ask touchesFade, which maps the block to edit time; where a fade is met,
 * renderSplitAtLoop passes applyFades each section with its own edit range. Gains are worked out
 * from edit time alone, so nothing is carried between blocks and a jump needs no reset.
 */
#include "quorvelle_FadeInOutAudioNode.h"
#include <quorvelle_engine/utilities/quorvelle_AudioFadeCurve.h>

namespace quorvelle_engine
{

FadeInOutAudioNode::FadeInOutAudioNode (AudioNode* in, juce::Range<double> fadeIn, juce::Range<double> fadeOut,
                                        int inType, int outType, bool shouldClearOutside)
    : SingleInputAudioNode (in),
      fadeInStart (fadeIn.getStart()), fadeInEnd (fadeIn.getEnd()),
      fadeOutStart (fadeOut.getStart()), fadeOutEnd (fadeOut.getEnd()),
      fadeInType (inType), fadeOutType (outType), clearOutside (shouldClearOutside)
{
}

bool FadeInOutAudioNode::touchesFade (const AudioRenderContext& rc) const noexcept
{
    if (rc.audioBuffer == nullptr || rc.playHead.speed == 0.0)
        return false;

    const auto w = rc.playHead.streamTimeToSourceTime (rc.streamTime.getStart(), rc.streamTime.getEnd());

    // A range that just meets a fade's edge does not count. A fade of no length can pass here, but
    // applyFades skips it.
    auto overlaps = [this] (juce::Range<double> r)
    {
        return (r.getStart() < fadeInEnd && r.getEnd() > fadeInStart)
            || (r.getStart() < fadeOutEnd && r.getEnd() > fadeOutStart);
    };

    return overlaps (w.editRange1) || (w.isSplit && overlaps (w.editRange2));
}

void FadeInOutAudioNode::renderOver (const AudioRenderContext& rc)
{
    SingleInputAudioNode::renderOver (rc);

    if (touchesFade (rc))
        renderSplitAtLoop (rc, [this] (const AudioRenderContext& section, juce::Range<double> editTime)
                               {
                                   applyFades (section, editTime);
                               });
}

void FadeInOutAudioNode::renderAdding (const AudioRenderContext& rc)
{
    // A fade scales whatever the buffer holds, so it cannot run on a block that already contains
    // other nodes' sound.
    if (touchesFade (rc))
        callRenderOver (*this, rc);
    else
        SingleInputAudioNode::renderAdding (rc);
}

void FadeInOutAudioNode::applyFades (const AudioRenderContext& rc, juce::Range<double> editTime) const noexcept
{
    auto& buffer = *rc.audioBuffer;
    const double d = editTime.getStart(), b = editTime.getEnd();
    const int n = rc.numSamples, s = rc.startSample;

    // Keeps the divisions by b - d valid.
    if (! (b > d) || n <= 0)
        return;

    auto silence = [&buffer] (int start, int num)
    {
        if (num > 0)
            buffer.clear (start, num);   // marks the buffer clear when that covers it wholly
    };

    if (fadeInStart < b && fadeInEnd > d && fadeInEnd - fadeInStart > 0.0)
    {
        // The start is rounded to the nearest sample: with 100 samples over 10 to 11 s and a fade
        // from 10.5 to 12.5 s, i0 is 50 and the gain rises from 0 to 0.25.
        int i0 = (int) ((fadeInStart - d) * n / (b - d) + 0.5);
        double g0 = 0.0;

        if (i0 < 1)
        {
            i0 = 0;
            g0 = (d - fadeInStart) / (fadeInEnd - fadeInStart);
        }
        else if (clearOutside)
        {
            silence (s, i0);
        }

        int i1 = n;
        double g1;

        if (fadeInEnd <= b)
        {
            i1 = (int) ((fadeInEnd - d) * n / (b - d) + 0.5);
            g1 = 1.0;
        }
        else
        {
            g1 = std::max (0.0, (b - fadeInStart) / (fadeInEnd - fadeInStart));
        }

        if (i0 < i1)
            AudioFadeCurve::applyFadeToBuffer (buffer, s + i0, i1 - i0, fadeInType, (float) g0, (float) g1);
    }

    if (b > fadeOutStart && fadeOutEnd > d && fadeOutEnd - fadeOutStart > 0.0)
    {
        const int rawI0 = (int) ((fadeOutStart - d) * n / (b - d) + 0.5);
        const int i0 = std::max (0, rawI0);
        // A fade-out already under way resumes at its level: one from 10.5 to 12.5 s has p0 = 0.25
        // in a section starting at 11 s, a gain of 0.75.
        const double p0 = rawI0 > 0 ? 0.0 : (d - fadeOutStart) / (fadeOutEnd - fadeOutStart);
        int i1 = n;
        double p1;

        if (b >= fadeOutEnd)
        {
            i1 = (int) (n * (fadeOutEnd - d) / (b - d) + 0.5);
            p1 = 1.0;

            if (clearOutside && i1 < n)
                silence (s + i1, n - i1);
        }
        else
        {
            p1 = (b - fadeOutStart) / (fadeOutEnd - fadeOutStart);
        }

        // A fade starting less than half a sample into the section rounds to i0 = 0 with p0 just
        // below zero; the limit keeps that gain from exceeding 1.
        if (i0 < i1)
            AudioFadeCurve::applyFadeToBuffer (buffer, s + i0, i1 - i0, fadeOutType,
                                               (float) juce::jlimit (0.0, 1.0, 1.0 - p0),
                                               (float) juce::jlimit (0.0, 1.0, 1.0 - p1));
    }
}

} // namespace quorvelle_engine
