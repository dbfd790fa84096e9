// The warp-marker editor: drawing the source in warped time, and editing its markers.

#include "WarpTimeComponent.h"
#include "../ColourScheme.h"
#include "../QuorvelleLookAndFeel.h"
#include "../mainwindow/EditTab.h"
#include "../mainwindow/menus/EditTabMenus.h"
#include "../widgets/MenuHelpers.h"
#include "../../misc/Mods.h"

#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/edit/quorvelle_EditMidiSync.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/loops/quorvelle_LoopInfo.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

using namespace quorvelle_engine;

namespace
{
    /** A marker or transient is under the mouse when its x is less than this far away. */
    constexpr double hitDistance = 6.0;

    /** The role of the private edit: not live, no proxies, no external plug-ins. */
    constexpr int privateEditRole = Edit::roleNotLiveEdit | Edit::roleNoProxies | Edit::roleNoExternalPlugins;
}

//==============================================================================
int WarpTimeComponent::ViewContext::getMarkerSize()
{
    // The side of a marker's square in pixels. The constructor reads it once, so a later change
    // does not reach an open editor.
    return 10;
}

//==============================================================================
WarpTimeComponent::WarpTimeComponent (WarpTimeManager& m, ViewContext* c, const LoopInfo& loopInfo)
    : edit (m.edit), warpTimeManager (m), viewContext (c),
      privateEdit (std::make_unique<Edit> (ProjectItemID::createNewID (0), privateEditRole, nullptr, 1)),
      viewState (privateEdit->getViewState()),
      timeBar (viewState),
      headerHeight (c->getHeaderHeight()),
      markerSize (c->getMarkerSize())
{
    CRASH_TRACER;
    // The bar covers the header, where markers are edited, so its mouse events have to fall
    // through to this component.
    timeBar.setInterceptsMouseClicks (false, false);

    // Made even when the context does not show it, because resized and the destructor use it
    // without a check.
    zoomBar = std::make_unique<ZoomBar> (viewState, warpTimeManager);

    // A square with a point at the bottom, in unit coordinates.
    markerShape.startNewSubPath (0.0f, 0.0f);
    // The shape is 1 wide and 1.2 high; getMarkerGlyph relies on this ratio when it fits the shape
    // into its box.
    markerShape.lineTo (1.0f, 0.0f);
    markerShape.lineTo (1.0f, 1.0f);
    markerShape.lineTo (0.5f, 1.2f);
    markerShape.lineTo (0.0f, 1.0f);
    markerShape.closeSubPath();

    // Markers may lie anywhere, so the view may start anywhere.
    viewState.clampViewStart = false;

    // A ValueTree copy shares its data with the original, so what is written here, such as the
    // warp end time, lands in the manager's own state.
    settingsState = warpTimeManager.state;

    if (settingsState.hasProperty (ModelIds::timecodeFormat))
        EditMidiSync::setTimecodeFormat (*privateEdit, (int) settingsState.getProperty (ModelIds::timecodeFormat));

    // The private edit's bars and beats follow the source's beats. A source without a
    // length or beats gives no tempo, and the edit keeps its own.
    const double sourceLength = warpTimeManager.getSourceLength();

    if (auto* tempo = privateEdit->getTempoSequence().getTempo (0))
    {
        // For example, 8 beats in 4 seconds give 120 bpm. A zero length gives infinity, or NaN
        // when there are no beats either, and the test below rejects both.
        const double bpm = loopInfo.getNumBeats() / sourceLength * 60.0;

        if (std::isfinite (bpm) && bpm > 0.0)
            tempo->set (tempo->getStartBeat(), bpm, tempo->getCurve(), false);
    }

    // The saved range is used only when both ends are there; otherwise the whole source is shown.
    if (settingsState.hasProperty (ModelIds::viewleft) && settingsState.hasProperty (ModelIds::viewright))
        viewState.setVisibleTimeRange (false, settingsState.getProperty (ModelIds::viewleft),
                                       settingsState.getProperty (ModelIds::viewright));
    else
        viewState.setVisibleTimeRange (false, 0.0, sourceLength);

    if (viewContext->showsTimeBar())
        addAndMakeVisible (timeBar);

    if (viewContext->showsZoomBar())
        addAndMakeVisible (*zoomBar);

    // The range was set above without any message from the zoom bar, so the thumbnail and the view
    // are brought up to date by hand.
    zoomBar->addChangeListener (this);
    updateThumbnail();
    viewRangeChanged();
}

