// The thin vertical lines over the edit window's track area: the play cursor and the
// two draggable marks of the marked region.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine { class Edit; class EditViewState; }
class TimeBar;

//==============================================================================
/** A line over the track area at an edit time. */
class VerticalComponent  : public juce::Component
{
public:
    VerticalComponent();
    ~VerticalComponent() override;

    /** Places the line at x (edit window coordinates) over the span top .. top + height. */
    virtual void updatePosition (int top, int height, float x) = 0;

    /** The edit time of the line, set before each placement. */
    double time = 0.0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VerticalComponent)
};

//==============================================================================
/** The play cursor: a 4-pixel strip that starts 28 pixels below the time bar's top. It
    never takes the mouse.
*/
class CursorComponent  : public VerticalComponent
{
public:
    CursorComponent();

    bool hitTest (int, int) override                    { return false; }
    void paint (juce::Graphics&) override;
    void updatePosition (int top, int height, float x) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CursorComponent)
};

//==============================================================================
/** The mark-in (kind 1) or mark-out (kind 2) line with its "I" or "O" flag; dragging it
    moves the mark, with snapping, keeping it in view and a bubble with its time. The
    left-hand mark of the pair always draws the mark-in shape.
*/
class MarkInOutComponent  : public VerticalComponent,
                            public juce::TooltipClient
{
public:
    MarkInOutComponent (quorvelle_engine::EditViewState&, int markType, TimeBar&);

    /** Whether the line is at the component's left edge (the flag points right). */
    bool isLineOnLeft() const noexcept                  { return lineOnLeft; }

    /** The edit's time format code for the bubble: 0 milliseconds, 1 bars and beats,
        2, 3 and 4 frames at 24, 25 and 30 fps.
    */
    static int getTimeFormatCode (const quorvelle_engine::Edit&);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void updatePosition (int top, int height, float x) override;
    juce::String getTooltip() override;

    quorvelle_engine::EditViewState& viewState;
    TimeBar& timeBar;
    quorvelle_engine::Edit& edit;
    const int markType;

private:
    float lastX = 0.0f;
    double grabOffset = 0.0;
    bool lineOnLeft;

    bool computeLineOnLeft() const;
    double timeAtMouse (const juce::MouseEvent&) const;
    double getMarkTime() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarkInOutComponent)
};
