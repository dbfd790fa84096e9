// The look-and-feel of the light colour scheme.

#include "LightLookAndFeel.h"
#include "ColourScheme.h"
#include "DrawingHelpers.h"

using juce::Colour;
namespace Colours = juce::Colours;
using juce::Graphics;
using juce::Path;
using juce::Rectangle;

namespace
{
    // Read afresh at each use, so no method here holds on to a scheme colour between paints.
    const ColourSchemeColours& sc()  { return schemeColours; }

    // Replaces the colour's own alpha instead of multiplying it, so even a transparent colour
    // becomes visible; code that treats transparent as "leave out" has to test before calling
    // this.
    Colour at (Colour c, int alpha)  { return withAlphaByte (c, alpha); }

    // Negative sizes become zero, which lets callers inset small areas freely: a width of 2 inset
    // by 1.5 on both sides would be -1 and gives 0.
    Rectangle<float> rectF (float x, float y, float w, float h)
    {
        return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) };
    }

    /** A vertical gradient with stops given as (proportion, colour) pairs. */
    juce::ColourGradient gradient (float y1, float y2, std::initializer_list<std::pair<double, Colour>> stops)
    {
        // The list must not be empty. The first and last stops supply the end colours whatever
        // their proportions say, so the loop below adds just those strictly between 0 and 1.
        auto first = *stops.begin();
        auto last  = *(stops.end() - 1);
        juce::ColourGradient grad (first.second, 0.0f, y1, last.second, 0.0f, y2, false);

        for (auto& s : stops)
            if (s.first > 0.0 && s.first < 1.0)
                grad.addColour (s.first, s.second);

        return grad;
    }

    /** The fade of an outer edge, from the middle of the area down to its bottom. */
    juce::ColourGradient lowerEdgeShade (Rectangle<float> r)
    {
        // Full strength is reached at 92% of the lower half and then held: in an area 100 high,
        // the fade runs from 50 to 96. Above the middle the first stop's colour continues
        // unchanged.
        return gradient (r.getY() + r.getHeight() * 0.5f, r.getBottom(),
                         { { 0.0, at (sc().dark, 0x14) }, { 0.92, at (sc().dark, 0x28) }, { 1.0, at (sc().dark, 0x28) } });
    }

    /** The light top edge, from the top of the area down to its middle. */
    juce::ColourGradient upperHighlight (Rectangle<float> r)
    {
        return gradient (r.getY(), r.getY() + r.getHeight() * 0.5f, { { 0.0, at (sc().light, 0xff) }, { 1.0, at (sc().light, 0x21) } });
    }
}

//==============================================================================
void LightLookAndFeel::updateColours()
{
    DarkLookAndFeel::updateColours();
    // Set after the base call, so that this value is the one that stays.
    setColour (juce::TabbedButtonBar::tabOutlineColourId, at (sc().light, 0x7f));
}

void LightLookAndFeel::drawScrollbar (Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                      bool isVertical, int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown)
{
    Path thumb, outline;
    makeScrollbarThumbPath (thumb, outline, x, y, width, height, isVertical, thumbStart, thumbSize);

    // A thumbSize of 0 or less leaves both paths empty, and there is nothing to draw.
    if (thumb.isEmpty())
        return;

    // The transparent shadow and highlight switch off both outlines, leaving the thumb as one flat
    // fill, darker under the mouse.
    drawShapeWithOutline (g, thumb, outline, at (sc().dark, isMouseOver || isMouseDown ? 0x72 : 0x4c),
                          Colours::transparentWhite, Colours::transparentWhite);
}

void LightLookAndFeel::drawTabButton (juce::TabBarButton& button, Graphics& g, bool isMouseOver, bool isMouseDown)
{
    const auto& c = sc();
    drawTabButtonWith (button, g, isMouseOver, isMouseDown,
                       { at (c.dark, 0x19), at (c.dark, 0x28), at (c.dark, 0x14), at (c.dark, 0x14), at (c.light, 0x7f), 0.6f });
}