WarpTimeComponent::~WarpTimeComponent()
{
    CRASH_TRACER;

    // The view is stored with no undo manager, so closing the editor adds no undo step.
    if (viewContext->savesViewSettings())
    {
        settingsState.setProperty (ModelIds::timecodeFormat, EditMidiSync::getTimecodeFormat (*privateEdit), nullptr);
        settingsState.setProperty (ModelIds::viewleft, viewState.viewLeft.get(), nullptr);
        settingsState.setProperty (ModelIds::viewright, viewState.viewRight.get(), nullptr);
    }

    zoomBar->removeChangeListener (this);
}

//==============================================================================
double WarpTimeComponent::timeToX (double t) const
{
    // Linear and unclamped: with a view of 2 to 6 and 400 pixels, time 3 gives 100 and time 1
    // gives -100, so callers have to handle positions off screen. The view must have a length
    // other than zero.
    const double l = viewState.viewLeft.get(), r = viewState.viewRight.get();
    return (t - l) * getWidth() / (r - l);
}

// The inverse of timeToX: in the same view, x = 100 gives 3. The component must have a width.
double WarpTimeComponent::xToTime (double x) const
{
    const double l = viewState.viewLeft.get(), r = viewState.viewRight.get();
    return l + (r - l) * x / getWidth();
}

// The lowest index wins when several markers are within reach; -1 means none. Distance is measured
// in pixels, so the reach in seconds shrinks as the view zooms in.
int WarpTimeComponent::findMarkerAt (double x) const
{
    for (int i = 0; i < warpTimeManager.getNumMarkers(); ++i)
        if (std::abs (timeToX (warpTimeManager.getMarker (i)->warpTime) - x) < hitDistance)
            return i;

    return -1;
}

//==============================================================================
void WarpTimeComponent::updateThumbnail()
{
    const auto file = warpTimeManager.getSourceFile();

    // A hash of 0 stands for no source file, so there is nothing to draw and the old thumbnail
    // goes.
    if (file.hash == 0)
    {
        thumbnail.reset();
        repaint();
        return;
    }

    // A thumbnail follows one file: another file gets a thumbnail of its own.
    if (thumbnail == nullptr || thumbnail->file.hash != file.hash)
    {
        // Lets go of the old thumbnail first; assignment alone would build the new one while the
        // old still existed.
        thumbnail.reset();
        thumbnail = std::make_unique<SmartThumbnail> (file, *this, &edit);
        repaint();
    }
}

// Brings the grid, both bars and the drawing in line with the range held in viewState. Code that
// moves the view has to call this afterwards, as the wheel, drag and clamp code does.
void WarpTimeComponent::viewRangeChanged()
{
    const double l = viewState.viewLeft.get(), r = viewState.viewRight.get();

    // The snap grid suits the zoom.
    viewState.getSecondsPerPixel (getWidth());

    if (viewContext->showsTimeBar())
    {
        timeBar.updateVisibleRange();
        timeBar.repaint();
    }

    if (viewContext->showsZoomBar() && warpTimeManager.getNumMarkers() > 0)
    {
        // The bar's limits take in time 0, the outer markers and the warp end, whichever lies
        // furthest out, so each of them can be scrolled to.
        const double lo = std::min (0.0, warpTimeManager.getMarker (0)->warpTime);
        const double hi = std::max ({ warpTimeManager.getWarpEndMarkerTime(),
                                      warpTimeManager.getMarker (warpTimeManager.getNumMarkers() - 1)->warpTime, lo });
        // No notification is sent, because scrollBarMoved would answer by setting the view again
        // from inside this update.
        zoomBar->scrollBar.setRangeLimits (lo, hi, juce::dontSendNotification);
        zoomBar->scrollBar.setCurrentRange (l, std::max (l, r) - l, juce::dontSendNotification);
    }

    repaint();
}

// Adjusts one side per call, the left one first. With the first marker at 1, a view of -2 to 8
// becomes 0 to 8; with the first marker at -3, a view of -5 to 8 becomes -3 to 8. The right side
// is looked at only when the left needed nothing.
void WarpTimeComponent::clampViewToMarkers()
{
    const int n = warpTimeManager.getNumMarkers();

    if (n > 0)
    {
        const double l = viewState.viewLeft.get(), r = viewState.viewRight.get();
        const double first = warpTimeManager.getMarker (0)->warpTime;

        if (l < first)
        {
            viewState.setVisibleTimeRange (false, std::min (first, 0.0), r);
        }
        else
        {
            // The furthest of the warp end, the source's end and the last marker, so shortening
            // one of them does not hide the others.
            const double limit = std::max ({ warpTimeManager.getWarpEndMarkerTime(), warpTimeManager.getSourceLength(),
                                             warpTimeManager.getMarker (n - 1)->warpTime });

            if (r > limit)
                viewState.setVisibleTimeRange (false, l, limit);
        }
    }

    viewRangeChanged();
}

