// Small drawing routines shared by the look-and-feels and the components.

#include "DrawingHelpers.h"
#include "ColourScheme.h"

#include <cstring>

namespace
{
    // Process-wide and read while painting; changing it repaints nothing by itself, so a component
    // shows the new setting at its next paint.
    bool lowDetail = false;
}

bool isLowDetailDrawing()          { return lowDetail; }
void setLowDetailDrawing (bool b)  { lowDetail = b; }

//==============================================================================
namespace
{
    /** A band of rows of one colour, as wide as the widest fill asked of it. */
    struct SolidBand
    {
        juce::Colour colour;
        // Null until the band is first used. It may be wider than a later fill needs, so whoever
        // draws it must clip.
        juce::Image image;
    };

    constexpr int solidBandRows = 16;

    /** Reaches the state a software renderer draws with (its image, clip and origin),
        which its class keeps protected.
    */
    struct SoftwareRendererTarget  : juce::LowLevelGraphicsSoftwareRenderer
    {
        using State = juce::RenderingHelpers::SoftwareRendererSavedState;

        // Gives the state on top of the renderer's save stack, or null when the context is not a
        // software renderer. The member pointer is named through the derived struct, which is what
        // allows access to the protected stack, yet it applies to any base renderer object. The
        // pointer refers to the current state, so fetch it again after a save or restore.
        static State* getState (juce::LowLevelGraphicsContext& context)
        {
            auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&context);
            return renderer != nullptr ? (renderer->*(&SoftwareRendererTarget::stack)).operator->() : nullptr;
        }

        static bool drawsIntoRGB (juce::LowLevelGraphicsContext& context)
        {
            auto* state = getState (context);
            return state != nullptr && state->image.getFormat() == juce::Image::RGB;
        }
    };
}

// Replaces the destination pixels by copying rows straight into the renderer's image, with no
// blending and no regard to the current opacity. The pixels' alpha is not checked, so the picture
// must be opaque for the result to match an ordinary draw. False means nothing was drawn and the
// caller has to draw the picture another way.
bool copyOpaquePicture (juce::Graphics& g, const juce::Image& picture)
{
    using Rectangles = juce::RenderingHelpers::ClipRegions<SoftwareRendererTarget::State>::RectangleListRegion;

    auto* state = SoftwareRendererTarget::getState (g.getInternalContext());

    // Each test rules out a case where a plain row copy would differ from a real draw: scaling or
    // rotation, a translucent layer, or pixels of another layout. A null clip means there is no
    // region to walk.
    if (state == nullptr || ! state->transform.isOnlyTranslated || state->transparencyLayerAlpha != 1.0f
         || state->image.getFormat() != juce::Image::ARGB || picture.getFormat() != juce::Image::ARGB
         || state->clip == nullptr)
        return false;

    // A clip of any other shape (a path, a mask) has edges that blend.
    auto* clip = dynamic_cast<Rectangles*> (state->clip.get());

    if (clip == nullptr)
        return false;

    // The clip rectangles are in image coordinates, so the picture is moved there too. With an
    // origin of (100, 20), image pixel (120, 25) is read from picture pixel (20, 5).
    const auto origin = state->transform.offset;
    const auto pictureArea = picture.getBounds() + origin;
    const juce::Image::BitmapData src (picture, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dest (state->image, juce::Image::BitmapData::readWrite);

    for (auto r : clip->clip)
    {
        // Both intersections are needed: the first keeps the reads inside the picture, the second
        // keeps the writes inside the target image.
        r = r.getIntersection (pictureArea).getIntersection (state->image.getBounds());

        for (int y = r.getY(); y < r.getBottom(); ++y)
            std::memcpy (dest.getPixelPointer (r.getX(), y), src.getPixelPointer (r.getX() - origin.x, y - origin.y),
                         (size_t) r.getWidth() * sizeof (juce::PixelARGB));
    }

    return true;
}

// Fills by drawing a cached strip of the colour over and over when the target is an unscaled RGB
// software image, and by an ordinary fillRect otherwise. The bands are shared by all calls without
// a lock, so calls must not overlap on different threads.
void fillRectOpaque (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour)
{
    // Set before the state is saved, so g keeps this colour after either route. It also makes the
    // current opacity full, which drawing the band images depends on.
    g.setColour (colour);

    // An ARGB image is filled a whole pixel at a store, faster than copying the bands in;
    // an RGB one a byte at a time, which the bands' row copies beat.
    auto& context = g.getInternalContext();

    // At another scale the bands would be resampled instead of copied, and a translucent colour
    // has to blend with what is beneath it.
    if (! colour.isOpaque() || context.getPhysicalPixelScaleFactor() != 1.0f
         || ! SoftwareRendererTarget::drawsIntoRGB (context))
    {
        g.fillRect (area);
        return;
    }

    // Clipping first keeps a band no wider than the visible part calls for, even when the area
    // asked for is huge.
    area = area.getIntersection (g.getClipBounds());

    if (area.isEmpty())
        return;

    // The header and lane colours of a screen: a few, used at every paint.
    static std::array<SolidBand, 8> bands;
    // Bands are replaced in turn: with eight colours cached, a ninth takes the slot that was
    // filled longest ago, however recently it was used.
    static size_t next = 0;
    SolidBand* band = nullptr;

    for (auto& b : bands)
        if (b.image.isValid() && b.colour == colour)
            band = &b;

    if (band == nullptr)
    {
        band = &bands[next];
        next = (next + 1) % bands.size();
        band->colour = colour;
        band->image = {};
    }

    // Also true for a band just assigned, whose null image has width 0. A band only grows: after a
    // 300-pixel fill, one of 500 rebuilds it at 500, and later narrower fills reuse it.
    if (band->image.getWidth() < area.getWidth())
    {
        // The last argument leaves the new pixels unset, so the clear that follows must cover the
        // whole image.
        band->image = juce::Image (juce::Image::RGB, juce::jmax (area.getWidth(), 256), solidBandRows, false);
        band->image.clear (band->image.getBounds(), colour);
    }

    juce::Graphics::ScopedSaveState save (g);
    // The bands may overhang the area to the right and below. A fill 40 rows high draws at offsets
    // 0, 16 and 32, and the clip cuts off the last 8 rows of the third.
    g.reduceClipRegion (area);

    for (int y = area.getY(); y < area.getBottom(); y += solidBandRows)
        g.drawImageAt (band->image, area.getX(), y);
}

//==============================================================================
juce::Colour getPaletteColour (int index)
{
    static const juce::uint32 palette[] = { 0xffff4c4c, 0xffc5d962, 0xff93d962, 0xff41d980, 0xff4cc3ff,
                                            0xff4c88ff, 0xff9d62d9, 0xffd9418d, 0xffd941a5 };

    return juce::isPositiveAndBelow (index, (int) std::size (palette)) ? juce::Colour (palette[index])
                                                                       : juce::Colours::white;
}

juce::Colour getPaletteColourForHue (float hue)
{
    // The hue, from 0 to 1, is scaled to the nine palette entries and rounded to the nearest: 0.33
    // gives 2.97, hence entry 3.
    return getPaletteColour (juce::roundToInt (hue * 9.0f));
}

juce::Font getMonospacedFont (float height)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, juce::Font::plain);
}

