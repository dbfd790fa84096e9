// The effect editors' shared icons and the knob, thumb and logo drawings, drawn in code.
#include "quorvelle_PluginGraphics.h"

namespace quorvelle
{

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;
    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    /** The point at the angle (0 up, clockwise) and radius about the centre. */
    juce::Point<float> onCircle (float cx, float cy, float radius, float angle)
    {
        return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
    }

    juce::Path stroked (const juce::Path& p, float thickness,
                        juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::curved,
                        juce::PathStrokeType::EndCapStyle cap = juce::PathStrokeType::rounded)
    {
        juce::Path out;
        juce::PathStrokeType (thickness, joint, cap).createStrokedPath (out, p);
        return out;
    }

    /** A circle running anticlockwise: under the non-zero rule it cuts a hole into a
        shape drawn the other way round.
    */
    void addHole (juce::Path& p, float cx, float cy, float radius)
    {
        p.addCentredArc (cx, cy, radius, radius, 0.0f, twoPi, 0.0f, true);
        p.closeSubPath();
    }

    /** A curved arrow for undo (pointing left) or redo (pointing right), in a 20 x 20 box. */
    juce::Path curvedArrow (bool pointsLeft)
    {
        juce::Path arc;
        arc.addCentredArc (10.0f, 12.0f, 7.0f, 7.0f, 0.0f, -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi, true);
        juce::Path p;
        juce::PathStrokeType (2.5f).createStrokedPath (p, arc);
        p.addTriangle (3.0f, 5.0f, 10.0f, 0.5f, 10.0f, 9.5f);

        if (! pointsLeft)
            p.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f, 10.0f, 0.0f));

        return p;
    }

    /** One period over x 2..18, y 4..16 of the shape (a function of t in 0..1 giving
        -1..1), as an open polyline of 33 points.
    */
    template <typename Shape>
    juce::Path wavePath (Shape&& shape)
    {
        juce::Path p;

        for (int i = 0; i <= 32; ++i)
        {
            const float t = (float) i / 32.0f;
            const juce::Point<float> point (2.0f + 16.0f * t, 10.0f - 6.0f * shape (t));

            if (i == 0)
                p.startNewSubPath (point);
            else
                p.lineTo (point);
        }

        return p;
    }

    /** A horizontal arrow from x0 to x1 about the line y = cy, with a head at either end
        or both: heads 2 headHalf high and headLength long on a shaft 2 shaftHalf thick.
    */
    juce::Path horizontalArrow (float x0, float x1, float cy, float headHalf, float headLength, float shaftHalf,
                                bool headAtStart, bool headAtEnd)
    {
        const float s = headAtStart ? x0 + headLength : x0, e = headAtEnd ? x1 - headLength : x1;
        juce::Path p;
        p.startNewSubPath (s, cy - shaftHalf);
        p.lineTo (e, cy - shaftHalf);

        if (headAtEnd)
        {
            p.lineTo (e, cy - headHalf);
            p.lineTo (x1, cy);
            p.lineTo (e, cy + headHalf);
        }

        p.lineTo (e, cy + shaftHalf);
        p.lineTo (s, cy + shaftHalf);

        if (headAtStart)
        {
            p.lineTo (s, cy + headHalf);
            p.lineTo (x0, cy);
            p.lineTo (s, cy - headHalf);
        }

        p.closeSubPath();
        return p;
    }

    //==============================================================================
    /** A knob face 58 x 58 about (29, 29): the cog wheel of outer radius 28 with eight
        teeth 10 wide, its edge, the body, a faint inner edge and the pointer dot at
        twelve o'clock.
    */
    std::unique_ptr<juce::Drawable> makeKnob (juce::Colour edge, float edgeWidth, juce::Colour body,
                                              juce::Colour innerEdge, juce::Colour dot, float dotRadius, float dotY)
    {
        auto group = std::make_unique<juce::DrawableComposite>();
        const auto cog = PluginGraphics::makeCogWheel (29.0f, 29.0f, 28.0f, 23.0f, 8, 10.0f);

        // Each part goes into the group before it gets its path: a part places itself
        // against its parent's origin when its path is set.
        auto add = [&group] (const juce::Path& p, juce::Colour c)
        {
            auto* d = new juce::DrawablePath();
            group->addAndMakeVisible (d);
            d->setPath (p);
            d->setFill (c);
        };

        add (cog, body);

        {
            juce::Path ring;
            juce::PathStrokeType (edgeWidth, juce::PathStrokeType::mitered).createStrokedPath (ring, cog);
            add (ring, edge);
        }

        {
            const auto inner = PluginGraphics::makeCogWheel (29.0f, 29.0f, 26.0f, 21.0f, 8, 8.0f);
            juce::Path ring;
            juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered).createStrokedPath (ring, inner);
            add (ring, innerEdge);
        }

        juce::Path pointer;
        pointer.addEllipse (29.0f - dotRadius, dotY - dotRadius, 2.0f * dotRadius, 2.0f * dotRadius);
        add (pointer, dot);

        return group;
    }

    std::unique_ptr<juce::Drawable> makeThumb (juce::Colour c)
    {
        auto thumb = std::make_unique<juce::DrawablePath>();
        juce::Path p;
        p.addRoundedRectangle (0.0f, 0.0f, 14.0f, 14.0f, 7.0f);
        thumb->setPath (p);
        thumb->setFill (c);
        return thumb;
    }

    /** The suite's mark: two rings in the scheme's ink at 40 % and, after them, a disc in
        the scheme's blue, 64 x 24 in all.
    */
    std::unique_ptr<juce::Drawable> makeLogo (juce::Colour ink, juce::Colour blue)
    {
        auto logo = std::make_unique<juce::DrawableComposite>();

        auto addShape = [&] (juce::Path p, juce::Colour c)
        {
            auto shape = std::make_unique<juce::DrawablePath>();
            p.setUsingNonZeroWinding (false);
            shape->setPath (p);
            shape->setFill (c);
            logo->addAndMakeVisible (shape.release());
        };

        auto ring = [] (float cx)
        {
            juce::Path p;
            p.addEllipse (cx - 12.0f, 0.0f, 24.0f, 24.0f);
            p.addEllipse (cx - 7.5f, 4.5f, 15.0f, 15.0f);
            return p;
        };

        addShape (ring (12.0f), ink.withAlpha (0.4f));
        addShape (ring (33.0f), ink.withAlpha (0.4f));

        juce::Path disc;
        disc.addEllipse (46.0f, 3.0f, 18.0f, 18.0f);
        addShape (disc, blue);

        return logo;
    }
}

