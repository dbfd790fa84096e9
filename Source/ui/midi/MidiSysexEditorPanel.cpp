// The sysex lane: its diamonds and the select, pencil and eraser gestures on the events.
#include "MidiSysexEditorPanel.h"

#include "../ColourScheme.h"

#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/midi/quorvelle_SelectedMidiEvents.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    // The four modifiers act alike: with any of them down, a clicked event joins the selection
    // instead of replacing it.
    bool anySysexModifier (juce::ModifierKeys m)    { return m.isShiftDown() || m.isCtrlDown() || m.isAltDown() || m.isCommandDown(); }
}

MidiSysexEditorPanel::MidiSysexEditorPanel (MidiToolStatus& status, MidiEditingStrip& s, SelectionManager& sm)
    : MidiEditorWindowBase (status, s, sm),
      MouseHoverDetector (400)
{
    // toolPropertyChanged only runs on later changes, so the starting visibility has to come from
    // the current state here.
    setVisible (shouldBeShown (toolStatus));
    setHoverComponent (this, false);
}

MidiSysexEditorPanel::~MidiSysexEditorPanel()
{
    setHoverComponent (nullptr, false);
}

bool MidiSysexEditorPanel::shouldBeShown (const MidiToolStatus& status)
{
    // Both conditions count: with controllerType at 7 the lane stays hidden even while
    // showControllers is on.
    return status.showControllers && status.controllerType == MidiToolStatus::sysexType;
}

//==============================================================================
MidiSysexEvent* MidiSysexEditorPanel::getSysexEventNearX (int x, int tolerance) const
{
    auto* take = getCurrentTake();

    if (take == nullptr)
        return nullptr;

    // The tolerance is turned from pixels into beats, so it follows the zoom: at 40 pixels to a
    // beat, a tolerance of 4 reaches 0.1 beat to each side.
    const auto beatAt = getSequenceBeatAtX (x);
    const auto beatLow = getSequenceBeatAtX (x - tolerance);
    // The search starts with the full reach as the distance to beat. The comparison below is
    // strict, so an event exactly at the tolerance is no hit.
    auto best = getSequenceBeatAtX (x + tolerance) - beatAt;
    MidiSysexEvent* result = nullptr;
    const auto& events = take->getSysexEvents();

    // Walks back from the last event and stops at the first one left of the range, which relies on
    // the list being in ascending beat order. Of two events equally near, the later in the list
    // wins.
    for (int i = events.size(); --i >= 0;)
    {
        auto* e = events.getUnchecked (i);

        if (e->getBeatPosition() < beatLow)
            break;

        const auto distance = std::abs (e->getBeatPosition() - beatAt);

        if (distance < best)
        {
            best = distance;
            result = e;
        }
    }

    return result;
}

void MidiSysexEditorPanel::selectSysexEvent (MidiEditingStrip& s, SelectionManager& sm, int index, bool addToSelection)
{
    auto& selected = s.ensureSelectedEvents();
    auto& clip = s.getMidiClip();

    if (clip.getNumTakes (true) == 0)
        return;

    const auto& events = clip.getSequence().getSysexEvents();

    // grab passes the result of indexOf, which is -1 for an event that is not in the list, so a
    // negative index has to be turned away too.
    if (! juce::isPositiveAndBelow (index, events.size()))
        return;

    auto* e = events.getUnchecked (index);

    // An event that is already the whole live selection needs no new selection and no repaint. The
    // object can hold events without being selected itself, hence the isSelectedAnywhere test.
    if (selected.selectedSysexEvents.size() == 1 && selected.isSelectedAnywhere() && selected.selectedSysexEvents.getFirst() == e)
        return;

    auto list = addToSelection ? selected.selectedSysexEvents : juce::Array<MidiSysexEvent*>();
    list.addIfNotAlreadyThere (e);

    // The selection object drops its notes: a sysex selection never keeps them.
    selected.setSelectedSysexEvents (sm, list);
    s.getStripComponent().repaint();
}

void MidiSysexEditorPanel::grab (MidiSysexEvent& e, bool addToSelection)
{
    // Keeps the state tree rather than the event pointer; moveDraggedEvent looks the event up
    // again by this state on every drag.
    draggedEventState = e.state;

    if (auto* take = getCurrentTake())
        selectSysexEvent (strip, selectionManager, take->getSysexEvents().indexOf (&e), addToSelection);
}

void MidiSysexEditorPanel::mouseDownSelect (const juce::MouseEvent& e)
{
    // A press on empty space has to forget the event of the last gesture, or the drag that follows
    // would move it.
    draggedEventState = {};

    if (auto* event = getSysexEventNearX (lastMousePos.x, 4))
        grab (*event, anySysexModifier (e.mods));
}

