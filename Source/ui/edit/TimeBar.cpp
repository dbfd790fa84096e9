// The time bar of the edit window and the time-range base it shares with the clip lanes.

#include "TimeBar.h"
#include "../ColourScheme.h"
#include "../LookAndFeelInstances.h"
#include "../mainwindow/EditTab.h"
#include "../mainwindow/menus/EditTabMenus.h"
#include "../../misc/Mods.h"

#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/edit/quorvelle_MarkerManager.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    /** The text colour on a colour: black on bright colours, white on dark ones. */
    juce::Colour contrastOn (juce::Colour c)
    {
        // A brightness of exactly 0.6 still counts as bright and takes black text.
        return c.getPerceivedBrightness() >= 0.6f ? juce::Colours::black : juce::Colours::white;
    }

    /** c overlaid with the text colour at the alpha factor. */
    juce::Colour overlaid (juce::Colour background, juce::Colour text, float alphaFactor)
    {
        // The alpha is capped before the cast because callers pass factors above 1: a level-7 grid
        // line asks for 1.25, which gives 319 for opaque text and would wrap to 63 as an 8-bit
        // value.
        const auto t = text.withAlpha ((juce::uint8) std::min (255, juce::roundToInt (text.getAlpha() * alphaFactor)));
        // With no background to blend into, the faded text colour itself is returned, so the
        // result stays translucent.
        return background.isTransparent() ? t : background.overlaidWith (t);
    }
}

//==============================================================================
TimeWindow::TimeWindow (EditViewState& vs)
    : edit (vs.edit), viewState (vs)
{
    updateVisibleRange();
}

TimeWindow::~TimeWindow() = default;

// Takes a snapshot of the view's range. xToTime and timeToX work from this copy and not from the
// live view state, so code that has just moved the view must call this again before it converts.
void TimeWindow::updateVisibleRange()
{
    startTime = viewState.viewLeft.get();
    endTime = viewState.viewRight.get();
    visibleLength = endTime - startTime;
}

// Positions outside the component are not clamped: a negative x gives a time before startTime,
// which paintGrid uses to begin left of the bar. With a width of 1000 and a view of 10 to 30 s, x
// = 250 gives 15 s. A zero width counts as 1 to avoid dividing by zero.
double TimeWindow::xToTime (double x) const
{
    return x * visibleLength / std::max (1, getWidth()) + startTime;
}

// The inverse of xToTime, rounded to whole pixels, so a round trip can be off by half a pixel. An
// empty or reversed range gives 0.
int TimeWindow::timeToX (double t) const
{
    return visibleLength > 0.0 ? juce::roundToInt ((t - startTime) * getWidth() / visibleLength) : 0;
}

// Freezes the state that later drag events measure from. It converts with the cached range, so
// updateVisibleRange has to run first, as mouseDown does.
void TimeWindow::recordMouseDown (const juce::MouseEvent& e)
{
    mouseDownActive = true;
    mouseDownX = lastDragX = e.x;
    mouseDownY = lastDragY = e.y;
    mouseDownScreenPos = e.getScreenPosition();
    timeAtMouseDown = xToTime (e.x);
    // A cursor outside the view is pulled to its nearest edge, so that the zoom drag has a fixed
    // point on the screen: with a view of 10 to 30 s, a cursor at 50 s counts as 30 s.
    cursorTimeAtMouseDown = juce::jlimit (viewState.viewLeft.get(), viewState.viewRight.get(), viewState.cursorPosition.get());
    cursorXAtMouseDown = timeToX (cursorTimeAtMouseDown);
    viewLeftAtMouseDown = viewState.viewLeft.get();
    lengthAtMouseDown = viewState.viewRight.get() - viewState.viewLeft.get();
}

