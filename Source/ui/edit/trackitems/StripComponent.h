// The base of the components that show a clip on a lane (audio, MIDI, step and marker
// strips): the clip reference, the strip-buttons overlay, the tooltip, and the drawing
// pieces the strips share (name label, shading outside the source, covered regions).
#pragma once

#include "TrackItemComponent.h"

#include <quorvelle_engine/model/clips/quorvelle_Clip.h>

//==============================================================================
/** The laid-out name label of a strip, kept between paints and laid out again only when
    the visible size, the icon's bounds or the text change.
*/
class StripNameLabel
{
public:
    StripNameLabel();

    /** Draws the label at the left of the part of the strip that lies inside the
        strip's parent; nothing without a parent.
    */
    void draw (juce::Graphics&, juce::Component& strip, const juce::String& text, bool drawBackground,
               const juce::Path& icon, juce::Colour colour);

    /** How often the layout was rebuilt (for tests of the cache). */
    int getNumLayouts() const noexcept                  { return numLayouts; }

    juce::GlyphArrangement glyphs;
    juce::Rectangle<int> visibleArea;
    juce::Rectangle<float> labelBox, iconBounds;
    juce::String text;

private:
    int numLayouts = 0;
    bool laidOut = false;
};

//==============================================================================
/** The base of the clip strips.

    Derived strips override paint and resized and may override the mouse callbacks,
    getMouseCursor, updatePosition, paintGhost, selectionStatusChanged,
    changeToSelectable, removeTakesButton and getTooltip; an override of a
    TrackItemComponent operation calls the base version.
*/
class StripComponent  : public TrackItemComponent,
                        public juce::TooltipClient
{
public:
    StripComponent (quorvelle_engine::Clip&, quorvelle_engine::SelectionManager&);
    ~StripComponent() override;

    quorvelle_engine::Clip& getClip() const noexcept    { return *clip; }

    /** Deletes the strip's takes button; nothing here. */
    virtual void removeTakesButton() {}

    juce::String getTooltip() override;

    /** False while shift and alt are both held; a clip inside a collection clip never
        takes the mouse (the collection's strip above it does).
    */
    bool hitTest (int x, int y) override;

    /** Shows the strip buttons bar as the overlay. */
    void createOverlay() override;

    void editIsBeingDeleted() override;

    //==============================================================================
    /** The label colour of a clip colour: the hue bucket round (hue × 9) of the nine
        fixed colours, white past them.
    */
    static juce::Colour getLabelColour (juce::Colour clipColour);

    /** Draws the clip's name label in its hue colour, with or without the box behind
        it, with an icon (drawn only when it has a line or curve).
    */
    void drawNameLabel (juce::Graphics&, const juce::String& text, bool drawBackground, const juce::Path& icon);

    /** Shades the parts of the strip before startOffset and after endOffset (seconds
        from the item start) in translucent grey.
    */
    void shadeOutsideRange (juce::Graphics&, double startOffset, double endOffset);

    /** The parts of the strip covered by and clear of the strips in front of it on the
        same track, in strip coordinates.
    */
    void getOverlapRegions (juce::RectangleList<int>& covered, juce::RectangleList<int>& uncovered);

    StripNameLabel& getNameLabel() noexcept             { return *nameLabel; }

    /** One step of a loop-boundary drag of a clip: t (seconds from the clip's start) is
        snapped when the view's snap setting differs from whether shift, ctrl, alt or
        command is down; the step replaces the previous one of the drag's transaction.
        With changeLength boundary k moves to t (the loop length becomes (t + offset) / k),
        otherwise the loop start slips by startTime - t.
    */
    static void dragLoopBoundaryTo (quorvelle_engine::Clip&, quorvelle_engine::EditViewState*, double t,
                                    juce::ModifierKeys, int boundary, bool changeLength, double startTime);

private:
    quorvelle_engine::Clip::Ptr clip;
    std::unique_ptr<StripNameLabel> nameLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StripComponent)
};
