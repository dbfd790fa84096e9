// The track list of the edit window.
#include "TrackComponentHolder.h"
#include "TrackComponent.h"
#include "TrackItemHolder.h"
#include "InputDeviceComponent.h"
#include "MuteSoloComponent.h"
#include "TrackViewHelpers.h"
#include "../../commands/QuorvelleCommandManager.h"
#include "AdvancedComponentAnimator.h"
#include "StripWindow.h"
#include "TimeBar.h"
#include "../PredefinedGraphics.h"

#include "../ColourScheme.h"
#include "../DrawingHelpers.h"
#include "../KeptPictureInvalidator.h"
#include "../widgets/MenuHelpers.h"
#include "../mainwindow/EditTab.h"
#include "../mainwindow/HoverZones.h"
#include "../../misc/Mods.h"

#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

using namespace quorvelle_engine;
using namespace TrackViewHelpers;

// Both file-drop methods strip the asterisks, which leaves a list such as .wav;.aiff that
// hasFileExtension accepts. filesDropped then cuts out the exact text ";.mid;.midi" to get the
// audio types, so those two entries must stay next to each other, in this order, and not at the
// head of the list.
const char* const TrackComponentHolder::droppableExtensions
    = "*.wav;*.aiff;*.aif;*.ogg;*.mp3;*.mid;*.midi;*.flac;*.au;*.voc;*.caf;*.w64;*.rx2;*.rcy;*.rex";

static constexpr double slideLengthMs = 333.0;

//==============================================================================
TrackComponentHolder::MarquisComponent::MarquisComponent (TrackComponentHolder& o)  : owner (o)
{
    // resized() brings the fixed rows to the front of their siblings, so the rectangle has to be
    // always on top to stay visible over them.
    setAlwaysOnTop (true);
    setInterceptsMouseClicks (false, false);
}

void TrackComponentHolder::MarquisComponent::paint (juce::Graphics& g)
{
    g.fillAll (withAlphaByte (schemeColours.yellow, 0x4c));
}

//==============================================================================
TrackComponentHolder::TrackResizerComp::TrackResizerComp (Track& t, EditViewState& vs)
    : track (&t), viewState (vs)
{
    // paint() fills the whole strip, which an opaque component must do. The repaint on mouse
    // activity is what makes the hover glow appear and vanish, since paint() reads the mouse state
    // itself.
    setOpaque (true);
    setRepaintsOnMouseActivity (true);
}

// Records what mouseDrag measures from: the track's index, the y of the edge below it and its
// height. With Alt held neither method acts.
void TrackComponentHolder::TrackResizerComp::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isAltDown())
        return;

    trackIndex = getFlatTracks (track->edit).indexOf (track.get());

    if (auto* list = findParentComponentOfClass<TrackComponentHolder>())
        startBottom = list->getYForTrackIndex (trackIndex + 1);

    startHeight = EditViewState::getRowHeight (*track);
}

void TrackComponentHolder::TrackResizerComp::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isAltDown())
        return;

    // JUCE gives both points in the strip's present coordinates, so their difference remains the
    // distance the mouse has moved even though the strip itself moves as the track grows.
    const int dy = juce::roundToInt (e.position.y - e.mouseDownPosition.y);

    if (e.mods.isShiftDown() || e.mods.isCtrlDown() || Mods::isCommand (e) || e.mods.isRightButtonDown())
    {
        // Any of these modifiers turns the drag into a change of the whole view: it is asked to
        // bring the edge below this track to its y at the press plus the distance dragged. The
        // track's own height property is not written here.
        viewState.scrollToTrackIndex (trackIndex + 1, true, startBottom + dy);
        return;
    }

    const double h = EditViewState::limitHeight (*track, startHeight + dy);

    // The new height is derived from the height at the press, not from the last one, so rounding
    // does not add up. Writing only on a change means that dragging on past a height limit sets
    // the property no more.
    if (h != track->height.get())
        track->height = h;
}

juce::MouseCursor TrackComponentHolder::TrackResizerComp::getMouseCursor()
{
    if (juce::ModifierKeys::currentModifiers.isAltDown())
        return juce::MouseCursor::NormalCursor;

    return juce::MouseCursor::UpDownResizeCursor;
}

void TrackComponentHolder::TrackResizerComp::paint (juce::Graphics& g)
{
    auto c = schemeColours.background;

    // The strip under the last fixed track marks the border to the scrolling rows, so its contrast
    // colour takes precedence over the hover glow.
    if (isLastFixedTrack)
        c = c.overlaidWith (schemeColours.backgroundContrastColour.withMultipliedAlpha (0.5f));
    else if (isMouseOverOrDragging() && ! juce::ModifierKeys::currentModifiers.isAltDown())
        c = c.overlaidWith (withAlphaByte (schemeColours.glow, 0x80));

    fillRectOpaque (g, getLocalBounds(), c);
}

juce::String TrackComponentHolder::TrackResizerComp::getTooltip()
{
    return TRANS("Drag with the left button to resize a track.\nDrag with the right-button to rescale all the tracks") + "$trackresizer";
}

//==============================================================================
//==============================================================================
/** The time bar's view of a press on the list: a time window as wide as the timeline
    column, with x measured from the column's left edge.
*/
struct TrackComponentHolder::CursorGesture  : public TimeWindow
{
    using TimeWindow::TimeWindow;

    /** Records a press at x (column frame): the cursor and the view as they are now. */
    void press (const juce::MouseEvent& e, int x, int width)
    {
        // The width must be set before the conversions below, because the time window maps x to
        // time across its own width. The press time, cursor x and view range are all taken from
        // this one state, and zoom() later works from them rather than from the changing view.
        setSize (width, 1);
        updateVisibleRange();
        mouseDownActive = true;
        mouseDownX = lastDragX = x;
        mouseDownY = lastDragY = e.y;
        mouseDownScreenPos = e.getScreenPosition();
        timeAtMouseDown = xToTime (x);
        cursorTimeAtMouseDown = viewState.cursorPosition.get();
        cursorXAtMouseDown = timeToX (cursorTimeAtMouseDown);
        viewLeftAtMouseDown = viewState.viewLeft.get();
        lengthAtMouseDown = viewState.viewRight.get() - viewState.viewLeft.get();
    }

