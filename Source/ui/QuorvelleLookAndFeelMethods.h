#pragma once

// The application's own drawing operations: the recurring elements of its screens,
// drawn by the look-and-feel rather than by each component.

#include <juce_gui_basics/juce_gui_basics.h>

namespace quorvelle_engine { class TrackItem; }

/** What a track item's component draws its frame from: the item (null once it has
    gone), the times the item covers, the times at the component's left and right edges,
    and whether the component runs past its lane on either side.
*/
struct TrackItemFrame
{
    quorvelle_engine::TrackItem* item = nullptr;
    juce::Range<double> itemTime;
    double leftEdgeTime = 0.0, rightEdgeTime = 0.0;
    bool openLeft = false, openRight = false;
};

/** Components reach these by casting their current look-and-feel to
    QuorvelleLookAndFeel, which implements every one of them. Callers pass
    component-local coordinates. Operations that take a rectangle by reference change
    it as their description says.
*/
class QuorvelleLookAndFeelMethods
{
public:
    virtual ~QuorvelleLookAndFeelMethods() = default;

    //==============================================================================
    /** The fill of a track header for a track of the given colour. */
    virtual juce::Colour getTrackHeaderColour (juce::Colour trackColour) = 0;

    /** The waveform colour of an audio clip of the given colour. */
    virtual juce::Colour getClipWaveformColour (juce::Colour clipColour, bool emphasised, bool muted) = 0;

    /** The face of a tag selector button. */
    virtual juce::Colour getTagButtonColour (bool isOn, bool isMouseOver) = 0;

    /** The shade of alternate rows in lists of files. */
    virtual juce::Colour getRowShadeColour() = 0;

    //==============================================================================
    /** The background of a panel: a rounded body of containerBackground with an outer
        dark and an inner light line.
    */
    virtual void drawPanelBackground (juce::Graphics&, juce::Rectangle<int> area) = 0;

    /** A recessed box (search boxes, read-outs, meters, sliders). In the dark low-detail
        form with a bevel, the caller's area shrinks by one pixel on every side.
    */
    virtual void drawFramedBox (juce::Graphics&, juce::Rectangle<int>& area, bool allowBevel, bool allowLowDetail) = 0;

    /** A row of a list or tree, in the given colour. */
    virtual void drawColouredPanel (juce::Graphics&, juce::Rectangle<int> area, juce::Colour fill) = 0;

    /** A track header in the track's colour. */
    virtual void drawTrackHeader (juce::Graphics&, juce::Rectangle<int> area, juce::Colour trackColour) = 0;

    //==============================================================================
    virtual void drawFilledShape (juce::Graphics&, const juce::Path& shape, const juce::Path& outline, juce::Colour fill) = 0;
    virtual void drawInputShape (juce::Graphics&, const juce::Path& shape, const juce::Path& outline, juce::Colour fill) = 0;

    virtual void drawPluginBlock (juce::Graphics&, juce::Rectangle<float> area, const juce::Path& shape,
                                  const juce::Path& outline, juce::Colour colour, bool isOn) = 0;
    virtual void drawMuteButton (juce::Graphics&, juce::Rectangle<float> area, const juce::Path& shape,
                                 const juce::Path& outline, juce::Colour colour, bool isOn) = 0;
    virtual void drawSoloButton (juce::Graphics&, juce::Rectangle<float> area, const juce::Path& shape,
                                 const juce::Path& outline, juce::Colour colour, bool isOn) = 0;
    virtual void drawRecordButton (juce::Graphics&, juce::Rectangle<float> area, const juce::Path& shape,
                                   const juce::Path& outline, juce::Colour colour, bool isOn) = 0;

    /** A connection of the rack editor: its wire with shadow and its pin with rings. */
    virtual void drawRackConnector (juce::Graphics&, const juce::Path& wire, const juce::Path& wireShadow,
                                    const juce::Path& pin, const juce::Path& pinOutline,
                                    bool isMidi, bool isHighlighted, bool isMouseOverOrDragging) = 0;

    //==============================================================================
    /** The frame of a track item or tile; in low detail the open sides have no line. */
    virtual void drawItemFrame (juce::Graphics&, juce::Rectangle<int> area, bool openLeft, bool openRight) = 0;