//==============================================================================
Colour LightLookAndFeel::getTrackHeaderColour (Colour trackColour)
{
    // Three layers: the background, white at about 75%, then the track colour at about 16%. Over
    // an opaque background a channel of 128 becomes about 223 after the white, so the header stays
    // pale whatever the track colour.
    return sc().background.overlaidWith (at (Colours::white, 0xbf)).overlaidWith (at (trackColour, 0x28));
}

Colour LightLookAndFeel::getClipWaveformColour (Colour clipColour, bool emphasised, bool muted)
{
    // Only the hue of the clip's colour counts; its saturation and brightness are dropped. A hue
    // of 0.33 gives 2.97, so palette entry 3, and a grey clip, whose hue is 0, gets entry 0.
    const auto base = getPaletteColourForHue (clipColour.getHue());
    // Muting wins over emphasis: a muted clip takes the weaker tint even when emphasised, and is
    // then faded to 30% of its alpha.
    const int a = emphasised && ! muted ? 0x7f : 0x4c;
    auto c = sc().backgroundContrastColour.overlaidWith (at (base, a));
    return muted ? withAlphaTimes (c, 0.3f) : c;
}

Colour LightLookAndFeel::getTagButtonColour (bool isOn, bool isMouseOver)
{
    if (isOn)
        return at (sc().glow, isMouseOver ? 0xe6 : 0xcc);

    return at (sc().light, isMouseOver ? 0xcc : 0x99);
}

Colour LightLookAndFeel::getRowShadeColour()
{
    return sc().containerBackground.overlaidWith (at (sc().light, 0x99));
}

void LightLookAndFeel::drawPanelBackground (Graphics& g, Rectangle<int> area)
{
    const auto r = area.toFloat();

    // One-pixel strokes are centred on half pixels so that they cover whole ones: the edge at 0.5
    // covers the outermost pixel and the highlight at 1.5 the next one in. The fill starts at 1,
    // clear of the edge but under the highlight, which therefore has to come last.
    g.setGradientFill (lowerEdgeShade (r));
    g.drawRoundedRectangle (rectF (r.getX() + 0.5f, r.getY() + 0.5f, r.getWidth() - 1.0f, r.getHeight() - 1.0f), 2.0f, 1.0f);

    g.setGradientFill (gradient (r.getY(), r.getBottom(), { { 0.0, sc().containerBackground.overlaidWith (at (sc().dark, 0x02)) },
                                                            { 1.0, sc().containerBackground.overlaidWith (at (sc().dark, 0x05)) } }));
    g.fillRoundedRectangle (rectF (r.getX() + 1.0f, r.getY() + 1.0f, r.getWidth() - 2.0f, r.getHeight() - 2.0f), 2.0f);

    g.setGradientFill (upperHighlight (r));
    g.drawRoundedRectangle (rectF (r.getX() + 1.5f, r.getY() + 1.5f, r.getWidth() - 3.0f, r.getHeight() - 3.0f), 2.0f, 1.0f);
}

