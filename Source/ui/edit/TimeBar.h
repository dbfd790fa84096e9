// The ruler across the top of the edit window's track area, and the base of every view
// of an edit's visible time range.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine { class Edit; class EditViewState; }

//==============================================================================
/** A component that shows the visible time range of an edit (the time bar and the clip
    lanes). The time at pixel x is x * visibleLength / width + startTime.
*/
class TimeWindow  : public juce::Component
{
public:
    explicit TimeWindow (quorvelle_engine::EditViewState&);
    ~TimeWindow() override;

    /** Copies the view state's visible range. */
    void updateVisibleRange();

    double xToTime (double x) const;
    int timeToX (double t) const;

    /** Moves the edit cursor for a mouse at x (nothing unless a gesture is active). With
        snapToClips the cursor goes to a nearby clip edge or marked point instead.
    */
    void setCursorFromMouse (int x, bool snapToClips);

    /** Whether a cursor drag with these keys snaps to clips: ctrl or command held. */
    static bool snapsToClips (const juce::ModifierKeys& mods) noexcept   { return mods.isCtrlDown() || mods.isCommandDown(); }

    /** The time a clip-snapping cursor move goes to: the nearest clip start, end or
        source marked point within 50 pixels, else the grid when snapping is on, else t.
    */
    double snapToNearbyClipTime (double t) const;

    quorvelle_engine::Edit& edit;
    quorvelle_engine::EditViewState& viewState;
    double startTime = 0.0, endTime = 0.0, visibleLength = 1.0;

protected:
    /** Records the gesture's start (mouse-down). */
    void recordMouseDown (const juce::MouseEvent&);

    int mouseDownX = 0, mouseDownY = 0, lastDragX = 0, lastDragY = 0;
    juce::Point<int> mouseDownScreenPos;
    int cursorXAtMouseDown = 0;
    double timeAtMouseDown = 0.0, cursorTimeAtMouseDown = 0.0, viewLeftAtMouseDown = 0.0, lengthAtMouseDown = 0.0;
    bool scrollInsteadOfMove = false, mouseDownActive = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeWindow)
};

//==============================================================================
/** The time ruler: grid and labels in the edit's time format, the master fades and, in
    marker mode 2, the markers as numbered flags. Dragging near the cursor moves it
    (scrubbing, with vertical zoom), dragging elsewhere scrolls the view, a right-button
    drag stretches it about the cursor, and a double-click held down marks a region.
*/
class TimeBar  : public TimeWindow,
                 public juce::TooltipClient
{
public:
    explicit TimeBar (quorvelle_engine::EditViewState&);
    ~TimeBar() override;

    /** Whether the mouse would take the cursor: within 20 pixels of it, with shift or
        alt held, or always with the "timelineScrubbing" view option.
    */
    bool canGrabCursor() const;

    /** The same test for a mouse at x. */
    bool canGrabCursorAt (int mouseX) const;

    /** The width kept for one label. */
    int getLabelWidth() const noexcept          { return labelWidth; }

    /** The show-for-a-while display that the bar shows while the mouse is over it (the
        edit window's snap display), or null.
    */
    std::function<void (bool show)> onHoverChanged;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    juce::String getTooltip() override;

    /** The view option "timelineScrubbing"; replaceable by tests. */
    std::function<bool()> isTimelineScrubbingOn;

private:
    juce::Font font;
    int labelWidth = 60;
    bool draggingCursor = false, cursorGrabCached = false, zoomWhileScrubbing = false, markingRegion = false;
    double viewLengthAtDragStart = 0.0, markStartTime = 0.0;

    void paintFades (juce::Graphics&, juce::Colour);
    void paintGrid (juce::Graphics&, juce::Colour background, juce::Colour text);
    void paintMarkers (juce::Graphics&, juce::Colour text);
    double snapIfWanted (double t, const juce::ModifierKeys&) const;
    void setViewKeepingLength (double start, double length);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeBar)
};