    void setScrollInsteadOfMove (bool b)    { scrollInsteadOfMove = b; }
    bool isActive() const noexcept          { return mouseDownActive; }
    void end()                              { mouseDownActive = false; }

    /** The time bar's zoom about the cursor for a drag to x. */
    void zoom (int x)
    {
        // The press and the current x must both lie more than 10 pixels from the cursor and on the
        // same side of it. That keeps the division below away from zero and the scale positive.
        const int c = cursorXAtMouseDown;

        if (! mouseDownActive || x == lastDragX
             || ! ((x > c + 10 && mouseDownX > c + 10) || (x < c - 10 && mouseDownX < c - 10)))
            return;

        lastDragX = x;
        // Solves for the view in which the cursor stays at its x and the pressed time follows the
        // mouse. With a width of 1000, the cursor at x 200 and 10 s, and a press at 300 and 12 s,
        // a drag to 400 gives s = 2 / 200 = 0.01 s per pixel. The view then runs from 12 - 4 = 8 s
        // to 10 + 8 = 18 s.
        const double s = (timeAtMouseDown - cursorTimeAtMouseDown) / (x - c);
        viewState.setVisibleTimeRange (true, timeAtMouseDown - x * s, cursorTimeAtMouseDown + (getWidth() - c) * s);
    }
};

//==============================================================================
TrackComponentHolder::TrackComponentHolder (Edit& e, EditViewState& vs, SelectionManager& sm)
    : TrackDragTarget (vs, e, sm), edit (e), viewState (vs), selectionManager (sm)
{
    // The fraction of the width at which the plug-in column starts, so a larger stored value makes
    // a narrower column. A value of 0 gives 0.4, 0.5 gives 0.675 and 1 gives 0.95; values outside
    // 0 to 1 are clamped.
    pluginColumnProportion = 0.4f + 0.55f * juce::jlimit (0.0f, 1.0f, vs.filterAreaWidth.get());
    // Runs from 0 for a hidden column to 1 for a fully open one. filtersChanged() moves it through
    // the values between during a slide, and resized() turns it into the lane's right edge.
    pluginColumnShown = vs.filtersVisible.get() ? 1.0f : 0.0f;
    setOpaque (true);
    setWantsKeyboardFocus (true);

    // The rows keep their pictures: what the list repaints is drawn again in them.
    KeptPictureInvalidator::setFor (*this, KeptPictureInvalidator::Reach::everyRepaint);
}

TrackComponentHolder::~TrackComponentHolder()
{
    // The zone was registered with the tab by registerPluginColumnHoverZone(), and its area refers
    // to this list, so it has to go before the list does. hoverZonesTab is set only in the list
    // that did the registering.
    if (hoverZonesTab != nullptr)
        if (auto* zones = hoverZonesTab->getHoverZones())
            zones->removeZone ("filters");

    marquee.reset();

    // Counting down keeps the indices still to be visited valid while elements are removed.
    for (int i = rows.size(); --i >= 0;)
        rows.remove (i);

    for (int i = resizers.size(); --i >= 0;)
        resizers.remove (i);
}

void TrackComponentHolder::setEditWindow (juce::Component* c)
{
    editWindow = c;
    // The left edge of the lanes depends on the edit window's width, so a new window needs a new
    // layout.
    resized();
}

juce::Component* TrackComponentHolder::getEditWindow() const
{
    // Falls back from the window that was set to the parent and then to the list itself, so the
    // result is never null and resized() can use its width unchecked.
    if (editWindow != nullptr)
        return editWindow.getComponent();

    if (auto* p = getParentComponent())
        return p;

    return const_cast<TrackComponentHolder*> (this);
}

TrackComponent* TrackComponentHolder::getRowFor (const Track* t) const
{
    // A linear search. It gives null for a track without a row, such as a hidden one, and
    // updateTracks() relies on that to know which rows to create.
    for (auto* r : rows)
        if (r->getTrack() == t)
            return r;

    return nullptr;
}

juce::Component* TrackComponentHolder::getResizer (int index) const noexcept
{
    return resizers[index];
}

//==============================================================================
void TrackComponentHolder::updateTracks()
{
    // Brings the rows into line with the edit: it drops rows whose track is gone or hidden,
    // creates missing ones and puts them in the flat track order. Throughout, rows[i] and
    // resizers[i] must belong to the same track, so each add, move and remove is done to both
    // arrays. resized() calls this on every layout, so it also runs for each frame of the column's
    // slide.
    CRASH_TRACER;
    auto& manager = *viewState.trackManager;

    for (int i = rows.size(); --i >= 0;)
    {
        auto* t = rows.getUnchecked (i)->getTrack();

        // The row's own reference keeps the track alive even after the edit has dropped it, so the
        // pointer can still be tested here. Membership comes first, so visibility is asked only of
        // tracks that are in the edit.
        if (! edit.containsTrack (t) || ! manager.isTrackVisible (*t))
        {
            rows.remove (i);
            resizers.remove (i);
        }
    }

    const auto all = getFlatTracks (edit);
    int k = 0;
    bool rowsChanged = false;

    for (auto* t : all)
    {
        auto* row = getRowFor (t);

        if (row == nullptr)
        {
            if (! manager.isTrackVisible (*t))
                continue;

            rowsChanged = true;

            row = rows.add (new TrackComponent (viewState, selectionManager, *t));
            addAndMakeVisible (row);

            auto* resizer = resizers.add (new TrackResizerComp (*t, viewState));
            addAndMakeVisible (resizer);
        }

        const int index = rows.indexOf (row);

        if (index != k)
        {
            // k is the place the row should have, counting only tracks with a row. If rows are A,
            // C and B becomes visible between them, B is added at index 2 while k is 1 and moves
            // to 1; C is then at 2 and already matches k. The limit keeps the target inside the
            // array.
            const int target = juce::jmin (k, rows.size() - 1);
            rows.move (index, target);
            resizers.move (index, target);
        }

        ++k;
    }

    for (auto* r : rows)
    {
        r->updateClipPositions (true);
        r->updateNameAndIndent();
        r->updateGhostTracks();
    }

    auto* lastFixed = getLastFixedTrack();

    // Worked out afresh for every strip, because showing, hiding or moving tracks can change which
    // fixed track is last.
    for (auto* r : resizers)
        r->isLastFixedTrack = r->track.get() == lastFixed;

    // New rows are laid out after this; the list shows them at its next paint.
    if (rowsChanged)
        repaint();
}