void TimeWindow::setCursorFromMouse (int x, bool snapToClips)
{
    // Works only between recordMouseDown and the moment mouseUp clears the flag; otherwise the
    // mouse-down values would be stale.
    if (! mouseDownActive)
        return;

    bool snap = UserSettings::getInstance().getBool ("snapCursor", false);
    double target;

    if (scrollInsteadOfMove)
    {
        // The view moves against the pointer, measured from the mouse-down: at 1000 pixels for 20
        // s, dragging 100 pixels to the right takes a view starting at 10 s back to 8 s.
        const double s = viewLeftAtMouseDown - (x - mouseDownX) * visibleLength / std::max (1, getWidth());
        viewState.setVisibleTimeRange (false, s, s + lengthAtMouseDown);

        if (! viewState.scrollWhenPlaying.get())
            return;

        // The view has just moved, so the cached range is refreshed before the conversion. The
        // cursor then gets the time now under its old pixel and stays still on the screen while
        // the content slides.
        updateVisibleRange();
        target = xToTime (cursorXAtMouseDown);
    }
    else
    {
        target = xToTime (x);

        if (snapToClips)
        {
            // Snapping to clips replaces the user's cursor-snap setting: the time found here is
            // passed on with snap off, so that it is not asked to snap a second time.
            target = snapToNearbyClipTime (target);
            snap = false;
        }
    }

    edit.getTransportControl().setCurrentPosition (target, snap, false);
}

// Looks through the start, marks and end of each clip for the time closest to t. That time wins
// when it is near enough on the screen; otherwise the grid is used if snapping is on, and failing
// that t comes back unchanged.
double TimeWindow::snapToNearbyClipTime (double t) const
{
    // A sentinel far beyond real edit times: when there are no clips it stays above the 1.0e9
    // limit tested below, and the clip snap is skipped.
    double nearest = 1.0e10;

    for (auto* track : edit.getAllTracks (true))
        if (auto* clipTrack = dynamic_cast<ClipTrack*> (track))
            for (auto* clip : clipTrack->getClips())
            {
                juce::Array<double> times;
                times.add (clip->getStartTime());

                for (auto p : clip->getRescaledMarkPoints())
                    times.add (p + clip->getStartTime());

                times.add (clip->getEndTime());

                for (auto time : times)
                    if (std::abs (time - t) < std::abs (nearest - t))
                        nearest = time;
            }

    // The limit is in pixels, so the reach in time shrinks as the view zooms in: at 1000 pixels
    // for 20 s, 50 pixels are 1 s, and a clip edge 0.5 s away (25 pixels) attracts while one 2 s
    // away does not.
    if (nearest < 1.0e9 && visibleLength > 0.0
         && juce::roundToInt (getWidth() * std::abs (t - nearest) / visibleLength) < 50)
        return nearest;

    if (viewState.snapToTimecode.get())
        return viewState.snapToBestGrid (t);

    return t;
}

//==============================================================================
TimeBar::TimeBar (EditViewState& vs)
    : TimeWindow (vs)
{
    // Holds because paint fills the whole area first.
    setOpaque (true);
    // A function rather than a stored value, so the setting is read afresh at each use. Callers
    // treat an empty function as scrubbing switched off.
    isTimelineScrubbingOn = [] { return UserSettings::getInstance().getViewOption (UserSettings::timelineScrubbing); };
}

TimeBar::~TimeBar() = default;

juce::String TimeBar::getTooltip()
{
    // The suffix is added after TRANS, so it is not part of the text that gets translated.
    return TRANS("Drag to move the cursor or viewport; right-button-drag to zoom") + "$timebar";
}

void TimeBar::lookAndFeelChanged()
{
    // The font and labelWidth depend on the typeface as well as on the height, so both are worked
    // out again.
    resized();
}

void TimeBar::resized()
{
    auto* instances = LookAndFeelInstances::getInstanceWithoutCreating();
    const bool builtIn = instances != nullptr && instances->isUsingDefaultTypeface();
    // Half the bar's height, enlarged by 1.3 for the default typeface and capped at 20: a bar 24
    // pixels high gets 15.6 with that typeface and 12 with another. Missing look-and-feel
    // instances count as another typeface.
    font = juce::Font (std::min (20.0f, getHeight() * 0.5f * (builtIn ? 1.3f : 1.0f)));
    font.setHorizontalScale (0.85f);
    // The width of a full timecode, rounded up. paintGrid uses it as the least spacing for labels
    // and as the distance to start early, so that labels coming in from the left are drawn.
    labelWidth = (int) std::ceil (font.getStringWidthFloat ("00:00:00.000"));
}