//==============================================================================
void WarpTimeComponent::updateHover (const juce::MouseEvent& e)
{
    const int y = e.getPosition().y;
    const double mouseX = e.position.x;
    int marker = -1, transient = -1;

    // The header has two lanes. At a height of 30, y 15 to 29 holds markers and transients, and y
    // 0 to 14 sets the warp end.
    if (headerHeight / 2 <= y && y < headerHeight)
    {
        const double l = viewState.viewLeft.get(), r = std::max (l, viewState.viewRight.get());
        const auto transients = warpTimeManager.getTransientTimes();

        for (int i = 0; i < transients.size(); ++i)
        {
            const double w = warpTimeManager.sourceTimeToWarpTime (transients.getUnchecked (i));

            // Stopping here relies on the transients being in ascending order, also once warped.
            if (w > r)
                break;

            if (w >= l && std::abs (timeToX (w) - mouseX) < hitDistance)
            {
                transient = i;
                break;
            }
        }

        // Looked up apart from the transient, so both may be set at once. Mouse-down and the
        // painting give the marker precedence.
        marker = findMarkerAt (mouseX);
    }

    // The cast makes a negative y a huge number, so one comparison excludes both positions above
    // the component and those below the lane.
    const bool inEndMarkerLane = (unsigned int) y < (unsigned int) (headerHeight / 2);

    if (marker != hoveredMarker || transient != hoveredTransient || inEndMarkerLane != mouseInEndMarkerLane)
    {
        hoveredMarker = marker;
        hoveredTransient = transient;
        mouseInEndMarkerLane = inEndMarkerLane;
        // The strip goes 5 pixels below the header because the markers' points do. At size 10 an
        // enlarged marker ends about 3.2 pixels below it.
        repaint (0, 0, getWidth(), headerHeight + 5);
        updateMouseCursor();
    }
}

void WarpTimeComponent::mouseMove (const juce::MouseEvent& e)     { updateHover (e); }
void WarpTimeComponent::mouseEnter (const juce::MouseEvent& e)    { updateHover (e); }
void WarpTimeComponent::mouseExit (const juce::MouseEvent& e)     { updateHover (e); }

juce::MouseCursor WarpTimeComponent::getMouseCursor()
{
    if (mouseInEndMarkerLane)
        return juce::MouseCursor::IBeamCursor;

    if (hoveredMarker != -1)
        return juce::MouseCursor::LeftRightResizeCursor;

    return juce::MouseCursor::NormalCursor;
}

// Inner markers are removed. The first and last one bound the warped range and stay; they are
// moved back to their own source time instead, which can shrink the range, hence the clamp.
void WarpTimeComponent::resetOrRemoveMarkerAt (double x)
{
    const int index = findMarkerAt (x);
    const int n = warpTimeManager.getNumMarkers();

    if (index < 0)
        return;

    auto* marker = warpTimeManager.getMarker (index);

    if (index == 0 || index == n - 1)
    {
        warpTimeManager.moveMarker (index, marker->sourceTime);
        clampViewToMarkers();
    }
    else
    {
        // The copy holds its own reference to the tree node, so the removal does not depend on the
        // marker object, which may go with its state.
        auto markerState = marker->state;
        markerState.getParent().removeChild (markerState, &edit.getUndoManager());
    }
}