Track* TrackComponentHolder::getLastFixedTrack() const
{
    Track* result = nullptr;
    int visited = 0;

    for (auto* t : getFlatTracks (edit))
    {
        // Only the first five tracks of the flat order are looked at. Among them the last visible
        // marker or tempo track wins, and null means there is none.
        if (++visited > 5)
            break;

        if ((t->state.hasType (ModelIds::MARKERTRACK) || t->state.hasType (ModelIds::TEMPOTRACK))
             && viewState.trackManager->isTrackVisible (*t))
            result = t;
    }

    return result;
}

juce::Rectangle<int> TrackComponentHolder::getTrackAreaBounds() const
{
    // Each addition is limited to the space left, so the area's height cannot become negative.
    // Were timeBarHeight 30 in a list 100 high with a fixed row of 90, the row would add only 70,
    // giving a top of 100 and a height of 0.
    int top = juce::jmin (timeBarHeight, getHeight());

    if (auto* lastFixed = getLastFixedTrack())
        if (auto* row = getRowFor (lastFixed))
            top += juce::jmin (row->getHeight(), getHeight() - top);

    return { 0, top, getWidth(), getHeight() - top };
}

void TrackComponentHolder::clipPositionsChanged (Track* t)
{
    CRASH_TRACER;

    // A null track means every row. Passing false moves the clips only and leaves the warning,
    // plug-in tiles and LFO tiles as they are.
    for (auto* r : rows)
        if (t == nullptr || r->getTrack() == t)
            r->updateClipPositions (false);
}

void TrackComponentHolder::repaintAndUpdateClipPositions()
{
    repaint (clipLeft, 0, clipRight - clipLeft, getHeight());
    clipPositionsChanged (nullptr);
}

void TrackComponentHolder::refreshMuteSoloStates()
{
    if (auto* sm = SelectionManager::findSelectionManager (this))
        sm->notifySelectionContentChanged();

    for (auto* r : rows)
        if (auto* ms = r->getMuteSoloComponent())
            ms->updateAppearance();

    // Covers the visible part of the plug-in column, which is empty while the column is hidden
    // because clipRight then equals the width.
    repaint (clipRight, 0, getWidth() - clipRight, getHeight());
}

void TrackComponentHolder::refreshInputs()
{
    for (auto* r : rows)
    {
        // This can change the number of selectors, so it must come before the loop that counts and
        // refreshes them.
        r->updateInputComponents();

        for (int i = 0; i < r->getNumInputComponents(); ++i)
            r->getInputComponent (i)->updateInputInfo();
    }
}

void TrackComponentHolder::updateRecordingStrips()
{
    for (auto* r : rows)
        r->getTrackItemHolder().updateRecordingStrip();
}

void TrackComponentHolder::filtersChanged()
{
    const bool shown = viewState.filtersVisible.get();
    // The animator may call back after the list has been deleted. The callback captures this safe
    // pointer instead of this, and returns false once it is null.
    juce::Component::SafePointer<TrackComponentHolder> safeThis (this);

    AdvancedComponentAnimator::getInstance().animateValue (this, [safeThis, shown] (juce::Component* c, float v)
    {
        if (safeThis == nullptr || dynamic_cast<TrackComponentHolder*> (c) == nullptr)
            return false;

        // Opening follows a quarter sine, fast at first and settling at the end, while closing is
        // linear. At v = 0.5 an opening column is about 0.71 shown and a closing one 0.5.
        safeThis->pluginColumnShown = shown ? std::sin (v * juce::MathConstants<float>::halfPi) : 1.0f - v;
        safeThis->resized();

        // A row always spans the full width, so moving the lane's right edge does not change its
        // size, and setBounds() calls resized() only on a size change. Without this call the rows
        // would keep their old column layout during the slide.
        for (auto* r : safeThis->rows)
            r->resized();

        if (auto* p = safeThis->getParentComponent())
            p->resized();

        return true;
    }, (int) slideLengthMs, 1.0, 1.0);
}

//==============================================================================
void TrackComponentHolder::registerPluginColumnHoverZone()
{
    auto* tab = findParentComponentOfClass<EditTab>();
    auto* zones = tab != nullptr ? tab->getHoverZones() : nullptr;

    // resized() comes here each time, since the list may not yet sit inside a tab at its first
    // layout. Once the callbacks exist, later calls return here.
    if (zones == nullptr || zones->hasZoneCallbacks ("filters"))
        return;

    // Resting the mouse at the right edge slides the plug-in column in; leaving the
    // column slides it out again.
    hoverZonesTab = tab;
    zones->setShowFlagCallbacks ("filters", viewState.filtersVisible, []
    {
        return UserSettings::getInstance().sidePanelPosition.load() == UserSettings::right ? juce::String ("panel") : juce::String();
    });
}