//==============================================================================
static juce::Rectangle<float> nonNegative (float x, float y, float w, float h)
{
    // Insetting a very small rectangle can take its size below zero; such a size becomes 0 here.
    return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) };
}

void drawRoundedPanel (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour fill)
{
    g.setColour (fill);
    g.fillRoundedRectangle (r, 5.0f);

    g.setColour (withAlphaByte (schemeColours.dark, 0x7a));
    // A line one pixel thick is centred on its path, so an inset of 0.5 covers exactly the
    // outermost pixel ring, and 1.5 below covers the next one in.
    g.drawRoundedRectangle (nonNegative (r.getX() + 0.5f, r.getY() + 0.5f, r.getWidth() - 1.0f, r.getHeight() - 1.0f), 5.0f, 1.0f);

    g.setColour (withAlphaByte (schemeColours.light, 0x0a));
    g.drawRoundedRectangle (nonNegative (r.getX() + 1.5f, r.getY() + 1.5f, r.getWidth() - 3.0f, r.getHeight() - 3.0f), 5.0f, 1.0f);
}

// Grows the path by dx and dy in total, half on each side: with bounds 100 wide and dx 1, the
// scale is 1.01 and the edges move out by 0.5. Paths given the same bounds stay aligned with each
// other. Empty bounds return the path unchanged, which avoids a division by zero.
juce::Path scaledAboutCentre (const juce::Path& p, juce::Rectangle<float> bounds, float dx, float dy)
{
    auto copy = p;
    const auto w = bounds.getWidth(), h = bounds.getHeight();

    if (w > 0.0f && h > 0.0f)
        copy.applyTransform (juce::AffineTransform::scale ((w + dx) / w, (h + dy) / h,
                                                           bounds.getCentreX(), bounds.getCentreY()));
    return copy;
}

// The area and variant are the whole key, so anything else that build depends on must be reflected
// in variant, or stale shapes come back. The reference is good only until its entry is reused by
// later misses.
const PathsForAreaCache::Paths& PathsForAreaCache::get (juce::Rectangle<int> area, int variant,
                                                        const std::function<void (Paths&)>& build)
{
    for (auto& e : entries)
        if (e.variant == variant && e.area == area)
            return e.paths;

    auto& e = entries[next];
    next = (next + 1) % entries.size();
    e.area = area;
    e.variant = variant;

    // build adds to the paths it is given, so the previous shapes must go first.
    for (auto& p : e.paths)
        p.clear();

    build (e.paths);
    return e.paths;
}