//==============================================================================
juce::Path PluginGraphics::makeCogWheel (float cx, float cy, float outerRadius, float bodyRadius, int numTeeth, float toothWidth)
{
    // The teeth's sides are parallel: each meets the body and the outer circle where it
    // lies half a tooth from the tooth's middle line.
    const float atBody = std::asin (juce::jlimit (0.0f, 1.0f, toothWidth * 0.5f / bodyRadius));
    const float atTop = std::asin (juce::jlimit (0.0f, 1.0f, toothWidth * 0.5f / outerRadius));
    const float step = twoPi / (float) numTeeth;
    juce::Path p;

    for (int i = 0; i < numTeeth; ++i)
    {
        const float a = (float) i * step;

        if (i == 0)
            p.startNewSubPath (onCircle (cx, cy, bodyRadius, a - atBody));
        else
            p.lineTo (onCircle (cx, cy, bodyRadius, a - atBody));

        p.lineTo (onCircle (cx, cy, outerRadius, a - atTop));
        p.lineTo (onCircle (cx, cy, outerRadius, a + atTop));
        p.lineTo (onCircle (cx, cy, bodyRadius, a + atBody));
        p.addCentredArc (cx, cy, bodyRadius, bodyRadius, 0.0f, a + atBody, a + step - atBody, false);
    }

    p.closeSubPath();
    return p;
}

