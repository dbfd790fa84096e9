// The velocity lane: drawing the lollipops and setting velocities with the MIDI tools.
#include "MidiVelocityEditorPanel.h"
#include "MidiNoteEditorPanel.h"

#include "../ColourScheme.h"

#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/midi/quorvelle_SelectedMidiEvents.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

// The lane shows itself according to showVelocities from the start, and toolPropertyChanged makes
// the same call again when a tool property changes.
MidiVelocityEditorPanel::MidiVelocityEditorPanel (MidiToolStatus& status, MidiEditingStrip& s, SelectionManager& sm)
    : MidiEditorWindowBase (status, s, sm),
      MouseHoverDetector (400)
{
    setVisible (toolStatus.showVelocities);
    setHoverComponent (this, false);
}

MidiVelocityEditorPanel::~MidiVelocityEditorPanel()
{
    // Detaches the hover detector that the constructor attached to this component, while the
    // component is still whole.
    setHoverComponent (nullptr, false);
}

// Delegates to the note editor so that a note has the same base colour in both places.
juce::Colour MidiVelocityEditorPanel::getNoteColour (int colourIndex)
{
    return MidiNoteEditorPanel::getNoteColour (colourIndex);
}

//==============================================================================
double MidiVelocityEditorPanel::getYForVelocity (int velocity) const
{
    // Velocities lie on a scale of 0 to 16383, 128 steps apart, with a margin of 2 pixels at the
    // top and bottom. In a lane 104 pixels high, velocity 0 lands at y 102 and velocity 64 at 2 +
    // 100 * 8191 / 16383, about 52. Velocity 127 reaches only 16256 on that scale, so it ends
    // slightly below the top margin.
    return 2.0 + (getHeight() - 4) * (16383.0 - 128.0 * velocity) / 16383.0;
}

int MidiVelocityEditorPanel::getVelocityForY (int y) const
{
    // At least 1, so that a lane of 4 pixels or less does not divide by zero below.
    const auto span = juce::jmax (1, getHeight() - 4);
    const auto r = (int) std::nearbyint (16383.0 * (1.0 - (y - 2) / (double) span));
    // Clamping before the division keeps the result within 0 to 127 even when the mouse has left
    // the lane. At a height of 104, y 52 gives 8192 and so velocity 64.
    return juce::jlimit (0, 16383, r) / 128;
}

bool MidiVelocityEditorPanel::anyNoteSelected() const
{
    auto* selected = strip.getSelectedEventsIfMade();
    return selected != nullptr && ! selected->selectedNotes.isEmpty();
}

bool MidiVelocityEditorPanel::isNoteSelected (const MidiNote& note) const
{
    auto* selected = strip.getSelectedEventsIfMade();
    return selected != nullptr && selected->isSelected (note) && selected->isSelectedAnywhere();
}

MidiNote* MidiVelocityEditorPanel::getNoteNearX (int x, int tolerance) const
{
    auto* take = getCurrentTake();

    if (take == nullptr)
        return nullptr;

    auto& clip = getClip();
    const auto beatAt = getSequenceBeatAtX (x);
    const auto beatLow = getSequenceBeatAtX (x - tolerance);
    // The tolerance in beats is the distance to beat, so a note exactly at its edge is not found.
    auto best = getSequenceBeatAtX (x + tolerance) - beatAt;
    const bool onlySelected = anyNoteSelected();
    MidiNote* result = nullptr;
    const auto& notes = take->getNotes();

    for (int i = notes.size(); --i >= 0;)
    {
        auto* note = notes.getUnchecked (i);
        const auto start = note->getQuantisedStartBeat (clip);

        // The walk runs from the last note back and stops at the first one left of the range,
        // which relies on the notes being ordered by start.
        if (start < beatLow)
            break;

        if (onlySelected && ! isNoteSelected (*note))
            continue;

        const auto distance = std::abs (start - beatAt);

        // Strictly less, so of two notes equally near, the one later in the list is kept.
        if (distance < best)
        {
            best = distance;
            result = note;
        }
    }

    return result;
}

void MidiVelocityEditorPanel::setNoteVelocity (MidiNote& note, int velocity)
{
    // An unchanged velocity is not written, so it asks nothing of the undo manager.
    if (note.getVelocity() != velocity)
        note.setVelocity (velocity, getUndoManager());
}