void TrackComponentHolder::resized()
{
    registerPluginColumnHoverZone();

    const int width = getWidth();
    clipRight = width;
    pluginColumnWidth = 0;
    // The header takes 9 percent of the edit window's width, up to 100 pixels: a window of 800
    // gives 72, one of 1200 gives 100.
    clipLeft = juce::jmin (100, juce::roundToInt (0.09 * getEditWindow()->getWidth()));

    if (pluginColumnShown > 0.0f)
    {
        // The column keeps its full width and slides in from beyond the right edge. With a width
        // of 1000, a proportion of 0.675 and 0.4 shown, d is 675, the column is 325 wide and
        // clipRight is 675 + 195 = 870.
        const int d = juce::roundToInt (width * pluginColumnProportion);
        pluginColumnWidth = width - d;
        clipRight = d + juce::roundToInt ((width - d) * (1.0f - pluginColumnShown));
    }

    // Must come after the column edges are set and before the loop below, which needs a row and a
    // strip for each visible track.
    updateTracks();

    const auto ys = viewState.getTrackYs();
    const auto all = getFlatTracks (edit);
    double fixedY = 0;

    for (int i = 0; i < rows.size(); ++i)
    {
        auto* row = rows.getUnchecked (i);
        auto* resizer = resizers.getUnchecked (i);
        auto* t = row->getTrack();
        const double h = viewState.getShownHeight (*t);
        double y;

        if (t->isFixed())
        {
            // Fixed rows are stacked from the top by fixedY instead of taking their y from the
            // scrolled positions. They are brought to the front so that the other rows pass
            // beneath them; false leaves the keyboard focus alone.
            row->toFront (false);
            resizer->toFront (false);
            y = fixedY;
            fixedY += h;
        }
        else
        {
            const int index = all.indexOf (t);
            y = juce::isPositiveAndBelow (index, ys.size()) ? ys[index] : 0.0;
        }

        // The strip takes the last 2 pixels of the track's height. With y = 100 and h = 50 the row
        // covers 100 to 148 and the strip 148 to 150.
        row->setBounds (0, (int) y, width, (int) (h - 2));
        row->toBehind (resizer);
        resizer->setBounds (0, (int) (y + h - 2), width, 2);
    }

    if (hoverZonesTab != nullptr)
        if (auto* zones = hoverZonesTab->getHoverZones())
        {
            // Uses the place of the fully open column whatever the slide has reached. The first
            // area is a strip 20 pixels wide just beyond the list's right edge; the second is the
            // open column together with that strip.
            const int d = juce::roundToInt (width * pluginColumnProportion);
            zones->setZoneArea ("filters", *this, { width, 0, 20, getHeight() }, { d, 0, width - d + 20, getHeight() });
        }
}

//==============================================================================
double TrackComponentHolder::xToTime (int x)
{
    // x is in the list's coordinates, and clipLeft stands for the left end of the view. With
    // clipLeft at 100 and a timeline 800 wide showing 10 to 30 s, x = 500 gives 20 s. Positions
    // outside the lane give times outside the view, which the marquee's edge scrolling uses.
    return (x - clipLeft) * (viewState.viewRight.get() - viewState.viewLeft.get()) / getTimelineWidth() + viewState.viewLeft.get();
}

int TrackComponentHolder::timeToX (double t)
{
    // The lower limit avoids a division by zero when the view has no length.
    const double len = juce::jmax (1.0e-9, viewState.viewRight.get() - viewState.viewLeft.get());
    return juce::roundToInt (getTimelineWidth() * (t - viewState.viewLeft.get()) / len) + clipLeft;
}

bool TrackComponentHolder::isValidDropPosition (juce::Point<int> p)
{
    const auto ys = viewState.getTrackYs();
    // Accepts only the space at or below the last track position, the same y at which
    // paintOverChildren() draws the drop strip.
    return p.x >= 0 && p.x <= getWidth() && p.y >= (ys.isEmpty() ? 0.0 : ys.getLast());
}

double TrackComponentHolder::getYForTrackIndex (double v)
{
    if (v <= 0)
        return viewState.trackTop.get();

    const auto ys = viewState.getTrackYs();
    const int n = ys.size();

    if (n == 0)
        return 0.0;

    // A fractional index lands proportionally inside a track. With positions 0, 50 and 120, v =
    // 1.5 gives 50 + 0.5 * 70 = 85, and v = 5 is held at the last entry and gives 120.
    const int i = juce::jmin ((int) v, n - 1);
    const double a = ys[i], b = i + 1 < n ? ys[i + 1] : 0.0;
    return a < b ? a + (v - i) * (b - a) : a;
}

//==============================================================================
void TrackComponentHolder::paint (juce::Graphics& g)
{
    fillRectOpaque (g, getLocalBounds(), schemeColours.background);
}