void LightLookAndFeel::drawFramedBox (Graphics& g, Rectangle<int>& area, bool allowBevel, bool allowLowDetail)
{
    const int w = area.getWidth(), h = area.getHeight();
    const int innerW = juce::jmax (w - 2, 0), innerH = juce::jmax (h - 2, 0);

    // A box 2 pixels or less in either direction has no interior and draws nothing, not even a
    // frame.
    if (innerW == 0 || innerH == 0)
        return;

    // The bevel needs the caller's consent and a height of at least 6.
    const bool bevelled = allowBevel && h > 5;
    const float x = (float) area.getX(), y = (float) area.getY();

    // Fades to nothing at the middle of the interior: with a height of 22 it runs from y + 1 to y
    // + 11. Below that it stays transparent, so filling the whole box with it darkens just the
    // upper half.
    const auto topShade = gradient (y + 1.0f, y + 1.0f + (float) innerH * 0.5f,
                                    { { 0.0, at (sc().dark, 0x0a) }, { 0.08, at (sc().dark, 0x0a) }, { 1.0, at (sc().dark, 0x00) } });

    // Low detail needs both the global flag and the caller's permission. It fills the area to its
    // edges, where the detailed body below is inset by one pixel.
    if (isLowDetailDrawing() && allowLowDetail)
    {
        g.setColour (sc().light);
        g.fillRect (area);

        if (bevelled)
        {
            g.setGradientFill (topShade);
            g.fillRect (area);
        }

        if (h >= 6)
        {
            g.setColour (at (sc().dark, 0x14));
            g.drawRect (area, 1);
        }

        return;
    }

    const Rectangle<float> bodyRect (x + 1.0f, y + 1.0f, (float) innerW, (float) innerH);
    Path body;
    body.addRoundedRectangle (bodyRect, 2.0f);

    g.setColour (sc().containerBackground.overlaidWith (at (sc().light, 0x99)));
    g.fillPath (body);

    // This shade depends on height alone; allowBevel governs only the ring further down.
    if (h > 5)
    {
        g.setGradientFill (topShade);
        g.fillPath (body);
    }

    if (bevelled)
    {
        // Shared by all instances, which works because the ring's path follows from the area
        // alone. Anything else that comes to affect the shape must go into the variant, or a stale
        // path would be drawn. Colours are applied after the lookup and may change freely.
        static PathsForAreaCache cache;
        const auto& ring = cache.get (area, 0, [&] (PathsForAreaCache::Paths& p)
        {
            juce::PathStrokeType (1.0f).createStrokedPath (p[0], body);
            p[0] = scaledAboutCentre (p[0], bodyRect, -0.5f, -0.5f);
        })[0];

        // The ring's shading starts at the middle of the interior and weakens towards the bottom,
        // the counterpart of the top shade.
        g.setGradientFill (gradient (y + 1.0f + (float) innerH * 0.5f, y + 1.0f + (float) innerH,
                                     { { 0.0, at (sc().dark, 0x28) }, { 0.96, at (sc().dark, 0x0a) }, { 1.0, at (sc().dark, 0x05) } }));
        g.fillPath (ring);
    }
}

void LightLookAndFeel::drawColouredPanel (Graphics& g, Rectangle<int> area, Colour fill)
{
    const auto r = area.toFloat();

    // The fill's own alpha is scaled, not replaced, so translucent fills stay lighter: an opaque
    // one runs from 191 at the top to 217 at the bottom.
    g.setGradientFill (gradient (r.getY(), r.getBottom(), { { 0.0, withAlphaTimes (fill, 0.75f) }, { 1.0, withAlphaTimes (fill, 0.85f) } }));
    g.fillRoundedRectangle (r, 2.0f);

    // The line turns from light to dark within the first 32% of the upper half, which is 16 pixels
    // in a panel 100 high, and keeps its last colour below the middle.
    g.setGradientFill (gradient (r.getY(), r.getY() + r.getHeight() * 0.5f,
                                 { { 0.0, at (sc().light, 0x51) }, { 0.32, at (sc().dark, 0x38) }, { 1.0, at (sc().dark, 0x28) } }));
    g.drawRoundedRectangle (rectF (r.getX() + 0.5f, r.getY() + 0.5f, r.getWidth() - 1.0f, r.getHeight() - 1.0f), 2.0f, 1.0f);
}

void LightLookAndFeel::drawTrackHeader (Graphics& g, Rectangle<int> area, Colour trackColour)
{
    const auto c = getTrackHeaderColour (trackColour);
    const Rectangle<int> inner (area.getX() + 1, area.getY() + 1, juce::jmax (0, area.getWidth() - 2), juce::jmax (0, area.getHeight() - 2));

    if (isLowDetailDrawing())
    {
        g.setColour (c);
        g.fillRect (inner);
        g.setColour (sc().background.overlaidWith (at (sc().dark, 0x28)));
        g.drawRect (area, 1);

        // Heights are whole numbers, so this is the same limit as the test for more than 50 in the
        // detailed drawing.
        if (area.getHeight() >= 51)
        {
            g.setColour (at (sc().light, 0x7f));
            g.drawRect (inner, 1);
        }

        return;
    }

    // Painted first, so that the corners left uncovered by the rounded body show the background
    // colour.
    g.setColour (sc().background);
    g.drawRect (area, 2);

    const auto r = area.toFloat();
    const auto& shapes = getTrackHeaderShapes (area);

    // The order matters: the outer ring goes under the body, which covers its inner part, while
    // the highlight ring has to lie on top of the body to be seen.
    g.setGradientFill (lowerEdgeShade (r));
    g.fillPath (shapes[1]);

    g.setGradientFill (gradient (r.getY(), r.getBottom(), { { 0.0, c.overlaidWith (at (sc().dark, 0x02)) },
                                                            { 1.0, c.overlaidWith (at (sc().dark, 0x05)) } }));
    g.fillPath (shapes[0]);

    if (area.getHeight() > 50)
    {
        g.setGradientFill (upperHighlight (r));
        g.fillPath (shapes[2]);
    }
}

