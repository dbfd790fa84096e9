// The process-wide icons, symbol paths, icon typeface and cursor image of the interface.
// Every shape here is drawn by this file's code.

#include "PredefinedGraphics.h"
#include "ColourScheme.h"
#include "DrawingHelpers.h"

#include <BinaryData.h>
#include <quorvelle_effects/lookandfeel/quorvelle_PluginLookAndFeel.h>

using juce::Path;

// Builds the interface's icons in the constructor of one shared object, from path code and from
// fonts and SVG data embedded in the program. Helpers in the unnamed namespace return paths,
// mostly in a unit square with y growing downwards, which the drawing code scales to fit. Many
// holes come from even-odd filling: an area enclosed an odd number of times is painted, an even
// number is left open. The constructor's order matters, as several members are copies or outlines
// of others filled before them. getInstance() builds the object on first use, and
// drawPredefinedIcon() paints from it.
PredefinedGraphics* PredefinedGraphics::instance = nullptr;

// Creates the object on the first call. The pointer is set only once the constructor has returned,
// so nothing the constructor calls may come back here, or it would start building a second object.
// No lock is taken, so first use must not happen on two threads at once.
PredefinedGraphics& PredefinedGraphics::getInstance()
{
    if (instance == nullptr)
        instance = new PredefinedGraphics();

    return *instance;
}

namespace
{
    // Joins the points in the order given and closes the outline back to the first. An empty list
    // gives an empty path. The order also sets the winding direction, which counts when the result
    // is combined with other shapes under non-zero filling.
    Path polygon (std::initializer_list<juce::Point<float>> points)
    {
        Path p;
        bool first = true;

        for (auto pt : points)
        {
            // The first point has to open the sub-path, as a lineTo on an empty JUCE path would
            // start from the origin and add a stray edge.
            if (first)
                p.startNewSubPath (pt);
            else
                p.lineTo (pt);

            first = false;
        }

        p.closeSubPath();
        return p;
    }

    // Turns a line into the outline of its stroke, so that it can be filled and combined with
    // solid shapes. The stroke grows by half the thickness to each side: a thickness of 0.08 adds
    // 0.04 around the line, and round or square ends reach that much past its end points.
    Path stroked (const Path& p, float thickness,
                  juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::curved,
                  juce::PathStrokeType::EndCapStyle cap = juce::PathStrokeType::rounded)
    {
        Path out;
        juce::PathStrokeType (thickness, joint, cap).createStrokedPath (out, p);
        return out;
    }

    // The result encloses no area and shows nothing when filled, so it has to go through stroked()
    // first.
    Path line (float x1, float y1, float x2, float y2)
    {
        Path p;
        p.startNewSubPath (x1, y1);
        p.lineTo (x2, y2);
        return p;
    }

    // The two circles leave a ring 0.09 wide under even-odd filling. A hand lies inside both
    // circles and its own outline, three in all, and so is painted in the opening.
    Path makeClock()
    {
        Path p;
        p.addEllipse (0.0f, 0.0f, 1.0f, 1.0f);
        p.addEllipse (0.09f, 0.09f, 0.82f, 0.82f);
        p.addPath (stroked (line (0.5f, 0.5f, 0.5f, 0.2f), 0.08f));
        p.addPath (stroked (line (0.5f, 0.5f, 0.72f, 0.6f), 0.08f));
        p.setUsingNonZeroWinding (false);
        return p;
    }