bool TimeBar::canGrabCursor() const
{
    return canGrabCursorAt (getMouseXYRelative().x);
}

bool TimeBar::canGrabCursorAt (int mouseX) const
{
    const auto mods = juce::ModifierKeys::getCurrentModifiers();
    const int cx = timeToX (viewState.cursorPosition.get());

    // The cursor can be grabbed from up to 19 pixels away; shift or alt, or timeline scrubbing,
    // lets it be grabbed from anywhere on the bar.
    if (std::abs (mouseX - cx) < 20 || mods.isShiftDown() || mods.isAltDown())
        return true;

    return isTimelineScrubbingOn != nullptr && isTimelineScrubbingOn();
}

juce::MouseCursor TimeBar::getMouseCursor()
{
    // While a button is down the last answer is kept, so the pointer shape does not flip as the
    // cursor line moves during a drag.
    if (! juce::ModifierKeys::getCurrentModifiers().isAnyMouseButtonDown())
        cursorGrabCached = canGrabCursor();

    return cursorGrabCached ? juce::MouseCursor::UpDownLeftRightResizeCursor
                            : juce::MouseCursor::DraggingHandCursor;
}

void TimeBar::mouseEnter (const juce::MouseEvent&)
{
    if (onHoverChanged)
        onHoverChanged (true);
}

void TimeBar::mouseExit (const juce::MouseEvent&)
{
    if (onHoverChanged)
        onHoverChanged (false);
}

double TimeBar::snapIfWanted (double t, const juce::ModifierKeys& mods) const
{
    // The command key inverts the setting: it snaps when snapping is off and suppresses snapping
    // when it is on.
    if (viewState.snapToTimecode.get() != Mods::isCommand (mods))
        return viewState.snapToBestGrid (t);

    return t;
}

void TimeBar::setViewKeepingLength (double start, double length)
{
    viewState.setVisibleTimeRange (true, start, start + length);
}

