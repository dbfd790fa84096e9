// The cursor and mark lines of the edit window.

#include "VerticalComponents.h"
#include "TimeBar.h"
#include "StripWindow.h"
#include "TrackComponent.h"
#include "TrackComponentHolder.h"
#include "TrackItemHolder.h"
#include "../ColourScheme.h"
#include "../QuorvelleLookAndFeelMethods.h"
#include "../../misc/Mods.h"

#include <quorvelle_engine/model/automation/quorvelle_TimecodeFormat.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_TransparentToMouseInTrackItemComp.h>

#include <deque>

using namespace quorvelle_engine;

namespace
{
    // Looks the look-and-feel up on each call, so a changed one takes effect at the next paint.
    // The plain rectangle keeps the lines visible under a look-and-feel without the application's
    // drawing operations.
    void drawLine (juce::Component& c, juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
    {
        if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&c.getLookAndFeel()))
        {
            methods->drawPositionLine (g, area, colour);
        }
        else
        {
            g.setColour (colour);
            g.fillRect (area);
        }
    }
}

//==============================================================================
VerticalComponent::VerticalComponent() = default;
VerticalComponent::~VerticalComponent() = default;

//==============================================================================
CursorComponent::CursorComponent()
{
    setAlwaysOnTop (true);
    // Painting is not clipped to the component, so paint has to stay inside the bounds by itself.
    setPaintingIsUnclipped (true);
    setInterceptsMouseClicks (false, false);
}

void CursorComponent::updatePosition (int top, int height, float x)
{
    // The strip is centred on the rounded x: x = 100.4 with top 0 and height 300 gives left 98,
    // top 28, height 272.
    setBounds (juce::roundToInt (x) - 2, top + 28, 4, height - 28);
}

void CursorComponent::paint (juce::Graphics& g)
{
    drawLine (*this, g, getLocalBounds().toFloat(), schemeColours.contrastOnContainerColour);
}

//==============================================================================
MarkInOutComponent::MarkInOutComponent (EditViewState& vs, int type, TimeBar& bar)
    : viewState (vs), timeBar (bar), edit (bar.edit), markType (type)
{
    // Has to be set before the first updatePosition, which compares the new side with this one.
    lineOnLeft = computeLineOnLeft();
    setAlwaysOnTop (true);
    setPaintingIsUnclipped (true);
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
}

// The side flips when the marks cross. With in 2 and out 6, kind 1 gives true and kind 2 false;
// with in 8 and out 4 both results swap. Equal marks count as uncrossed.
bool MarkInOutComponent::computeLineOnLeft() const
{
    return (markType == 1) != (viewState.markIn.get() > viewState.markOut.get());
}

juce::String MarkInOutComponent::getTooltip()
{
    // Follows the drawn shape, not markType, so a mark-in dragged past the mark-out reads as the
    // mark-out. The suffix stays outside TRANS and is therefore the same in every language.
    return (lineOnLeft ? TRANS("Mark-in position") : TRANS("Mark-out position")) + "$markinout";
}

void MarkInOutComponent::updatePosition (int top, int height, float x)
{
    const bool onLeft = computeLineOnLeft();

    if (onLeft != lineOnLeft || std::abs (x - lastX) > 0.1f)
        repaint();

    // Stored before the bounds are set, since the side decides where the 12-pixel box lies. For x
    // = 100 the box starts at 98 or at 90; the line takes its first or last 4 pixels, so both
    // cover 98 to 102, centred like the cursor.
    lineOnLeft = onLeft;
    lastX = x;
    setBounds (lineOnLeft ? juce::roundToInt (x) - 2 : juce::roundToInt (x) - 10, top, 12, height);
}