    /** A gradient outline of a tall item; alphas are {bottom, top}. */
    virtual void drawItemGradientOutline (juce::Graphics&, juce::Rectangle<float> area, juce::Colour colour,
                                          const float alphas[2]) = 0;

    virtual void drawGeneratorTile (juce::Graphics&, juce::Rectangle<int> area, juce::Colour colour,
                                    const float alphas[2], bool flag) = 0;

    /** The body of a clip or tile. */
    virtual void drawItemBody (juce::Graphics&, juce::Rectangle<float> area, juce::Colour colour) = 0;

    /** A button on a clip strip; the bottom line is taken off the caller's area. */
    virtual void drawStripButton (juce::Graphics&, juce::Rectangle<float>& area, float alpha) = 0;

    //==============================================================================
    virtual juce::Colour getStandardButtonTextColour (int style, bool lit) = 0;

    virtual void drawStandardButtonBackground (juce::Graphics&, juce::Rectangle<int> area, bool isMouseOver, bool isButtonDown) = 0;
    virtual void drawLitStandardButtonBackground (juce::Graphics&, juce::Rectangle<int> area, bool isMouseOver, bool isButtonDown) = 0;
    virtual void drawAccentStandardButtonBackground (juce::Graphics&, juce::Rectangle<int> area, bool isMouseOver, bool isButtonDown) = 0;
    virtual void drawSoftAccentStandardButtonBackground (juce::Graphics&, juce::Rectangle<int> area, bool isMouseOver, bool isButtonDown) = 0;
    virtual void drawCautionStandardButtonBackground (juce::Graphics&, juce::Rectangle<int> area, bool isMouseOver, bool isButtonDown) = 0;
    virtual void drawColouredStandardButtonBackground (juce::Graphics&, juce::Rectangle<int> area, juce::Colour fill,
                                                       bool isMouseOver, bool isButtonDown) = 0;
    virtual void drawFlatStandardButtonBackground (juce::Graphics&, juce::Rectangle<int> area, bool isMouseOver, bool isButtonDown) = 0;

    //==============================================================================
    /** A horizontal glow bar barWidth pixels long. */
    virtual void drawLevelBar (juce::Graphics&, juce::Rectangle<int> area, float barWidth) = 0;

    /** A framed input level (level 0 to 1, beyond drawn as the nearer end), also the
        quick-control bar of the plug-in tiles; the caller's area becomes the area inside
        the frame.
    */
    virtual void drawInputLevel (juce::Graphics&, juce::Rectangle<int>& area, float level) = 0;

    /** A vertical fader fill; the caller's area becomes the area inside the frame. */
    virtual void drawVolumeFader (juce::Graphics&, juce::Rectangle<int>& area, float level) = 0;

    /** A pan control; position 0 is left, 1 right. */
    virtual void drawPanControl (juce::Graphics&, juce::Rectangle<int>& area, float position) = 0;

    //==============================================================================
    /** Fills the area behind a track's clips (the whole clip region of the context). */
    virtual void drawClipLaneBackground (juce::Graphics&) = 0;

    /** The highlight round a track header. */
    virtual void drawTrackHeaderOutline (juce::Graphics&, juce::Rectangle<int> area) = 0;

    /** The frame a track item's component draws over itself: a marker clip's outline
        with its cut corner where the marker lies, else the item frame, open at the sides
        where the component runs past its lane.
    */
    virtual void drawTrackItemFrame (juce::Graphics&, const TrackItemFrame&, juce::Rectangle<float> area) = 0;

    /** A clip, marker clip or collection clip in its lane; nothing for null. */
    virtual void drawTrackItem (juce::Graphics&, quorvelle_engine::TrackItem*, juce::Rectangle<float> area) = 0;

    /** The selection overlay of an item in its lane; nothing for null. */
    virtual void drawSelectedTrackItem (juce::Graphics&, quorvelle_engine::TrackItem*, juce::Rectangle<float> area) = 0;

    /** The edit cursor and the mark lines, with a contrasting shadow; the caller's area is
        reduced by half a pixel.
    */
    virtual void drawPositionLine (juce::Graphics&, juce::Rectangle<float>& area, juce::Colour colour) = 0;
};