// Chooses what the following drag does: a multiple click marks a region, a click where the cursor
// can be grabbed moves it, and the rest scrolls or zooms in mouseDrag.
void TimeBar::mouseDown (const juce::MouseEvent& e)
{
    // Must come before recordMouseDown, which converts the mouse position with the cached range.
    updateVisibleRange();
    recordMouseDown (e);

    if (e.getNumberOfClicks() > 1)
    {
        markingRegion = true;
        draggingCursor = false;
        markStartTime = snapIfWanted (xToTime (e.x), e.mods);
        return;
    }

    markingRegion = false;

    if (canGrabCursorAt (e.x))
    {
        // A popup or ctrl click near the cursor does not grab it. It still returns below, and
        // mouseDrag then treats the movement as a zoom.
        draggingCursor = ! Mods::isPopupClick (e.mods) && ! e.mods.isCtrlDown();

        if (draggingCursor)
        {
            // Lets the drag go on past the edges of the screen, which the vertical zoom in
            // mouseDrag needs.
            e.source.enableUnboundedMouseMovement (true, true);
            mouseDownX = e.x;
            timeAtMouseDown = xToTime (e.x);
            viewLeftAtMouseDown = viewState.viewLeft.get();
            lengthAtMouseDown = viewState.viewRight.get() - viewState.viewLeft.get();
            // Unlike in recordMouseDown the cursor is not clamped to the view here, so this can
            // lie outside the bar.
            cursorXAtMouseDown = timeToX (viewState.cursorPosition.get());
            scrollInsteadOfMove = false;
            // Paired with the call in mouseUp that passes false; both depend on draggingCursor.
            edit.getTransportControl().setUserDragging (true);
            viewLengthAtDragStart = viewState.viewRight.get() - viewState.viewLeft.get();

            // With scrubbing on the cursor jumps to the mouse at once; otherwise it waits for the
            // first drag or the release.
            if (isTimelineScrubbingOn != nullptr && isTimelineScrubbingOn())
            {
                zoomWhileScrubbing = e.mods.isShiftDown() || e.mods.isAltDown();
                setCursorFromMouse (e.x, Mods::isCtrl (e.mods) || Mods::isCommand (e.mods));
            }
        }

        return;
    }

    draggingCursor = false;
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void TimeBar::mouseDrag (const juce::MouseEvent& e)
{
    const double view0 = viewState.viewLeft.get(), view1 = viewState.viewRight.get();
    const double length = view1 - view0;

    if (markingRegion)
    {
        const double t = snapIfWanted (xToTime (e.x), e.mods);
        // Ordered with min and max, so the region can be dragged out to either side of its
        // starting point.
        viewState.setMarkedRegion (std::min (t, markStartTime), std::max (t, markStartTime));

        // Keeps the dragged edge 5 % of the view away from the border by scrolling: in a view of
        // 10 to 30 s the margin is 1 s, so dragging to 29.5 s moves the view to 10.5 to 30.5 s.
        const double m = 0.05 * length;

        if (t + m > view1)
            viewState.setVisibleTimeRange (true, t + m - length, t + m);
        else if (t - m < view0)
            viewState.setVisibleTimeRange (true, t - m, t - m + length);

        return;
    }

    if (draggingCursor)
    {
        setCursorFromMouse (e.x, Mods::isCtrl (e.mods) || Mods::isCommand (e.mods));

        const bool scrubbing = isTimelineScrubbingOn != nullptr && isTimelineScrubbingOn();
        double n = viewLengthAtDragStart;

        if (! scrubbing || zoomWhileScrubbing)
        {
            // Only the distance outside the bar counts, so moving up or down within it does not
            // zoom.
            const int dy = e.y < 0 ? e.y : (e.y < getHeight() ? 0 : e.y - getHeight());
            // Each 100 pixels below the bar halve the view's length and each 100 above double it.
            // The length at the start of the drag is the base, so coming back into the bar
            // restores the first zoom.
            n = viewLengthAtDragStart * std::pow (2.0, -0.01 * dy);
        }

        const double c = viewState.cursorPosition.get();
        // The cursor's share of the view, kept constant through the zoom: in a view of 10 to 30 s
        // a cursor at 15 s has 0.25, and a new length of 10 s gives 12.5 to 22.5 s.
        const double f = length > 0.0 ? (c - view0) / length : 0.0;
        viewState.setVisibleTimeRange (true, c - f * n, c + (1.0 - f) * n);
        return;
    }

    const bool zoomDrag = e.mods.isRightButtonDown() || e.mods.isCtrlDown();

    if (! zoomDrag && ! e.mods.isAltDown())
    {
        if (! mouseDownActive)
            return;

        if (e.x != lastDragX)
        {
            // Measured from the mouse-down and not from the previous event, so rounding does not
            // add up over a long drag.
            const double s = (mouseDownX - e.x) * visibleLength / std::max (1, getWidth()) + viewLeftAtMouseDown;
            setViewKeepingLength (s, lengthAtMouseDown);
        }
        else if (e.y == lastDragY)
        {
            return;
        }

        lastDragX = e.x;
        lastDragY = e.y;
        return;
    }

    if (zoomDrag && mouseDownActive && e.x != lastDragX)
    {
        const int c = cursorXAtMouseDown;
        // The pointer must stay more than 10 pixels from the cursor, on the side where the drag
        // began. This keeps the divisor below away from zero and the scale positive on either
        // side.
        const bool sameSide = (e.x > c + 10 && mouseDownX > c + 10) || (e.x < c - 10 && mouseDownX < c - 10);

        if (! sameSide)
            return;

        lastDragX = e.x;
        // Seconds per pixel that put the grabbed time under the pointer and leave the cursor where
        // it is. With 1000 pixels for 10 to 30 s, the cursor at 20 s (pixel 500) and 25 s dragged
        // from pixel 750 to 1000, the scale is 0.01 and the view becomes 15 to 25 s.
        const double s = (timeAtMouseDown - cursorTimeAtMouseDown) / (e.x - c);
        viewState.setVisibleTimeRange (true, timeAtMouseDown - e.x * s, cursorTimeAtMouseDown + (getWidth() - c) * s);
    }
}

void TimeBar::mouseUp (const juce::MouseEvent& e)
{
    if (draggingCursor && mouseDownActive)
    {
        edit.getTransportControl().setUserDragging (false);
        setCursorFromMouse (e.x, Mods::isCtrl (e.mods) || Mods::isCommand (e.mods));
        // Cleared only after the last setCursorFromMouse, which does nothing once the flag is off.
        mouseDownActive = false;
    }

    draggingCursor = false;
    markingRegion = false;
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);

    // A right-click or ctrl-click that did not move: the display and timecode menu, with
    // its zoom items.
    if ((Mods::isPopupClick (e.mods) || e.mods.isCtrlDown()) && ! e.mouseWasDraggedSinceMouseDown())
        if (auto* tab = findParentComponentOfClass<EditTab>())
            EditTabMenus::showTimecodeMenu (*tab, true, true);
}

