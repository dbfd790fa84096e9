// The drawing of an audio clip on its lane: waveform sections, loop lines, markers, fades.

#include "AudioStripPainting.h"

#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_AudioFadeCurve.h>

using namespace quorvelle_engine;

namespace AudioStripPainting
{

namespace
{
    // Paths are rasterised in 1/256 pixel steps in ints: a million pixels either side
    // leaves room, and no visible line moves by as much as a pixel when its far end is
    // pulled in.
    constexpr double xLimit = 1.0e6;

    /** The most loop lines drawn in one call: lines closer than a pixel merge anyway. */
    constexpr int maxLoopLines = 20000;

    // Tempo where the clip starts, or 120 when the sequence has none there. It only serves to turn
    // the clip's offset into beats when loop boundaries are counted.
    double bpmAtStart (const AudioClipBase& clip)
    {
        if (auto* tempo = clip.edit.getTempoSequence().getTempoAt (clip.getStartTime()))
            return tempo->getBpm();

        return 120.0;
    }

    // The line is centred on bx and takes 5% of the gap to the next boundary: a 10 pixel gap gives
    // 0.5 pixels, and gaps of 40 or more give the full 2. Dense loops thus get hairlines instead
    // of a solid block.
    void fillLoopLine (juce::Graphics& g, const Geometry& geo, double bx, double nextBx)
    {
        const float thickness = (float) juce::jlimit (0.1, 2.0, (nextBx - bx) * 0.05);
        g.fillRect (juce::Rectangle<float> ((float) bx - thickness * 0.5f, 1.0f, thickness, (float) juce::jmax (0, geo.height - 2)));
    }
}

//==============================================================================
double Geometry::xf (double clipTime) const noexcept
{
    const double span = rightEdgeTime - leftEdgeTime;

    // Written as a negated comparison so that a NaN span is caught along with zero and reversed
    // ones, before the division.
    if (! (span > 0.0))
        return 0.0;

    // With a width of 400, edges at 10 s and 20 s and the clip starting at 10 s, clip time 2.5
    // gives x = 100.
    const double v = width * (clipTime + itemStart - leftEdgeTime) / span;
    return std::isfinite (v) ? juce::jlimit (-xLimit, xLimit, v) : (v > 0 ? xLimit : -xLimit);
}

int Geometry::x (double clipTime) const noexcept
{
    // The clamp in xf keeps the value well inside the range of int, so the rounding and the cast
    // cannot overflow.
    return (int) std::lround (xf (clipTime));
}

// The inverse of xf, but without its clamp. A strip of no width gives the left edge's time for any
// x instead of dividing by zero.
double Geometry::timeAtX (double x) const noexcept
{
    return width > 0 ? x * (rightEdgeTime - leftEdgeTime) / width + leftEdgeTime - itemStart : leftEdgeTime - itemStart;
}

juce::Range<double> Geometry::getDrawnTimeRange() const noexcept
{
    if (! editorRange.isEmpty())
        return editorRange;

    return { leftEdgeTime - itemStart, juce::jmax (leftEdgeTime, rightEdgeTime) - itemStart };
}

//==============================================================================
void drawThumbnailChannels (juce::Graphics& g, juce::AudioThumbnailBase& thumb, juce::Rectangle<int> area,
                            bool leftOn, bool rightOn, double t0, double t1, float leftZoom, float rightZoom)
{
    if (area.isEmpty() || ! (t1 > t0))
        return;

    // Only the source's own span is drawn: the outline of a hi-res picture would
    // otherwise bridge the times before and after it.
    const double total = thumb.getTotalLength();

    // A length of zero or less gives no bounds to trim to, so the area is then drawn as asked.
    if (total > 0.0 && (t0 < 0.0 || t1 > total))
    {
        if (t1 <= 0.0 || t0 >= total)
            return;

        const double pixelsPerSecond = area.getWidth() / (t1 - t0);
        // Rounding goes inwards on both sides, so no drawn pixel starts before or ends after the
        // source. For 100 pixels from x = 0 showing -1 to 9 s of a 5 s source, the area shrinks to
        // 10–60 and the times become 0 to 5.
        const int left = area.getX() + (int) std::ceil ((juce::jmax (0.0, t0) - t0) * pixelsPerSecond);
        const int right = area.getX() + (int) std::floor ((juce::jmin (total, t1) - t0) * pixelsPerSecond);

        if (right <= left)
            return;

        // The new start waits in a local because the new t1 must still be measured from the old
        // t0. Both come from the rounded pixels, which keeps the scale of the picture unchanged.
        const double start = t0 + (left - area.getX()) / pixelsPerSecond;
        t1 = t0 + (right - area.getX()) / pixelsPerSecond;
        t0 = start;
        area = area.withLeft (left).withRight (right);
    }

    if (leftOn && rightOn && thumb.getNumChannels() >= 2)
    {
        // An odd height gives its spare pixel to the lower channel: 41 splits into 20 and 21.
        const int top = area.getHeight() / 2;
        thumb.drawChannel (g, area.withHeight (top), t0, t1, 0, leftZoom);
        thumb.drawChannel (g, area.withTrimmedTop (top), t0, t1, 1, rightZoom);
    }
    else if (leftOn)
    {
        thumb.drawChannel (g, area, t0, t1, 0, leftZoom);
    }
    else if (rightOn)
    {
        thumb.drawChannel (g, area, t0, t1, 1, rightZoom);
    }
}

// Decides which time base the waveform uses. A changed speed counts only beyond a small rounding
// tolerance and only when the stretch mode is not disabled; otherwise the source is read directly
// through offset and speed.
bool isProcessed (const AudioClipBase& clip)
{
    return clip.autoTempo.get() || clip.autoPitch.get() || clip.pitchChange.get() != 0.0f
            || clip.elastiqueMode.get() == AudioClipBase::modeMelodyne
            || (std::abs (clip.getSpeedRatio() - 1.0) > 0.00001 && clip.elastiqueMode.get() != AudioClipBase::modeDisabled);
}

void drawTimeLoopLines (juce::Graphics& g, const AudioClipBase& clip, const Geometry& geo, juce::Colour colour, int x0, int x1)
{
    const double L = clip.getLoopLength(), offset = clip.getOffset(), length = clip.getLength();

    if (! (L > 0.0))
        return;

    g.setColour (colour);

    // Boundary k lies at (k + 1) × L − offset; the walk starts just before x0.
    const double first = std::floor ((geo.timeAtX (x0) + offset) / L) - 1.0;
    // Starting near x0 means that a view far into a long clip does not walk through all earlier
    // loops. It is never below 0, as the first boundary is the end of the first loop.
    double k = juce::jmax (0.0, first);

    for (int n = 0; n < maxLoopLines; ++n, k += 1.0)
    {
        // With a 2 s loop, an offset of 0.5 and a length of 5, lines fall at 1.5 and 3.5; 5.5 lies
        // past the end and stops the walk. A boundary exactly at the clip's end is not drawn
        // either.
        const double w = (k + 1.0) * L - offset;

        if (! (w < length))
            break;

        const double bx = geo.xf (w);

        if (bx < x0)
            continue;

        if (bx > x1)
            break;

        fillLoopLine (g, geo, bx, geo.xf (w + L));
    }
}

void drawBeatLoopLines (juce::Graphics& g, const AudioClipBase& clip, const Geometry& geo, juce::Colour colour, int x0, int x1)
{
    const double B = clip.getLoopLengthBeats();
    const double span = geo.rightEdgeTime - geo.leftEdgeTime;

    if (! (B > 0.0) || ! (span > 0.0) || geo.width <= 0)
        return;

    const double offset = clip.getOffset();
    // An upper count of loops, with the clip's length and its offset each rounded up to whole
    // loops. Ten beats in loops of 4, with a 1 s offset at 120 bpm (2 beats), give 3 + 1 = 4, so
    // boundaries 1 to 3 are tried.
    const double n = std::round (std::ceil (clip.getLengthInBeats() / B)) + std::round (std::ceil (offset * bpmAtStart (clip) / 60.0 / B));

    if (n < 2.0)
        return;

    auto& ts = clip.edit.getTempoSequence();
    const double startBeat = ts.timeToBeats (clip.getStartTime());
    // Boundaries are evenly spaced in beats, not in seconds, so each one goes through the tempo
    // sequence and tempo changes move the lines. These are edit times, hence no itemStart, and the
    // clamp of xf is repeated here.
    auto boundaryX = [&] (double k)
    {
        const double v = geo.width * (ts.beatsToTime (startBeat + k * B) - offset - geo.leftEdgeTime) / span;
        return juce::jlimit (-xLimit, xLimit, v);
    };

    // The walk starts at the boundary just before x0.
    const double beatAtX0 = ts.timeToBeats (geo.leftEdgeTime + x0 * span / geo.width + offset) - startBeat;
    double k = juce::jmax (1.0, std::floor (beatAtX0 / B) - 1.0);

    g.setColour (colour);

    for (int count = 0; count < maxLoopLines && k <= n - 1.0; ++count, k += 1.0)
    {
        const double bx = boundaryX (k);

        if (bx < x0)
            continue;

        if (bx > x1)
            break;

        fillLoopLine (g, geo, bx, boundaryX (k + 1.0));
    }
}

//==============================================================================
void drawWaveformSection (juce::Graphics& g, const AudioClipBase& clip, const Geometry& geo, const Section& s, LastPicture& last)
{
    if (s.thumbnail == nullptr || s.x1 <= s.x0 || s.h <= 0 || geo.width <= 0)
        return;

    auto& thumb = *s.thumbnail;
    const float linearGain = juce::Decibels::decibelsToGain (clip.getGainDb(), -1000.0f);
    const float pan = juce::jlimit (-1.0f, 1.0f, clip.getPan());
    // Pan weights the two heights: at 0.5 the left is drawn at half the gain and the right at one
    // and a half times; at 0 both show the plain gain.
    const float leftZoom = linearGain * (1.0f - pan), rightZoom = linearGain * (1.0f + pan);
    const bool leftOn = clip.isLeftChannelActive(), rightOn = clip.isRightChannelActive();

    const double offset = clip.getOffset(), length = clip.getLength();
    double speed = clip.getSpeedRatio();

    // The comp's ratio is inverted, so 2.0 gives a speed of 0.5. Zero falls back to normal speed
    // instead of dividing by zero.
    if (s.lanes)
        speed = s.compSpeedRatio != 0.0 ? 1.0 / s.compSpeedRatio : 1.0;

    g.setColour (s.colour);
    const juce::Rectangle<int> area (s.xOffset + s.x0, s.y, s.x1 - s.x0, s.h);

    // Times snapped to whole pixels of the edit window.
    const auto drawn = geo.getDrawnTimeRange();
    const double step = drawn.getLength() / geo.width;
    // Both times come from strip pixels times the same step, so neighbouring sections work out the
    // same time for the edge they share.
    const double t0 = s.x0 * step + drawn.getStart();
    const double t1 = juce::jmax (t0, s.x1 * step + drawn.getStart());
    const double loopLength = clip.getLoopLength();

    if (isProcessed (clip) && ! s.lanes)
    {
        if (s.loading)
        {
            // An empty range means there is no earlier picture to map onto; the check also guards
            // the division in sourceAt.
            if (! last.sourceRange.isEmpty())
            {
                const double span = geo.rightEdgeTime - geo.leftEdgeTime;
                auto sourceAt = [&] (int x)
                {
                    // Strip x becomes source time, then a position in the earlier render. If that
                    // render covered source 2–10 s in 4 s of edit time, source time 6 lands at (6
                    // - 2) × 4 / 8 = 2 s.
                    const double t = (x * span / geo.width + geo.leftEdgeTime - geo.itemStart + offset) * speed;
                    return (t - last.sourceRange.getStart()) * last.editRange.getLength() / last.sourceRange.getLength();
                };

                g.setColour (s.colour.withMultipliedAlpha (0.35f));
                drawThumbnailChannels (g, thumb, area, leftOn, rightOn, sourceAt (s.x0), sourceAt (s.x1), leftZoom, rightZoom);
            }
        }
        else
        {
            drawThumbnailChannels (g, thumb, area, leftOn, rightOn, t0, t1, leftZoom, rightZoom);
            if (s.shadeOutsideRange)
                s.shadeOutsideRange (g, 0.0, thumb.getTotalLength());

            const double start = clip.getStartTime();
            // Recorded only after drawing a loaded picture, so the ranges stay unchanged through a
            // reload, when sourceAt depends on them.
            last.editRange = { start, juce::jmax (start, start + length) };
            last.sourceRange = { offset * speed, juce::jmax (offset * speed, (length + offset) * speed) };
        }

        if (s.withLoopLines && clip.isLooping() && loopLength > 0.0)
            drawTimeLoopLines (g, clip, geo, s.loopLineColour, s.x0, s.x1);

        return;
    }

    if (! clip.isLooping() || ! (loopLength > 0.0))
    {
        // Clip time becomes source time: with an offset of 1 and a speed of 2, clip time 3 reads
        // the source at 8 s.
        drawThumbnailChannels (g, thumb, area, leftOn, rightOn, (t0 + offset) * speed, (t1 + offset) * speed, leftZoom, rightZoom);

        const juce::Graphics::ScopedSaveState save (g);
        const auto cb = s.clipBounds.isEmpty() ? g.getClipBounds() : s.clipBounds;
        g.reduceClipRegion (cb.getX(), s.y, cb.getWidth(), s.h);

        // The same mapping backwards: a 10 s source at speed 2 with an offset of 1 covers clip
        // time -1 to 4. The test on speed keeps the division valid.
        if (speed > 0.0 && s.shadeOutsideRange)
            s.shadeOutsideRange (g, -offset, thumb.getTotalLength() / speed - offset);

        return;
    }

    // Looped by time: one picture of the loop per repeat, starting at the first repeat
    // that reaches x0.
    const double L = juce::jmax (0.01, loopLength);
    const double loopStart = clip.getLoopStart();
    double k = juce::jmax (0.0, std::floor ((geo.timeAtX (s.x0) - L + offset) / L));

    for (int n = 0; n <= geo.width + s.x1 - s.x0 + 2; ++n, k += 1.0)
    {
        const double w = -offset + k * L;

        if (! (w < length))
            break;

        int bx0 = geo.x (w);

        if (bx0 >= s.x1)
            break;

        int bx1 = geo.x (w + L);

        // Judged on the whole repeat before it is trimmed, so a wide repeat that only just enters
        // the section is still drawn.
        if (bx1 - bx0 < 3)
            break;

        if (bx1 < s.x0)
            continue;

        double s0 = loopStart * speed, s1 = (loopStart + L) * speed;

        if (bx0 < s.x0)
        {
            // The source start moves on by the share of the repeat that is cut off. A 2 s loop
            // drawn from x = -25 to 75 at speed 1, with x0 = 0, skips a quarter and starts 0.5 s
            // in.
            s0 += (s.x0 - bx0) * L * speed / (bx1 - bx0);
            bx0 = s.x0;
        }

        if (bx1 > s.x1)
        {
            // Uses the already trimmed s0 and bx0, so the left side must be cut first. Continuing
            // that example with x1 = 50: 0.5 + 50 × 1.5 / 75 = 1.5 s.
            s1 = s0 + (s.x1 - bx0) * (s1 - s0) / (bx1 - bx0);
            bx1 = s.x1;
        }

        drawThumbnailChannels (g, thumb, { s.xOffset + bx0, s.y, bx1 - bx0, s.h }, leftOn, rightOn, s0, s1, leftZoom, rightZoom);
    }

    if (s.withLoopLines)
        drawTimeLoopLines (g, clip, geo, s.loopLineColour, s.x0, s.x1);
}

//==============================================================================
void drawMarkers (juce::Graphics& g, const Geometry& geo, const juce::Array<double>& times, int y)
{
    if (times.isEmpty())
        return;

    g.setColour (juce::Colour (0xffffff00));
    const float depth = (float) juce::jmin (geo.height * 0.25, 14.0);

    for (auto t : times)
    {
        const double cx = geo.x (t);

        // The triangle reaches from 5 pixels left of cx to 7 right, so a margin of 8 keeps markers
        // that are partly visible at an edge.
        if (cx < -8 || cx > geo.width + 8)
            continue;

        juce::Path p;
        p.addTriangle ((float) cx - 5.0f, (float) y, (float) cx + 7.0f, (float) y, (float) cx + 1.0f, (float) y + depth);
        g.fillPath (p);
    }
}

juce::Colour getFadeColour (int behaviour)
{
    return behaviour != 0 ? juce::Colour (0xff000000) : juce::Colour (0xffffffff);
}

void drawFades (juce::Graphics& g, const AudioClipBase& clip, const Geometry& geo, juce::Rectangle<int> area, int top)
{
    const double length = clip.getLength();
    const double in = clip.getFadeInLength();

    if (in > 0.0)
    {
        const int inEnd = geo.x (in);

        if (inEnd > area.getX() - 4)
        {
            const juce::Graphics::ScopedSaveState save (g);
            g.setColour (getFadeColour (clip.fadeInBehaviour.get()));
            AudioFadeCurve::drawFadeCurve (g, clip.fadeInType.get(), area.getX(), area.getWidth(),
                                           (float) geo.x (0.0), (float) inEnd, (float) top, (float) geo.height);
        }
    }

    const double out = clip.getFadeOutLength();

    if (out > 0.0)
    {
        // Fade-out is stored as a length back from the clip's end: 2 s on an 8 s clip starts at 6.
        // The curve call below gets the clip's end first and the fade's inner end second,
        // mirroring the fade-in.
        const int outStart = geo.x (length - out);

        if (outStart < area.getRight() + 4)
        {
            const juce::Graphics::ScopedSaveState save (g);
            g.setColour (getFadeColour (clip.fadeOutBehaviour.get()));
            AudioFadeCurve::drawFadeCurve (g, clip.fadeOutType.get(), area.getX(), area.getWidth(),
                                           (float) geo.x (length), (float) outStart, (float) top, (float) geo.height);
        }
    }
}

} // namespace AudioStripPainting
