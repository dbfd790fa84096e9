// The track comp editor: the comp time under the mouse, the hover test that picks what a
// drag does, the gestures through the comp's operations, its painting, and the shared
// timer that follows the alt key.
#include "TrackCompEditor.h"
#include "CompEditing.h"
#include "StripWindow.h"

#include "../ColourScheme.h"
#include "../DrawingHelpers.h"
#include "../widgets/MenuHelpers.h"
#include "../../misc/Mods.h"

#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_engine;
using CompSection = TrackCompManager::CompSection;

namespace
{
    // Guards both the list pointer and the user count below, so joining, leaving and reading the
    // pointer cannot interleave.
    juce::SpinLock editorListLock;
    TrackComponent::CompEditor::EditorList* editorListInstance = nullptr;
    int editorListUsers = 0;

    bool isAltDown()    { return juce::ModifierKeys::currentModifiers.isAltDown(); }
}

//==============================================================================
TrackComponent::CompEditor::EditorList::EditorList()
{
    altWasDown = isAltDown();
    startTimer (100);
}

TrackComponent::CompEditor::EditorList::~EditorList()
{
    stopTimer();
}

// The list is shared and counted: with two editors, the first join takes the count from 0 to 1 and
// creates it, and the second reuses it. Each join needs one leave, which the editor's constructor
// and destructor provide.
TrackComponent::CompEditor::EditorList* TrackComponent::CompEditor::EditorList::join (CompEditor& editor)
{
    const juce::SpinLock::ScopedLockType sl (editorListLock);

    if (editorListUsers++ == 0)
        editorListInstance = new EditorList();

    editorListInstance->editors.addIfNotAlreadyThere (&editor);
    return editorListInstance;
}

void TrackComponent::CompEditor::EditorList::leave (CompEditor& editor)
{
    const juce::SpinLock::ScopedLockType sl (editorListLock);

    if (editorListInstance == nullptr)
        return;

    editorListInstance->editors.removeAllInstancesOf (&editor);

    // The list, with its timer, lives only while an editor uses it; a later join creates a new
    // one.
    if (--editorListUsers == 0)
    {
        delete editorListInstance;
        editorListInstance = nullptr;
    }
}

// Polls the alt key, because hitTest() and the opacity in paint() depend on it and must follow it
// even when the mouse is still. Nothing is repainted unless the state has changed since the last
// tick.
void TrackComponent::CompEditor::EditorList::timerCallback()
{
    const bool alt = isAltDown();

    if (alt == altWasDown)
        return;

    altWasDown = alt;

    for (auto& e : editors)
        if (auto* editor = e.get())
            editor->repaint();

    // Alt changes the result of hitTest(), so the component under a still mouse may now be a
    // different one, and the cursor has to be worked out again.
    juce::Desktop::getInstance().getMainMouseSource().forceMouseCursorUpdate();
}

TrackComponent::CompEditor::EditorList* TrackComponent::CompEditor::getEditorList()
{
    const juce::SpinLock::ScopedLockType sl (editorListLock);
    return editorListInstance;
}

//==============================================================================
struct TrackComponent::CompEditor::CompListWatcher  : public juce::ValueTree::Listener
{
    CompListWatcher (CompEditor& e, const juce::ValueTree& comps)  : editor (e), list (comps)
    {
        // A ValueTree's listeners belong to the particular ValueTree object, so the listener is
        // added to the member copy, which lives as long as the watcher and is the one it is
        // removed from.
        list.addListener (this);
    }

    ~CompListWatcher() override
    {
        list.removeListener (this);
    }

    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override              { listChanged (parent); }
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override       { listChanged (parent); }
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override               { listChanged (parent); }

    /** Changes inside the comps reach the editor through its own comp. The row is asked
        after this call: it may delete the editor.
    */
    void listChanged (const juce::ValueTree& parent)
    {
        // Callbacks also arrive for changes deeper in the tree; only comps added to, removed from
        // or reordered in the list itself go on.
        if (parent != list)
            return;

        // The row is looked up now, while the editor still exists, and held by a safe pointer
        // because it may itself be deleted before the message runs.
        juce::Component::SafePointer<TrackComponent> row (editor.findParentComponentOfClass<TrackComponent>());

        juce::MessageManager::callAsync ([row]
        {
            if (row != nullptr)
                row->updateCompEditor();
        });
    }

