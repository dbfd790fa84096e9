#pragma once

// Small drawing routines shared by the look-and-feels and the components: colour
// notation, the nine-colour palette, rounded panels, shapes with outlines and button
// faces.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

//==============================================================================
/** The colour's red, green and blue with the given alpha byte ("c at 0xNN"). */
inline juce::Colour withAlphaByte (juce::Colour c, int alpha)
{
    return c.withAlpha ((juce::uint8) juce::jlimit (0, 255, alpha));
}

/** The colour with its alpha byte multiplied by f, rounded to the nearest integer and
    capped at 255 ("c with alpha × f").
*/
inline juce::Colour withAlphaTimes (juce::Colour c, float f)
{
    return c.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt (c.getAlpha() * f)));
}

/** How much of its ink a disabled button's caption or icon keeps: half, in every scheme,
    so that it reads as disabled over any face.
*/
inline constexpr float disabledButtonInkFactor = 0.5f;

/** The colour of a disabled button's caption or icon, from the enabled one's. */
inline juce::Colour withDisabledButtonInk (juce::Colour c)
{
    return withAlphaTimes (c, disabledButtonInkFactor);
}

//==============================================================================
/** The process-wide low-detail flag: when set, the operations that honour it draw
    plain rectangles and lines instead of rounded paths, gradients and outlines. Every
    QuorvelleLookAndFeel sets it from the user setting "renderLowDetail" when it is made.
*/
bool isLowDetailDrawing();
void setLowDetailDrawing (bool);

//==============================================================================
/** Fills the rectangle (within the clip) with an opaque colour, giving exactly the
    pixels of fillRect: the software renderer sets an RGB image a pixel at a time for a
    colour but copies whole rows of an RGB image, so the fill is drawn from kept bands of
    the colour into an RGB image. An ARGB image (what a window on a local display paints
    into), a translucent colour or a context that scales gets fillRect itself.
    Leaves the context's colour set to the colour, as fillRect's callers expect.
*/
void fillRectOpaque (juce::Graphics&, juce::Rectangle<int> area, juce::Colour);

/** Copies an ARGB picture of opaque pixels, placed at the context's origin, into what the
    context draws into within its clip, row by row, as drawing it would set them: only a
    software renderer drawing into an ARGB image, with no transform but a translation,
    no transparency layer and a clip of rectangles, is copied into, and false is
    returned for any other, which the caller draws the picture into itself. The software
    renderer blends every pixel of a picture it draws, even an opaque one into an image
    of its own format, and that blending is most of the work of showing a kept picture.
*/
bool copyOpaquePicture (juce::Graphics&, const juce::Image& picture);

//==============================================================================
/** The nine fixed track and clip colours: 0 0xffff4c4c, 1 0xffc5d962, 2 0xff93d962,
    3 0xff41d980, 4 0xff4cc3ff, 5 0xff4c88ff, 6 0xff9d62d9, 7 0xffd9418d, 8 0xffd941a5;
    white for any other index.
*/
juce::Colour getPaletteColour (int index);

/** The palette colour of a hue (0..1): index hue × 9 rounded to the nearest integer, so
    hues of 0.95 and above give white.
*/
juce::Colour getPaletteColourForHue (float hue);

/** A font of the framework's default monospaced name, which the look-and-feel maps to
    its built-in monospaced typeface.
*/
juce::Font getMonospacedFont (float height);

//==============================================================================
/** Menus, alert boxes, floating pop-ups: a rounded rectangle (corner 5) filled with the
    colour, an outer line in dark at 0x7a and an inner line in light at 0x0a.
*/
void drawRoundedPanel (juce::Graphics&, juce::Rectangle<float> area, juce::Colour fill);

/** Fills the outline one pixel larger than itself in the shadow colour, the shape in
    the fill, then the outline one pixel smaller in the highlight; a transparent
    shadow or highlight is left out.
*/
void drawShapeWithOutline (juce::Graphics&, const juce::Path& shape, const juce::Path& outline,
                           juce::Colour fill, juce::Colour shadow, juce::Colour highlight);

/** The face of a shaped button (plug-in blocks, mute, solo and record buttons): a dark
    ring, a vertical gradient of the colour over gradientArea and, on tall faces, a
    light inner ring. Plain fills in low detail.
*/
void drawShapedButtonFace (juce::Graphics&, juce::Rectangle<float> area, const juce::Path& shape,
                           const juce::Path& outline, juce::Colour colour, juce::Rectangle<float> gradientArea);

/** A rectangular button face: an outer line in dark at 0x51, the fill (lightened when
    the mouse is over or down) and an inner line. A transparent fill draws neither line.
*/
void drawButtonFaceRect (juce::Graphics&, juce::Rectangle<int> area, bool isMouseOver, bool isButtonDown,
                         juce::Colour fill, juce::Colour innerLine);

/** The rounded thumb of a scroll bar and its outline (the thumb stroked 1 px wide);
    both are left empty when thumbSize is 0 or less.
*/
void makeScrollbarThumbPath (juce::Path& thumbPath, juce::Path& outlinePath, int x, int y, int width, int height,
                             bool isVertical, int thumbStart, int thumbSize);

/** The outline of a clip whose top right corner is cut off by a 10-pixel diagonal. */
juce::Path createClipShapePath (juce::Rectangle<float>);

/** A marker clip's outline, stroked 1 pixel wide in the current colour over a
    component's area: the clip shape from where the marker starts to where it ends in the
    component (its time range against the times at the area's left and right edges),
    running at most 10 pixels past either side of the area.
*/
void drawMarkerClipOutline (juce::Graphics&, juce::Range<double> markerTime, double leftEdgeTime, double rightEdgeTime,
                            juce::Rectangle<float> area);

/** The path scaled about its own centre so that its bounds grow by dx and dy pixels. */
juce::Path scaledAboutCentre (const juce::Path&, juce::Rectangle<float> bounds, float dx, float dy);

/** Paths a painter builds from an area alone, kept for the last few areas (and variants)
    asked for: stroking a frame's ring costs more than filling it, and the rows of a list
    ask for the same few sizes frame after frame. The paths are built by the same code
    whether cached or not, so they paint the same pixels. Message thread only.
*/
class PathsForAreaCache
{
public:
    using Paths = std::array<juce::Path, 3>;

    /** The paths for the area and variant, built by the function when they are not kept. */
    const Paths& get (juce::Rectangle<int> area, int variant, const std::function<void (Paths&)>& build);

private:
    struct Entry
    {
        juce::Rectangle<int> area;
        int variant = -1;
        Paths paths;
    };

    std::array<Entry, 16> entries;
    size_t next = 0;
};

/** A track header's shape over its area: [0] the body, a rounded rectangle one pixel in
    from the area's edges; [1] the body's one-pixel ring grown by half a pixel about the
    area's centre; [2] that ring shrunk by half a pixel.
*/
const PathsForAreaCache::Paths& getTrackHeaderShapes (juce::Rectangle<int> area);

/** An alert window made by the default look-and-feel, with no buttons yet: the caller
    adds its buttons and components and runs it.
*/
juce::AlertWindow* createAlertWindowWithLookAndFeel (const juce::String& title, const juce::String& message,
                                                     juce::MessageBoxIconType, juce::Component* associatedComponent);