void WarpTimeComponent::mouseDown (const juce::MouseEvent& e)
{
    CRASH_TRACER;

    // A popup click changes nothing here; mouseUp answers it with a menu.
    if (Mods::isPopupClick (e) || e.y > headerHeight)
        return;

    if (warpTimeManager.isWarpEndMarkerEnabled() && e.y < headerHeight / 2)
    {
        const int n = warpTimeManager.getNumMarkers();
        // Shift puts the warp end exactly on the last marker; otherwise it goes where the mouse
        // is. Times of 0 or less are ignored and leave the old end in place.
        const double t = e.mods.isShiftDown() && n > 0 ? warpTimeManager.getMarker (n - 1)->warpTime : xToTime (e.position.x);

        if (t > 0.0)
            settingsState.setProperty (ModelIds::warpEndMarkerTime, t, &edit.getUndoManager());

        clampViewToMarkers();
        return;
    }

    // The whole gesture is one undo step, and the playback graph is rebuilt once, after it.
    playbackHold.reset();
    // mouseUp lets go of the hold. The reset above comes first because a hold left over from an
    // earlier gesture would otherwise overlap with the new one.
    playbackHold = std::make_unique<TransportControl::ScopedRebuildHold> (edit.getTransportControl());
    edit.restartUndoTransactionTimer();

    if (e.mods.isShiftDown())
    {
        resetOrRemoveMarkerAt (e.position.x);
        // Removing a marker shifts the indices after it, so the hovered index has to be found
        // again.
        updateHover (e);
        repaint();
        return;
    }

    updateHover (e);

    // The click is on an existing marker. updateHover has just stored its index, and mouseDrag
    // moves that one.
    if (findMarkerAt (e.position.x) >= 0)
    {
        repaint();
        return;
    }

    // A new marker, on the transient under the mouse unless command is held. It does
    // not snap to the grid.
    double x = e.position.x;

    if (! Mods::isCommand (e) && hoveredTransient >= 0)
    {
        const auto transients = warpTimeManager.getTransientTimes();

        // The list is fetched anew, so an index found during the hover is checked against its
        // present size.
        if (juce::isPositiveAndBelow (hoveredTransient, transients.size()))
            x = timeToX (warpTimeManager.sourceTimeToWarpTime (transients.getUnchecked (hoveredTransient)));
    }

    const double warpTime = xToTime (x);
    // Taken from the mapping as it stands before the insertion, so the new marker pins what
    // already lies at that point. The warp changes only once the marker is moved.
    const double sourceTime = warpTimeManager.warpTimeToSourceTime (warpTime);
    int index = warpTimeManager.getNumMarkers();

    // Finds the first marker at or after the new time, which keeps the markers in ascending order.
    // With markers at 0, 2 and 4, time 3 gives index 2; a time past 4 keeps the index 3 and
    // appends.
    for (int i = 0; i < warpTimeManager.getNumMarkers(); ++i)
    {
        if (warpTimeManager.getMarker (i)->warpTime >= warpTime)
        {
            index = i;
            break;
        }
    }

    warpTimeManager.insertMarker (index, { sourceTime, warpTime });
    repaint();
    // Makes the new marker the hovered one, so that the same press can go on to drag it.
    updateHover (e);
    repaint();
}

void WarpTimeComponent::mouseDrag (const juce::MouseEvent& e)
{
    // The lane is judged by where the button went down, so a drag that leaves the header still
    // carries on.
    if (Mods::isPopupClick (e) || juce::roundToInt (e.mouseDownPosition.y) > headerHeight)
        return;

    double t = xToTime (e.position.x);

    // Ctrl or command is passed on as a request to invert snapping. Since this runs only with
    // snapping on, the clip context then leaves the time as it is.
    if (viewState.snapToTimecode.get())
        t = viewContext->snapTime (*this, Mods::isCtrl (e) || Mods::isCommand (e), t);

    if (warpTimeManager.isWarpEndMarkerEnabled() && juce::roundToInt (e.mouseDownPosition.y) < headerHeight / 2)
    {
        if (t > 0.0)
            settingsState.setProperty (ModelIds::warpEndMarkerTime, t, &edit.getUndoManager());

        repaint();
        return;
    }

    // The index comes from mouse-down and is not looked up again during the drag, so passing over
    // another marker does not switch to it.
    if (! juce::isPositiveAndBelow (hoveredMarker, warpTimeManager.getNumMarkers()))
        return;

    // The drag keeps coming while the mouse stands outside the component.
    juce::Desktop::getInstance().beginDragAutoRepeat (150);
    // The manager returns a time of its own, and the scrolling below follows that one, not the
    // mouse.
    t = warpTimeManager.moveMarker (hoveredMarker, t);

    const double l = viewState.viewLeft.get(), r = std::max (l, viewState.viewRight.get());

    // Scrolls just far enough to show the marker and keeps the length. In a view of 0 to 10, t =
    // 12 gives 2 to 12 and t = -1 gives -1 to 9. Nothing is clamped here; mouseUp does that.
    if (! (l <= t && t < r) && viewContext->canScrollView())
    {
        if (t >= r)
            viewState.setVisibleTimeRange (false, l + t - r, std::max (t, l + t - r));
        else
            viewState.setVisibleTimeRange (false, t, std::max (r + t - l, t));

        viewRangeChanged();
    }

    repaint();
}