void MarkInOutComponent::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto glow = schemeColours.glow;

    drawLine (*this, g, lineOnLeft ? juce::Rectangle<float> (0.0f, 10.5f, 4.0f, std::max (0.0f, h - 10.5f))
                                   : juce::Rectangle<float> (w - 4.0f, 10.5f, 4.0f, std::max (0.0f, h - 10.5f)),
              glow);

    // f is the flag's height and gx places its far side. At 12 pixels wide and at least 12 high
    // they are 10 and 9, so the left-hand flag runs from 1.5 to its tip at (10.5, 6). The other
    // branch mirrors this, with its tip at (1.5, 6). The clamps keep sizes from going negative on
    // a tiny component.
    const float f = std::max (0.0f, std::min (h, 12.0f) - 2.0f), gx = std::max (0.0f, w - 3.0f);
    juce::Path flag;

    if (lineOnLeft)
    {
        flag.startNewSubPath (1.5f, 1.0f);
        flag.lineTo (7.0f, 1.0f);
        flag.lineTo (gx + 1.5f, f / 2.0f + 1.0f);
        flag.lineTo (7.0f, f + 1.0f);
        flag.lineTo (1.5f, f + 1.0f);
    }
    else
    {
        flag.startNewSubPath (gx + 1.5f, 1.0f);
        flag.lineTo (5.0f, 1.0f);
        flag.lineTo (1.5f, f / 2.0f + 1.0f);
        flag.lineTo (5.0f, f + 1.0f);
        flag.lineTo (gx + 1.5f, f + 1.0f);
    }

    flag.closeSubPath();

    juce::Path outline;
    juce::PathStrokeType (1.0f).createStrokedPath (outline, flag);

    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
    {
        methods->drawFilledShape (g, flag, outline, glow);
    }
    else
    {
        g.setColour (glow);
        g.fillPath (flag);
    }

    g.setColour (getContrastingColour (glow));
    g.setFont (9.0f);
    // The letter's box is shifted by 2 pixels for the right-hand shape, so that it sits over the
    // flag's body and not its tip.
    g.drawText (lineOnLeft ? "I" : "O", lineOnLeft ? juce::Rectangle<int> (0, 1, 10, 10) : juce::Rectangle<int> (2, 1, 10, 10),
                juce::Justification::centred, false);
}

// Decides in stages: nothing during drag and drop, then the flag over its full width, then only
// the 4-pixel line, and last whether something below the line wants the click.
bool MarkInOutComponent::hitTest (int x, int y)
{
    // During a drag and drop the mark lets the mouse through, so that drop targets beneath it can
    // be found.
    if (auto* parent = getParentComponent())
        if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (parent))
            if (container->isDragAndDropActive())
                return false;

    // Below the flag only the line itself counts: x up to 4, or from 8 on at a width of 12. The
    // rest of the box is empty and passes clicks on.
    if (y >= 11 && ! (lineOnLeft ? x <= 4 : x >= getWidth() - 4))
        return false;

    // Over a track row tall enough for a curve editor, a component of the row's clip
    // lane that wants the mouse (a curve editor) gets the click instead of the line.
    auto* window = findParentComponentOfClass<StripWindow>();

    if (window == nullptr)
        return true;

    auto* list = dynamic_cast<TrackComponentHolder*> (window->getTrackList());

    if (list == nullptr)
        return true;

    const auto inList = list->getLocalPoint (this, juce::Point<int> (x, y));
    TrackComponent* row = nullptr;

    for (int i = 0; i < list->getNumRows() && row == nullptr; ++i)
        if (auto* r = list->getRow (i); r != nullptr && r->getBounds().contains (inList))
            row = r;

    if (row == nullptr || row->getHeight() < 51)
        return true;

    // The lane, the window's children and this mark have different parents, so they are compared
    // in screen coordinates.
    const auto laneOnScreen = row->getTrackItemHolder().getScreenBounds();
    const auto pointOnScreen = localPointToGlobal (juce::Point<int> (x, y));
    std::deque<juce::Component*> toLookAt;

    // Only direct children of the window are filtered by overlap with the lane. Their descendants
    // are then visited breadth first, level by level.
    for (auto* c : window->getChildren())
        if (c != this && c->getScreenBounds().intersects (laneOnScreen))
            toLookAt.push_back (c);

    while (! toLookAt.empty())
    {
        auto* c = toLookAt.front();
        toLookAt.pop_front();

        if (dynamic_cast<quorvelle_engine::TransparentToMouseInTrackItemComp*> (c) != nullptr && c->isVisible())
        {
            // The candidate's own hitTest has the last word: where it declines the point, the
            // search goes on and the mark may still take the click.
            const auto p = c->getLocalPoint (nullptr, pointOnScreen);

            if (c->getLocalBounds().contains (p) && c->hitTest (p.x, p.y))
                return false;
        }

        for (auto* child : c->getChildren())
            toLookAt.push_back (child);
    }

    return true;
}