    CompEditor& editor;
    juce::ValueTree list;
};

TrackComponent::CompEditor::CompEditor (AudioTrack& t, TrackCompManager::TrackComp& comp)
    : track (&t), trackComp (&comp)
{
    editorList = EditorList::join (*this);
    trackComp->state.addListener (this);
    compListWatcher = std::make_unique<CompListWatcher> (*this, t.edit.getTrackCompManager().state);
}

TrackComponent::CompEditor::~CompEditor()
{
    // The watcher goes first, as it holds a plain reference to this editor. The comp's state must
    // lose its listener before trackComp is cleared, and resetting the hold ends it if the editor
    // is deleted in the middle of a drag.
    compListWatcher.reset();
    EditorList::leave (*this);
    editorList = nullptr;
    trackComp->state.removeListener (this);
    transportDragHold.reset();
    trackComp = nullptr;
    track = nullptr;
}

//==============================================================================
bool TrackComponent::CompEditor::isInBeats() const
{
    return trackComp->timeFormat.get() == TrackCompManager::TrackComp::beats;
}

// Section times are in the comp's own unit, beats or seconds, while the view range is in seconds.
// At a steady 120 beats a minute, 3 seconds becomes 6 beats.
double TrackComponent::CompEditor::toCompTime (double seconds) const
{
    return isInBeats() ? track->edit.getTempoSequence().timeToBeats (seconds) : seconds;
}

double TrackComponent::CompEditor::toSeconds (double compTime) const
{
    return isInBeats() ? track->edit.getTempoSequence().beatsToTime (compTime) : compTime;
}

double TrackComponent::CompEditor::getCompTimeAtX (double x) const
{
    // With 0.01 seconds per pixel and a view starting at 5 seconds, x = 200 gives 7 seconds, which
    // is then converted to the comp's unit.
    return toCompTime (x * secondsPerPixel + viewStart);
}

void TrackComponent::CompEditor::updateSecondsPerPixel()
{
    // A component without width gets a scale of 0, which paint() tests before dividing by it.
    const double spp = getWidth() >= 1 ? (viewEnd - viewStart) / getWidth() : 0.0;

    if (spp != secondsPerPixel)
    {
        secondsPerPixel = spp;
        repaint();
    }
}

void TrackComponent::CompEditor::setViewRange (double start, double end)
{
    // An end before the start gives an empty range, never a negative scale.
    end = std::max (start, end);

    if (start == viewStart && end == viewEnd)
        return;

    viewStart = start;
    viewEnd = end;
    updateSecondsPerPixel();
    // Needed for scrolling: when both ends move by the same amount the scale can stay the same,
    // and updateSecondsPerPixel() then repaints nothing.
    repaint();
}

void TrackComponent::CompEditor::resized()
{
    updateSecondsPerPixel();
}

void TrackComponent::CompEditor::valueTreeChanged()
{
    repaint();
}


//==============================================================================
void TrackComponent::CompEditor::updateDragMode (int x)
{
    dragMode = none;
    hoveredSection = nullptr;
    const double t = getCompTimeAtX (x);

    if (t < 0.0)
    {
        updateCursor();
        return;
    }

    // Within 3 pixels to the left and 2 to the right; the view's end bounds it (in the
    // comp's unit, so that a comp in beats is not cut off at a number of seconds).
    const auto window = CompEditing::getEdgeWindow ([this] (double px) { return getCompTimeAtX (px); }, x,
                                                    toCompTime (viewEnd));
    bool isStart = false;

    // Edges are tested before section bodies; otherwise a press just inside a section would move
    // it whole instead of dragging its border.
    if (auto* edge = trackComp->findSectionWithEdgeInRange (*track, window, isStart))
    {
        hoveredSection = edge;
        dragMode = isStart ? movingStartEdge : movingEndEdge;
    }
    else
    {
        for (auto& r : trackComp->getSectionRanges (track.get()))
        {
            if (r.timeRange.contains (t))
            {
                hoveredSection = r.compSection.get();
                dragMode = movingSection;
                break;
            }
        }

        // Neither an edge nor a section of this track is under the mouse, so a drag from here
        // draws a new section.
        if (dragMode == none)
            dragMode = aboutToDraw;
    }

    updateCursor();
}