void TrackComponentHolder::paintOverChildren (juce::Graphics& g)
{
    const auto ys = viewState.getTrackYs();
    const int bottomOfTracks = (int) (ys.isEmpty() ? 0.0 : ys.getLast());

    if (canDropNow() && ! getDropPreviewItems().isEmpty())
    {
        const juce::Rectangle<int> strip (0, bottomOfTracks, getWidth(), 50);
        g.setColour (schemeColours.defaultTrackColour);
        g.fillRect (strip);
        paintDropPreview (g, strip);
    }

    if (getHeight() <= 0)
        return;

    const auto clip = g.getClipBounds();
    // Half a second is added on each side so that a line centred just outside the clip region
    // still paints the part that reaches into it. The range is then cut to the view and to times
    // from 0 on.
    const double t0 = xToTime (clip.getX()) - 0.5, t1 = xToTime (juce::jmax (clip.getX(), clip.getRight())) + 0.5;
    const double start = juce::jmax (t0, viewState.viewLeft.get(), 0.0), end = juce::jmin (t1, viewState.viewRight.get());
    const double len = juce::jmax (1.0e-9, viewState.viewRight.get() - viewState.viewLeft.get());

    // Lines thinner than a pixel, as (left edge, width): each is drawn as the one or two
    // pixel columns it covers, with its coverage as their alpha. That is what an
    // anti-aliased rectangle gives, without building an edge table of the whole height
    // for every line.
    juce::Array<juce::Point<float>> lines;
    double previousX = -1.0e9;
    bool hasPrevious = false;

    auto addLine = [&] (double t, float w)
    {
        // Thins out a crowded grid, which requires the times to arrive in ascending order. A line
        // less than 4 pixels after the previous one is dropped, and from 4 to 10 pixels it fades
        // in. At a spacing of 7 the gap is 3, so a width of 0.2 becomes 0.1, while 0.08 becomes
        // 0.04 and falls below the 0.05 limit.
        const double x = getTimelineWidth() * (t - viewState.viewLeft.get()) / len + clipLeft;

        if (hasPrevious)
        {
            const double gap = x - previousX - 4.0;

            if (gap < 0)
            {
                // The distance is measured from the previous candidate, even a dropped one. In an
                // even grid of 3 pixels, therefore, only the first line gets through.
                previousX = x;
                return;
            }

            if (gap < 6)
                w *= (float) (gap / 6.0);
        }

        hasPrevious = true;
        previousX = x;

        if (w >= 0.05f)
            lines.add ({ (float) x - 0.5f, w });
    };

    const auto format = getEditTimeFormat (edit);

    if (format.isBarsBeats())
    {
        auto& seq = edit.getTempoSequence();
        int bars = 0;
        double beats = 0;
        seq.timeToBarsBeats (start, bars, beats);
        TempoPosition pos (seq);
        // Starts at the beginning of the bar that contains the left edge, so that the steps of one
        // beat fall on whole beats. The beats before the edge are skipped in the loop.
        pos.setBarsBeats (bars, 0.0);

        for (int guard = 0; pos.getTime() < end && guard < 100000; ++guard)
        {
            const double t = pos.getTime();

            if (t >= start)
            {
                int b = 0;
                double beatInBar = 0;
                seq.timeToBarsBeats (t, b, beatInBar);
                const int numerator = juce::jmax (1, pos.getCurrentSection().numerator);
                // The first beat of a bar gets the wider line. Rounding absorbs small errors in
                // the conversion: in 4/4 a beat computed as 3.9999 becomes 4, whose remainder is
                // 0, and still counts as a bar line.
                addLine (t, juce::roundToInt (beatInBar) % numerator == 0 ? 0.2f : 0.08f);
            }

            pos.addBeats (1.0);
        }
    }
    else
    {
        // The first line can lie before the view, because the start is rounded down to an even
        // second: 3.2 s starts at 2 s. The reduced clip region keeps such a line out of the
        // header, and it also applies to the fills further down.
        g.reduceClipRegion (juce::jmin (clipLeft, clipRight), 0, juce::jmax (0, clipRight - clipLeft), getHeight());

        for (double t = 2.0 * std::floor (start / 2.0); t < end; t += 2.0)
            addLine (t, 0.15f);
    }

    auto grid = withAlphaTimes (schemeColours.backgroundContrastColour, 0.7f);

    if (schemeColours.containerBackground.getAlpha() != 0)
        grid = schemeColours.containerBackground.overlaidWith (grid);

    // The columns are filled a band of rows at a time: a whole column at once walks the
    // image a row apart per pixel, which the memory caches handle far worse than a band
    // of rows that stays in them. Every pixel gets the same single fill either way.
    struct Column { int x; juce::Colour colour; };
    juce::Array<Column> columns;

    for (auto line : lines)
    {
        const float left = line.x, right = line.x + line.y;

        for (int column = (int) std::floor (left); (float) column < right; ++column)
        {
            // The share of this pixel column that the line covers. A line from 9.9 to 10.1 gives
            // columns 9 and 10 a cover of 0.1 each, while one from 9.5 to 9.7 gives column 9 a
            // cover of 0.2.
            const float cover = juce::jmin (right, (float) column + 1.0f) - juce::jmax (left, (float) column);

            if (cover > 0.0f)
                columns.add ({ column, grid.withMultipliedAlpha (cover) });
        }
    }

    constexpr int bandHeight = 32;
    const int top = juce::jmax (0, clip.getY()), bottom = juce::jmin (getHeight(), clip.getBottom());

    for (int y = top; y < bottom; y += bandHeight)
    {
        const int h = juce::jmin (bandHeight, bottom - y);

        for (const auto& c : columns)
        {
            g.setColour (c.colour);
            g.fillRect (c.x, y, 1, h);
        }
    }
}

TrackComponent* TrackComponentHolder::getRowAt (juce::Point<int> p) const
{
    // Null means the point is on no row, which mouseUp() takes as a click below the tracks. The 2
    // pixel resize strips do not belong to a row's bounds either.
    for (auto* r : rows)
        if (r->getBounds().contains (p))
            return r;

    return nullptr;
}

//==============================================================================
void TrackComponentHolder::mouseDown (const juce::MouseEvent& e)
{
    mouseDownInTrackArea = e.x < clipRight;

    if (! mouseDownInTrackArea)
    {
        // In the plug-in column a press does nothing but note whether the menu should open on
        // release.
        popupPress = Mods::isPopupClick (e);
        return;
    }

    // Repeats the drag event every 40 ms while the button is held, so a marquee keeps scrolling
    // the view when the mouse rests near an edge.
    juce::Desktop::getInstance().beginDragAutoRepeat (40);

    if (e.mods.isAltDown())
    {
        updateMarquee (e);
        return;
    }

    if (gesture == nullptr)
        gesture = std::make_unique<CursorGesture> (viewState);

    popupPress = Mods::isPopupClick (e);
    gesture->press (e, e.x - clipLeft, getTimelineWidth());
    // Decides what the drag will do: an ordinary press moves the cursor, or scrolls when Shift is
    // held, whereas a popup press leaves this false so that mouseDrag() zooms.
    cursorDragActive = ! popupPress;

    if (cursorDragActive)
    {
        gesture->press (e, e.x - clipLeft, getTimelineWidth());
        gesture->setScrollInsteadOfMove (e.mods.isShiftDown());
        // Has to be paired with the call that passes false in mouseUp(), which runs only while
        // cursorDragActive is set and the gesture is active.
        edit.getTransportControl().setUserDragging (true);
    }
}