PluginGraphics::PluginGraphics()
{
    // Half a cog wheel, its teeth on the left, round the letter Q (a ring with its tail
    // reaching out to the lower right), in 16 x 21.
    {
        juce::Path half;
        half.addCentredArc (8.0f, 10.5f, 10.0f, 10.0f, 0.0f, pi, twoPi, true);
        productMark = stroked (half, 2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);

        for (int i = 1; i < 4; ++i)
        {
            const float a = pi + (float) i * pi / 4.0f;
            juce::Path tooth;
            tooth.addRectangle (-1.25f, -12.5f, 2.5f, 3.0f);
            tooth.applyTransform (juce::AffineTransform::rotation (a).translated (8.0f, 10.5f));
            productMark.addPath (tooth);
        }

        juce::Path letter;
        letter.addEllipse (4.0f, 6.5f, 8.0f, 8.0f);
        productMark.addPath (stroked (letter, 1.8f));
        productMark.addPath (stroked ([] { juce::Path t; t.startNewSubPath (10.0f, 12.5f); t.lineTo (13.0f, 16.0f); return t; }(), 1.8f));
        productMark.applyTransform (juce::AffineTransform::translation (2.0f, 0.0f));
    }

    gear = makeCogWheel (16.0f, 16.0f, 15.3f, 11.5f, 8, 5.0f);
    addHole (gear, 16.0f, 16.0f, 5.0f);

    // The spanner: a handle with a rounded end and a head whose jaw opens away from the
    // handle, drawn lying left to right, then turned to run from the lower left up to
    // the upper right of 30 x 30.
    {
        juce::Path jaw;
        jaw.addCentredArc (0.0f, 0.0f, 4.0f, 4.0f, 0.0f, pi * 0.5f + 0.6f, pi * 2.5f - 0.6f, true);
        auto head = stroked (jaw, 3.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
        head.applyTransform (juce::AffineTransform::translation (14.0f, 0.0f));
        juce::Path handle;
        handle.addRoundedRectangle (-15.0f, -2.0f, 25.5f, 4.0f, 2.0f);
        wrench = handle;
        wrench.addPath (head);
        wrench.applyTransform (juce::AffineTransform::rotation (-pi / 4.0f).translated (15.5f, 15.5f));
    }

    for (int i = 0; i < 3; ++i)
        menu.addRoundedRectangle (2.0f, 3.0f + 6.0f * (float) i, 16.0f, 2.5f, 1.0f);

    undo = curvedArrow (true);
    redo = curvedArrow (false);

    // The feedback loop: a rounded band 22 x 12 running clockwise from the top left, its
    // end meeting an arrowhead that points back into its start, in 24 x 20.
    {
        juce::Path band;
        band.startNewSubPath (12.5f, 5.0f);
        band.lineTo (17.0f, 5.0f);
        band.quadraticTo (23.0f, 5.0f, 23.0f, 11.0f);
        band.quadraticTo (23.0f, 17.0f, 17.0f, 17.0f);
        band.lineTo (7.0f, 17.0f);
        band.quadraticTo (1.0f, 17.0f, 1.0f, 11.0f);
        band.quadraticTo (1.0f, 5.0f, 7.5f, 5.0f);
        loopArrow = stroked (band, 2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
        loopArrow.addTriangle (7.5f, 1.5f, 12.0f, 5.0f, 7.5f, 8.5f);
    }

    previous.addTriangle (14.0f, 2.0f, 14.0f, 18.0f, 4.0f, 10.0f);
    next.addTriangle (6.0f, 2.0f, 6.0f, 18.0f, 16.0f, 10.0f);

    auto loud = [] (float t) { return 2.0f * std::sin (twoPi * t); };
    clipWave = wavePath ([loud] (float t) { return juce::jlimit (-1.0f, 1.0f, loud (t)); });
    foldWave = wavePath ([loud] (float t) { const float s = loud (t); return s > 1.0f ? 2.0f - s : (s < -1.0f ? -2.0f - s : s); });
    wrapWave = wavePath ([loud] (float t) { const float s = loud (t); return s > 1.0f ? s - 2.0f : (s < -1.0f ? s + 2.0f : s); });

    // An arrow down onto a bar as wide as the box, in 20 x 10.
    sidechain.addRectangle (8.75f, 0.0f, 2.5f, 3.5f);
    sidechain.addTriangle (5.0f, 3.0f, 15.0f, 3.0f, 10.0f, 7.0f);
    sidechain.addRoundedRectangle (0.0f, 8.0f, 20.0f, 2.0f, 0.5f);

    // A compressor's curve with a soft knee over 20 x 10: rising at one until the knee,
    // flat above it, blended by a parabola across the knee's width; 203 points.
    {
        const float knee = 11.0f, width = 6.0f;
        auto level = [=] (float x)
        {
            if (x < knee - width / 2.0f)   return x;
            if (x > knee + width / 2.0f)   return knee;

            const float d = x - (knee - width / 2.0f);
            return x - d * d / (2.0f * width);
        };

        for (int i = 0; i <= 202; ++i)
        {
            const float x = 20.0f * (float) i / 202.0f;
            const juce::Point<float> point (x, 10.0f - level (x) * 10.0f / knee);

            if (i == 0)
                softKnee.startNewSubPath (point);
            else
                softKnee.lineTo (point);
        }
    }

    sineWave = wavePath ([] (float t) { return std::sin (twoPi * t); });
    triangleWave = wavePath ([] (float t) { return t < 0.25f ? 4.0f * t : (t < 0.75f ? 2.0f - 4.0f * t : 4.0f * t - 4.0f); });

    // 20 x 14 with two heads; 15 x 16 with one.
    leftRight = horizontalArrow (0.0f, 20.0f, 7.0f, 7.0f, 6.0f, 1.75f, true, true);
    left = horizontalArrow (0.0f, 15.0f, 8.0f, 8.0f, 6.5f, 2.5f, true, false);
    right = horizontalArrow (0.0f, 15.0f, 8.0f, 8.0f, 6.5f, 2.5f, false, true);

    {
        juce::Path ring;
        ring.addCentredArc (10.0f, 11.0f, 7.0f, 7.0f, 0.0f, 0.7f, twoPi - 0.7f, true);
        juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (power, ring);
        power.addRoundedRectangle (8.75f, 1.0f, 2.5f, 10.0f, 1.25f);
    }

    {
        juce::Path line;
        line.startNewSubPath (1.5f, 8.5f);
        line.lineTo (6.5f, 13.5f);
        line.lineTo (18.5f, 1.5f);
        tick = stroked (line, 3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded);
    }

    {
        juce::Path lines;
        lines.startNewSubPath (2.0f, 2.0f);
        lines.lineTo (18.0f, 18.0f);
        lines.startNewSubPath (18.0f, 2.0f);
        lines.lineTo (2.0f, 18.0f);
        cross = stroked (lines, 3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded);
    }

    // A disc with the letter's dot and stem cut out, in 32 x 32.
    info.addEllipse (1.5f, 1.5f, 29.0f, 29.0f);
    addHole (info, 16.0f, 9.0f, 2.5f);
    info.startNewSubPath (13.5f, 13.5f);
    info.lineTo (13.5f, 25.0f);
    info.lineTo (18.5f, 25.0f);
    info.lineTo (18.5f, 13.5f);
    info.closeSubPath();

    {
        const auto tilt = juce::AffineTransform::rotation (-0.4f, 7.5f, 15.5f);
        juce::Path head, stem, flag;
        head.addEllipse (3.5f, 12.8f, 8.0f, 5.4f);
        head.applyTransform (tilt);
        stem.addRectangle (10.3f, 2.0f, 1.5f, 13.0f);

        juce::Path ring;
        juce::PathStrokeType (1.5f).createStrokedPath (ring, head);
        halfNote = ring;
        halfNote.addPath (stem);

        quarterNote = head;
        quarterNote.addPath (stem);

        juce::Path curve;
        curve.startNewSubPath (11.0f, 2.5f);
        curve.cubicTo (12.0f, 5.5f, 17.0f, 6.0f, 15.0f, 10.5f);
        juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (flag, curve);

        eighthNote = quarterNote;
        eighthNote.addPath (flag);
        sixteenthNote = eighthNote;
        sixteenthNote.addPath (flag, juce::AffineTransform::translation (0.0f, 3.5f));
    }

    const juce::Colour ink (0xff07070e);
    lightLogo = makeLogo (ink, juce::Colour (0xff4196d2));
    lightKnob = makeKnob (juce::Colours::white.withAlpha (0.75f), 2.0f, juce::Colours::white, ink.withAlpha (0.06f),
                          ink.withAlpha (0.6f), 2.0f, 6.0f);
    lightThumb = makeThumb (juce::Colour (0xfff39c12));
    darkLogo = makeLogo (juce::Colours::white, juce::Colour (0xff60bfed));
    darkKnob = makeKnob (ink.withAlpha (0.32f), 1.5f, juce::Colour (0xff373d4b), juce::Colours::white.withAlpha (0.04f),
                         juce::Colours::white.withAlpha (0.6f), 2.5f, 6.0f);
    darkThumb = makeThumb (juce::Colour (0xfff39c12));
}

} // namespace quorvelle