void TrackComponent::CompEditor::updateCursor()
{
    using CompEditing::Gesture;
    auto gesture = Gesture::none;

    switch (dragMode)
    {
        case movingStartEdge:
        case movingEndEdge:     gesture = Gesture::moveBorder; break;
        case movingSection:     gesture = Gesture::moveSection; break;
        case aboutToDraw:
        case drawing:           gesture = Gesture::drawSection; break;
        default:                break;
    }

    setMouseCursor (CompEditing::getCursorFor (gesture));
}

void TrackComponent::CompEditor::mouseMove (const juce::MouseEvent& e)
{
    updateDragMode (e.x);
}

void TrackComponent::CompEditor::showPropertiesMenu()
{
    juce::PopupMenu m;
    m.addItem (1, TRANS("Show comp properties"));

    // The editor may be deleted while the menu is open, so it is checked before any use of this.
    juce::Component::SafePointer<CompEditor> self (this);
    const int result = showMenuAtButtonUnderMouse (m);

    if (result != 1 || self == nullptr)
        return;

    if (auto* sm = SelectionManager::findSelectionManager (this))
        sm->select (trackComp.get(), false);
}

void TrackComponent::CompEditor::mouseDown (const juce::MouseEvent& e)
{
    if (Mods::isPopupClick (e))
    {
        showPropertiesMenu();
        return;
    }

    track->edit.restartUndoTransactionTimer();
    mouseIsDown = true;
    lastMouseX = e.x;
    dragStartTime = getCompTimeAtX (e.x);
    // A press at or before time 0 starts no drag: mouseDrag() ignores it and no hold on the
    // transport is taken.
    dragValid = dragStartTime > 0.0;

    if (! dragValid)
        return;

    // Held for the length of the gesture; mouseUp() or the destructor releases it.
    transportDragHold = std::make_unique<TransportControl::ScopedRebuildHold> (track->edit.getTransportControl());
    updateDragMode (e.x);

    auto* hovered = hoveredSection.get();
    // Keeps the grabbed point under the mouse. For a section ending at 12 pressed at 10 the offset
    // is 2, so dragging to 15 passes 17 to moveSection(). Without a hovered section the mode is
    // not movingSection, and the offset is not read.
    dragOffset = hovered != nullptr ? hovered->end - dragStartTime : std::numeric_limits<double>::max();
}

void TrackComponent::CompEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragValid || Mods::isPopupClick (e))
        return;

    const double d = getCompTimeAtX (e.x);

    switch (dragMode)
    {
        case movingStartEdge:
        case movingEndEdge:
            // Both edge modes move the end of hoveredSection. The returned section replaces it for
            // the next event, and if that is null the rest of the drag does nothing.
            if (auto* s = hoveredSection.get())
                hoveredSection = trackComp->setSectionEnd (*s, d);
            break;

        case movingSection:
            if (auto* s = hoveredSection.get())
                hoveredSection = trackComp->moveSection (*s, d + dragOffset);
            break;

        case aboutToDraw:
            // The first drag event only arms the drawing; the next one that changes x gives the
            // direction.
            dragMode = drawing;
            break;

        case drawing:
        {
            // An event that only moved up or down draws nothing yet.
            if (e.x == lastMouseX)
                break;

            // The new section spans the previous event's position and this one. Going from x = 101
            // to 105, the split is at 101 and the section is added at 105; going from 101 to 96,
            // the split is at 96 and the section is added at 101. The gesture then continues as an
            // edge drag.
            const double g = getCompTimeAtX (lastMouseX);

            if (lastMouseX < e.x)
            {
                trackComp->splitSectionAt (g);
                hoveredSection = trackComp->addSection (track.get(), d);
                dragMode = movingEndEdge;
            }
            else
            {
                hoveredSection = trackComp->splitSectionAt (d);
                trackComp->addSection (track.get(), g);
                dragMode = movingStartEdge;
            }

            updateCursor();
            break;
        }

        default:
            break;
    }

    // Updated after the switch, because drawing compares the previous position with the current
    // one.
    lastMouseX = e.x;
}