//==============================================================================
void TimeBar::paint (juce::Graphics& g)
{
    const auto background = schemeColours.containerBackground;
    const auto text = contrastOn (background);

    // The layers go from back to front: background, fade curves, grid with labels, then markers.
    g.fillAll (background);
    paintFades (g, background);
    g.setFont (font);
    paintGrid (g, background, text);

    if (viewState.markerMode.get() == 2)
        paintMarkers (g, text);
}

void TimeBar::paintFades (juce::Graphics& g, juce::Colour background)
{
    // Both fades are stored on the master volume's node; without that node there is nothing to
    // draw.
    const auto master = edit.state.getChildWithName (ModelIds::MASTERVOLUME);

    if (! master.isValid())
        return;

    const auto clip = g.getClipBounds();
    const float h = (float) getHeight();
    g.setColour (background.overlaidWith (contrastOn (background).withAlpha (0.5f)));

    // Gives the level from 0 to 1 for progress t through a fade. All four shapes run from 0 to 1;
    // halfway, type 2 is at 0.71, type 3 at 0.29, and type 4, which blends the two, at 0.5.
    const auto shape = [] (int type, double t)
    {
        const double pi2 = juce::MathConstants<double>::halfPi;

        switch (type)
        {
            case 2:  return std::sin (t * pi2);
            case 3:  return 1.0 - std::cos (t * pi2);
            case 4:  return (1.0 - t) * (1.0 - std::cos (t * pi2)) + t * std::sin (t * pi2);
            default: return t;
        }
    };

    const auto stroke = [&g] (const juce::Path& p)
    {
        g.strokePath (p, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    };

    const double fadeIn = master.getProperty (ModelIds::fadeIn, 0.0);

    if (fadeIn > 0.0)
    {
        const float x0 = (float) timeToX (0.0), x1 = (float) timeToX (fadeIn);
        const int type = master.getProperty (ModelIds::fadeInType, 1);

        // Skips a fade that ends left of the repainted area; the 4 pixels leave room for the
        // stroke's width.
        if (x1 > clip.getX() - 4)
        {
            juce::Path p;

            if (type == 1)
            {
                p.startNewSubPath (x0, h - 2.0f);
                p.lineTo (x1, 0.0f);
            }
            else
            {
                p.startNewSubPath (x0, h);
                // Steps of 4 % of the fade's width but at least 3 pixels: 8 for a fade of 200
                // pixels, 3 for one of 50. The minimum also keeps the loop moving.
                const float step = std::max (0.04f * (x1 - x0), 3.0f);

                for (float x = x0; x < x1; x += step)
                    p.lineTo (x, (h - 2.0f) * (float) (1.0 - shape (type, (x - x0) / (x1 - x0))));

                // The steps rarely land exactly on the end, so the curve is closed off at the full
                // level here.
                p.lineTo (x1, 0.0f);
            }

            stroke (p);
        }
    }

    const double fadeOut = master.getProperty (ModelIds::fadeOut, 0.0);

    if (fadeOut > 0.0)
    {
        // The fade-out is anchored to the end of the edit and traced backwards from there, so the
        // same shapes serve mirrored: in an edit of 60 s with a fade of 5 s the curve rises from
        // 60 s back to 55 s.
        const double end = edit.getLength();
        const float xs = (float) timeToX (end - fadeOut), xe = (float) timeToX (end);
        const int type = master.getProperty (ModelIds::fadeOutType, 1);

        if (xs < clip.getRight() + 4)
        {
            juce::Path p;

            if (type == 1)
            {
                p.startNewSubPath (xe, h - 2.0f);
                p.lineTo (xs, 0.0f);
            }
            else
            {
                p.startNewSubPath (xe, h);
                const float step = std::max (0.04f * (xe - xs), 3.0f);

                for (float x = xe; x > xs; x -= step)
                    p.lineTo (x, (h - 2.0f) * (float) (1.0 - shape (type, (xe - x) / (xe - xs))));

                p.lineTo (xs, 0.0f);
            }

            stroke (p);
        }
    }
}

// Works in two passes: the first collects the ticks and the smallest gap at each level, the second
// labels the lines of the finest level that leaves room for the text.
void TimeBar::paintGrid (juce::Graphics& g, juce::Colour background, juce::Colour text)
{
    if (getWidth() <= 0 || getHeight() <= 0 || visibleLength <= 0.0)
        return;

    const auto clip = g.getClipBounds();
    const int h = getHeight();
    viewState.getSecondsPerPixel (getWidth());
    const auto base = viewState.getBestSnapType();
    const int baseLevel = base.getEffectiveLevel();
    auto& tempo = edit.getTempoSequence();

    // Zero in lastX means that no line has been seen yet, so gaps are measured only from lines
    // right of the bar's left edge. A level with fewer than two such lines keeps the large gap and
    // counts as roomy.
    int lastX[8] = {}, minGap[8];
    std::fill (std::begin (minGap), std::end (minGap), 65535);

    struct Group { int level; juce::RectangleList<float> ticks; };
    std::vector<Group> groups;

    const auto tickHeight = [h] (int d) { return std::min (2 * d + 5, h / 2); };

    {
        SnapLineIterator lines (tempo, base, xToTime (-(labelWidth + 1)));

        // The bound ends the loop even if the lines never get past the right edge.
        for (int guard = 0; guard < 100000; ++guard)
        {
            const double t = lines.next();
            const int x = timeToX (t);
            const int d = lines.getLineLevel().getEffectiveLevel() - baseLevel;

            // Goes 200 pixels past the repainted area, so that gaps between widely spaced lines
            // can be measured too.
            if (x > clip.getRight() + 200)
                break;

            if (d >= 0 && d <= 7)
                for (int k = 0; k <= d; ++k)
                {
                    if (lastX[k] > 0)
                        minGap[k] = std::min (minGap[k], x - lastX[k]);

                    lastX[k] = x;
                }

            if (x < clip.getRight() && d >= 0)
            {
                // Ticks are gathered by level, so that each level needs one colour and one fill.
                auto group = std::find_if (groups.begin(), groups.end(), [d] (const Group& gr) { return gr.level == d; });

                if (group == groups.end())
                {
                    groups.push_back ({ d, {} });
                    group = groups.end() - 1;
                }

                const int th = tickHeight (d);
                group->ticks.addWithoutMerging ({ x - 0.5f, (float) (h - th), 1.0f, (float) th });
            }
        }
    }

    for (auto& group : groups)
    {
        g.setColour (overlaid (background, text, 0.2f + 0.15f * group.level));
        g.fillRectList (group.ticks);
    }

    // Used when none of the levels 0 to 3 has room. With gaps of 20, 80 and 320 pixels and labels
    // 70 wide, the loop stops at level 1.
    int labelLevel = 4;

    for (int k = 0; k < 4; ++k)
        if (minGap[k] > labelWidth)
        {
            labelLevel = k;
            break;
        }

    // Starts a label's width before the repainted area, because a label that begins left of it can
    // reach into it.
    SnapLineIterator labels (tempo, base, xToTime (clip.getX() - labelWidth - 1));

    for (int guard = 0; guard < 100000; ++guard)
    {
        const double t = labels.next();
        const int x = timeToX (t);

        if (x > clip.getRight())
            break;

        const int d = labels.getLineLevel().getEffectiveLevel() - baseLevel;

        if (d < labelLevel)
            continue;

        const int th = tickHeight (d);
        // The labelled ticks are drawn again over the fainter ones of the first pass; from two
        // levels above labelLevel they have the full text colour.
        g.setColour (overlaid (background, text, 0.5f + 0.25f * (d - labelLevel)));
        g.fillRect (x - 0.5f, (float) (h - th), 1.0f, (float) th);
        // Labels shrink by 8 % for each level below 5: level 5 and above use the full size, level
        // 1 uses 68 %.
        g.setFont (font.withHeight (font.getHeight() * std::min (1.0f, 1.0f - 0.08f * (5 - d))));
        g.drawSingleLineText (labels.getLabel(), x, h - th - 3);
    }

    g.setFont (font);
}

void TimeBar::paintMarkers (juce::Graphics& g, juce::Colour text)
{
    static const juce::uint32 hueColours[] = { 0xFFFF4C4C, 0xFFC5D962, 0xFF93D962, 0xFF41D980, 0xFF4CC3FF,
                                               0xFF4C88FF, 0xFF9D62D9, 0xFFD9418D, 0xFFD941A5 };
    const float h = (float) getHeight();
    const juce::Font markerFont (0.35f * h);

    for (auto* marker : MarkerManager (edit).getMarkers())
    {
        const float x = (float) (getWidth() * (marker->getStartTime() - startTime) / visibleLength);

        // Written as a negated range test so that a position that is not a number, as an empty
        // view can give, is skipped as well. The 10 pixels keep flags that are partly outside the
        // bar.
        if (! (x > -10.0f && x < getWidth() + 10.0f))
            continue;

        const auto label = juce::String (marker->getMarkerID());
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (markerFont, label, 0.0f, 0.0f);
        const auto bounds = glyphs.getBoundingBox (0, -1, true);
        const float tw = bounds.getWidth(), th = bounds.getHeight();

        // The flag is centred on the marker's time and at least a fifth of the bar's height wide,
        // so that a narrow number still gets a visible body.
        const float bw = std::max (tw, 0.2f * h), bl = x - bw / 2.0f, top = 0.35f * h, bottom = top + th;
        const bool curved = marker->getSyncType() == 1;

        juce::Path flag;
        flag.startNewSubPath (bl - 1.0f, top);
        flag.lineTo (bl + bw + 1.0f, top);

        if (curved)
            flag.quadraticTo (bl + bw + 7.0f, top + th / 2.0f, bl + bw + 1.0f, bottom);
        else
            flag.lineTo (bl + bw + 1.0f, bottom);

        flag.lineTo (x + 4.0f, bottom);
        // The tip points at the marker's exact position, 9 pixels below the body.
        flag.lineTo (x, bottom + 9.0f);
        flag.lineTo (x - 4.0f, bottom);
        flag.lineTo (bl - 1.0f, bottom);

        if (curved)
            flag.quadraticTo (bl - 7.0f, top + th / 2.0f, bl - 1.0f, top);

        flag.closeSubPath();

        // Maps the hue to the nearest table entry: 0.6 gives 5.4 and so entry 5. A hue close to 1
        // rounds to 9, which is outside the table, and is drawn white.
        const int index = juce::roundToInt (marker->getColour().getHue() * 9.0f);
        g.setColour (juce::isPositiveAndBelow (index, 9) ? juce::Colour (hueColours[index]) : juce::Colours::white);
        g.fillPath (flag);

        g.setColour (text);
        g.setFont (markerFont);
        g.drawText (label, juce::Rectangle<float> (bl, top, bw, th).toNearestInt(), juce::Justification::centred, false);
    }

    // Puts back the bar's own font after the smaller marker font.
    g.setFont (font);
}
