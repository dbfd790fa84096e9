/*
 * Re-times blocks that overlap a ramp by asking the input for a different stretch of stream time
 * than the block covers, while the number of samples stays the same. Control narrows step by step:
 * renderOver passes a block on unchanged or splits it at the loop point, renderSection decides
 * which ramp a section meets, and renderRamp cuts it into pieces before, inside and after that
 * ramp. The node keeps no state between blocks, so what it asks for follows from the context and
 * the fixed ramp settings alone.
 */
#include "quorvelle_SpeedRampAudioNode.h"

namespace quorvelle_engine
{

SpeedRampAudioNode::SpeedRampAudioNode (AudioNode* inputNode,
                                        juce::Range<double> in, juce::Range<double> out,
                                        int inType, int outType)
    : SingleInputAudioNode (inputNode), rampIn (in), rampOut (out), rampInType (inType), rampOutType (outType)
{
}

// The result is the integral of the speed curve, its constant chosen so that a ramp-in reaches 1
// at a = 1 and a ramp-out leaves from 0 at a = 0. A linear ramp-in therefore starts at 0.5, not 0,
// and at a = 0.5 gives 0.5 + 0.125 = 0.625. The argument is not clamped here; renderRamp keeps it
// within 0 .. 1.
double SpeedRampAudioNode::getSourceFraction (int curveType, bool fadeIn, double a) noexcept
{
    constexpr double pi = juce::MathConstants<double>::pi;

    switch (curveType)
    {
        // The area under this speed curve is 2 / pi, so a ramp-in runs through the source from
        // about 0.363 to 1 and a ramp-out from 0 to about 0.637.
        case 2:   // convex: speed sin (pi a / 2) in, cos (pi a / 2) out
            return fadeIn ? 1.0 - (2.0 / pi) * std::cos (pi * a / 2.0)
                          : (2.0 / pi) * std::cos (pi * (a - 1.0) / 2.0);

        case 3:   // concave: speed 1 - cos (pi a / 2) in, 1 - sin (pi a / 2) out
            return fadeIn ? a + 2.0 / pi - (2.0 / pi) * std::sin (pi * a / 2.0)
                          : a - 2.0 / pi + (2.0 / pi) * std::sin (pi * (1.0 + a) / 2.0);

        case 4:   // S-curve: speed (1 - cos pi a) / 2 in, (1 + cos pi a) / 2 out
            return fadeIn ? 0.5 + a / 2.0 - std::sin (pi * a) / (2.0 * pi)
                          : a / 2.0 + std::sin (pi * a) / (2.0 * pi);

        default:  // linear: speed a in, 1 - a out
            return fadeIn ? 0.5 + a * a / 2.0
                          : 0.5 - (a - 1.0) * (a - 1.0) / 2.0;
    }
}

bool SpeedRampAudioNode::touchesRamp (const AudioRenderContext& rc) const
{
    if (rc.audioBuffer == nullptr || rc.playHead.speed == 0.0)
        return false;

    const auto window = rc.playHead.streamTimeToSourceTime (rc.streamTime.getStart(), rc.streamTime.getEnd());

    auto touches = [] (juce::Range<double> block, juce::Range<double> ramp)
    {
        // The comparisons are strict: a block that ends exactly where a ramp starts does not touch
        // it.
        return ! ramp.isEmpty() && block.getStart() < ramp.getEnd() && block.getEnd() > ramp.getStart();
    };

    for (auto& ramp : { rampIn, rampOut })
    {
        if (touches (window.editRange1, ramp))
            return true;

        // A block that wraps round the loop covers two separate edit ranges, and either may meet a
        // ramp.
        if (window.isSplit && touches (window.editRange2, ramp))
            return true;
    }

    return false;
}

void SpeedRampAudioNode::renderAdding (const AudioRenderContext& rc)
{
    if (touchesRamp (rc))
        callRenderOver (*this, rc);
    else if (input != nullptr)
        input->renderAdding (rc);
}

void SpeedRampAudioNode::renderOver (const AudioRenderContext& rc)
{
    if (touchesRamp (rc))
    {
        // renderRamp relies on one constant offset between stream and edit time, which does not
        // hold across a loop wrap, so each side of the wrap is rendered with its own edit range.
        renderSplitAtLoop (rc, [this] (const AudioRenderContext& section, juce::Range<double> editRange)
                               {
                                   renderSection (section, editRange);
                               });
    }
    else if (input != nullptr)
    {
        input->renderOver (rc);
    }
}

void SpeedRampAudioNode::renderSection (const AudioRenderContext& rc, juce::Range<double> editRange)
{
    if (input == nullptr || rc.numSamples <= 0)
        return;

    const double t0 = editRange.getStart(), t1 = editRange.getEnd();
    // The ramps are tested again because touchesRamp answered for the whole block: after a loop
    // split, one of the sections may meet no ramp and goes to the input as it is.
    const bool inHit = rampIn.getLength() > 0.0 && t0 < rampIn.getEnd() && t1 > rampIn.getStart();
    const bool outHit = rampOut.getLength() > 0.0 && t0 < rampOut.getEnd() && t1 > rampOut.getStart();

    if (inHit && outHit && t1 > t0)
    {
        const double split = std::max (rampOut.getStart(), t0);
        const int n = rc.numSamples;
        // The sample at which the ramp-out takes over, in proportion to time: with 480 samples
        // over 10 ms and a ramp-out starting 4 ms in, q is 192 and the second part gets the other
        // 288.
        const int q = juce::jlimit (0, n, juce::roundToInt ((split - t0) * n / (t1 - t0)));
        const double streamSplit = rc.streamTime.getStart() + (split - t0);

        AudioRenderContext first (rc);
        first.streamTime = { rc.streamTime.getStart(), streamSplit };
        first.numSamples = q;

        AudioRenderContext second (rc);
        second.streamTime = { streamSplit, std::max (streamSplit, rc.streamTime.getEnd()) };
        second.startSample += q;
        second.numSamples = n - q;

        const double outStart = std::max (rampOut.getStart(), t0);

        if (q > 0)
            renderRamp (first, { t0, split }, rampIn, true);

        if (n - q > 0)
            renderRamp (second, { outStart, std::max (std::min (rampOut.getEnd(), t1), outStart) }, rampOut, false);
    }
    else if (inHit)
    {
        renderRamp (rc, editRange, rampIn, true);
    }
    else if (outHit)
    {
        renderRamp (rc, editRange, rampOut, false);
    }
    else
    {
        input->renderOver (rc);
    }
}

void SpeedRampAudioNode::renderRamp (const AudioRenderContext& rc, juce::Range<double> editRange,
                                     juce::Range<double> ramp, bool fadeIn)
{
    const int n = rc.numSamples;
    const double c = editRange.getStart(), d = editRange.getEnd();
    const double e = ramp.getStart(), l = ramp.getEnd();
    const double s0 = rc.streamTime.getStart(), s1 = rc.streamTime.getEnd();

    // A block without duration cannot be re-timed.
    if (n <= 0 || ! (d - c > 0.0) || ! (l - e > 0.0))
    {
        input->renderOver (rc);
        return;
    }

    const double samplesPerSecond = n / (d - c);

    // The block is rendered in up to three pieces: before the ramp, inside it, after it.
    struct Piece { juce::Range<double> stream; int numSamples; };
    Piece pieces[3];
    int numPieces = 0;

    if (e - c > 0.0)
    {
        // Outside the ramp a piece lasts as long in stream time as in the block, so it plays at
        // normal speed. One that rounds to no samples is dropped.
        const int h = juce::roundToInt ((e - c) * samplesPerSecond);

        if (h > 0)
            pieces[numPieces++] = { { s0, std::max (s0 + (e - c), s0) }, h };
    }

    const double a = std::max (c, e);
    // Clamping to the block and the ramp keeps the fractions below within 0 .. 1; the outer max
    // makes the piece empty rather than reversed when the two do not meet.
    const double b = std::max (std::min (d, l), a);

    if (b - a > 0.0)
    {
        const int curve = fadeIn ? rampInType : rampOutType;
        // For a linear ramp-in over 2 .. 4 s and a block at 3.00 .. 3.01 s, the fractions 0.625
        // and about 0.6275 give source times 3.25 and about 3.255: some 5 ms of source spread over
        // 10 ms of output, half speed.
        const double from = e + (l - e) * getSourceFraction (curve, fadeIn, (a - e) / (l - e));
        const double to = std::max (e + (l - e) * getSourceFraction (curve, fadeIn, (b - e) / (l - e)), from);
        const double streamOffset = s0 - c;   // the block's stream-to-edit offset
        pieces[numPieces++] = { { from + streamOffset, to + streamOffset }, juce::roundToInt ((b - a) * samplesPerSecond) };
    }

    if (d - l > 0.0)
    {
        const int h = juce::roundToInt ((d - l) * samplesPerSecond);

        if (h > 0)
            pieces[numPieces++] = { { s1 - (d - l), std::max (s1, s1 - (d - l)) }, h };
    }

    // The rounded counts must cover the block exactly, never more: the last piece takes
    // whatever the others leave.
    int start = rc.startSample, remaining = n;

    for (int i = 0; i < numPieces && remaining > 0; ++i)
    {
        // In a 100-sample block, pieces of 30.6, 30.6 and 38.8 samples round to 31, 31 and 39, one
        // too many, so the last one gets 38.
        const int count = i == numPieces - 1 ? remaining : juce::jlimit (0, remaining, pieces[i].numSamples);

        if (count <= 0)
            continue;

        AudioRenderContext piece (rc);
        piece.streamTime = pieces[i].stream;
        piece.startSample = start;
        piece.numSamples = count;
        input->renderOver (piece);

        start += count;
        remaining -= count;
    }

    if (remaining > 0 && rc.audioBuffer != nullptr)
        rc.audioBuffer->clear (start, remaining);
}

} // namespace quorvelle_engine