void MidiSysexEditorPanel::mouseDownPencil (const juce::MouseEvent& e)
{
    if (auto* event = getSysexEventNearX (lastMousePos.x, 4))
    {
        grab (*event, anySysexModifier (e.mods));
        return;
    }

    auto* take = getCurrentTake();

    if (take == nullptr)
        return;

    // 0xf0 and 0xf7 are the bytes that open and close a MIDI sysex message; four zero bytes stand
    // between them as the starting content.
    const juce::uint8 data[] = { 0xf0, 0x00, 0x00, 0x00, 0x00, 0xf7 };

    if (auto* added = take->addSysExEvent (juce::MidiMessage (data, (int) sizeof (data)),
                                           getSequenceBeatAtX (lastMousePos.x), getUndoManager()))
    {
        // Grabbing the new event at once lets the same press and drag move it. It replaces the
        // selection whatever modifiers are down.
        grab (*added, false);
        getClip().changed();
    }
}

void MidiSysexEditorPanel::moveDraggedEvent (const juce::MouseEvent& e)
{
    // A plain click must not move anything: the event may lie a few pixels from the mouse and
    // would jump to it.
    if (! draggedEventState.isValid() || ! e.mouseWasDraggedSinceMouseDown())
        return;

    auto* take = getCurrentTake();

    if (take == nullptr)
        return;

    for (auto* event : take->getSysexEvents())
    {
        // ValueTree equality asks whether both refer to the same underlying node, so two events
        // with identical contents are not confused.
        if (event->state == draggedEventState)
        {
            const auto beat = snapStartBeat (strip, e.mods.isCommandDown(), getSequenceBeatAtX (lastMousePos.x));
            // Dragging left of the start stops at beat 0: a snapped beat of -0.5 becomes 0.0.
            event->setBeatPosition (juce::jmax (0.0, beat), getUndoManager());

            if (auto* selected = strip.getSelectedEventsIfMade())
                selected->changed();

            repaint();
            return;
        }
    }
}

void MidiSysexEditorPanel::mouseDragEraser (const juce::MouseEvent&)
{
    // Uses the last mouse position, so one call removes at most one event, and a drag erases event
    // by event as the mouse moves.
    auto* event = getSysexEventNearX (lastMousePos.x, 5);
    auto* take = getCurrentTake();

    if (event == nullptr || take == nullptr)
        return;

    // The event leaves the selection before its state leaves the take, so the selection is not
    // left holding an event that is being deleted.
    if (auto* selected = strip.getSelectedEventsIfMade())
        selected->removeSelectedEvent (event);

    take->state.removeChild (event->state, getUndoManager());

    if (auto* s = getSelectedEvents())
        s->changed();

    repaint();
}

//==============================================================================
void MidiSysexEditorPanel::setLaneProportion (float proportion)
{
    storeLaneProportion (&EditViewState::midiControllerHeight, proportion);
}

void MidiSysexEditorPanel::toolPropertyChanged (MidiToolStatus&)
{
    setVisible (shouldBeShown (toolStatus));
}

void MidiSysexEditorPanel::mouseMovedAfterHover()
{
    hideBubbleMessage();
}

void MidiSysexEditorPanel::paint (juce::Graphics& g)
{
    paintLaneBackground (g, juce::Colours::black);

    auto& clip = getClip();

    if (clip.getNumTakes (true) > 0)
    {
        const auto loopEndX = getLoopEndX();
        juce::Path diamond;
        diamond.startNewSubPath (0.0f, -5.0f);
        diamond.lineTo (5.0f, 0.0f);
        diamond.lineTo (0.0f, 5.0f);
        diamond.lineTo (-5.0f, 0.0f);
        diamond.closeSubPath();

        const auto region = g.getClipBounds().toFloat();
        auto* selected = strip.getSelectedEventsIfMade();
        const bool selectionLive = selected != nullptr && selected->isSelectedAnywhere();
        const auto midY = getHeight() / 2.0f;

        for (auto* e : clip.getSequenceLooped().getSysexEvents())
        {
            const auto x = (float) timeToX (e->getEditTime (clip));

            // The margin of 8 covers the drawn shape: 5 pixels of diamond plus about 1.4 for the
            // mitred corner of the 2 pixel outline. Stopping here relies on events coming in
            // ascending time order.
            if (x - 8.0f > region.getRight())
                break;

            if (x + 8.0f < region.getX())
                continue;

            const auto placed = juce::AffineTransform::translation (x, midY);
            g.setColour (clip.isMuted() ? juce::Colour (0x7f808080) : schemeColours.warning);
            g.fillPath (diamond, placed);

            // The looped sequence may hand out other event objects than the selection holds, so a
            // shared state counts as a match as well as the same pointer.
            const bool isSelected = selectionLive
                && std::any_of (selected->selectedSysexEvents.begin(), selected->selectedSysexEvents.end(),
                                [e] (MidiSysexEvent* s) { return s == e || s->state == e->state; });

            if (isSelected)
            {
                // Selected events to the right of the loop end get a half-transparent grey over
                // the red, which sets them apart from those inside the loop.
                const auto red = x > loopEndX ? schemeColours.red.overlaidWith (juce::Colours::grey.withAlpha ((juce::uint8) 0x7f))
                                              : schemeColours.red;
                g.setColour (red);
                g.strokePath (diamond, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt), placed);
            }
        }
    }

    drawLaneLabel (g, TRANS("MIDI SysEx Events"));
    MidiEditorWindowBase::paint (g);
}