void WarpTimeComponent::showMarkerMenu (double x)
{
    juce::PopupMenu m;
    addItemWithShortcut (m, TRANS("Remove marker"), 1, 0, nullptr, true);
    addItemWithShortcut (m, TRANS("Remove all markers"), 2, 0, nullptr, true);

    // Waits for the choice. A result other than 1 or 2, as when the menu is dismissed, changes
    // nothing.
    const int result = showMenuAtButtonUnderMouse (m);

    // Restarted only after a choice, so the menu's change becomes an undo step separate from
    // earlier edits.
    if (result == 1 || result == 2)
        edit.restartUndoTransactionTimer();

    if (result == 2)
        warpTimeManager.resetMarkers();
    else if (result == 1)
        resetOrRemoveMarkerAt (x);
}

void WarpTimeComponent::mouseUp (const juce::MouseEvent& e)
{
    CRASH_TRACER;
    // The menu test below needs the marker under the mouse as it is now, not as it was at the last
    // move.
    updateHover (e);

    if (e.position.y < (float) headerHeight)
    {
        if (e.mouseWasDraggedSinceMouseDown() || ! Mods::isPopupClick (e))
        {
            // Clamping waits for the release, so the view does not shift under the mouse while a
            // marker is dragged past the ends.
            clampViewToMarkers();
        }
        else if (e.position.y > (float) (headerHeight / 2) && hoveredMarker >= 0)
        {
            showMarkerMenu (e.position.x);
        }
        else if (viewContext->showsTimecodeMenu())
        {
            // An editor that is not inside an edit tab has no such menu, and the click does
            // nothing.
            if (auto* tab = findParentComponentOfClass<EditTab>())
                EditTabMenus::showTimecodeMenu (*tab, false, false);
        }
    }

    // Outside the header test on purpose: a drag may end below the header, and the hold has to go
    // then too, or the playback graph would stay held.
    playbackHold.reset();
    repaint();
}

void WarpTimeComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! viewContext->canScrollView() || warpTimeManager.getNumMarkers() == 0)
        return;

    const double lo = std::min (0.0, warpTimeManager.getMarker (0)->warpTime);
    const double hi = std::max ({ warpTimeManager.getMarker (warpTimeManager.getNumMarkers() - 1)->warpTime, lo,
                                  warpTimeManager.getWarpEndMarkerTime() });
    const double l = viewState.viewLeft.get(), r = std::max (l, viewState.viewRight.get()), length = r - l;

    // One unit of wheel movement is a quarter of the visible length, so zooming and scrolling feel
    // alike at each zoom level. With 10 seconds visible, deltaY = 0.4 gives -1, which zooms in to
    // 9 seconds.
    float dx = (float) (length * wheel.deltaX * 0.25);
    float dy = (float) -(length * wheel.deltaY * 0.25);
    float a = dy, b = dx;

    // The system turns a shift-wheel into a horizontal movement; that one zooms too.
    if (e.mods.isShiftDown() && dy == 0.0f && dx != 0.0f)
    {
        a = dx;
        b = dy;
    }

    // Only the larger movement counts, so a slightly slanted wheel gesture does not zoom and
    // scroll together. A tie zooms.
    const double zoom = std::abs (a) >= std::abs (b) ? a : 0.0;
    const double scroll = std::abs (b) > std::abs (a) ? b : 0.0;

    // Keeps the time under the mouse in place. With 10 seconds over 400 pixels, the mouse at 100
    // and zoom -1, the start moves on by 0.25; the mouse was at 2.5 seconds from the old start and
    // is now at 0.25 + 2.25.
    double start = l - e.position.x * zoom / std::max (1, getWidth()) - scroll;
    const double newLength = std::max (0.0, length + zoom);
    double end;

    // A view shorter than the full range is pushed back inside it: with limits 0 and 20 and length
    // 9, a start of 15 becomes 11. A longer one shows the whole range.
    if (hi - lo > newLength)
    {
        start = start < lo ? lo : std::min (hi - newLength, start);
        end = std::max (start + newLength, start);
    }
    else
    {
        start = lo;
        end = hi;
    }

    viewState.setVisibleTimeRange (false, start, end);
    viewRangeChanged();
}