void TrackComponentHolder::mouseDrag (const juce::MouseEvent& e)
{
    if (! mouseDownInTrackArea)
        return;

    // A marquee takes precedence over the gesture object, which may still exist from an earlier
    // press.
    if (marquee != nullptr)
    {
        updateMarquee (e);
        return;
    }

    if (gesture == nullptr)
        return;

    const int x = e.x - clipLeft;

    if (cursorDragActive)
    {
        gesture->setCursorFromMouse (x, TimeWindow::snapsToClips (e.mods));
        return;
    }

    gesture->zoom (x);

    if (auto* window = findParentComponentOfClass<StripWindow>())
        window->showQuantiseLevel (500);
}

void TrackComponentHolder::mouseUp (const juce::MouseEvent& e)
{
    // In the lane a popup press that moved more than 5 pixels sideways was a zoom and opens no
    // menu. Only the horizontal distance counts, because the zoom uses only x. In the plug-in
    // column the menu opens however far the mouse moved.
    if (popupPress && (! mouseDownInTrackArea || std::abs (juce::roundToInt ((float) (e.x - e.getMouseDownX()))) <= 5))
    {
        // The press state is cleared before the menu opens, so mouse events that arrive while it
        // is up do not find a drag in progress.
        popupPress = false;
        cursorDragActive = false;
        handleMenuResult (showMenuAtButtonUnderMouse (createContextMenu()));
        return;
    }

    popupPress = false;

    if (! mouseDownInTrackArea)
    {
        endMarquee();
        return;
    }

    if (cursorDragActive && gesture != nullptr && gesture->isActive())
    {
        edit.getTransportControl().setUserDragging (false);
        gesture->setCursorFromMouse (e.x - clipLeft, TimeWindow::snapsToClips (e.mods));
        gesture->end();
    }

    cursorDragActive = false;

    auto* row = getRowAt (e.getPosition());
    const bool onARow = row != nullptr;

    if (onARow && viewState.insertPointHoldCount <= 0)
    {
        // A release over a row puts the insert point at that time, not before 0, and on that
        // track. It also stops following the selection, but if a marquee was active endMarquee()
        // below turns the following on again.
        viewState.insertPointTime = juce::jmax (0.0, xToTime (e.x));
        viewState.insertPointFollowsSelection = false;
        viewState.insertPointTrackID = row->getTrack()->itemID;
    }

    // A plain click on the list below the tracks selects the edit itself: the
    // properties panel then shows the edit's own rows (its name).
    if (! onARow && marquee == nullptr && ! e.mods.isAnyModifierKeyDown() && ! e.mouseWasDraggedSinceMouseDown())
        selectionManager.select (&edit, false);

    // Must come after the test above, which reads marquee to tell a plain click from the end of a
    // marquee.
    endMarquee();
}

juce::PopupMenu TrackComponentHolder::createContextMenu()
{
    juce::PopupMenu m;
    m.addItem (1, TRANS("Create a new track"));
    m.addItem (2, TRANS("Create a new folder track"));
    m.addSeparator();

    const auto audioTracks = edit.getTracksOfType<AudioTrack>();
    const int n = audioTracks.size();

    if (n > 0)
    {
        int selected = 0;

        // Only audio tracks count, so with nothing but a folder track selected the menu still
        // offers to select rather than to deselect.
        for (auto* t : getSelectedTracks (selectionManager))
            if (dynamic_cast<AudioTrack*> (t) != nullptr)
                ++selected;

        if (selected > 0)
            m.addItem (4, selected == 1 ? TRANS("Deselect track") : TRANS("Deselect all tracks"));
        else
            m.addItem (3, n == 1 ? TRANS("Select track") : TRANS("Select all tracks"));

        m.addSeparator();
        m.addItem (5, n == 1 ? TRANS("Fit track on screen") : TRANS("Fit all tracks on screen"));
        m.addItem (6, n == 1 ? TRANS("Set track to default height") : TRANS("Set all tracks to default height"));
    }

    return m;
}

void TrackComponentHolder::handleMenuResult (int result)
{
    // The order must match the item ids of createContextMenu(), since id n runs entry n - 1. A
    // result of 0, from a dismissed menu, is ignored.
    static const juce::CommandID commands[] = { getBuiltInCommandID ("Insert a new track into the edit"),
                                                getBuiltInCommandID ("Insert a new folder track into the edit"),
                                                getBuiltInCommandID ("Select all"),
                                                getBuiltInCommandID ("Deselect all"),
                                                getBuiltInCommandID ("Rescale all tracks to fit on-screen"),
                                                getBuiltInCommandID ("Set all tracks to the default track height") };

    if (result >= 1 && result <= 6)
        invokeCommand (commands[result - 1]);
}

juce::MouseCursor TrackComponentHolder::getMouseCursor()
{
    return getMouseCursorFor (getMouseXYRelative().x, juce::ModifierKeys::currentModifiers);
}

juce::MouseCursor TrackComponentHolder::getMouseCursorFor (int x, juce::ModifierKeys mods) const
{
    if (x >= clipLeft && x < clipRight)
    {
        // The cursors announce what a press would start: Alt with Shift is the zoom marquee, Alt
        // alone the selection marquee, and Shift, Ctrl or the right button without Alt a drag of
        // the view. While the cursor is being dragged the hand is held back.
        if (mods.isAltDown() && mods.isShiftDown())
            return juce::MouseCursor (PredefinedGraphics::getInstance().searchCursorImage, 7, 7);

        if (mods.isAltDown() && ! (mods.isCtrlDown() || Mods::isCommand (mods)))
            return juce::MouseCursor::CrosshairCursor;

        if (! mods.isAltDown() && (mods.isShiftDown() || mods.isCtrlDown() || mods.isRightButtonDown()) && ! cursorDragActive)
            return juce::MouseCursor::DraggingHandCursor;
    }

    return juce::MouseCursor::NormalCursor;
}