const PathsForAreaCache::Paths& getTrackHeaderShapes (juce::Rectangle<int> area)
{
    static PathsForAreaCache cache;

    return cache.get (area, 0, [area] (PathsForAreaCache::Paths& p)
    {
        const juce::Rectangle<int> inner (area.getX() + 1, area.getY() + 1, juce::jmax (0, area.getWidth() - 2), juce::jmax (0, area.getHeight() - 2));
        p[0].addRoundedRectangle (inner.toFloat(), 2.0f);

        juce::Path ring;
        juce::PathStrokeType (1.0f).createStrokedPath (ring, p[0]);

        const auto bounds = area.toFloat();
        // Path 0 is the body; 1 and 2 are its outline moved a quarter pixel outwards and inwards
        // at each side, ready for a shadow and a highlight.
        p[1] = scaledAboutCentre (ring, bounds, 0.5f, 0.5f);
        p[2] = scaledAboutCentre (ring, bounds, -0.5f, -0.5f);
    });
}

void drawShapeWithOutline (juce::Graphics& g, const juce::Path& shape, const juce::Path& outline,
                           juce::Colour fill, juce::Colour shadow, juce::Colour highlight)
{
    const auto bounds = outline.getBounds();

    if (! shadow.isTransparent())
    {
        g.setColour (shadow);
        // Painted before the fill, so the body covers the inner part of the enlarged outline and
        // only its outer rim remains as a shadow. The highlight is shrunk and goes on top.
        g.fillPath (scaledAboutCentre (outline, bounds, 1.0f, 1.0f));
    }

    g.setColour (fill);
    g.fillPath (shape);

    if (! highlight.isTransparent())
    {
        g.setColour (highlight);
        g.fillPath (scaledAboutCentre (outline, bounds, -1.0f, -1.0f));
    }
}

static juce::Colour raiseAlpha (juce::Colour c, int numerator)
{
    // 255 − (255 − a) × n / 256: a transparent colour keeps a faint trace of itself.
    const int a = c.getAlpha();
    // Multiplying before dividing keeps the integer precision. With numerator 235, alpha 0 becomes
    // 255 - 234 = 21, while 255 stays 255.
    return c.withAlpha ((juce::uint8) (255 - (255 - a) * numerator / 256));
}

void drawShapedButtonFace (juce::Graphics& g, juce::Rectangle<float> area, const juce::Path& shape,
                           const juce::Path& outline, juce::Colour colour, juce::Rectangle<float> gradientArea)
{
    g.setColour (schemeColours.dark);
    g.fillPath (scaledAboutCentre (outline, area, 1.0f, 1.0f));

    if (isLowDetailDrawing())
    {
        // 235 lies midway between the 225 and 245 of the gradient below, so the flat face has
        // about the same overall strength.
        g.setColour (raiseAlpha (colour, 235));
        g.fillPath (shape);
        return;
    }

    // The gradient spans gradientArea, not the shape, so shapes given the same gradientArea share
    // one continuous shading.
    g.setGradientFill (juce::ColourGradient::vertical (raiseAlpha (colour, 225), gradientArea.getY(),
                                                       raiseAlpha (colour, 245), gradientArea.getBottom()));
    g.fillPath (shape);

    if (area.getHeight() > 50.0f)
    {
        g.setGradientFill (juce::ColourGradient::vertical (withAlphaByte (schemeColours.light, 0x0f), gradientArea.getY(),
                                                           withAlphaByte (schemeColours.light, 0x05), gradientArea.getBottom()));
        g.fillPath (scaledAboutCentre (outline, area, -1.0f, -1.0f));
    }
}

void drawButtonFaceRect (juce::Graphics& g, juce::Rectangle<int> area, bool isMouseOver, bool isButtonDown,
                         juce::Colour fill, juce::Colour innerLine)
{
    const auto r = area.toFloat();
    const bool hasFill = ! fill.isTransparent();

    if (hasFill)
    {
        g.setColour (withAlphaByte (schemeColours.dark, 0x51));
        g.drawRoundedRectangle (nonNegative (r.getX() + 0.5f, r.getY() + 0.5f, r.getWidth() - 1.0f, r.getHeight() - 1.0f), 2.0f, 1.0f);
    }

    auto face = fill;

    // Pressed wins over hover. Overlaying a transparent fill gives just the light tint, so a
    // button without a fill shows a face only while hovered or pressed, and never the two lines.
    if (isButtonDown)
        face = fill.overlaidWith (withAlphaByte (schemeColours.light, 0x1e));
    else if (isMouseOver)
        face = fill.overlaidWith (withAlphaByte (schemeColours.light, 0x14));

    g.setColour (face);
    g.fillRoundedRectangle (nonNegative (r.getX() + 1.0f, r.getY() + 1.0f, r.getWidth() - 2.0f, r.getHeight() - 2.0f), 2.0f);

    if (hasFill)
    {
        g.setColour (innerLine);
        g.drawRoundedRectangle (nonNegative (r.getX() + 1.5f, r.getY() + 1.5f, r.getWidth() - 3.0f, r.getHeight() - 3.0f), 2.0f, 1.0f);
    }
}