//==============================================================================
void WarpTimeComponent::paint (juce::Graphics& g)
{
    const int width = getWidth(), height = getHeight();
    g.fillAll (viewContext->getBackgroundColour());

    // Limited to the component's height, so the waveform's height below never becomes negative.
    const int bandH = std::min (headerHeight, height);
    const auto header = viewContext->getHeaderColour();

    if (bandH > 0 && width > 0 && ! header.isTransparent())
    {
        g.setColour (header);
        g.fillRect (0, 0, width, bandH);
    }

    const int waveH = height - bandH;
    const double l = viewState.viewLeft.get(), r = viewState.viewRight.get(), right = std::max (l, r);
    const int numMarkers = warpTimeManager.getNumMarkers();

    if (thumbnail != nullptr)
    {
        g.setColour (viewContext->getWaveformColour());

        const bool left = viewContext->showsLeftChannel(), rightChannel = viewContext->showsRightChannel();
        // Two lanes need both channels shown and a source that has two. Otherwise one lane takes
        // the full height, and the left channel goes before the right.
        const bool twoLanes = left && rightChannel && thumbnail->getNumChannels() >= 2;

        // Each region between markers is drawn from its stretch of source, squeezed or
        // stretched to its warped width.
        double x = 0.0;

        for (auto region : warpTimeManager.getWarpTimeRegions ({ l, right }))
        {
            const double srcStart = warpTimeManager.warpTimeToSourceTime (region.getStart());
            const double srcEnd = warpTimeManager.warpTimeToSourceTime (region.getEnd());
            const double w = region.getLength() / (r - l) * width;
            // x stays a double across the regions and is rounded only here, so rounding errors do
            // not add up. The extra pixel covers gaps that rounding leaves between neighbours.
            const juce::Rectangle<int> area (juce::roundToInt (x), bandH, juce::roundToInt (w) + 1, waveH);

            if (twoLanes)
            {
                auto top = area.withHeight (waveH / 2);
                thumbnail->drawChannel (g, top, srcStart, srcEnd, 0, 1.0f);
                // The lower lane takes what the integer half leaves over: a height of 101 gives
                // lanes of 50 and 51.
                thumbnail->drawChannel (g, area.withTrimmedTop (top.getHeight()), srcStart, srcEnd, 1, 1.0f);
            }
            else if (left)
            {
                thumbnail->drawChannel (g, area, srcStart, srcEnd, 0, 1.0f);
            }
            else if (rightChannel)
            {
                thumbnail->drawChannel (g, area, srcStart, srcEnd, 1, 1.0f);
            }

            x += w;
        }

        // Flat lines where the warp time has no source audio: before the first marker,
        // and after the last one up to the warp end.
        if (numMarkers >= 2)
        {
            juce::Array<float> lanes;

            // The lines lie at the middle of each lane: at a quarter and three quarters of the
            // height for two lanes, at half for one.
            if (twoLanes)
                lanes.addArray ({ (float) (bandH + 0.25 * waveH), (float) (bandH + 0.75 * waveH) });
            else if (left || rightChannel)
                lanes.add ((float) (bandH + 0.5 * waveH));

            const double x1 = timeToX (warpTimeManager.getMarker (0)->warpTime);
            const double lastWarpTime = warpTimeManager.getMarker (numMarkers - 1)->warpTime;
            const double xL = timeToX (lastWarpTime);
            const double endTime = warpTimeManager.getWarpEndMarkerTime();

            for (auto y : lanes)
            {
                if (x1 > 0.0)
                    g.fillRect (juce::Rectangle<float> (0.0f, y - 0.5f, (float) x1, 1.0f));

                // Skipped when the last marker is off to the right, or when the warp end leaves no
                // room after it.
                if (juce::roundToInt (xL) <= width && endTime > lastWarpTime)
                    g.fillRect (juce::Rectangle<float> ((float) xL, y - 0.5f, (float) (timeToX (endTime) - xL), 1.0f));
            }
        }
    }

    // The line at warp time 0.
    if (l <= 0.0 && 0.0 < right)
    {
        // The same as timeToX (0): a view of -2 to 8 over 400 pixels gives 80. The test above
        // ensures that l and r differ.
        const double x0 = width * l / (l - r);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
        g.fillRect (juce::Rectangle<float> ((float) (x0 - 0.5), (float) headerHeight, 1.0f, (float) (height - headerHeight)));
    }

    // The transients, collected into one list and filled at once.
    if (waveH >= 1)
    {
        juce::RectangleList<float> lines;
        lines.ensureStorageAllocated (200);
        // Transients warped to before time 0 are not drawn, even where the view shows that
        // stretch.
        const double from = std::max (0.0, l);

        for (auto s : warpTimeManager.getTransientTimes())
        {
            const double w = warpTimeManager.sourceTimeToWarpTime (s);

            if (w >= from)
                lines.addWithoutMerging ({ (float) (timeToX (w) - 0.5), (float) bandH, 0.5f, (float) waveH });

            // As in updateHover, the early stop needs the transients in ascending order.
            if (w > r)
                break;
        }

        if (! lines.isEmpty())
        {
            g.setColour (schemeColours.contrastOnContainerColour.withAlpha ((juce::uint8) 0x4c));
            g.fillRectList (lines);
        }
    }
}