    // A record dot inside an arrow that turns back: recording what has already passed.
    Path makeRetrospectiveRecord()
    {
        Path arc;
        // JUCE measures arc angles clockwise from the top. The sweep runs from -0.5 to about 5.08
        // radians, some 5.58 in all, which leaves a gap of 0.7 radians at the upper left for the
        // arrow head.
        arc.addCentredArc (0.5f, 0.5f, 0.42f, 0.42f, 0.0f, -0.5f, juce::MathConstants<float>::twoPi - 1.2f, true);

        auto p = stroked (arc, 0.09f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
        // The end is read from the bare arc, since the stroked outline p finishes at some other
        // point of its edge. Here it is about (0.11, 0.35), and the head is placed around it.
        const auto tip = arc.getCurrentPosition();
        p.addTriangle (tip.x - 0.16f, tip.y - 0.1f, tip.x + 0.12f, tip.y - 0.14f, tip.x - 0.01f, tip.y + 0.14f);
        p.addEllipse (0.31f, 0.31f, 0.38f, 0.38f);
        return p;
    }

    Path makeWarning()
    {
        auto p = polygon ({ { 0.5f, 0.0f }, { 1.0f, 0.9f }, { 0.0f, 0.9f } }).createPathWithRoundedCorners (0.08f);
        p.addRoundedRectangle (0.45f, 0.28f, 0.1f, 0.36f, 0.04f);
        p.addEllipse (0.44f, 0.7f, 0.12f, 0.12f);
        // Even-odd filling makes the bar and the dot holes in the triangle, so the background
        // shows through them.
        p.setUsingNonZeroWinding (false);
        return p;
    }

    // Both states share the body and the keyhole, and only the shackle differs. The open one is
    // swung over to the right and reaches x = 1.3 with its stroke, so an open lock scaled to fit a
    // box by its own bounds gets a smaller body than a closed one.
    Path makeLock (bool closed)
    {
        Path p;
        p.addRoundedRectangle (0.1f, 0.45f, 0.8f, 0.55f, 0.08f);

        Path shackle;
        if (closed)
        {
            shackle.startNewSubPath (0.25f, 0.47f);
            shackle.lineTo (0.25f, 0.3f);
            // The arc runs from the left (-90 degrees) over the top to the right (90 degrees). It
            // begins at (0.25, 0.3), where the line before it ended, and carries on the same
            // sub-path, so the shackle is stroked as one piece.
            shackle.addCentredArc (0.5f, 0.3f, 0.25f, 0.25f, 0.0f, -juce::MathConstants<float>::halfPi,
                                   juce::MathConstants<float>::halfPi);
            shackle.lineTo (0.75f, 0.47f);
        }
        else
        {
            shackle.startNewSubPath (0.75f, 0.47f);
            shackle.lineTo (0.75f, 0.3f);
            // Centred on x = 1.0 with radius 0.25, the arc starts over the body's right side at
            // 0.75 and comes down at 1.25, beyond the body's edge at 0.9.
            shackle.addCentredArc (1.0f, 0.3f, 0.25f, 0.25f, 0.0f, -juce::MathConstants<float>::halfPi,
                                   juce::MathConstants<float>::halfPi);
            shackle.lineTo (1.25f, 0.36f);
        }

        p.addPath (stroked (shackle, 0.1f));
        p.addEllipse (0.44f, 0.62f, 0.12f, 0.12f);
        p.setUsingNonZeroWinding (false);
        return p;
    }

    Path makeSpeaker()
    {
        return polygon ({ { 0.2f, 0.7f }, { 0.5f, 0.7f }, { 0.8f, 1.0f }, { 0.8f, 0.0f }, { 0.5f, 0.3f }, { 0.2f, 0.3f } });
    }

    Path makeSpeakerWithWaves()
    {
        auto p = polygon ({ { 0.0f, 0.35f }, { 0.2f, 0.35f }, { 0.45f, 0.1f }, { 0.45f, 0.9f }, { 0.2f, 0.65f }, { 0.0f, 0.65f } });

        for (auto radius : { 0.18f, 0.33f })
        {
            Path arc;
            // The angles 0.75 and pi - 0.75 lie evenly about a quarter turn, so each wave is
            // centred on the speaker's right. The last argument starts a new sub-path, as the arc
            // is the whole line here.
            arc.addCentredArc (0.5f, 0.5f, radius, radius, 0.0f, 0.75f, juce::MathConstants<float>::pi - 0.75f, true);
            p.addPath (stroked (arc, 0.07f));
        }

        return p;
    }

    Path makeNotes()
    {
        Path p;
        p.addEllipse (0.0f, 0.72f, 0.3f, 0.22f);
        p.addEllipse (0.62f, 0.62f, 0.3f, 0.22f);
        p.addRectangle (0.23f, 0.12f, 0.07f, 0.72f);
        p.addRectangle (0.85f, 0.02f, 0.07f, 0.72f);
        // The beam runs between the outer edges of the two stems, 0.23 and 0.92, and climbs by 0.1
        // just as their tops do. All the pieces wind the same way, so their overlaps stay filled
        // under the default non-zero rule.
        p.addPath (polygon ({ { 0.23f, 0.12f }, { 0.92f, 0.02f }, { 0.92f, 0.16f }, { 0.23f, 0.26f } }));
        return p;
    }

    Path makeSnowflake()
    {
        Path arm;
        arm.addPath (line (0.5f, 0.5f, 0.5f, 0.02f));
        arm.addPath (line (0.5f, 0.2f, 0.38f, 0.1f));
        arm.addPath (line (0.5f, 0.2f, 0.62f, 0.1f));

        Path p;
        for (int i = 0; i < 6; ++i)
        {
            // A fresh copy of the arm is stroked on each pass, so the angle counts from the
            // upright arm and does not add up over the passes: i = 2 gives 120 degrees about the
            // centre.
            auto a = stroked (arm, 0.07f);
            a.applyTransform (juce::AffineTransform::rotation ((float) i * juce::MathConstants<float>::pi / 3.0f, 0.5f, 0.5f));
            p.addPath (a);
        }

        return p;
    }

    Path makeEye()
    {
        Path p;
        p.startNewSubPath (0.0f, 0.5f);
        // A quadratic curve gets only halfway to its control point: with ends at y = 0.5 and
        // control at 0 the lid peaks at 0.25. The eye therefore spans 0.25 to 0.75 in height, not
        // the full square.
        p.quadraticTo (0.5f, 0.0f, 1.0f, 0.5f);
        p.quadraticTo (0.5f, 1.0f, 0.0f, 0.5f);
        p.closeSubPath();
        p.addEllipse (0.36f, 0.36f, 0.28f, 0.28f);
        p.setUsingNonZeroWinding (false);
        return p;
    }

    Path makeFolder()
    {
        return polygon ({ { 0.0f, 0.15f }, { 0.35f, 0.15f }, { 0.45f, 0.27f }, { 1.0f, 0.27f }, { 1.0f, 0.9f }, { 0.0f, 0.9f } })
                 .createPathWithRoundedCorners (0.04f);
    }

    Path makeSearchGlass()
    {
        Path p;
        p.addEllipse (0.0f, 0.0f, 0.7f, 0.7f);
        p.addEllipse (0.1f, 0.1f, 0.5f, 0.5f);
        p.setUsingNonZeroWinding (false);

        // The handle begins where the rim ends on the diagonal: the lens has its centre and radius
        // at 0.35, and 0.35 + 0.35 x 0.707 is about 0.6. With its round end it reaches 1.02,
        // slightly past the unit square.
        Path handle = stroked (line (0.6f, 0.6f, 0.95f, 0.95f), 0.14f);
        p.addPath (handle);
        return p;
    }

    Path makePencil()
    {
        return polygon ({ { 0.15f, 0.85f }, { 0.2f, 0.65f }, { 0.75f, 0.1f }, { 0.9f, 0.25f }, { 0.35f, 0.8f } });
    }

    Path makeEraser()
    {
        auto p = polygon ({ { 0.1f, 0.65f }, { 0.55f, 0.2f }, { 0.9f, 0.55f }, { 0.45f, 1.0f }, { 0.25f, 1.0f } });
        p.addPath (stroked (line (0.3f, 0.45f, 0.65f, 0.8f), 0.05f));
        return p;
    }

    Path makePointer()
    {
        return polygon ({ { 0.2f, 0.0f }, { 0.2f, 0.8f }, { 0.38f, 0.62f }, { 0.52f, 0.95f }, { 0.64f, 0.9f },
                          { 0.5f, 0.58f }, { 0.75f, 0.58f } });
    }

    Path makeInformation()
    {
        Path p;
        p.addEllipse (0.0f, 0.0f, 1.0f, 1.0f);
        p.addEllipse (0.44f, 0.18f, 0.12f, 0.12f);
        p.addRoundedRectangle (0.44f, 0.38f, 0.12f, 0.42f, 0.03f);
        p.setUsingNonZeroWinding (false);
        return p;
    }

    Path makeCog()
    {
        // Eight teeth around a ring: each tooth's top spans a third of its step and its
        // flanks a sixth each, between the ring (radius 0.36) and the tips (0.5).
        Path p;
        const int teeth = 8;
        const float step = juce::MathConstants<float>::twoPi / (float) teeth;
        // Gives a point at an angle clockwise from the top, so the first tooth, at angle 0, points
        // straight up.
        auto at = [] (float angle, float r) { return juce::Point<float> (0.5f + r * std::sin (angle), 0.5f - r * std::cos (angle)); };

        for (int i = 0; i < teeth; ++i)
        {
            const float a = (float) i * step;
            // With eight teeth the step is 45 degrees, so the corners lie at -15, -7.5, 7.5 and 15
            // degrees from the tooth's middle. The next tooth starts at 30, and the line drawn to
            // it across the 15 degrees between them forms the gap.
            const juce::Point<float> corners[] = { at (a - step / 3.0f, 0.36f), at (a - step / 6.0f, 0.5f),
                                                   at (a + step / 6.0f, 0.5f), at (a + step / 3.0f, 0.36f) };

            for (size_t k = 0; k < std::size (corners); ++k)
            {
                // Only the very first corner opens the sub-path. The others continue it across the
                // teeth, which makes the cog one closed outline that the centre hole can be cut
                // from.
                if (i == 0 && k == 0)
                    p.startNewSubPath (corners[k]);
                else
                    p.lineTo (corners[k]);
            }
        }

        p.closeSubPath();
        p.addEllipse (0.34f, 0.34f, 0.32f, 0.32f);
        p.setUsingNonZeroWinding (false);
        return p;
    }

    Path makeChevronRight()
    {
        return polygon ({ { 0.2f, 0.0f }, { 0.8f, 0.5f }, { 0.2f, 1.0f }, { 0.2f, 0.75f }, { 0.5f, 0.5f }, { 0.2f, 0.25f } });
    }

    Path makeArrowToBar (bool down)
    {
        Path p;
        if (down)
        {
            p.addPath (polygon ({ { 0.2f, 0.35f }, { 0.8f, 0.35f }, { 0.5f, 0.75f } }));
            // The shaft ends at 0.36 and the head begins at 0.35, an overlap that keeps a seam
            // from showing between them when the icon is scaled.
            p.addRectangle (0.42f, 0.0f, 0.16f, 0.36f);
            p.addRectangle (0.1f, 0.85f, 0.8f, 0.15f);
        }
        else
        {
            p.addPath (polygon ({ { 0.2f, 0.4f }, { 0.8f, 0.4f }, { 0.5f, 0.0f } }));
            p.addRectangle (0.42f, 0.39f, 0.16f, 0.36f);
            p.addRectangle (0.1f, 0.85f, 0.8f, 0.15f);
        }
        return p;
    }

    /** One period of a wave shape as a stroked line in the unit square. */
    Path waveLine (std::initializer_list<juce::Point<float>> points)
    {
        Path p;
        bool first = true;

        for (auto pt : points)
        {
            if (first) p.startNewSubPath (pt); else p.lineTo (pt);
            first = false;
        }

        // Unlike polygon(), the line is left open, as closing it would draw an edge back from the
        // end of the period to its start. Mitred joints keep the corners of saws and squares
        // sharp.
        return stroked (p, 0.08f, juce::PathStrokeType::mitered, juce::PathStrokeType::square);
    }

    Path makeSineSymbol()
    {
        Path p;
        p.startNewSubPath (0.0f, 0.5f);

        for (int i = 1; i <= 32; ++i)
        {
            const float x = (float) i / 32.0f;
            // The sine is subtracted because y grows downwards: at i = 8, x is 0.25 and y is 0.1,
            // the crest, and at i = 24 y is 0.9, the trough.
            p.lineTo (x, 0.5f - 0.4f * std::sin (x * juce::MathConstants<float>::twoPi));
        }

        return stroked (p, 0.08f);
    }

    Path makeWaveform()
    {
        Path p;
        const float heights[] = { 0.2f, 0.5f, 0.8f, 0.4f, 1.0f, 0.6f, 0.3f, 0.7f, 0.45f, 0.15f };

        for (int i = 0; i < 10; ++i)
        {
            // Bars sit 0.1 apart and are centred on y = 0.5. The tallest, at i = 4, is 0.9 high
            // and runs from 0.05 to 0.95. The loop's count has to match the length of heights.
            const float h = heights[i] * 0.9f;
            p.addRoundedRectangle ((float) i * 0.1f + 0.02f, 0.5f - h * 0.5f, 0.06f, h, 0.03f);
        }

        return p;
    }

    Path makePianoKeys()
    {
        Path p;
        p.addRectangle (0.0f, 0.0f, 1.0f, 1.0f);

        // The gaps between the white keys are cut only below 0.55, where the black keys end. Were
        // the two to overlap, even-odd filling would paint the shared area again.
        for (int i = 1; i < 4; ++i)
            p.addRectangle ((float) i * 0.25f - 0.02f, 0.55f, 0.04f, 0.45f);

        for (auto x : { 0.17f, 0.42f, 0.75f })
            p.addRectangle (x, 0.0f, 0.16f, 0.55f);

        p.setUsingNonZeroWinding (false);
        return p;
    }

    Path makeJackPlug()
    {
        Path p;
        p.addRoundedRectangle (0.3f, 0.45f, 0.4f, 0.5f, 0.06f);
        p.addRectangle (0.36f, 0.05f, 0.08f, 0.4f);
        p.addRectangle (0.56f, 0.05f, 0.08f, 0.4f);
        return p;
    }

    Path makeRackUnits()
    {
        Path p;

        for (int i = 0; i < 3; ++i)
        {
            // The units start at 0.08, 0.38 and 0.68. Each is 0.24 high, which leaves 0.06 between
            // them, and the screw holes sit halfway up each unit.
            const float y = 0.08f + (float) i * 0.3f;
            p.addRoundedRectangle (0.0f, y, 1.0f, 0.24f, 0.04f);
            p.addEllipse (0.06f, y + 0.08f, 0.08f, 0.08f);
            p.addEllipse (0.86f, y + 0.08f, 0.08f, 0.08f);
        }

        p.setUsingNonZeroWinding (false);
        return p;
    }

    /** A rounded badge (unit width) with the letters cut out of it. */
    Path makeFormatBadge (const juce::String& letters)
    {
        Path p;
        p.addRoundedRectangle (0.0f, 0.2f, 1.0f, 0.6f, 0.12f);

        auto bold = juce::Typeface::createSystemTypefaceFor (BinaryData::OpenSansBold_ttf,
                                                             (size_t) BinaryData::OpenSansBold_ttfSize);
        juce::GlyphArrangement ga;
        // The height of 100 only gives the glyph outlines a size to start from, as the transform
        // below brings the text to its final one.
        ga.addLineOfText (juce::Font (bold).withHeight (100.0f), letters, 0.0f, 0.0f);
        Path text;
        ga.createPath (text);
        // The text keeps its proportions inside a box of 0.8 by 0.4, so longer letters come out
        // smaller: the width is what limits a wide text. The box lies within the badge, which
        // even-odd filling relies on to cut the letters out.
        text.applyTransform (text.getTransformToScaleToFit (0.1f, 0.3f, 0.8f, 0.4f, true));
        p.addPath (text);
        p.setUsingNonZeroWinding (false);
        return p;
    }

    Path makePages()
    {
        Path p;
        for (int i = 2; i >= 0; --i)
        {
            // The pages step down and to the left: offsets of 0.24, 0.12 and 0 put their corners
            // at (0.24, 0), (0.12, 0.12) and (0, 0.24). They are outlines, so none hides another.
            const float o = (float) i * 0.12f;
            Path page;
            page.addRoundedRectangle (o, 0.24f - o, 0.7f, 0.76f, 0.05f);
            p.addPath (stroked (page, 0.06f));
        }
        return p;
    }

    //==============================================================================
    /** The application's mark: a ring broken at the lower right by a short waveform that
        runs out of it, drawn in a 100 × 100 box.
    */
    Path makeLogoMark()
    {
        Path ring;
        // The arc starts at 2.6 radians clockwise from the top and stops 1.1 short of a full turn,
        // at 1.5. The opening thus lies between about 86 and 149 degrees, where the wave passes
        // through.
        ring.addCentredArc (50.0f, 50.0f, 40.0f, 40.0f, 0.0f, 2.6f, 2.6f + juce::MathConstants<float>::twoPi - 1.1f, true);
        auto p = stroked (ring, 12.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);

        Path wave;
        wave.startNewSubPath (52.0f, 62.0f);
        wave.lineTo (60.0f, 50.0f);
        wave.lineTo (68.0f, 74.0f);
        wave.lineTo (76.0f, 58.0f);
        wave.lineTo (84.0f, 82.0f);
        wave.lineTo (96.0f, 94.0f);
        p.addPath (stroked (wave, 8.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        return p;
    }

    /** The drawing of an SVG document embedded in the program, or null when the program
        has no resource of that name.
    */
    std::unique_ptr<juce::Drawable> loadEmbeddedDrawing (const char* resourceName)
    {
        int size = 0;

        // The name must be the one the resource has in BinaryData, with the dot of the file name
        // as an underscore. An unknown name stops a debug build at the assertion and gives null in
        // a release build; data that cannot be read as a drawing gives null without the assertion.
        if (auto* data = BinaryData::getNamedResource (resourceName, size))
            return juce::Drawable::createFromImageData (data, (size_t) size);

        jassertfalse;
        return {};
    }

    // The drawable keeps its own copy of the path, so one path can serve several drawables in
    // different colours.
    std::unique_ptr<juce::Drawable> makeDrawable (const Path& p, juce::Colour colour)
    {
        auto d = std::make_unique<juce::DrawablePath>();
        d->setPath (p);
        d->setFill (colour);
        return d;
    }
}

//==============================================================================
PredefinedGraphics::PredefinedGraphics()
{
    iconTypeface = juce::Typeface::createSystemTypefaceFor (BinaryData::FontAwesome_otf,
                                                            (size_t) BinaryData::FontAwesome_otfSize);

    speaker = makeSpeaker();
    minus = polygon ({ { 0.2f, 0.4f }, { 0.8f, 0.4f }, { 0.8f, 0.6f }, { 0.2f, 0.6f } });
    plus = polygon ({ { 0.2f, 0.4f }, { 0.4f, 0.4f }, { 0.4f, 0.2f }, { 0.6f, 0.2f }, { 0.6f, 0.4f }, { 0.8f, 0.4f },
                      { 0.8f, 0.6f }, { 0.6f, 0.6f }, { 0.6f, 0.8f }, { 0.4f, 0.8f }, { 0.4f, 0.6f }, { 0.2f, 0.6f } });
    // These two are centred on (0, 0) and 10 units wide, so they can be put in place by a
    // translation alone, unlike the unit-square icons.
    minusAroundOrigin.addRectangle (-5.0f, -0.75f, 10.0f, 1.5f);
    plusAroundOrigin.addRectangle (-5.0f, -0.75f, 10.0f, 1.5f);
    plusAroundOrigin.addRectangle (-0.75f, -5.0f, 1.5f, 10.0f);

    cross.addPath (stroked (line (0.25f, 0.25f, 0.75f, 0.75f), 0.15f));
    cross.addPath (stroked (line (0.75f, 0.25f, 0.25f, 0.75f), 0.15f));

    Path tickLine;
    tickLine.startNewSubPath (0.1f, 0.55f);
    tickLine.lineTo (0.4f, 0.85f);
    tickLine.lineTo (0.9f, 0.15f);
    tick = stroked (tickLine, 0.16f);

    arrowUp    = polygon ({ { 0.5f, 0.0f }, { 1.0f, 1.0f }, { 0.0f, 1.0f } });
    arrowDown  = polygon ({ { 0.5f, 1.0f }, { 1.0f, 0.0f }, { 0.0f, 0.0f } });
    arrowLeft  = polygon ({ { 0.0f, 0.5f }, { 1.0f, 0.0f }, { 1.0f, 1.0f } });
    arrowRight = polygon ({ { 1.0f, 0.5f }, { 0.0f, 0.0f }, { 0.0f, 1.0f } });

    warning = makeWarning();
    // The thickness is 6% of the triangle's own width, so it keeps its proportion should the shape
    // be resized. The bar and dot are sub-paths of the same shape and get an edge as well.
    warningOutline = stroked (warning, 0.06f * warning.getBounds().getWidth(), juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    clock = makeClock();
    retrospectiveRecord = makeRetrospectiveRecord();
    notes = makeNotes();
    lockClosed = makeLock (true);
    lockOpen = makeLock (false);
    speakerWithWaves = makeSpeakerWithWaves();
    pointerTool = makePointer();
    pencilTool = makePencil();
    eraserTool = makeEraser();
    // Drawn in a box of 10 by 6 units, so its stroke of 1 is in those units too and looks a tenth
    // of the width.
    lineTool = stroked (line (0.0f, 0.0f, 10.0f, 6.0f), 1.0f);
    information = makeInformation();
    snowflake = makeSnowflake();
    eye = makeEye();
    folder = makeFolder();
    folderOutline = stroked (folder, 0.06f);
    stackedPages = makePages();

    {
        Path page;
        page.addRoundedRectangle (0.18f, 0.08f, 0.64f, 0.84f, 0.08f);
        macro.addPath (stroked (page, 0.07f));

        // Each entry holds a line's left end, right end and height. The two middle lines start at
        // 0.38 instead of 0.3, which indents them like the body of a block.
        for (auto [x1, x2, y] : { std::tuple<float, float, float> { 0.3f, 0.7f, 0.3f }, { 0.38f, 0.7f, 0.45f },
                                  { 0.38f, 0.62f, 0.6f }, { 0.3f, 0.55f, 0.75f } })
            macro.addPath (stroked (line (x1, y, x2, y), 0.07f));
    }

    // The shaft is 0.3 thick and the head 1.0 wide and 0.5 long, so the arrow fills the unit
    // square exactly.
    notificationArrow.addArrow ({ 0.0f, 0.5f, 1.0f, 0.5f }, 0.3f, 1.0f, 0.5f);

    searchGlass = makeSearchGlass();
    searchBoxGlass = searchGlass;
    // The copy is brought to the unit square before the triangle is added, since the triangle's
    // coordinates are meant for that size. The triangle reaches x = 1.3, so the finished icon is
    // wider than it is high.
    searchBoxGlass.applyTransform (searchBoxGlass.getTransformToScaleToFit (0.0f, 0.0f, 1.0f, 1.0f, true));
    searchBoxGlass.addTriangle (0.9f, 0.35f, 1.3f, 0.35f, 1.1f, 0.65f);

    chevronRight = makeChevronRight();
    chevronRightOutline = stroked (chevronRight, 0.06f * chevronRight.getBounds().getWidth());

    // Drawn in 100 units. The second rectangle is a hole under even-odd filling, and the variant
    // with a panel copies this frame and cuts another hole below it, leaving a strip of 10 between
    // the two.
    windowFrame.addRectangle (0.0f, 0.0f, 100.0f, 100.0f);
    windowFrame.addRectangle (10.0f, 10.0f, 80.0f, 50.0f);
    windowFrame.setUsingNonZeroWinding (false);
    windowFrameWithPanel = windowFrame;
    windowFrameWithPanel.addRectangle (10.0f, 70.0f, 80.0f, 20.0f);
    windowFrameWithPanel.setUsingNonZeroWinding (false);

    arrowDownOntoBar = makeArrowToBar (true);
    arrowUpFromBar = makeArrowToBar (false);

    lfoSymbol       = makeSineSymbol();
    lfoTriangle     = waveLine ({ { 0.0f, 0.5f }, { 0.25f, 0.1f }, { 0.75f, 0.9f }, { 1.0f, 0.5f } });
    // As y grows downwards, a rising shape goes from 0.9 to 0.1. The falling shapes mirror the
    // rising ones about y = 0.5.
    lfoRisingSaw    = waveLine ({ { 0.0f, 0.9f }, { 1.0f, 0.1f }, { 1.0f, 0.9f } });
    lfoFallingSaw   = waveLine ({ { 0.0f, 0.1f }, { 1.0f, 0.9f }, { 1.0f, 0.1f } });
    lfoSquare       = waveLine ({ { 0.0f, 0.9f }, { 0.0f, 0.1f }, { 0.5f, 0.1f }, { 0.5f, 0.9f }, { 1.0f, 0.9f }, { 1.0f, 0.1f } });
    lfoRisingSteps  = waveLine ({ { 0.0f, 0.9f }, { 0.25f, 0.9f }, { 0.25f, 0.63f }, { 0.5f, 0.63f }, { 0.5f, 0.37f },
                                  { 0.75f, 0.37f }, { 0.75f, 0.1f }, { 1.0f, 0.1f } });
    lfoFallingSteps = waveLine ({ { 0.0f, 0.1f }, { 0.25f, 0.1f }, { 0.25f, 0.37f }, { 0.5f, 0.37f }, { 0.5f, 0.63f },
                                  { 0.75f, 0.63f }, { 0.75f, 0.9f }, { 1.0f, 0.9f } });
    lfoRisingRamp   = waveLine ({ { 0.0f, 0.9f }, { 0.5f, 0.1f }, { 1.0f, 0.1f } });
    lfoFallingRamp  = waveLine ({ { 0.0f, 0.1f }, { 0.5f, 0.9f }, { 1.0f, 0.9f } });

    threeBars.addRectangle (0.0f, 0.0f, 1.0f, 0.18f);
    threeBars.addRectangle (0.0f, 0.31f, 1.0f, 0.18f);
    threeBars.addRectangle (0.0f, 0.62f, 1.0f, 0.18f);
    cog = makeCog();

    {
        // Two rounded links at 45 degrees, each an outline of width 0.12, overlapping
        // in the middle of the square.
        juce::Path a, b;
        a.addRoundedRectangle (0.0f, 0.0f, 0.62f, 0.34f, 0.17f);
        b.addRoundedRectangle (0.38f, 0.0f, 0.62f, 0.34f, 0.17f);
        juce::PathStrokeType stroke (0.12f);
        juce::Path chain;
        stroke.createStrokedPath (chain, a);
        juce::Path second;
        stroke.createStrokedPath (second, b);
        chain.addPath (second);
        // The turn is about (0.5, 0.17), the middle of the two links before they are rotated, and
        // the negative angle lifts the right end.
        chain.applyTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::pi / 4.0f, 0.5f, 0.17f));
        link = chain;
        // The turned and stroked links no longer lie in the unit square, so they are fitted back
        // into it.
        link.applyTransform (link.getTransformToScaleToFit (0.0f, 0.0f, 1.0f, 1.0f, true, juce::Justification::centred));
    }

    {
        // A camera: a rounded body with a raised viewfinder, the lens a ring cut out of
        // it (even-odd), unit square.
        camera.addRoundedRectangle (0.0f, 0.22f, 1.0f, 0.7f, 0.1f);
        // The viewfinder ends at 0.22, exactly where the body begins. An overlap would be enclosed
        // twice and show as a gap under even-odd filling.
        camera.addRectangle (0.32f, 0.1f, 0.36f, 0.12f);
        camera.addEllipse (0.28f, 0.33f, 0.44f, 0.44f);
        camera.addEllipse (0.38f, 0.43f, 0.24f, 0.24f);
        camera.setUsingNonZeroWinding (false);
    }

    {
        // Two arrows crossing from corner to corner, heads at the top, unit square.
        juce::Path lines;
        lines.startNewSubPath (0.12f, 0.95f);
        lines.lineTo (0.88f, 0.2f);
        lines.startNewSubPath (0.88f, 0.95f);
        lines.lineTo (0.12f, 0.2f);
        crossingArrows = stroked (lines, 0.1f);
        crossingArrows.addTriangle (0.62f, 0.05f, 1.0f, 0.05f, 1.0f, 0.43f);
        crossingArrows.addTriangle (0.38f, 0.05f, 0.0f, 0.05f, 0.0f, 0.43f);
    }

    {
        // Two devices side by side, their sockets joined by a cable that loops below them.
        reWire.addRoundedRectangle (0.0f, 0.1f, 0.36f, 0.42f, 0.06f);
        reWire.addRoundedRectangle (0.64f, 0.1f, 0.36f, 0.42f, 0.06f);
        juce::Path cable;
        cable.startNewSubPath (0.18f, 0.52f);
        // The curve joins the bottom middles of the devices, x = 0.18 and 0.82 at y = 0.52. With
        // its control points at 1.02 it sinks to 0.25 x 0.52 + 0.75 x 1.02 = 0.895, and half the
        // stroke still fits above 1.
        cable.cubicTo (0.18f, 1.02f, 0.82f, 1.02f, 0.82f, 0.52f);
        reWire.addPath (stroked (cable, 0.09f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }

    {
        // A framed picture of hills under a sun, cut out of the frame (even-odd).
        thumbnailMarker.addRectangle (0.0f, 0.12f, 1.0f, 0.76f);
        thumbnailMarker.addRectangle (0.09f, 0.21f, 0.82f, 0.58f);
        thumbnailMarker.addEllipse (0.62f, 0.28f, 0.14f, 0.14f);
        // The hills stand on the lower edge of the opening, 0.21 + 0.58 = 0.79. Like the sun they
        // lie inside both rectangles and their own outline, three in all, and so are painted.
        thumbnailMarker.addPath (polygon ({ { 0.09f, 0.79f }, { 0.36f, 0.42f }, { 0.56f, 0.66f },
                                             { 0.68f, 0.54f }, { 0.91f, 0.79f } }));
        thumbnailMarker.setUsingNonZeroWinding (false);
    }

    {
        // Punch in and out: two brackets round a record dot, unit square.
        punch.addPath (stroked (polygon ({ { 0.3f, 0.15f }, { 0.08f, 0.15f }, { 0.08f, 0.85f }, { 0.3f, 0.85f } }), 0.09f,
                                juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        punch.addPath (stroked (polygon ({ { 0.7f, 0.15f }, { 0.92f, 0.15f }, { 0.92f, 0.85f }, { 0.7f, 0.85f } }), 0.09f,
                                juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        punch.addEllipse (0.3f, 0.3f, 0.4f, 0.4f);
    }

    {
        // A metronome: a tall trapezoid with its pendulum swung out to the right, on a
        // base, unit square.
        metronome = polygon ({ { 0.36f, 0.04f }, { 0.64f, 0.04f }, { 0.84f, 0.86f }, { 0.16f, 0.86f } });
        metronome.addRectangle (0.1f, 0.86f, 0.8f, 0.1f);
        metronome.addPath (stroked (line (0.5f, 0.78f, 0.9f, 0.2f), 0.08f));
        metronome.addEllipse (0.74f, 0.3f, 0.14f, 0.14f);
    }

    {
        // Scrolling: a page width between bars with an arrow running along it, unit square.
        scroll.addRectangle (0.0f, 0.2f, 0.08f, 0.6f);
        scroll.addRectangle (0.92f, 0.2f, 0.08f, 0.6f);
        scroll.addPath (stroked (line (0.16f, 0.5f, 0.62f, 0.5f), 0.12f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        scroll.addTriangle (0.58f, 0.26f, 0.86f, 0.5f, 0.58f, 0.74f);
    }

    {
        // MIDI learn: a five-pin MIDI socket, the ring and its pins cut out (even-odd),
        // unit square.
        midiLearn.addEllipse (0.0f, 0.0f, 1.0f, 1.0f);
        midiLearn.addEllipse (0.1f, 0.1f, 0.8f, 0.8f);
        midiLearn.addRectangle (0.43f, 0.78f, 0.14f, 0.12f);

        for (int i = 0; i < 5; ++i)
        {
            // Pins are 67.5 degrees apart, from 135 degrees (upper left) anticlockwise through 270
            // at the bottom to 405, which is 45 (upper right). The top quarter stays free.
            const float a = juce::MathConstants<float>::pi * (0.75f + 0.375f * (float) i);
            midiLearn.addEllipse (0.5f + 0.28f * std::cos (a) - 0.06f, 0.5f - 0.28f * std::sin (a) - 0.06f, 0.12f, 0.12f);
        }

        midiLearn.setUsingNonZeroWinding (false);
    }

    audioWaveform = makeWaveform();
    pianoKeys = makePianoKeys();

    builtInPlugin = makeJackPlug();
    rackPlugin = makeRackUnits();
    vstPlugin = makeFormatBadge ("VST");
    vst3Plugin = makeFormatBadge ("VST3");
    audioUnitPlugin = makeFormatBadge ("AU");
    // These are copies, so they have to come after pianoKeys, clock and notes are filled; earlier
    // they would copy empty paths.
    instrumentMarker = pianoKeys;
    absoluteMarkerIcon = clock;
    barsAndBeatsMarkerIcon = notes;

    // The cursor: the glass filled black, edged in white.
    searchCursorImage = juce::Image (juce::Image::ARGB, 16, 16, true);
    {
        juce::Graphics g (searchCursorImage);
        g.setColour (juce::Colours::black);
        g.fillPath (searchGlass, searchGlass.getTransformToScaleToFit (0.0f, 0.0f, 16.0f, 16.0f, true));

        // The glass is drawn about 16 pixels wide, so a sixteenth of its width is one pixel and
        // the edge comes out about half a pixel thick.
        const auto edge = stroked (searchGlass, 0.5f * searchGlass.getBounds().getWidth() / 16.0f);
        g.setColour (juce::Colours::white);
        // The edge is fitted into 0.25 to 15.75, a quarter pixel inside the image, so its outer
        // side is not cut off at the border.
        g.fillPath (edge, edge.getTransformToScaleToFit (0.25f, 0.25f, 15.5f, 15.5f, true));
    }

    const auto mark = makeLogoMark();
    logoBlue  = makeDrawable (mark, juce::Colour (0xff4c88ff));
    logoGrey  = makeDrawable (mark, juce::Colour (0xff8c8f99));
    logoWhite = makeDrawable (mark, juce::Colours::white);

    // The word mark: the mark beside the name, set in the built-in bold face.
    {
        Path word;
        juce::GlyphArrangement ga;
        auto bold = juce::Typeface::createSystemTypefaceFor (BinaryData::OpenSansBold_ttf,
                                                             (size_t) BinaryData::OpenSansBold_ttfSize);
        // The mark fills a box of 100 units, so the name starts 10 units to its right, with its
        // baseline at y = 75.
        ga.addLineOfText (juce::Font (bold).withHeight (72.0f), "Quorvelle", 110.0f, 75.0f);
        ga.createPath (word);
        word.addPath (mark);

        wordMark = makeDrawable (word, juce::Colour (0xff4c88ff));
    }

    audioDeviceIcon    = loadEmbeddedDrawing ("SmallIcon_AudioDevice_svg");
    midiDeviceIcon     = loadEmbeddedDrawing ("SmallIcon_MidiDevice_svg");
    rackIcon           = loadEmbeddedDrawing ("SmallIcon_Rack_svg");
    builtInPluginBadge = loadEmbeddedDrawing ("SmallIcon_BuiltInPlugin_svg");
    pluginTileIcon     = loadEmbeddedDrawing ("SmallIcon_PluginTile_svg");
    vstBadge           = loadEmbeddedDrawing ("SmallIcon_VST_svg");
    vst3Badge          = loadEmbeddedDrawing ("SmallIcon_VST3_svg");
    textPluginBadge    = loadEmbeddedDrawing ("SmallIcon_TextPlugin_svg");
    audioUnitBadge     = loadEmbeddedDrawing ("SmallIcon_AudioUnit_svg");
    presetIcon         = loadEmbeddedDrawing ("SmallIcon_Preset_svg");
    clipIcon           = loadEmbeddedDrawing ("SmallIcon_Clip_svg");
    // The text colour is read once, while the shared object is being built, so schemeColours has
    // to hold the wanted scheme before the first call of getInstance().
    macroIcon          = makeDrawable (macro, withAlphaTimes (schemeColours.schemeTextColour, 0.8f));

    instrumentArtwork = loadEmbeddedDrawing ("InstrumentArtwork_svg");

    // The drawing is null when its resource could not be loaded, hence the test before it is
    // recoloured.
    if (instrumentArtwork != nullptr)
        instrumentArtwork->replaceColour (juce::Colours::black, juce::Colours::white);

    // The tags are cut by the suite's own tag maker (shape and face are the suite's);
    // a light scheme of it is made for this and dropped again.
    {
        quorvelle::LightPluginLookAndFeel suite;

        // Each pair holds the address of a member and the text for its tag, so the loop fills the
        // members directly.
        for (auto [tag, text] : { std::pair (&tagMm, "Mm"), std::pair (&tagFm, "Fm"), std::pair (&tagAn, "An") })
        {
            *tag = suite.createTextTag (text);
            (*tag)->replaceColour (juce::Colours::black, juce::Colours::white);
        }
    }
}

PredefinedGraphics::~PredefinedGraphics()
{
    // Clearing the pointer lets a later getInstance() build a new object instead of returning a
    // deleted one. The test keeps the deletion of some other object from resetting it.
    if (instance == this)
        instance = nullptr;
}

void drawPredefinedIcon (juce::Graphics& g, int width, int height)
{
    auto& graphics = PredefinedGraphics::getInstance();
    // The transform is measured on the triangle and used for the outline as well, so that the edge
    // lies on the shape. Half of the edge therefore falls outside the fitted area: for a triangle
    // 100 pixels wide the edge is 6 thick, and about 3 of them go past each side.
    const auto transform = graphics.warning.getTransformToScaleToFit (0.0f, 0.0f, (float) width, (float) height, true);

    g.setColour (juce::Colours::black);
    g.fillPath (graphics.warning, transform);
    g.setColour (withAlphaByte (schemeColours.warning, 0xb3));
    g.fillPath (graphics.warningOutline, transform);
}