void LightLookAndFeel::drawFilledShape (Graphics& g, const Path& shape, const Path& outline, Colour fill)
{
    // Shadow and fill share the colour and alpha of 80%. Where they overlap the coverage is 0.8 +
    // 0.2 × 0.8 = 0.96, so the rim looks denser than the middle.
    drawShapeWithOutline (g, shape, outline, at (fill, 0xcc), at (fill, 0xcc), Colours::transparentWhite);
}

//==============================================================================
LightLookAndFeel::ShapedButtonAlphas LightLookAndFeel::getShapedButtonAlphas() const
{
    return { 0.3f, 1.0f, 0.8f, 0.8f, 0.3f };
}

void LightLookAndFeel::drawShapedFace (Graphics& g, Rectangle<float> bounds, const Path& shape, const Path& outline,
                                       Colour colour, Rectangle<float> gradientArea)
{
    // Grown by a pixel and drawn before the shape, so that its outer part shows around the face.
    // It precedes the low-detail test, so both modes have it.
    g.setColour (at (sc().dark, 0x28));
    g.fillPath (scaledAboutCentre (outline, bounds, 1.0f, 1.0f));

    if (isLowDetailDrawing())
    {
        g.setColour (colour);
        g.fillPath (shape);
        return;
    }

    // The shading follows gradientArea, not bounds, so shapes drawn with the same gradientArea
    // match in shade at the same height.
    g.setGradientFill (gradient (gradientArea.getY(), gradientArea.getBottom(),
                                 { { 0.0, colour.overlaidWith (at (sc().light, 0x51)) }, { 0.5, colour },
                                   { 1.0, colour.overlaidWith (at (sc().dark, 0x14)) } }));
    g.fillPath (shape);

    if (bounds.getHeight() > 50.0f)
    {
        g.setGradientFill (gradient (gradientArea.getY(), gradientArea.getBottom(),
                                     { { 0.0, at (sc().light, 0x51) }, { 1.0, at (sc().light, 0x0a) } }));
        g.fillPath (scaledAboutCentre (outline, bounds, -1.0f, -1.0f));
    }
}

LightLookAndFeel::RackConnectorAlphas LightLookAndFeel::getRackConnectorAlphas() const
{
    return { 0x3d, 0x3d, 0x51 };
}

Colour LightLookAndFeel::getItemFrameColour() const
{
    return at (sc().dark, 0x1e);
}

void LightLookAndFeel::drawItemBody (Graphics& g, Rectangle<float> area, Colour colour)
{
    if (isLowDetailDrawing())
    {
        // The flat alpha of 179 is about the mean of the gradient's ends, 153 and 204, so an item
        // keeps roughly the same weight in low detail.
        g.setColour (at (colour, 0xb3));
        g.fillRect (area);
        return;
    }

    g.setGradientFill (gradient (area.getY(), area.getBottom(), { { 0.0, at (colour, 0x99) }, { 1.0, at (colour, 0xcc) } }));
    g.fillRoundedRectangle (area, 2.0f);
}

//==============================================================================
Colour LightLookAndFeel::getStandardButtonTextColour (int style, bool lit)
{
    // Being lit overrides the style; only unlit buttons differ by style.
    if (lit)
        return sc().containerBackground;

    return style == 0 || style == 2 ? Colours::white : sc().schemeTextColour;
}