// Fits the unit shape into a box whose square part ends at the header's lower edge. With size 10
// and a header of 30 the box spans y 20 to 32, so the point hangs 2 pixels below. The enlarged
// form grows around the box's centre and keeps its x. Filled markers and the preview outline share
// this, so the preview matches the marker a click creates.
juce::Path WarpTimeComponent::getMarkerGlyph (double x, bool enlarged) const
{
    const float d = (float) markerSize, fh = 1.2f * d, top = (float) (headerHeight - markerSize);
    const juce::Rectangle<float> box ((float) x - d / 2.0f, top, d, fh);
    auto glyph = markerShape;
    glyph.applyTransform (markerShape.getTransformToScaleToFit (box, true, juce::Justification::centred));

    if (enlarged)
        glyph.applyTransform (juce::AffineTransform::scale (1.3f, 1.2f, (float) x, top + 0.6f * d));

    return glyph;
}

void WarpTimeComponent::paintOverChildren (juce::Graphics& g)
{
    // Markers are painted over the children because the time bar covers the header and would hide
    // them.
    const float d = (float) markerSize, fh = 1.2f * d, top = (float) (headerHeight - markerSize);
    const double l = viewState.viewLeft.get(), right = std::max (l, viewState.viewRight.get());
    const bool pressed = isMouseButtonDown();
    const auto contrast = schemeColours.contrastOnContainerColour.withAlpha ((juce::uint8) 0xcc);
    bool anyEnlarged = false;

    for (int i = 0; i < warpTimeManager.getNumMarkers(); ++i)
    {
        const double warpTime = warpTimeManager.getMarker (i)->warpTime;

        if (warpTime < l)
            continue;

        // A marker is highlighted only while it is hovered with the button down. Hovering alone
        // enlarges it without the glow or the dashed guide line.
        const bool highlighted = i == hoveredMarker && pressed;
        const float x = (float) timeToX (warpTime);
        g.setColour (highlighted ? schemeColours.glow.withAlpha ((juce::uint8) 0xcc) : contrast);

        if (highlighted)
        {
            const float dashes[] = { 2.0f, 2.0f };
            g.drawDashedLine ({ x, top + fh, x, (float) getHeight() }, dashes, 2, 1.0f);
        }

        const bool enlarged = highlighted || i == hoveredMarker;
        anyEnlarged = anyEnlarged || enlarged;

        if (! g.getClipBounds().isEmpty())
            g.fillPath (getMarkerGlyph (x, enlarged));

        // Checked after drawing, so a marker just past the right edge still shows the part of its
        // glyph that reaches into view. Relies on the markers' ascending order.
        if (warpTime > right)
            break;
    }

    // Where a click would put a new marker: on the transient under the mouse.
    if (hoveredTransient >= 0 && ! anyEnlarged && ! Mods::isCommand (juce::ModifierKeys::getCurrentModifiers()))
    {
        // The outline is left out when a marker is enlarged, as a click would grab that marker,
        // and while command is held, as the new marker would then ignore the transient.
        const auto transients = warpTimeManager.getTransientTimes();

        if (juce::isPositiveAndBelow (hoveredTransient, transients.size()))
        {
            const double x = timeToX (warpTimeManager.sourceTimeToWarpTime (transients.getUnchecked (hoveredTransient)));
            g.setColour (contrast);
            g.strokePath (getMarkerGlyph (x, true), juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered,
                                                                          juce::PathStrokeType::butt));
        }
    }

    if (warpTimeManager.isWarpEndMarkerEnabled())
    {
        const float x = (float) timeToX (warpTimeManager.getWarpEndMarkerTime());

        // The flag reaches 10 pixels to the left of its line, so it can still be visible when the
        // line itself is just past the right edge.
        if (x - 12.0f < (float) getWidth())
        {
            g.setColour (schemeColours.glow);
            g.drawLine (x, 0.0f, x, (float) getHeight(), 2.0f);

            juce::Path flag;
            // A flag with its straight side on the line and its tip 10 pixels to the left, like
            // the mark-out flag of the edit window.
            flag.startNewSubPath (x - 5.0f, 0.0f);
            flag.lineTo (x, 0.0f);
            flag.lineTo (x, fh);
            flag.lineTo (x - 5.0f, fh);
            flag.lineTo (x - 10.0f, 0.6f * d);
            flag.closeSubPath();
            g.fillPath (flag);

            g.setColour (schemeColours.glow.contrasting (1.0f));
            g.setFont (9.0f);
            g.drawText ("O", juce::Rectangle<float> (x - 8.0f, 0.0f, 10.0f, fh), juce::Justification::centred, false);
        }
    }
}