void makeScrollbarThumbPath (juce::Path& thumbPath, juce::Path& outlinePath, int x, int y, int width, int height,
                             bool isVertical, int thumbStart, int thumbSize)
{
    thumbPath.clear();
    outlinePath.clear();

    if (thumbSize <= 0)
        return;

    const float t = (float) (isVertical ? width : height);
    // The margin is 30% of the bar's thickness on every side. A vertical bar 10 wide with a thumb
    // at 20 of size 50 gets a thumb 4 wide and 44 long, starting at 23, with corner radius 2.
    const float inset = 0.3f * t;

    const auto r = isVertical ? juce::Rectangle<float> ((float) x + inset, (float) thumbStart + inset,
                                                        (float) width - 0.6f * t, (float) thumbSize - 0.6f * t)
                              : juce::Rectangle<float> ((float) thumbStart + inset, (float) y + inset,
                                                        (float) thumbSize - 0.6f * t, (float) height - 0.6f * t);

    const float across = isVertical ? (float) width - 0.6f * t : (float) height - 0.6f * t;
    thumbPath.addRoundedRectangle (r, across * 0.5f);
    juce::PathStrokeType (1.0f).createStrokedPath (outlinePath, thumbPath);
}

juce::Path createClipShapePath (juce::Rectangle<float> r)
{
    juce::Path p;
    // Closing the path draws the cut top-right corner: for a 100 by 30 rectangle at the origin,
    // from (99.5, 10.5) to (89.5, 0.5). The jmax here and the jmin below keep the cut inside
    // narrow or low clips.
    p.startNewSubPath (juce::jmax (r.getRight() - 10.5f, r.getX() + 0.5f), r.getY() + 0.5f);
    p.lineTo (r.getX() + 0.5f, r.getY() + 0.5f);
    p.lineTo (r.getX() + 0.5f, r.getBottom() - 0.5f);
    p.lineTo (r.getRight() - 0.5f, r.getBottom() - 0.5f);
    p.lineTo (r.getRight() - 0.5f, juce::jmin (r.getY() + 10.5f, r.getBottom() - 0.5f));
    p.closeSubPath();
    return p.createPathWithRoundedCorners (2.0f);
}

// Strokes in the current colour of g. Only the size of area is used; the outline is placed from
// the origin of g.
void drawMarkerClipOutline (juce::Graphics& g, juce::Range<double> item, double leftEdgeTime, double rightEdgeTime,
                            juce::Rectangle<float> area)
{
    const double viewStart = leftEdgeTime, viewLength = rightEdgeTime - leftEdgeTime;

    // A component not yet placed in a lane covers no time.
    if (! (viewLength > 0.0))
        return;

    const double scale = (double) area.getWidth() / viewLength;
    // With a view of 10 to 20 seconds over 500 pixels, an item from 12 to 14.5 runs from 100 to
    // 225. Ends far outside the view are held 10 pixels beyond it, which keeps coordinates small
    // and their edges out of sight.
    const float x0 = juce::jmax ((float) std::floor ((item.getStart() - viewStart) * scale), -10.0f);
    const float x1 = juce::jmin ((float) std::floor ((item.getEnd() - viewStart) * scale), area.getWidth() + 10.0f);

    g.strokePath (createClipShapePath ({ x0 + 0.5f, 0.5f, juce::jmax (0.0f, x1 - x0 - 1.0f), juce::jmax (0.0f, area.getHeight() - 1.0f) }),
                  juce::PathStrokeType (1.0f));
}

juce::AlertWindow* createAlertWindowWithLookAndFeel (const juce::String& title, const juce::String& message,
                                                     juce::MessageBoxIconType iconType, juce::Component* associatedComponent)
{
    // Asking the default look-and-feel lets its own override build the window. No button texts and
    // a count of 0 are passed, so the caller adds the buttons, and it owns the returned window.
    return juce::LookAndFeel::getDefaultLookAndFeel()
             .createAlertWindow (title, message, {}, {}, {}, iconType, 0, associatedComponent);
}