// Measured against the time bar, which does not move with the mark during a drag. With start 10,
// 20 seconds visible and 400 pixels, p.x = 100 gives 15. The result is not clamped, so a mouse
// beyond the bar gives times outside the view.
double MarkInOutComponent::timeAtMouse (const juce::MouseEvent& e) const
{
    const auto p = e.getEventRelativeTo (&timeBar).position;
    return timeBar.startTime + p.x * timeBar.visibleLength / std::max (1, timeBar.getWidth());
}

double MarkInOutComponent::getMarkTime() const
{
    return markType == 1 ? viewState.markIn.get() : viewState.markOut.get();
}

// Unknown formats, and frames at a rate not listed, fall back to bars and beats.
int MarkInOutComponent::getTimeFormatCode (const Edit& e)
{
    const auto format = e.state.getProperty (ModelIds::timecodeFormat).toString();

    if (format == "millisecs")
        return 0;

    if (format == "frames")
    {
        switch ((int) e.state.getProperty (ModelIds::fps))
        {
            case 24:  return 2;
            case 25:  return 3;
            case 30:  return 4;
            default:  return 1;
        }
    }

    return 1;
}

void MarkInOutComponent::mouseDown (const juce::MouseEvent& e)
{
    // Repeats drag events while the mouse is held still, so the view keeps scrolling at its edge.
    juce::Desktop::getInstance().beginDragAutoRepeat (150);
    // timeAtMouse reads the bar's start and length, so these have to be current before the offset
    // is taken.
    timeBar.updateVisibleRange();
    // Keeps the mark from jumping to the mouse: grabbing a mark at 5.0 from 5.1 stores 0.1, which
    // each drag subtracts.
    grabOffset = timeAtMouse (e) - getMarkTime();
}

void MarkInOutComponent::mouseDrag (const juce::MouseEvent& e)
{
    double t = timeAtMouse (e) - grabOffset;

    // Command inverts the snap setting: it turns snapping off when it is on, and on when it is
    // off.
    if (viewState.snapToTimecode.get() != Mods::isCommand (e.mods))
        t = viewState.snapToBestGrid (t);

    if (markType == 1)
        viewState.setMarkInPosition (t);
    else
        viewState.setMarkOutPosition (t);

    // Reads the mark back, so the scrolling and the bubble follow the stored position and not the
    // requested one.
    const double m = getMarkTime();
    const double l = viewState.viewRight.get() - viewState.viewLeft.get(), margin = 0.05 * l;

    // Keeps a margin of 5% of the view beside the mark without changing the zoom. In a view of 0
    // to 100, a mark at 97 moves it to 2 to 102, and a mark at 3 moves it to -2 to 98.
    if (m + margin > viewState.viewRight.get())
        viewState.setVisibleTimeRange (true, m + margin - l, m + margin);
    else if (m - margin < viewState.viewLeft.get())
        viewState.setVisibleTimeRange (true, m - margin, m - margin + l);

    const auto format = TimecodeFormat::fromInt (getTimeFormatCode (edit));
    const auto text = TimecodeFormat::getBarsBeatsString (format, edit.getTempoSequence(), false, m);

    BubbleController::showBubbleMessage (text, this,
                                         { lineOnLeft ? 0 : getWidth() - 2, juce::jlimit (0, getHeight(), e.y), 2, 1 });
}

void MarkInOutComponent::mouseUp (const juce::MouseEvent&)
{
    hideBubbleMessage();
}