void LightLookAndFeel::drawLightButtonFace (Graphics& g, Rectangle<int> rect, Colour base, bool isMouseOver, bool isButtonDown,
                                            Colour highlight, Colour shadow)
{
    auto fill = base;

    // Down is tested before over because a pressed button usually has the mouse over it as well,
    // and the stronger tint should win.
    if (isButtonDown)
        fill = base.overlaidWith (at (getContrastingColour (base), 0x1e));
    else if (isMouseOver)
        fill = base.overlaidWith (at (getContrastingColour (base), 0x14));

    const auto r = rect.toFloat();
    // The highlight also decides the size of the fill: with one, the fill is inset by a pixel and
    // leaves the shadow line clear; without one, it covers the whole rectangle, shadow line
    // included.
    const bool hasHighlight = ! highlight.isTransparent();

    // The transparency test has to come first: the stops set their own alphas, so a transparent
    // shadow colour would otherwise become a visible line.
    if (! shadow.isTransparent())
    {
        g.setGradientFill (gradient (r.getY() + r.getHeight() * 0.5f, r.getBottom(),
                                     { { 0.0, at (shadow, 0x0a) }, { 0.92, at (sc().dark, 0x33) }, { 1.0, at (shadow, 0x3d) } }));
        g.drawRoundedRectangle (rectF (r.getX() + 0.5f, r.getY() + 0.5f, r.getWidth() - 1.0f, r.getHeight() - 1.0f), 2.0f, 1.0f);
    }

    g.setColour (fill);
    g.fillRoundedRectangle (hasHighlight ? rectF (r.getX() + 1.0f, r.getY() + 1.0f, r.getWidth() - 2.0f, r.getHeight() - 2.0f) : r, 2.0f);

    if (hasHighlight)
    {
        // The first stop keeps the highlight's own alpha; the other two replace it.
        g.setGradientFill (gradient (r.getY(), r.getY() + r.getHeight() * 0.5f,
                                     { { 0.0, highlight }, { 0.04, at (highlight, 0xe1) }, { 1.0, at (highlight, 0x21) } }));
        g.drawRoundedRectangle (rectF (r.getX() + 1.5f, r.getY() + 1.5f, r.getWidth() - 3.0f, r.getHeight() - 3.0f), 2.0f, 1.0f);
    }
}

// Used for faces without a highlight, whose fill is not inset, so that they match the standard
// face. In an area 40 wide the standard fill runs from 1 to 39; here the rectangle itself is cut
// to 1 to 39 and filled whole.
static Rectangle<int> reducedByOne (Rectangle<int> r)
{
    return { r.getX() + 1, r.getY() + 1, juce::jmax (r.getWidth() - 2, 0), juce::jmax (r.getHeight() - 2, 0) };
}

void LightLookAndFeel::drawStandardButtonBackground (Graphics& g, Rectangle<int> area, bool over, bool down)
{
    drawLightButtonFace (g, area, at (sc().light, 0x99), over, down, sc().light, sc().dark);
}

void LightLookAndFeel::drawLitStandardButtonBackground (Graphics& g, Rectangle<int> area, bool over, bool down)
{
    drawLightButtonFace (g, reducedByOne (area), at (sc().dark, 0x99), over, down, Colours::transparentWhite, sc().dark);
}

void LightLookAndFeel::drawAccentStandardButtonBackground (Graphics& g, Rectangle<int> area, bool over, bool down)
{
    drawLightButtonFace (g, reducedByOne (area), at (sc().glow, 0xbf), over, down, Colours::transparentWhite, sc().dark);
}

void LightLookAndFeel::drawSoftAccentStandardButtonBackground (Graphics& g, Rectangle<int> area, bool over, bool down)
{
    drawLightButtonFace (g, reducedByOne (area), at (sc().glow, 0x66), over, down, Colours::transparentWhite, sc().dark);
}