void MidiVelocityEditorPanel::setVelocitiesAlongLine (int yA, int yB, double beatA, double beatB)
{
    auto* take = getCurrentTake();

    if (take == nullptr)
        return;

    // Sorts the two points by beat, each keeping its own y, so a stroke may run in either
    // direction.
    const bool aIsLow = beatA <= beatB;
    const auto lo = aIsLow ? beatA : beatB, hi = aIsLow ? beatB : beatA;
    const auto yLo = aIsLow ? yA : yB, yHi = aIsLow ? yB : yA;

    auto* selected = strip.getSelectedEventsIfMade();
    const bool onlySelected = anyNoteSelected();
    const bool singleSelection = selected != nullptr && selected->selectedNotes.size() == 1;
    const auto& notes = take->getNotes();

    for (int i = notes.size(); --i >= 0;)
    {
        auto* note = notes.getUnchecked (i);
        const auto start = note->getStartBeat();

        if (start < lo)
            break;

        // The range is half open, so a note on the upper beat is left alone. When both beats are
        // equal no note gets past these two tests, and the division by hi - lo below is never
        // reached with zero.
        if (start >= hi)
            continue;

        if (onlySelected && ! isNoteSelected (*note))
            continue;

        // Linear interpolation: from beat 4 at y 20 to beat 8 at y 60, a note at beat 5 gets y 30.
        const auto y = yLo + (start - lo) * (yHi - yLo) / (hi - lo);
        const auto v = getVelocityForY ((int) y);
        setNoteVelocity (*note, v);

        // Editing the only selected note also makes its velocity the tool's default.
        if (singleSelection && selected->isSelected (*note))
            toolStatus.setDefaultVelocity (selectionManager, v);
    }

    if (auto* s = getSelectedEvents())
        s->changed();

    repaint();
}

//==============================================================================
void MidiVelocityEditorPanel::mouseDownSelect (const juce::MouseEvent& e)
{
    // Null when no note is within 10 pixels, which turns the drags and the release that follow
    // into no-ops. The pointer is not owned, so the note has to stay alive for the whole gesture.
    draggedNote = getNoteNearX (e.x, 10);
}

void MidiVelocityEditorPanel::mouseDragSelect (const juce::MouseEvent& e)   { dragSelectedVelocities (e); }
// The release runs a full step too, so a plain click near a note already sets its velocity to the
// height clicked.
void MidiVelocityEditorPanel::mouseUpSelect (const juce::MouseEvent& e)     { dragSelectedVelocities (e); }

void MidiVelocityEditorPanel::dragSelectedVelocities (const juce::MouseEvent& e)
{
    if (draggedNote == nullptr)
        return;

    // Each step starts again from the velocities at the press: the gesture's transaction is undone first.
    auto& undoManager = *getUndoManager();

    // Without this, clamping would lose the spacing between notes. With the dragged note at 100
    // and another at 120, dragging to 120 puts the other at 127; back at 100 it returns to 120,
    // whereas a delta of -20 on top of the last step would leave it at 107.
    if (undoManager.getNumActionsInCurrentTransaction() > 0)
        undoManager.undo();

    juce::Array<MidiNote*> targets;

    if (auto* selected = strip.getSelectedEventsIfMade(); selected != nullptr && selected->isSelectedAnywhere())
        targets = selected->selectedNotes;

    // When nothing is selected, the dragged note is the only target.
    if (! targets.contains (draggedNote))
        targets.add (draggedNote);

    const auto v = getVelocityForY (e.y);

    if (e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isAltDown() || e.mods.isCommandDown())
    {
        // With a modifier held, the dragged note alone follows the mouse and the other targets
        // keep their velocities.
        setNoteVelocity (*draggedNote, v);
    }
    else
    {
        // Has to be read before the loop, which changes the dragged note as well. Every target
        // moves by the same amount: a drag from 100 to 90 takes a note at 60 to 50.
        const auto delta = v - draggedNote->getVelocity();

        for (auto* n : targets)
            setNoteVelocity (*n, juce::jlimit (0, 127, n->getVelocity() + delta));
    }

    if (auto* s = getSelectedEvents())
        s->changed();

    repaint();
}

// A press only records the first point. Released at the same x, the stroke covers an empty beat
// range and changes no note.
void MidiVelocityEditorPanel::mouseDownPencil (const juce::MouseEvent& e)
{
    lastBeat = getSequenceBeatAtX (e.x);
    lastY = e.y;
    isDrawingLine = false;
}