void WarpTimeComponent::resized()
{
    timeBar.setBounds (0, 0, getWidth(), headerHeight);
    // The zoom bar lies over the bottom 10 pixels of the waveform; paint does not leave room for
    // it.
    const int z = std::min (getHeight(), 10);
    zoomBar->setBounds (0, getHeight() - z, getWidth(), z);
    // The snap grid and the bars depend on the width as well as on the range, so a resize counts
    // as a change of view.
    viewRangeChanged();
    viewState.getSecondsPerPixel (getWidth());
}

void WarpTimeComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The zoom bar has already set the new range in viewState; only the display has to catch up.
    viewRangeChanged();
}

//==============================================================================
WarpTimeComponent::ZoomBar::ZoomBar (EditViewState& vs, WarpTimeManager& m)
    : viewState (vs), warpTimeManager (m)
{
    scrollBar.setAutoHide (true);
    addAndMakeVisible (scrollBar);
    scrollBar.addListener (this);

    // Wheel movements over the bar reach the editor through this component.
    scrollBar.addMouseListener (this, true);
    // Limits to start with; the editor replaces them with ones based on the markers once it shows
    // the bar and there are markers.
    scrollBar.setRangeLimits (0.0, warpTimeManager.getSourceLength(), juce::dontSendNotification);
}

WarpTimeComponent::ZoomBar::~ZoomBar()
{
    // The bar is a member and outlives this body, so both registrations are undone while this
    // object is still whole.
    scrollBar.removeMouseListener (this);
    scrollBar.removeListener (this);
}

void WarpTimeComponent::ZoomBar::resized()
{
    scrollBar.setBounds (getLocalBounds());
}

void WarpTimeComponent::ZoomBar::scrollBarMoved (juce::ScrollBar*, double s)
{
    const double l = viewState.viewLeft.get(), r = viewState.viewRight.get();
    // Moves both ends by the same amount and so keeps the zoom: a view of 2 to 6 with s = 5
    // becomes 5 to 9.
    viewState.setVisibleTimeRange (false, s, std::max (l, r) + (s - l));

    // Change messages are delivered later and merged, so several quick moves may cost the editor a
    // single refresh.
    sendChangeMessage();
}

//==============================================================================
ClipBasedWarpTimeComponentContext::ClipBasedWarpTimeComponentContext (AudioClipBase& c) : clip (c) {}

juce::Colour ClipBasedWarpTimeComponentContext::getBackgroundColour()   { return schemeColours.background; }
// A transparent header makes paint skip the band, so the background runs up behind the markers.
juce::Colour ClipBasedWarpTimeComponentContext::getHeaderColour()       { return juce::Colours::transparentWhite; }

juce::Colour ClipBasedWarpTimeComponentContext::getWaveformColour()
{
    // Asks the default look-and-feel, as the context is given no component here. Another
    // look-and-feel gets a plain translucent white.
    if (auto* lf = dynamic_cast<QuorvelleLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        return lf->getClipWaveformColour (clip.getColour(), true, clip.isMuted());

    return juce::Colours::white.withAlpha (0.6f);
}

bool ClipBasedWarpTimeComponentContext::showsLeftChannel()      { return clip.isLeftChannelActive(); }
bool ClipBasedWarpTimeComponentContext::showsRightChannel()     { return clip.isRightChannelActive(); }

double ClipBasedWarpTimeComponentContext::snapTime (juce::Component& c, bool invert, double t)
{
    if (auto* w = dynamic_cast<WarpTimeComponent*> (&c))
        if (invert != w->viewState.snapToTimecode.get())
            return w->viewState.snapToBestGrid (t);

    return t;
}