void LightLookAndFeel::drawCautionStandardButtonBackground (Graphics& g, Rectangle<int> area, bool over, bool down)
{
    drawLightButtonFace (g, reducedByOne (area), at (sc().red, 0xcc), over, down, Colours::transparentWhite, sc().dark);
}

void LightLookAndFeel::drawColouredStandardButtonBackground (Graphics& g, Rectangle<int> area, Colour fill, bool over, bool down)
{
    // A nearly transparent fill counts as no colour and gets a light standard face instead. The
    // limit lies between alpha bytes 25 (0.098) and 26 (0.102).
    if (fill.getFloatAlpha() >= 0.1f)
        drawLightButtonFace (g, reducedByOne (area), fill, over, down, Colours::transparentWhite, sc().dark);
    else
        drawLightButtonFace (g, area, at (sc().light, 0xcc), over, down, sc().light, sc().dark);
}

void LightLookAndFeel::drawFlatStandardButtonBackground (Graphics& g, Rectangle<int> area, bool over, bool down)
{
    // Nothing is drawn at rest. Over and down look alike, because both flags are passed on as
    // false and add no further tint.
    if (over || down)
        drawLightButtonFace (g, area, at (sc().dark, 0x26), false, false, Colours::transparentWhite, Colours::transparentWhite);
}

//==============================================================================
LightLookAndFeel::GlowFillAlphas LightLookAndFeel::getGlowFillAlphas() const
{
    return { 0x26, 0x7f };
}

void LightLookAndFeel::drawPanControl (Graphics& g, Rectangle<int>& area, float position)
{
    drawFramedBox (g, area, area.getWidth() > 10, true);

    const float x = (float) area.getX(), y = (float) area.getY(), w = (float) area.getWidth(), h = (float) area.getHeight();
    // The usable width inside a 2-pixel margin on each side. With a width of 104 and a position of
    // 0.75, u is 100, m is 75 and p lies 77 pixels from the left edge.
    const float u = juce::jmax (w - 4.0f, 0.0f);
    const float x0 = x + 2.0f;
    const float m = u * position;
    const float p = x0 + m;
    const float r = h > 4.0f ? 2.0f : 0.0f;

    // Low controls show a bar from the centre to the position; those taller than 10 pixels show
    // letters instead.
    if (h <= 10.0f)
    {
        const float c = x0 + u * 0.5f;

        // The gradient spans the whole half, not just the bar, so the bar's tip gets stronger as
        // it nears the end. At 0.75 with u at 100, the bar is 25 wide and its tip is halfway up
        // the gradient.
        if (p >= c)
        {
            g.setGradientFill (juce::ColourGradient::horizontal (at (sc().glow, 0x26), c, at (sc().glow, 0x7f), x0 + u));
            g.fillRect (rectF (c, y + 2.0f, (position - 0.5f) * u, h - 4.0f));
        }
        else
        {
            g.setGradientFill (juce::ColourGradient::horizontal (at (sc().glow, 0x7f), x0, at (sc().glow, 0x26), c));
            g.fillRect (rectF (juce::jmin (c, p), y + 2.0f, (0.5f - position) * u, h - 4.0f));
        }
    }

    g.setColour (at (sc().glow, 0xcc));
    g.drawLine (p, r, p, h - r, 2.0f);

    if (h > 10.0f)
    {
        g.setColour (at (sc().glow, 0x7f));

        // A letter is left out when its side has 10 pixels or less: with u at 100 and a position
        // of 0.05, L has 5 and is dropped, while R has 95.
        if (m > 10.0f)
            g.drawText (TRANS ("L"), Rectangle<float> (x0, 0.0f, m, h), juce::Justification::centred, true);

        if (u - m > 10.0f)
            g.drawText (TRANS ("R"), Rectangle<float> (p, 0.0f, u - m, h), juce::Justification::centred, true);
    }
}

//==============================================================================
LightLookAndFeel::TrackItemLook LightLookAndFeel::getTrackItemLook() const
{
    // The light colour is read from the scheme at each call; the other values are fixed.
    return { { 0.32f, 0.32f }, 1.0f, 0xb3, 0x99, 0xcc, sc().light, 0x51, 0x0a, 1.5f, false };
}