juce::String TrackComponentHolder::getTooltip()
{
    return TRANS("Drag to move the cursor, drag with the right button to zoom in/out") + "$stripwindowbackground";
}

//==============================================================================
void TrackComponentHolder::updateMarquee (const juce::MouseEvent& e)
{
    // The corners are kept as a time and a fractional track index instead of pixels, so the
    // rectangle stays on the same content while the view scrolls under it.
    const double t = xToTime (e.x);
    const double p = viewState.getTrackIndexAtY (e.y);

    if (marquee == nullptr)
    {
        // Remembers the selection from before the marquee. Each update combines the rectangle with
        // this copy and not with its own last result, so items are released again when the
        // rectangle shrinks.
        marqueeStartSelection = selectionManager.getSelectedObjects().getItemsOfType<TrackItem>();
        marquee = std::make_unique<MarquisComponent> (*this);
        const auto mods = juce::ModifierKeys::currentModifiers;

        if (mods.isShiftDown())
        {
            // The mode is fixed by the modifiers at the start: 1 zooms to the rectangle, 2 sets
            // the marked region and 0 selects items. Pressing Shift or Ctrl later only changes how
            // a selection is combined. Saving the zoom state here lets the user step back
            // afterwards.
            marquee->mode = 1;

            if (viewState.zoomHistory != nullptr)
                viewState.zoomHistory->addCurrentState();
        }
        else
        {
            marquee->mode = (mods.isCtrlDown() || Mods::isCommand (mods)) ? 2 : 0;
        }

        if (marquee->mode != 2)
            addAndMakeVisible (*marquee);

        marquee->startTime = t;
        marquee->startTrack = p;
    }
    else if (t == marquee->endTime && p == marquee->endTrack)
    {
        // The repeated drag events end here while nothing has moved. Near an edge the scrolling
        // changes the time or track under a resting mouse, so those repeats go on.
        return;
    }

    marquee->endTime = t;
    marquee->endTrack = p;

    auto snapped = [this] (double time) { return viewState.snapToTimecode.get() ? viewState.snapToBestGrid (time) : time; };

    if (marquee->mode == 2)
        viewState.setMarkedRegion (snapped (marquee->startTime), snapped (marquee->endTime));

    const double y1 = getYForTrackIndex (marquee->startTrack), y2 = getYForTrackIndex (marquee->endTrack);
    const int x1 = timeToX (marquee->startTime), x2 = timeToX (marquee->endTime);

    if (marquee->mode == 0 && std::abs (x1 - x2) >= 5 && std::abs ((int) y1 - (int) y2) >= 5)
    {
        // Selection starts once the rectangle is at least 5 pixels in both directions, so a shaky
        // click does not alter it. Either corner may be the earlier or upper one, hence the
        // sorting.
        const double lo = juce::jmin (marquee->startTime, marquee->endTime), hi = juce::jmax (marquee->startTime, marquee->endTime);
        const int ylo = (int) juce::jmin (y1, y2), yhi = (int) juce::jmax (y1, y2);
        juce::Array<TrackItem*> result;

        for (auto* track : getFlatTracks (edit))
        {
            if (! viewState.trackManager->isTrackVisible (*track))
                continue;

            const int ty = (int) viewState.getTrackY (*track), th = (int) viewState.getShownHeight (*track);

            if (ty > yhi || ty + th < ylo)
                continue;

            // An item needs a real overlap in time; touching is not enough. For a rectangle from 4
            // to 8 s an item from 2 to 4 s is left out and one from 7 to 10 s is taken. Items that
            // are part of a group are skipped.
            for (int i = track->getNumItems(); --i >= 0;)
                if (auto* item = track->getItem (i))
                    if (item->getStartTime() < hi && lo < item->getEndTime() && ! item->isPartOfGroup())
                        result.add (item);
        }

        const auto mods = juce::ModifierKeys::currentModifiers;

        if (mods.isShiftDown())
        {
            for (auto* i : marqueeStartSelection)
                result.addIfNotAlreadyThere (i);
        }
        else if (mods.isCtrlDown() || Mods::isCommand (mods))
        {
            // Ctrl or Command takes the touched items out of the starting selection and adds none.
            // If A and B were selected and the rectangle covers B and C, only A remains.
            auto remaining = marqueeStartSelection;

            for (auto* i : result)
                remaining.removeFirstMatchingValue (i);

            result = remaining;
        }

        bool anyClip = false;

        // Keeps the selection to one kind: if it holds any clip, everything else is dropped;
        // otherwise only items of the same class as the first one stay.
        for (auto* i : result)
            anyClip = anyClip || dynamic_cast<Clip*> (i) != nullptr;

        if (anyClip)
        {
            result.removeIf ([] (TrackItem* i) { return dynamic_cast<Clip*> (i) == nullptr; });
        }
        else if (! result.isEmpty())
        {
            auto* first = result.getFirst();
            result.removeIf ([first] (TrackItem* i) { return typeid (*i) != typeid (*first); });
        }

        for (auto* i : selectionManager.getSelectedObjects().getItemsOfType<TrackItem>())
            if (! result.contains (i))
                selectionManager.deselect (i);

        for (int i = result.size(); --i >= 0;)
            selectionManager.select (result[i], true);
    }

    if (e.x < clipLeft + 10)
    {
        const double d = xToTime (e.x) - xToTime (clipLeft + 10);

        if (d != 0)
            viewState.setVisibleTimeRange (true, viewState.viewLeft.get() + d, viewState.viewRight.get() + d);
    }
    else if (e.x > clipLeft - 10 + getTimelineWidth())
    {
        const double d = xToTime (e.x) - xToTime (clipLeft - 10 + getTimelineWidth());

        if (d != 0)
            viewState.setVisibleTimeRange (true, viewState.viewLeft.get() + d, viewState.viewRight.get() + d);
    }

    // The amount is positive at the top and negative at the bottom. y = 4 gives 6, and y = 497 in
    // a list 500 high gives -7.
    if (e.y < 10)
        viewState.scrollTracksBy (getHeight(), 10 - e.y);
    else if (e.y > getHeight() - 10)
        viewState.scrollTracksBy (getHeight(), (getHeight() - 10) - e.y);

    // Converted to pixels again, because the scrolling just above may have moved the content since
    // x1 and y1 were worked out.
    const auto a = juce::Point<int> (timeToX (marquee->startTime), (int) getYForTrackIndex (marquee->startTrack));
    const auto b = juce::Point<int> (timeToX (marquee->endTime), (int) getYForTrackIndex (marquee->endTrack));
    marquee->setBounds (juce::Rectangle<int> (a, b));
    repaint();
}