void TrackComponent::CompEditor::mouseUp (const juce::MouseEvent& e)
{
    // Released ahead of the popup test, so that the hold ends whichever button comes up.
    transportDragHold.reset();
    mouseIsDown = false;

    if (Mods::isPopupClick (e))
        return;

    if (! e.mouseWasDraggedSinceMouseDown())
    {
        const double t = getCompTimeAtX (e.x);

        // Unlike the hover test, this passes no track, so a click here can also assign a section
        // that belongs to another track.
        for (auto& r : trackComp->getSectionRanges())
        {
            if (! r.timeRange.contains (t))
                continue;

            auto& section = *r.compSection;

            // Shift removes a section only if it is already on this track; on another track's
            // section a shift-click assigns it here, like a plain click.
            if (e.mods.isShiftDown() && section.track == track->itemID)
                trackComp->removeSection (section);
            else
                trackComp->setSectionTrack (section.state, track->itemID);

            break;
        }
    }

    updateDragMode (e.x);
}

// Returning false lets the mouse through to whatever lies beneath, which happens while alt is
// held, while comps are not editable, or outside a StripWindow.
bool TrackComponent::CompEditor::hitTest (int, int)
{
    auto* window = findParentComponentOfClass<StripWindow>();
    return window != nullptr && window->viewState.trackCompsEditable.get() && ! isAltDown();
}

//==============================================================================
void TrackComponent::CompEditor::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const double visibleStart = toCompTime (viewStart), visibleEnd = toCompTime (viewEnd);

    // The inverse of getCompTimeAtX(): 7 seconds in a view starting at 5, at 0.01 seconds per
    // pixel, lands on x = 200.
    const auto xOf = [this] (double compTime)
    {
        return secondsPerPixel != 0.0 ? juce::roundToInt ((toSeconds (compTime) - viewStart) / secondsPerPixel) : 0;
    };

    juce::RectangleList<int> active;

    for (auto& r : trackComp->getSectionRanges (track.get()))
    {
        if (r.timeRange.getEnd() <= visibleStart)
            continue;

        const int x1 = std::max (0, xOf (r.timeRange.getStart()));
        const int x2 = std::min (w, xOf (r.timeRange.getEnd()));

        // Sections narrower than a pixel after clipping are left out. The others stay separate
        // rectangles, since the edge lines below are drawn for each one.
        if (x2 - x1 >= 1 && h >= 1)
            active.addWithoutMerging ({ x1, 0, x2 - x1, h });

        // Stopping here relies on the ranges coming in time order.
        if (r.timeRange.getEnd() > visibleEnd)
            break;
    }

    juce::RectangleList<int> dimmed (getLocalBounds());
    dimmed.subtract (active);

    // Before the timeline's start there is nothing to dim.
    if (viewStart < 0.0 && secondsPerPixel > 0.0)
        dimmed.subtract ({ 0, 0, juce::roundToInt (-viewStart / secondsPerPixel), h });

    const float f = isAltDown() ? 0.3f : 0.6f;

    if (track->edit.getViewState().trackCompsEditable.get())
    {
        g.setColour (getPaletteColourForHue (trackComp->excludedColour.get().getHue()).withAlpha (f));
        g.fillRectList (dimmed);
        g.setColour (getPaletteColourForHue (trackComp->includedColour.get().getHue()).withAlpha (f));
        g.fillRectList (active);

        juce::RectangleList<float> edges;

        for (auto& r : active)
        {
            // The half-pixel shift centres the line on the border: for x = 100 it covers 99.5 to
            // 100.5.
            edges.add ({ (float) r.getX() - 0.5f, 0.0f, 1.0f, (float) h });
            edges.add ({ (float) r.getRight() - 0.5f, 0.0f, 1.0f, (float) h });
        }

        g.setColour (schemeColours.light.withAlpha ((juce::uint8) 0x99));
        g.fillRectList (edges);
    }
    else
    {
        // When comps are not editable only the excluded parts are darkened, and the active
        // sections get neither tint nor edges.
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
        g.fillRectList (dimmed);
    }
}