void MidiVelocityEditorPanel::mouseDragPencil (const juce::MouseEvent& e)
{
    const auto b = getSequenceBeatAtX (e.x);
    // Draws from the previous mouse position to this one, so notes that a fast stroke jumps over
    // are set as well.
    setVelocitiesAlongLine (lastY, e.y, lastBeat, b);
    lastBeat = b;
    lastY = e.y;
}

void MidiVelocityEditorPanel::mouseUpPencil (const juce::MouseEvent& e)     { mouseDragPencil (e); }

// The line tool only previews while dragging; velocities are written once, on release. The start
// is kept as a beat, and paint converts it back to an x.
void MidiVelocityEditorPanel::mouseDownLine (const juce::MouseEvent& e)
{
    isDrawingLine = true;
    lineStartBeat = lastBeat = getSequenceBeatAtX (e.x);
    lineStartY = lastY = e.y;
}

void MidiVelocityEditorPanel::mouseDragLine (const juce::MouseEvent& e)
{
    lastBeat = getSequenceBeatAtX (e.x);
    lastY = e.y;
    repaint();
}

void MidiVelocityEditorPanel::mouseUpLine (const juce::MouseEvent& e)
{
    // Brings lastBeat up to the release position before it is used as the line's end.
    mouseDragLine (e);
    isDrawingLine = false;
    setVelocitiesAlongLine (lineStartY, e.y, lineStartBeat, lastBeat);
}

//==============================================================================
void MidiVelocityEditorPanel::setLaneProportion (float proportion)
{
    storeLaneProportion (&EditViewState::midiVelocityHeight, proportion);
}

void MidiVelocityEditorPanel::toolPropertyChanged (MidiToolStatus&)
{
    setVisible (toolStatus.showVelocities);
}

void MidiVelocityEditorPanel::mouseHovered (int x, int)
{
    if (auto* note = getNoteNearX (x, 8))
    {
        const auto noteX = juce::roundToInt (contentBeatToX (note->getQuantisedStartBeat (getClip())));
        BubbleController::showBubbleMessage (TRANS("Velocity") + ": " + juce::String (note->getVelocity()),
                                             this, { noteX, 0, 1, getHeight() }, 3);
    }
}

void MidiVelocityEditorPanel::mouseMovedAfterHover()
{
    hideBubbleMessage();
}

//==============================================================================
void MidiVelocityEditorPanel::paint (juce::Graphics& g)
{
    paintLaneBackground (g, juce::Colours::black);

    auto& clip = getClip();

    if (clip.getNumTakes (true) > 0)
    {
        const auto loopEndX = getLoopEndX();
        const auto region = g.getClipBounds().toFloat();
        const bool selection = anyNoteSelected();
        const auto grey = juce::Colours::grey.withAlpha ((juce::uint8) 0x7f);
        const auto h = (float) getHeight();

        for (auto* note : clip.getSequenceLooped().getNotes())
        {
            const auto x = (float) contentBeatToX (note->getQuantisedStartBeat (clip));

            if (x - 1.0f > region.getRight())
                break;

            // The ring reaches less than 3 pixels right of x, so such a note lies wholly left of
            // the area to be redrawn.
            if (x + 3.0f < region.getX())
                continue;

            const auto base = clip.isMuted() ? juce::Colour (0x7f808080) : getNoteColour (note->getColourIndex());
            juce::Colour colour;

            if (selection)
            {
                // The loop end is tested first, so a selected note at or beyond it is greyed
                // rather than red. While there is a selection, the other notes fade to about a
                // quarter opacity.
                if (x >= loopEndX)                  colour = base.withAlpha ((juce::uint8) 0x3f).overlaidWith (grey);
                else if (isNoteSelected (*note))    colour = schemeColours.red;
                else                                colour = base.withAlpha ((juce::uint8) 0x3f);
            }
            else
            {
                colour = x >= loopEndX ? base.overlaidWith (grey) : base;
            }

            const auto y = (float) getYForVelocity (note->getVelocity());
            g.setColour (colour);
            // The stem starts at the ring's lower edge and is longer than needed; the lane's
            // bottom edge cuts it off.
            g.fillRect (x - 1.0f, y + 2.0f, 1.0f, h - 4.0f);
            g.drawEllipse (x - 2.5f, y - 2.0f, 4.0f, 4.0f, 1.0f);
        }

        if (isDrawingLine)
        {
            g.setColour (juce::Colours::black);
            g.drawLine ((float) getXOfSequenceBeat (lineStartBeat), (float) lineStartY,
                        (float) getXOfSequenceBeat (lastBeat), (float) lastY, 2.0f);
        }
    }

    MidiEditorWindowBase::paint (g);
}