void TrackComponentHolder::endMarquee()
{
    if (marquee == nullptr)
        return;

    auto snapped = [this] (double time) { return viewState.snapToTimecode.get() ? viewState.snapToBestGrid (time) : time; };

    if (marquee->mode == 2)
        viewState.setMarkedRegion (snapped (marquee->startTime), snapped (marquee->endTime));

    if (marquee->mode == 1)
    {
        // A zoom marquee that was never really dragged counts as a click and goes back one step in
        // the zoom history, if there is one.
        if (std::abs (marquee->endTime - marquee->startTime) < 0.0001 && std::abs (marquee->endTrack - marquee->startTrack) < 0.0001)
        {
            if (viewState.zoomHistory != nullptr && viewState.zoomHistory->currentIndex > 0)
                viewState.zoomHistory->restoreState (viewState.zoomHistory->currentIndex - 1);
        }
        else
        {
            // Takes in each track the rectangle touches, even partly: from 1.2 to 3.7 the first is
            // 1, the last is 3 and the count is 3.
            const int first = (int) std::floor (juce::jmin (marquee->startTrack, marquee->endTrack));
            const int last = (int) std::floor (juce::jmax (marquee->startTrack, marquee->endTrack));
            viewState.fitTrackRangeToHeight (first, last - first + 1, getHeight());
            viewState.setVisibleTimeRange (true, juce::jmin (marquee->startTime, marquee->endTime),
                                           juce::jmax (marquee->startTime, marquee->endTime));
        }
    }

    marquee.reset();
    marqueeStartSelection.clear();
    // Undoes what mouseUp() set when the marquee ended over a row, so the insert point follows the
    // selection the marquee has made.
    viewState.insertPointFollowsSelection = true;
    repaint();
}

//==============================================================================
bool TrackComponentHolder::isInterestedInFileDrag (const juce::StringArray& files)
{
    const auto extensions = juce::String (droppableExtensions).removeCharacters ("*");

    // One matching file is enough to accept the whole drag; filesDropped() sorts out the rest.
    for (auto& f : files)
        if (juce::File (f).hasFileExtension (extensions))
            return true;

    return false;
}

void TrackComponentHolder::filesDropped (const juce::StringArray& files, int x, int y)
{
    auto project = edit.getProject();

    if (project == nullptr)
        return;

    const auto audioExtensions = juce::String (droppableExtensions).removeCharacters ("*").replace (";.mid;.midi", "");
    juce::Array<juce::File> audio, midi, racks;

    auto addUnique = [] (juce::Array<juce::File>& list, const juce::File& f)
    {
        // Paths are compared without regard to case, so a file listed twice with different
        // capitals is taken once.
        for (auto& existing : list)
            if (existing.getFullPathName().equalsIgnoreCase (f.getFullPathName()))
                return;

        list.add (f);
    };

    for (auto& path : files)
    {
        const juce::File f (path);

        if (f.hasFileExtension ("mid;midi"))          addUnique (midi, f);
        else if (f.hasFileExtension ("qvlrack"))      addUnique (racks, f);
        else if (f.hasFileExtension (audioExtensions)) addUnique (audio, f);
    }

    auto byName = [] (const juce::File& a, const juce::File& b)
    {
        // Puts directories before files and orders each kind by name regardless of case, so the
        // result does not depend on the order in which the system lists the dropped files.
        if (a.isDirectory() != b.isDirectory())
            return a.isDirectory();

        return a.getFileName().compareIgnoreCase (b.getFileName()) < 0;
    };

    std::sort (audio.begin(), audio.end(), byName);
    std::sort (midi.begin(), midi.end(), byName);
    std::sort (racks.begin(), racks.end(), byName);

    restartUndoGrouping (edit);

    // Rack files go to the edit's rack list and need no track, so they are handled before the
    // return for a drop without audio.
    if (! racks.isEmpty())
        if (auto* list = getRackList (edit))
            list->importRackFiles (racks);

    // The lane of the last track takes the audio files as one drop: it imports them
    // (asking once whether to copy files from outside the project into it, with "Apply
    // to All" for the rest) and places them; files it cannot read it names in a bubble.
    juce::StringArray media;

    for (auto& f : audio)
        media.add (f.getFullPathName());

    if (media.isEmpty())
        return;

    if (auto* last = getFlatTracks (edit).getLast())
        if (auto* row = getRowFor (last))
        {
            auto& lane = row->getTrackItemHolder();
            // The drop point is in the list's coordinates and the lane expects its own. As drops
            // land below the tracks, the converted y can lie beyond the lane's bottom.
            const auto p = lane.getLocalPoint (this, juce::Point<int> (x, y));
            lane.filesDropped (media, p.x, p.y);
        }
}
