// The note editor panel: geometry of the note rows, drawing, hit-testing, and the gestures
// of the selection, pencil, eraser and line tools.
#include "MidiNoteEditorPanel.h"

#include "../ColourScheme.h"
#include "../edit/TrackComponent.h"
#include "../edit/TrackItemHolder.h"
#include "MidiPopoutKeyboard.h"

#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/midi/quorvelle_SelectedMidiEvents.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_TimecodeFormat.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <unordered_set>

using namespace quorvelle_engine;

namespace
{
    // Note numbers repeat every 12 and multiples of 12 are C: 61 % 12 is 1, a black key, while 60
    // % 12 is 0, a white one. Callers pass 0 to 127, so the remainder is not negative.
    bool isBlackKey (int n)
    {
        switch (n % 12)
        {
            case 1: case 3: case 6: case 8: case 10:  return true;
            default:                                  return false;
        }
    }

    bool anyModifier (juce::ModifierKeys m)
    {
        return m.isShiftDown() || m.isCtrlDown() || m.isAltDown() || m.isCommandDown();
    }

    bool ctrlOrCommand (juce::ModifierKeys m)
    {
        return m.isCtrlDown() || m.isCommandDown();
    }

    // Compares the present position with that of the press, so a drag that comes back to the very
    // pixel it began on counts as not moved.
    bool hasMoved (const juce::MouseEvent& e)
    {
        return e.getPosition() != e.getMouseDownPosition();
    }
}

//==============================================================================
MidiNoteEditorPanel::MidiNoteEditorPanel (MidiToolStatus& status, MidiEditingStrip& s, SelectionManager& sm)
    : MidiEditorWindowBase (status, s, sm)
{
    // Null when the clip's track is not an AudioTrack. Painting and guide notes test for that, so
    // the panel also works without one.
    track = dynamic_cast<AudioTrack*> (getClip().getTrack());
    strip.addListener (this);
}

MidiNoteEditorPanel::~MidiNoteEditorPanel()
{
    // The lane goes while the panel and the strip it refers to are still whole, because its
    // destructor may yet take an empty automation out of the note through the undo manager.
    noteAutomationLane.reset();
    strip.removeListener (this);
}

// Index 0 and any index outside 1 to 4 share the default colour, so an unexpected value still
// gives a note that can be seen.
juce::Colour MidiNoteEditorPanel::getNoteColour (int colourIndex)
{
    switch (colourIndex)
    {
        case 1:     return juce::Colour (0xff93d962);
        case 2:     return juce::Colour (0xff4cc3ff);
        case 3:     return juce::Colour (0xff9d62d9);
        case 4:     return juce::Colour (0xffff4c4c);
        default:    return juce::Colour (0xffffc34c);
    }
}

//==============================================================================
MidiNoteEditorPanel::RowGeometry MidiNoteEditorPanel::getRowGeometry() const
{
    // One snapshot of the row's size, scroll and zoom. Loops over notes or rows take it once and
    // pass it to rowBottomFor, which saves a cast and a coordinate conversion per note and keeps
    // the whole pass on the same values.
    RowGeometry g;
    auto* row = strip.getTrackRow();

    if (row == nullptr)
        return g;

    // These two are filled in before the validity test because rowBottomFor uses yOffsetInRow even
    // when there are no rows. It is the panel's top edge in the track row's coordinates.
    g.rowHeight = row->getHeight();
    g.yOffsetInRow = row->getLocalPoint (this, juce::Point<int>()).y;

    auto* audioTrack = dynamic_cast<AudioTrack*> (row->getTrack());

    // A row too short for its note area, or a track without a vertical view, has no rows.
    if (audioTrack == nullptr || g.rowHeight - 22 <= 0 || audioTrack->midiVProp.get() <= 0.0)
        return g;

    g.valid = true;
    // The share of the 128 notes that is in view. It is a divisor in rowBottomFor and
    // getRowHeight, hence the test above that it is greater than zero.
    g.proportion = audioTrack->midiVProp.get();
    g.offset = audioTrack->midiVOffset.get();
    g.noteAreaHeight = g.rowHeight - 22;
    return g;
}

// The y of the lower edge of note n's row, in panel coordinates; the row's upper edge is the
// result for n + 1. The note area begins 18 pixels down and leaves 4 below, 22 in all. With a 256
// pixel area, proportion 0.5, offset 0.25 and yOffsetInRow 0, note 60 gives (68 / 128 - 0.25) *
// 256 / 0.5 + 18 = 162 and note 61 gives 158, so note 60 covers 158 to 162.
int MidiNoteEditorPanel::rowBottomFor (const RowGeometry& g, int n) const
{
    if (! g.valid)
        return -g.yOffsetInRow;

    return (int) (((128 - n) / 128.0 - g.offset) * g.noteAreaHeight / g.proportion) + 18 - g.yOffsetInRow;
}

// The inverse of rowBottomFor. With the same example values, y = 160 gives (142 * 0.5 / 256 +
// 0.25) * 128 = 67.5, cut to 67, and 127 - 67 = 60. The result is not limited to 0 to 127: a mouse
// far above or below the rows gives numbers outside it, which addDefaultNote and the drag code
// limit themselves.
int MidiNoteEditorPanel::noteNumberAtYFor (const RowGeometry& g, int y) const
{
    if (! g.valid)
        return 0;

    const auto yInRow = y + g.yOffsetInRow;
    return 127 - (int) (((yInRow - 18) * g.proportion / g.noteAreaHeight + g.offset) * 128.0);
}

int MidiNoteEditorPanel::getNoteNumberAtY (int y) const     { return noteNumberAtYFor (getRowGeometry(), y); }
int MidiNoteEditorPanel::getRowBottom (int n) const          { return rowBottomFor (getRowGeometry(), n); }

int MidiNoteEditorPanel::getRowHeight() const
{
    const auto g = getRowGeometry();

    if (! g.valid)
        return 1;

    // The height is cut to whole pixels, while rowBottomFor keeps the fraction until its last
    // step. A 300 pixel area at proportion 0.5 has rows of 4.69 pixels: this gives 4, yet
    // neighbouring row edges lie 4 or 5 apart. It is at least 1, so a row never vanishes when
    // zoomed out.
    return juce::jmax (1, (int) (g.noteAreaHeight / g.proportion / 128.0));
}

//==============================================================================
int MidiNoteEditorPanel::getMidiChannel() const
{
    auto* take = getCurrentTake();
    return take != nullptr ? take->getMidiChannel() : 1;
}

// Being listed in the selection object is not enough: the object can keep its notes after it has
// itself been deselected, so it must also be selected somewhere.
bool MidiNoteEditorPanel::isNoteSelected (const MidiNote& note, const SelectedMidiEvents* selected) const
{
    return selected != nullptr && selected->isSelected (note) && selected->isSelectedAnywhere();
}

// Gestures remember a note by its tree and look the object up again here, so they hold no MidiNote
// pointer that could go stale between events. Trees compare by identity, so two notes with equal
// values are not confused. Null means that the note is no longer in the current take.
MidiNote* MidiNoteEditorPanel::findCurrentNoteFor (const juce::ValueTree& state) const
{
    if (auto* take = getCurrentTake(); take != nullptr && state.isValid())
        for (auto* n : take->getNotes())
            if (n->state == state)
                return n;

    return nullptr;
}

MidiNote* MidiNoteEditorPanel::findNoteAt (int x, int y) const
{
    auto* take = getCurrentTake();

    if (take == nullptr)
        return nullptr;

    auto& clip = getClip();
    const auto beat = getSequenceBeatAtX (x);
    const auto n = getNoteNumberAtY (y);

    // Both ends count as inside. Where two notes of the same pitch meet, the shared beat belongs
    // to the one that comes first in the list.
    for (auto* note : take->getNotes())
        if (note->getNoteNumber() == n
             && note->getQuantisedStartBeat (clip) <= beat && beat <= note->getQuantisedEndBeat (clip))
            return note;

    return nullptr;
}

// Notes come back in reverse list order. Overlap is enough, a note need not lie wholly inside, but
// one that merely touches an edge is left out.
juce::Array<MidiNote*> MidiNoteEditorPanel::findNotesInRegion (juce::Rectangle<int> r) const
{
    juce::Array<MidiNote*> found;
    auto* take = getCurrentTake();

    if (take == nullptr)
        return found;

    auto& clip = getClip();
    const auto g = getRowGeometry();
    const auto b0 = getSequenceBeatAtX (r.getX()), b1 = getSequenceBeatAtX (r.getRight());
    const auto s = g.valid ? juce::jmax (1, (int) (g.noteAreaHeight / g.proportion / 128.0)) : 1;
    const auto& notes = take->getNotes();

    for (int i = notes.size(); --i >= 0;)
    {
        auto* note = notes.getUnchecked (i);

        if (note->getQuantisedStartBeat (clip) < b1 && note->getQuantisedEndBeat (clip) > b0)
        {
            // y is the lower edge of the note and y - s its upper one. A note with y = 162 and s =
            // 4 covers 158 to 162: a rectangle from 160 to 170 takes it, one that starts at 162
            // does not.
            const auto y = rowBottomFor (g, note->getNoteNumber());

            if (r.getY() < y && y - s < r.getBottom())
                found.add (note);
        }
    }

    return found;
}

//==============================================================================
juce::MouseCursor MidiNoteEditorPanel::getNoteEditMouseCursor (const juce::MouseCursor& defaultCursor) const
{
    const auto p = getMouseXYRelative();
    auto* note = findNoteAt (p.x, p.y);

    if (note == nullptr)
        return defaultCursor;

    auto& clip = getClip();
    const auto x0 = getXOfSequenceBeat (note->getQuantisedStartBeat (clip));
    const auto x1 = getXOfSequenceBeat (note->getQuantisedEndBeat (clip));

    // The 8 pixel end zones match those mouseDownPencil uses to choose a resize, and have to be
    // changed together with them. A note of 16 pixels or less would be all end zone, so it shows
    // the move cursor throughout.
    if (x1 - x0 > 16.0
         && ((juce::ModifierKeys::currentModifiers.isCommandDown() && p.x <= x0 + 8.0) || p.x >= x1 - 8.0))
        return juce::MouseCursor::LeftRightResizeCursor;

    return juce::MouseCursor::UpDownLeftRightResizeCursor;
}

juce::MouseCursor MidiNoteEditorPanel::getSelectCursor()    { return getNoteEditMouseCursor (juce::MouseCursor::NormalCursor); }
juce::MouseCursor MidiNoteEditorPanel::getPencilCursor()    { return getNoteEditMouseCursor (toolStatus.pencilCursor); }

// Scrolls the rows while a drag is near the upper or lower edge. The drag repeat that the press
// methods start keeps sending events, so scrolling goes on even when the mouse stands still.
void MidiNoteEditorPanel::scrollIfNeeded (const juce::MouseEvent& e)
{
    auto* row = strip.getTrackRow();
    auto* audioTrack = row != nullptr ? dynamic_cast<AudioTrack*> (row->getTrack()) : nullptr;

    if (audioTrack == nullptr || audioTrack->midiVProp.get() <= 0.0)
        return;

    const auto y = e.getEventRelativeTo (this).y;
    // The scroll position in pixels: a 256 pixel area at proportion 0.5 and offset 0.25 is
    // scrolled by 128. The step grows with the distance past the margin, up to 10 pixels an event:
    // at y = 15 it is 1, at y = 6 or less it is 10.
    const auto offset = juce::roundToInt ((row->getHeight() - 22) / audioTrack->midiVProp.get() * audioTrack->midiVOffset.get());

    if (y <= 15)
        row->setVerticalOffset (offset - juce::jmin (16 - y, 10));
    else if (y > getHeight() - 16)
        row->setVerticalOffset (offset + juce::jmin (y - (getHeight() - 16), 10));
}

//==============================================================================
void MidiNoteEditorPanel::resized()
{
    // The lane's place depends on the row's scroll and zoom as well as on this panel's size, so
    // the wheel, strip changes and the lane's own listener call resized even when no size has
    // changed.
    placeNoteAutomationLane();
}

//==============================================================================
void MidiNoteEditorPanel::showNoteAutomation (MidiNote* note)
{
    // A null note asks for the lane to close. With automatic hiding on, a lane under the mouse
    // stays, since the user may be working in it.
    if (note == nullptr)
    {
        if (noteAutomationLane != nullptr
             && UserSettings::getInstance().getViewOption (UserSettings::autoHideNoteAutomation)
             && noteAutomationLane->isMouseOver (true))
            return;

        closeNoteAutomation();
        return;
    }

    // mouseMove calls this for each move over a note. Without this test the lane would be deleted
    // and built again every time, and any gesture in it lost.
    if (noteAutomationLane != nullptr && noteAutomationLane->note.state == note->state)
        return;

    noteAutomationNote = note;
    // The old lane is deleted before the new one is built, so its listeners are gone and its empty
    // automation is cleared away first. Assigning the new lane directly would have both alive for
    // a moment.
    noteAutomationLane.reset();
    noteAutomationLane = std::make_unique<MidiNoteAutomationComponent> (toolStatus, strip, selectionManager, note->state);
    addAndMakeVisible (*noteAutomationLane);
    resized();
}

void MidiNoteEditorPanel::closeNoteAutomation()
{
    // Deleting the lane may come from inside one of its own callbacks; it is the last
    // thing those do.
    noteAutomationLane.reset();
    noteAutomationNote = nullptr;
}

void MidiNoteEditorPanel::placeNoteAutomationLane()
{
    if (noteAutomationLane == nullptr || noteAutomationNote == nullptr)
        return;

    // All the geometry comes from the lane's own note object, which follows the note's tree. The
    // stored pointer is merely tested for null here and is not followed.
    auto& lane = *noteAutomationLane;
    auto& note = lane.note;

    // A note that has left the clip's list has no place to show.
    if (! note.state.getParent().isValid())
    {
        lane.setVisible (false);
        return;
    }

    const auto s = getRowHeight();
    const auto laneHeight = 10 * s;
    const auto available = getHeight() - (strip.getHeaderBar() != nullptr ? 18 : 0);
    const auto n = note.getNoteNumber();

    // The lane is ten rows high. It is hidden when rows are a single pixel, when it would not fit
    // the height left under the header, or when the note has scrolled too far above the panel.
    // Hiding keeps the lane alive, so it comes back once there is room again.
    if (! (laneHeight > 10 && laneHeight < available && getRowBottom (n) > -laneHeight))
    {
        lane.setVisible (false);
        return;
    }

    const auto top = getRowBottom (n + 1);
    // The lane sits above its note, or below it when there is no room. With 8 pixel rows it is 80
    // high: a note whose top is at 200 puts it at 121, ending on the note's first pixel row, while
    // one at 60 puts it at 68, just under the note.
    const auto y = top <= laneHeight ? top + s : top - laneHeight + 1;

    auto& clip = getClip();
    auto start = note.getQuantisedStartBeat (clip), end = note.getQuantisedEndBeat (clip);

    // A note that runs past the loop's end sounds and shows only up to it, so the lane is cut at
    // the same beat.
    if (clip.isLooping())
        end = juce::jmin (end, clip.getLoopStartBeats() + clip.getLoopLengthBeats());

    const auto xs = getXOfSequenceBeat (start), xe = getXOfSequenceBeat (end);
    lane.setBounds (juce::roundToInt (xs), y, juce::roundToInt (xe - xs), laneHeight);
    lane.setVisible (true);
}

void MidiNoteEditorPanel::toolPropertyChanged (MidiToolStatus&)
{
    if (isVisible())
    {
        strip.getStripComponent().resized();

        if (auto* popout = getPopoutKeyboard())
            popout->resized();
    }

    repaint();
}

MidiPopoutKeyboard* MidiNoteEditorPanel::getPopoutKeyboard() const
{
    if (auto* row = strip.getTrackRow())
        return MidiPopoutKeyboard::findFor (*row);

    return nullptr;
}

void MidiNoteEditorPanel::showNoteUnderMouseOnKeyboard (int y)
{
    if (auto* popout = getPopoutKeyboard())
        popout->updateMouseInfo ({ strip.getTrackRow() != nullptr ? getNoteNumberAtY (y) : 0 });
}

void MidiNoteEditorPanel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w)
{
    auto wheel = w;

    // Some systems report a wheel turned with shift held as sideways movement. It is swapped back
    // here, or the deltaY test below would miss it.
    if (e.mods.isShiftDown() && wheel.deltaY == 0.0f && wheel.deltaX != 0.0f)
        std::swap (wheel.deltaX, wheel.deltaY);

    // Over the notes the wheel scrolls (or zooms) the note range the way it does over the
    // keyboard, unless the user lets it scroll the tracks.
    if (wheel.deltaY != 0.0f && UserSettings::getInstance().getViewOption (UserSettings::canScrollOverMidiClips)
         && ! e.mods.isAltDown())
    {
        if (auto* popout = getPopoutKeyboard())
        {
            popout->mouseWheelMove (e.getEventRelativeTo (popout), wheel);
            // The keyboard has just changed the row's scroll or zoom, so the lane must be placed
            // over its note again.
            resized();
            return;
        }
    }

    juce::Component::mouseWheelMove (e, wheel);
}

void MidiNoteEditorPanel::midiStripChanged()
{
    resized();
    repaint();
}

void MidiNoteEditorPanel::mouseMove (const juce::MouseEvent& e)
{
    showNoteUnderMouseOnKeyboard (e.y);

    // With automatic hiding the lane follows the mouse over the notes.
    if (UserSettings::getInstance().getViewOption (UserSettings::autoHideNoteAutomation) && getClip().isShowingNoteAutomation())
    {
        // Over a note the lane is shown, or moved to that note. Away from the notes it closes,
        // unless the mouse is inside the lane itself, which often lies clear of its note.
        if (auto* note = findNoteAt (e.x, e.y))
            showNoteAutomation (note);
        else if (noteAutomationLane != nullptr && ! noteAutomationLane->isMouseOver (true))
            closeNoteAutomation();
    }

    MidiEditorWindowBase::mouseMove (e);
}

void MidiNoteEditorPanel::mouseEnter (const juce::MouseEvent& e)
{
    resized();
    MidiEditorWindowBase::mouseEnter (e);
}

void MidiNoteEditorPanel::mouseExit (const juce::MouseEvent& e)
{
    resized();
    MidiEditorWindowBase::mouseExit (e);
}

void MidiNoteEditorPanel::mouseDrag (const juce::MouseEvent& e)
{
    MidiEditorWindowBase::mouseDrag (e);

    // Resizing keeps the note's pitch, so the row under the mouse means nothing then and the
    // keyboard is not told of it.
    if (dragMode != NoteDragMode::resizeStart && dragMode != NoteDragMode::resizeEnd)
        showNoteUnderMouseOnKeyboard (e.y);
}

void MidiNoteEditorPanel::resetDragState()
{
    // Equal anchor and current points are how paint knows that there is no rectangle or line to
    // draw. dragStarted is cleared here and not in the press methods; while it is set, a drag
    // skips the 4 pixel threshold.
    dragAnchorX = dragCurrentX = dragAnchorY = dragCurrentY = 0;
    dragStarted = createdNoteOnPress = pressedOnNote = drawingLine = false;
    dragMode = NoteDragMode::none;
}

//==============================================================================
MidiNote* MidiNoteEditorPanel::addDefaultNote (int noteNumber, double startBeat)
{
    // Every note the tools create passes through here, which is where a number taken from a mouse
    // outside the rows is limited to 0 to 127. The default length is kept in ticks and turned into
    // beats, the cast keeping the fraction. Returns null when there is no take.
    auto* take = getCurrentTake();

    if (take == nullptr)
        return nullptr;

    return take->addNote (juce::jlimit (0, 127, noteNumber), startBeat,
                          toolStatus.defaultNoteLength / (double) MidiToolStatus::ticksPerBeat,
                          toolStatus.defaultVelocity, toolStatus.defaultColour, getUndoManager());
}

void MidiNoteEditorPanel::deleteNote (MidiNote& note)
{
    auto* take = getCurrentTake();

    if (take == nullptr)
        return;

    // The tree is a counted handle of its own, so the steps below can use it without relying on
    // the note object.
    auto state = note.state;

    // The selection lets go of the note before its tree leaves the take, so that it is not left
    // listing a note that has been removed.
    if (auto* selected = strip.getSelectedEventsIfMade(); selected != nullptr && isNoteSelected (note, selected))
    {
        selected->removeSelectedEvent (&note);
        strip.getStripComponent().repaint();
    }

    const auto index = take->state.indexOf (state);

    if (index >= 0)
        take->state.removeChild (index, getUndoManager());

    repaint();
}

void MidiNoteEditorPanel::selectOnly (MidiNote& note, bool keepOthers)
{
    auto& selected = strip.ensureSelectedEvents();
    // A note that is already the whole selection is not added again, but the selection object is
    // still selected below, because it may have been deselected with its note list intact.
    const bool alreadyOnly = selected.selectedNotes.size() == 1 && selected.isSelected (note);

    if (! alreadyOnly)
        selected.addSelectedEvent (&note, keepOthers);

    if (! selected.selectedNotes.isEmpty())
        selectionManager.select (&selected, false);

    strip.getStripComponent().repaint();
    repaint();
}

// Silent when the clip has no audio track. mouseUpPencil turns the guide notes off again when the
// mouse button is released.
void MidiNoteEditorPanel::playGuideNote (const MidiNote& note)
{
    if (track != nullptr)
        track->playGuideNotes ({ note.getNoteNumber() }, getMidiChannel(), { note.getVelocity() }, true);
}

//==============================================================================
void MidiNoteEditorPanel::mouseDownSelect (const juce::MouseEvent& e)
{
    pressNoteNumber = getNoteNumberAtY (e.y);
    // A content beat, counted from the loop start, which mouseDragSelect turns back with
    // contentBeatToX. When the press lands on a note, mouseDownPencil replaces it with a sequence
    // beat, the unit the note drags use. The two must not be mixed in a looping clip.
    pressBeat = xToContentBeat (e.x);
    grabbedNoteStart = 0.0;
    grabbedNote = {};
    pressedOnNote = false;
    dragAnchorX = dragCurrentX = dragAnchorY = dragCurrentY = 0;

    // A press on a note hands the whole gesture to the pencil code. pressedOnNote then sends the
    // drag and the release there as well; otherwise the gesture draws a selection rectangle.
    if (auto* note = findNoteAt (e.x, e.y))
    {
        grabbedNote = note->state;
        pressedOnNote = true;
        grabbedNoteStart = note->getStartBeat();
        mouseDownPencil (e);
        return;
    }

    juce::Desktop::getInstance().beginDragAutoRepeat (15);

    if (! anyModifier (e.mods))
        selectionManager.deselectAll();

    // The notes selected at the press are what each shift or ctrl drag step starts from, so a note
    // that the rectangle leaves again gets back the state it had.
    selectionAtPress.clear();

    if (auto* selected = strip.getSelectedEventsIfMade())
        selectionAtPress = selected->selectedNotes;
}

// Put in order so that dragging up or to the left also gives a positive size: anchor (100, 80) and
// current (40, 120) give x 40, y 80, width 60, height 40.
juce::Rectangle<int> MidiNoteEditorPanel::getDragRectangle() const
{
    return { juce::jmin (dragAnchorX, dragCurrentX), juce::jmin (dragAnchorY, dragCurrentY),
             std::abs (dragCurrentX - dragAnchorX), std::abs (dragCurrentY - dragAnchorY) };
}

void MidiNoteEditorPanel::mouseDragSelect (const juce::MouseEvent& e)
{
    // Up to 4 pixels of movement is taken as an unsteady click. Once past that, the drag goes on
    // even if the mouse returns near the press.
    if (juce::roundToInt (e.getDistanceFromDragStart()) <= 4 && ! dragStarted)
        return;

    dragStarted = true;

    if (pressedOnNote)
    {
        mouseDragPencil (e);
    }
    else
    {
        if (auto old = getDragRectangle(); old.getWidth() > 0 && old.getHeight() > 0)
            repaint (old);

        scrollIfNeeded (e);

        // The anchor is worked out again from the pressed beat and row at every step, after the
        // scroll, so that corner of the rectangle stays with the notes while the view moves
        // beneath the mouse.
        dragAnchorX = juce::roundToInt (contentBeatToX (pressBeat));
        dragAnchorY = strip.getTrackRow() != nullptr ? getRowBottom (pressNoteNumber) : 0;
        dragCurrentX = e.x;
        dragCurrentY = e.y;
        repaint (getDragRectangle());

        const auto found = findNotesInRegion (getDragRectangle());
        juce::Array<MidiNote*> newSelection;

        // Ctrl takes the notes in the rectangle out of the selection, shift adds them, and without
        // either they replace it. With A and B selected at the press and a rectangle over B and C,
        // ctrl leaves A, shift gives A, B and C, and a plain drag gives B and C.
        if (ctrlOrCommand (e.mods))
        {
            for (auto* n : selectionAtPress)
                if (! found.contains (n))
                    newSelection.add (n);
        }
        else if (e.mods.isShiftDown())
        {
            newSelection = found;
            newSelection.addArray (selectionAtPress);
        }
        else
        {
            newSelection = found;
        }

        strip.ensureSelectedEvents().setSelected (selectionManager, newSelection, false);
        strip.getStripComponent().repaint();
        repaint();
    }

    autoScrollHorizontally (e);
}

void MidiNoteEditorPanel::autoScrollHorizontally (const juce::MouseEvent& e)
{
    auto* lane = findParentComponentOfClass<TrackItemHolder>();
    auto* viewState = strip.getViewState();

    if (lane == nullptr || viewState == nullptr || lane->getWidth() <= 16)
        return;

    const auto x = e.getEventRelativeTo (lane).x;
    const int l = 8, r = lane->getWidth() - 8;

    if (x >= l && x <= r)
        return;

    const auto start = viewState->viewLeft.get(), end = viewState->viewRight.get();
    auto timeAt = [&] (int px) { return start + px * (end - start) / lane->getWidth(); };
    // The view moves by the time the mouse has overshot the 8 pixel margin, and keeps its length.
    // With 0 to 10 s shown over 1000 pixels, a mouse at 1012 is 20 past the edge at 992 and moves
    // the view by 0.2 s; at -2 it moves back by 0.1 s.
    const auto shift = timeAt (x) - timeAt (x > r ? r : l);

    if (shift != 0.0)
        viewState->setVisibleTimeRange (false, start + shift, end + shift);
}

void MidiNoteEditorPanel::mouseUpSelect (const juce::MouseEvent& e)
{
    if (pressedOnNote)
        mouseUpPencil (e);

    // These are plain pointers to notes, so they are dropped when the gesture ends rather than
    // kept while notes may be deleted.
    selectionAtPress.clear();
    repaint();
}

void MidiNoteEditorPanel::mouseDoubleClickSelect (const juce::MouseEvent& e)
{
    pressNoteNumber = getNoteNumberAtY (e.y);
    pressBeat = getSequenceBeatAtX (e.x);

    if (auto* note = findNoteAt (e.x, e.y))
    {
        deleteNote (*note);
        return;
    }

    // The new note starts at the snapped beat, which need not be the one under the mouse, and
    // becomes the whole selection.
    if (auto* added = addDefaultNote (pressNoteNumber, snapStartBeat (strip, false, pressBeat)))
        selectOnly (*added, false);
}

//==============================================================================
void MidiNoteEditorPanel::mouseDownPencil (const juce::MouseEvent& e)
{
    selectionChangedOnPress = false;
    juce::Desktop::getInstance().beginDragAutoRepeat (15);

    pressNoteNumber = getNoteNumberAtY (e.y);
    pressBeat = getSequenceBeatAtX (e.x);
    grabbedNote = {};

    auto* found = findNoteAt (e.x, e.y);
    // Remembered for the rest of the gesture: a new note does not overwrite the tool's default
    // values, which it was made from, and a double click does not delete it.
    createdNoteOnPress = (found == nullptr);

    if (found != nullptr)
    {
        grabbedNote = found->state;
        grabbedNoteStart = found->getStartBeat();
    }
    else if (auto* added = addDefaultNote (pressNoteNumber, snapStartBeat (strip, false, pressBeat)))
    {
        grabbedNote = added->state;
        grabbedNoteStart = added->getStartBeat();
    }

    // Looked up again by its tree, which serves found and new notes alike. Null here means that
    // there was no take to add to, and dragMode keeps its value.
    auto* m = findCurrentNoteFor (grabbedNote);

    if (m == nullptr)
        return;

    if (! createdNoteOnPress)
        toolStatus.takeValuesFromNote (*m);

    playGuideNote (*m);

    // A press on a note that is already selected leaves the selection alone, so that a drag can
    // move all of it. mouseUpPencil narrows the selection if it turns out to have been a click.
    if (! isNoteSelected (*m, strip.getSelectedEventsIfMade()))
    {
        selectionChangedOnPress = true;
        selectOnly (*m, anyModifier (e.mods));
    }

    auto& clip = getClip();
    const auto x0 = getXOfSequenceBeat (m->getQuantisedStartBeat (clip));
    const auto x1 = getXOfSequenceBeat (m->getQuantisedEndBeat (clip));
    const auto w = x1 - x0;
    const auto x = (double) e.x;
    const bool ctrl = ctrlOrCommand (e.mods);

    // The order of the tests decides. For a note from x 100 to 140, a plain press at 100 to 131
    // moves and at 132 or more resizes the end. With ctrl, up to 108 resizes the start, from 132
    // the end, and between them copies. Shift always sets velocity. Notes under 16 pixels have no
    // end zones and are moved or copied. A new note may have snapped to the right of the mouse,
    // hence the later test that still lets it move.
    if (e.mods.isShiftDown())                       dragMode = NoteDragMode::setVelocity;
    else if (w < 16 && ctrl)                        dragMode = NoteDragMode::copyNotes;
    else if (w < 16)                                dragMode = NoteDragMode::moveNotes;
    else if (! ctrl && x0 <= x && x < x1 - 8)       dragMode = NoteDragMode::moveNotes;
    else if (ctrl && x <= x0 + 8)                   dragMode = NoteDragMode::resizeStart;
    else if (x >= x1 - 8)                           dragMode = NoteDragMode::resizeEnd;
    else if (ctrl)                                  dragMode = NoteDragMode::copyNotes;
    else if (createdNoteOnPress)                    dragMode = NoteDragMode::moveNotes;
    else                                            dragMode = NoteDragMode::none;

    // Taken after the selection is settled, in the order of selectedNotes, because mouseDragPencil
    // pairs the two lists by index. Each drag step starts from these values, not from the last
    // step's result, so rounding does not add up.
    originalNotes.clear();

    if (dragMode != NoteDragMode::none)
        if (auto* selected = strip.getSelectedEventsIfMade())
            for (auto* n : selected->selectedNotes)
                originalNotes.push_back ({ n->getStartBeat(), n->getLengthBeats(), n->getNoteNumber() });
}

double MidiNoteEditorPanel::getDragBeatDelta (const juce::MouseEvent& e, bool snapping) const
{
    // A mouse that has not moved gives no change at all; otherwise merely pressing an off-grid
    // note with snapping on would pull it onto the grid.
    if (! hasMoved (e))
        return 0.0;

    auto& clip = getClip();
    auto& tempo = clip.edit.getTempoSequence();
    auto* viewState = strip.getViewState();
    const auto e0 = getSequenceBeatAtX (e.x) - pressBeat;

    // Uses viewState without a test, so both callers check it for null first.
    auto snapTime = [&] (double t)
    {
        auto* sig = tempo.getTimeSigAt (t);
        return viewState->getBestSnapType().roundTime (tempo, sig != nullptr && sig->triplets.get(), t, 0.4999999999);
    };

    if (snapping && viewState != nullptr
         && (dragMode == NoteDragMode::moveNotes || dragMode == NoteDragMode::copyNotes || dragMode == NoteDragMode::resizeStart))
    {
        // The grabbed note's start lands on the grid; the others keep their distances to it.
        const auto loopStart = clip.isLooping() ? clip.getLoopStartBeats() : 0.0;
        // Content beats count from the loop start and grabbedNoteStart does not, so loopStart is
        // taken off for the conversion and put back after it. Snapping is done in edit time, where
        // the grid lies. With a one beat grid at a steady tempo, a note at 2.25 dragged by 0.6
        // reaches 2.85, lands on 3 and gives a delta of 0.75.
        const auto s = snapTime (clip.contentBeatToTime (e0 + grabbedNoteStart - loopStart));
        return clip.timeToContentBeat (s) + loopStart - grabbedNoteStart;
    }

    // Here the distance dragged is rounded, not a position, so a resized end moves in grid steps
    // and keeps its offset from the grid. The size is rounded without its sign, which is put back
    // at the end, so both directions act alike: on a one beat grid -0.6 gives -1, just as 0.6
    // gives 1.
    auto t = tempo.beatsToTime (std::abs (e0));

    if (snapping && viewState != nullptr)
        t = snapTime (t);

    const auto d = tempo.timeToBeats (t);
    return e0 < 0 ? -d : d;
}

void MidiNoteEditorPanel::mouseDragPencil (const juce::MouseEvent& e)
{
    auto* viewState = strip.getViewState();

    if (viewState == nullptr)
        return;

    auto* selected = strip.getSelectedEventsIfMade();
    // A copy of the list, so the loops below keep their footing if an edit changes the selection
    // while they run.
    const auto notes = selected != nullptr ? selected->selectedNotes : juce::Array<MidiNote*>();
    const auto curNote = getNoteNumberAtY (e.y);
    auto* um = getUndoManager();

    if (dragMode != NoteDragMode::none)
    {
        // Ctrl reverses the view's snap setting: with snapping on it frees the drag, with snapping
        // off it snaps.
        const bool snapping = viewState->snapToTimecode.get() != e.mods.isCtrlDown();
        const auto d = getDragBeatDelta (e, snapping);
        // The two lists are paired by index. Taking the shorter keeps the loops in range if the
        // selection has changed since the press.
        const auto count = juce::jmin ((int) originalNotes.size(), notes.size());

        auto setNoteNumber = [um] (MidiNote& n, int number)
        {
            number = juce::jlimit (0, 127, number);

            if (n.getNoteNumber() != number)
                n.setNoteNumber (number, um);
        };

        switch (dragMode)
        {
            case NoteDragMode::moveNotes:
            {
                auto p = curNote - pressNoteNumber;

                if (p != 0 && count > 0)
                {
                    int lowest = 127, highest = 0;

                    for (int i = 0; i < count; ++i)
                    {
                        lowest = juce::jmin (lowest, originalNotes[(size_t) i].noteNumber);
                        highest = juce::jmax (highest, originalNotes[(size_t) i].noteNumber);
                    }

                    // The shift is limited for the selection as a whole, so a chord keeps its
                    // intervals at the ends of the range. With notes from 5 to 120, a shift of -9
                    // becomes -5 and one of 10 becomes 7.
                    p = juce::jlimit (-lowest, 127 - highest, p);
                }

                auto* grabbed = findCurrentNoteFor (grabbedNote);
                // Kept so that the guide note sounds when the drag reaches a new pitch, and not
                // again at every mouse event on the same one.
                const auto grabbedNumberBefore = grabbed != nullptr ? grabbed->getNoteNumber() : -1;

                for (int i = 0; i < count; ++i)
                {
                    auto& o = originalNotes[(size_t) i];
                    notes[i]->setStartAndLength (o.start + d, o.length, um);
                    setNoteNumber (*notes[i], o.noteNumber + p);
                }

                if (grabbed != nullptr && notes.contains (grabbed) && grabbed->getNoteNumber() != grabbedNumberBefore)
                    playGuideNote (*grabbed);

                break;
            }

            case NoteDragMode::copyNotes:
            {
                createdNoteOnPress = false;

                // The copies wait for a real movement, so a ctrl click leaves no doubles behind.
                if (! hasMoved (e))
                    return;

                MidiNote* firstCopy = nullptr;

                if (auto* take = getCurrentTake())
                    for (auto* n : notes)
                        if (auto* copy = take->addNoteCopy (*n, um); copy != nullptr && firstCopy == nullptr)
                            firstCopy = copy;

                if (firstCopy != nullptr)
                {
                    grabbedNote = firstCopy->state;
                    toolStatus.takeValuesFromNote (*firstCopy);
                    grabbedNoteStart = firstCopy->getStartBeat();
                    // Copying happens once in a gesture. From the next event on the selected notes
                    // are moved; if the mode stayed copyNotes, every event would add another set.
                    dragMode = NoteDragMode::moveNotes;
                }

                break;
            }

            case NoteDragMode::resizeStart:
                for (int i = 0; i < count; ++i)
                {
                    auto& o = originalNotes[(size_t) i];

                    // The end stays where it was: start 2 and length 1 with a delta of 0.25 become
                    // 2.25 and 0.75. A step that would leave 0.01 beat or less is passed over for
                    // that note, which keeps its last shape while longer notes go on changing.
                    if (o.start + d < o.start + o.length - 0.01)
                    {
                        notes[i]->setStartAndLength (o.start + d, o.length - d, um);
                        setNoteNumber (*notes[i], o.noteNumber);
                    }
                }
                break;

            case NoteDragMode::resizeEnd:
                for (int i = 0; i < count; ++i)
                {
                    auto& o = originalNotes[(size_t) i];
                    notes[i]->setStartAndLength (o.start, o.length + d, um);
                    setNoteNumber (*notes[i], o.noteNumber);
                }
                break;

            case NoteDragMode::setVelocity:
            {
                // Height in the panel gives the velocity, the same for all the selected notes,
                // with 2 pixels spare at each end. In a panel 104 high, y = 2 gives 16383 and so
                // 127, y = 27 gives 12287 and so 95, and y = 102 gives 0. The lower limit of 1
                // avoids dividing by zero in a very low panel.
                const auto r = juce::roundToInt (((2.0 - e.y) / juce::jmax (1, getHeight() - 4) + 1.0) * 16383.0);
                const auto v = r < 0 ? 0 : juce::jmin (r, 16383) / 128;

                for (int i = 0; i < count; ++i)
                    if (notes[i]->getVelocity() != v)
                        notes[i]->setVelocity (v, um);

                if (auto* s = getSelectedEvents())
                    s->changed();

                break;
            }

            case NoteDragMode::none:
                break;
        }
    }

    if (selected != nullptr)
        selected->changed();

    repaint();
}

void MidiNoteEditorPanel::mouseUpPencil (const juce::MouseEvent& e)
{
    // The rest of a plain click. With three notes selected, a press on one must keep all three in
    // case a drag follows, so narrowing to the one, or taking it out with ctrl, waits until now.
    // If the press itself changed the selection there is nothing left to do, and a ctrl click
    // would undo its own work.
    if (! hasMoved (e) && ! selectionChangedOnPress)
    {
        if (auto* note = findNoteAt (e.x, e.y))
        {
            if (e.mods.isShiftDown())
            {
                selectOnly (*note, true);
            }
            else if (ctrlOrCommand (e.mods))
            {
                auto* selected = strip.getSelectedEventsIfMade();

                if (selected != nullptr && isNoteSelected (*note, selected))
                {
                    selected->removeSelectedEvent (note);
                    strip.getStripComponent().repaint();
                    repaint();
                }
                else
                {
                    selectOnly (*note, true);
                }
            }
            else
            {
                selectOnly (*note, false);
            }
        }
    }

    originalNotes.clear();

    // Done on every release, moved or not, because both the press and a change of pitch in a drag
    // start guide notes.
    if (auto* row = strip.getTrackRow())
        if (auto* audioTrack = dynamic_cast<AudioTrack*> (row->getTrack()))
            audioTrack->turnOffGuideNotes (getMidiChannel());
}

void MidiNoteEditorPanel::mouseDoubleClickPencil (const juce::MouseEvent& e)
{
    pressNoteNumber = getNoteNumberAtY (e.y);
    pressBeat = getSequenceBeatAtX (e.x);

    if (! createdNoteOnPress)
        if (auto* note = findNoteAt (e.x, e.y))
            deleteNote (*note);
}

//==============================================================================
void MidiNoteEditorPanel::mouseDownEraser (const juce::MouseEvent& e)
{
    juce::Desktop::getInstance().beginDragAutoRepeat (15);
    // The press counts as the first drag step, so a single click erases too.
    mouseDragEraser (e);
}

void MidiNoteEditorPanel::mouseDragEraser (const juce::MouseEvent& e)
{
    pressNoteNumber = getNoteNumberAtY (e.y);
    pressBeat = getSequenceBeatAtX (e.x);
    grabbedNoteStart = 0.0;

    if (auto* note = findNoteAt (e.x, e.y))
        deleteNote (*note);

    scrollIfNeeded (e);
}

//==============================================================================
void MidiNoteEditorPanel::mouseDownLine (const juce::MouseEvent& e)
{
    juce::Desktop::getInstance().beginDragAutoRepeat (15);
    drawingLine = true;
    pressNoteNumber = getNoteNumberAtY (e.y);
    pressBeat = getSequenceBeatAtX (e.x);
    grabbedNoteStart = 0.0;
}

void MidiNoteEditorPanel::mouseDragLine (const juce::MouseEvent& e)
{
    if (! (juce::roundToInt (e.getDistanceFromDragStart()) > 4 || dragStarted))
        return;

    dragStarted = true;
    // The old line's area is repainted before the points change and the new one after. The extra 3
    // pixels cover the line's thickness, which reaches outside the rectangle, and a level line,
    // whose rectangle has no height.
    repaint (getDragRectangle().expanded (3));
    scrollIfNeeded (e);

    dragAnchorX = juce::roundToInt (getXOfSequenceBeat (pressBeat));
    dragAnchorY = strip.getTrackRow() != nullptr ? getRowBottom (pressNoteNumber) : 0;
    dragCurrentX = e.x;
    dragCurrentY = e.y;
    repaint (getDragRectangle().expanded (3));
}

// Fills one row with default notes end to end between two beats. The test comes last, so at least
// one note is added even for an empty span, which is how a click with the line tool makes a note.
void MidiNoteEditorPanel::fillLineSpan (int noteNumber, double from, double to, bool snapKeyDown)
{
    const auto len = toolStatus.defaultNoteLength / (double) MidiToolStatus::ticksPerBeat;

    // With no length the position could not advance and the loop below would not end.
    if (len <= 0.0)
        return;

    auto a = from;
    const auto end = snapEndBeat (strip, snapKeyDown, to);

    do
    {
        const auto s = snapEndBeat (strip, snapKeyDown, a);
        addDefaultNote (noteNumber, s);
        // The next note starts where this one ends, or one length further on if snapping put this
        // one wholly before a. Either way a grows, so the loop ends. With length 1, if 2.3 snaps
        // to 2 and the end to 5, the notes start at 2, 3 and 4.
        a = a < s + len ? s + len : a + len;
    }
    while (end > a);
}

void MidiNoteEditorPanel::mouseUpLine (const juce::MouseEvent& e)
{
    const auto a = pressNoteNumber, b = getNoteNumberAtY (e.y);
    const auto lo = juce::jmin (a, b), hi = juce::jmax (a, b);
    const auto bp = pressBeat, br = getSequenceBeatAtX (e.x);
    // m is the beat at the lowest row and l the beat at the highest, whichever end was pressed
    // first, so the loop below can always climb from lo to hi.
    const auto m = b < a ? br : bp;
    const auto l = b < a ? bp : br;
    const bool snapKey = ctrlOrCommand (e.mods);

    // A level line is handled apart because k below would be zero and is divided by.
    if (lo == hi)
    {
        fillLineSpan (lo, juce::jmin (l, m), juce::jmax (l, m), snapKey);
    }
    else
    {
        const auto span = l - m;
        const auto k = (double) (hi - lo);
        // Each row is filled from its own beat to that of the neighbour on its earlier side, so
        // the rows join without gaps. From row 60 at beat 0 to row 64 at beat 8, row 61 fills 0 to
        // 2 and row 64 fills 6 to 8; row 60 has no neighbour below, its span is empty and it gets
        // one note.
        const int dir = l > m ? -1 : 1;

        for (int i = lo; i <= hi; ++i)
        {
            const auto w = juce::jlimit (0.0, 1.0, (i - lo) / k) * span + m;
            const auto v = juce::jlimit (0.0, 1.0, (i - lo + dir) / k) * span + m;
            fillLineSpan (i, juce::jmin (w, v), juce::jmax (w, v), snapKey);
        }
    }

    repaint();
}

//==============================================================================
void MidiNoteEditorPanel::paint (juce::Graphics& g)
{
    auto& clip = getClip();
    const auto rowEnd = clip.isLooping() ? juce::roundToInt (contentBeatToX (clip.getLoopLengthBeats())) - getX() + getX()
                                         : getWidth();

    auto clipRegion = g.getClipBounds();

    // paintKeyLabels uses track without testing it, so it must stay inside this test. Rows, labels
    // and grid are drawn first so that the notes lie on top of them.
    if (track != nullptr)
    {
        paintRows (g, rowEnd);
        paintKeyLabels (g);
        paintGrid (g);
    }
    else
    {
        clipRegion = {};
    }

    paintNotes (g, clipRegion);

    if (dragAnchorX != dragCurrentX || dragAnchorY != dragCurrentY)
    {
        if (drawingLine)
        {
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xb3));
            g.drawLine ((float) dragAnchorX, (float) dragAnchorY, (float) dragCurrentX, (float) dragCurrentY, 3.0f);
        }
        else
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x3f));
            g.fillRect (getDragRectangle());
        }
    }

    MidiEditorWindowBase::paint (g);
}

void MidiNoteEditorPanel::paintRows (juce::Graphics& g, int rowEnd)
{
    const auto geometry = getRowGeometry();
    const auto s = geometry.valid ? juce::jmax (1, (int) (geometry.noteAreaHeight / geometry.proportion / 128.0)) : 1;
    // Rows of 4 pixels or less are too thin to shade. The step of 12 then visits the C rows alone,
    // so just the octave lines are drawn.
    const int step = s > 4 ? 1 : 12;
    juce::RectangleList<int> blackKeysAndF, cLines;

    for (int n = 0; n <= 127; n += step)
    {
        const auto y = rowBottomFor (geometry, n);

        // Higher notes lie further up, so once one row ends above the panel all the later ones do
        // too.
        if (y < 0)
            break;

        if (y <= s + getHeight() && rowEnd > 0)
        {
            if (isBlackKey (n))
                blackKeysAndF.addWithoutMerging ({ 0, y - s, rowEnd, s });
            else if (n % 12 == 0)
                cLines.addWithoutMerging ({ 0, y, rowEnd, 1 });
            else if (n % 12 == 5)
                blackKeysAndF.addWithoutMerging ({ 0, y, rowEnd, 1 });
        }
    }

    const auto c = schemeColours.midiClipBackground.contrasting (1.0f);
    g.setColour (c.withAlpha ((juce::uint8) 0x1c));
    g.fillRectList (blackKeysAndF);
    g.setColour (c.withAlpha ((juce::uint8) 0x54));
    g.fillRectList (cLines);
}

void MidiNoteEditorPanel::paintKeyLabels (juce::Graphics& g)
{
    const auto geometry = getRowGeometry();
    const auto s = geometry.valid ? juce::jmax (1, (int) (geometry.noteAreaHeight / geometry.proportion / 128.0)) : 1;

    if (getWidth() < 51 || s < 12)
        return;

    const auto bright = schemeColours.defaultTrackColour.getPerceivedBrightness() >= 0.6f;
    g.setColour ((bright ? juce::Colours::black : juce::Colours::white).withAlpha ((juce::uint8) 0x99));
    // Rows reach this point at 12 pixels or more, so the text runs from 8.4 up to its limit of 12,
    // reached at a row height of 18.
    g.setFont (juce::jmin (0.7f * s, 12.0f));

    const auto channel = getMidiChannel();

    for (int n = 0; n <= 127; ++n)
    {
        const auto y = rowBottomFor (geometry, n);

        if (y < 0)
            break;

        if (y <= s + getHeight())
            g.drawSingleLineText (track->getNameForMidiNoteNumber (n, channel), 4, y - 3);
    }
}

void MidiNoteEditorPanel::paintGrid (juce::Graphics& g)
{
    auto& clip = getClip();
    auto* viewState = strip.getViewState();

    if (viewState == nullptr)
        return;

    const auto region = g.getClipBounds();
    const auto loopEnd = getLoopEndX();
    auto& tempo = clip.edit.getTempoSequence();
    auto grid = viewState->getBestSnapType();
    // One pixel further left than the region, so that a line lying across its left edge is not
    // missed in a partial repaint.
    const auto startTime = xToTime (region.getX() - 1);
    auto* sig = tempo.getTimeSigAt (startTime);
    const bool triplets = sig != nullptr && sig->triplets.get();

    // Lines closer than 10 pixels make a grey wash, not a grid: coarser levels are taken
    // until one interval spans 10 pixels.
    if (auto* tempoHere = tempo.getTempoAt (startTime))
    {
        // The tempo at the left edge sets the level for the whole region. At 100 pixels a second
        // an interval of 0.05 s spans 5 pixels and is passed over, while one of 0.125 s spans
        // about 13 and is kept. grid is a local copy, so the view's own snap setting is untouched.
        const auto pixelsPerSecond = timeToX (startTime + 1.0) - timeToX (startTime);

        while (grid.level < SnapResolution::getMaxLevel (grid.format)
                && juce::roundToInt (grid.getIntervalTime (*tempoHere, triplets) * pixelsPerSecond) < 10)
            ++grid.level;
    }

    GridLineBatch batch;
    SnapLineIterator lines (tempo, grid, grid.roundTime (tempo, triplets, startTime, 0.0));

    // Far more lines than fit a panel mean a broken grid: stop rather than spin.
    for (int guard = 0; guard < 100000; ++guard)
    {
        const auto xg = (float) timeToX (lines.getTime());

        // Line times rise, so the first line beyond the loop end or the region ends the work. A
        // looping clip shows no grid after its loop.
        if (xg > loopEnd || xg >= region.getRight())
            break;

        batch.add ((float) (lines.getLineLevel().level - grid.level), { xg - 0.5f, 0.0f, 1.0f, (float) getHeight() });

        const auto before = lines.getTime();

        if (lines.next() <= before)
            break;
    }

    batch.fillOnPixels (g, [] (float level)
    {
        // The level counts from the finest grid in use, so coarser lines stand out more: with an
        // opaque light colour, levels 0, 1 and 2 get alpha 13, 51 and 89.
        const auto alpha = juce::jmin (255, juce::roundToInt (schemeColours.light.getAlpha() * (0.05 + 0.15 * level)));
        return schemeColours.light.withAlpha ((juce::uint8) juce::jmax (0, alpha));
    });
}

void MidiNoteEditorPanel::paintNotes (juce::Graphics& g, juce::Rectangle<int> clipRegion)
{
    auto& clip = getClip();

    if (clip.getNumTakes (true) == 0)
        return;

    const auto geometry = getRowGeometry();
    // The looped sequence includes the repeats, and its beats count from the loop start, so
    // contentBeatToX places them. Hit-testing reads the current take with sequence beats instead,
    // so the two sets of notes and positions are not interchangeable.
    const auto& notes = clip.getSequenceLooped().getNotes();
    auto* selected = strip.getSelectedEventsIfMade();
    const bool selectionLive = selected != nullptr && selected->isSelectedAnywhere();
    const bool looping = clip.isLooping();

    // Looking each drawn note up in the selection list would cost notes x selection: a set
    // of the selected objects answers at once; loop copies ask the selection itself.
    std::unordered_set<const MidiNote*> selectedSet;

    if (selectionLive)
        for (auto* n : selected->selectedNotes)
            selectedSet.insert (n);

    auto isSelectedNote = [&] (const MidiNote& n)
    {
        if (! selectionLive)
            return false;

        if (selectedSet.count (&n) > 0)
            return true;

        return n.sourceState.isValid() && selected->isSelected (n);
    };
    const auto loopLength = clip.getLoopLengthBeats();
    const auto region = clipRegion.toFloat();
    const juce::Font labelFont (9.0f);

    for (auto* note : notes)
    {
        const auto qs = note->getQuantisedStartBeat (clip);
        const auto qe = qs + note->getLengthBeats();
        const auto x0 = (float) contentBeatToX (qs);

        // Notes outside the region are skipped one by one rather than ending the loop, so drawing
        // does not depend on the order of the list.
        if (x0 > region.getRight())
            continue;

        const auto x1 = (float) contentBeatToX (qe);

        if (x1 < region.getX())
            continue;

        const auto n = note->getNoteNumber();
        // The top is the lower edge of the row above, not bottom less a rounded height, so notes
        // in neighbouring rows meet exactly even where row heights differ by a pixel.
        const auto top = (float) rowBottomFor (geometry, n + 1);
        const auto bottom = (float) rowBottomFor (geometry, n);

        if (top >= region.getBottom() || bottom < region.getY())
            continue;

        const auto w = juce::jmax (2.0f, x1 - x0);
        const auto h = juce::jmax (1.0f, bottom - top);
        // With a loop of 4 beats, a note at 3.9 belongs to the first pass and one at 4 or later is
        // a repeat, drawn greyer and without a label.
        const bool repeat = looping && loopLength <= qs;
        const bool muted = clip.isMuted() || note->isMuted();
        const bool isSelected = isSelectedNote (*note);

        auto colour = muted ? juce::Colour (0x7f808080) : getNoteColour (note->getColourIndex());

        if (repeat)
            colour = colour.overlaidWith (juce::Colours::grey.withAlpha ((juce::uint8) 0x4c));

        if (! muted)
            colour = colour.withAlpha (0.1f + 0.75f * note->getVelocity() / 127.0f);

        const auto r = juce::jmin (0.2f * w, 2.5f);

        if (w < 4.0f && ! repeat)
        {
            if (isSelected)
            {
                g.setColour (schemeColours.red);
                g.fillRoundedRectangle (x0, top, w, h, r);
            }
            else
            {
                // A narrow note is darkened in place of the heavier rim it has no room for: the
                // factor is 0.43 at 2 pixels and 0.6 at 3, and nears 1 at 4, so there is no jump
                // in its colour where the full drawing takes over.
                const auto k = 1.0f / ((4.0f - w) * 2.0f / 3.0f + 1.0f);
                const auto darkened = juce::Colour::fromFloatRGBA (colour.getFloatRed() * k, colour.getFloatGreen() * k,
                                                                   colour.getFloatBlue() * k, colour.getFloatAlpha());
                const auto frameColour = juce::Colours::black.withAlpha (juce::jlimit (0.15f, 0.7f, w / 6.0f));
                const auto innerW = juce::jmax (w - 2.0f, 0.0f), innerH = juce::jmax (h - 2.0f, 0.0f);

                // Narrow notes are many when zoomed out: they go on whole pixels, which the
                // renderer fills without working out partial edges.
                const juce::Rectangle<int> area (juce::roundToInt (x0), (int) top, juce::jmax (2, juce::roundToInt (w)), (int) h);

                if (innerW <= 0.0f || innerH <= 0.0f || area.getWidth() <= 2 || area.getHeight() <= 2)
                {
                    // The frame covers the whole note: one fill of the two colours composed.
                    g.setColour (darkened.overlaidWith (frameColour));
                    g.fillRect (area);
                }
                else
                {
                    // The 1-pixel frame: the rectangle less its inset, as four strips.
                    g.setColour (darkened);
                    g.fillRect (area.reduced (1));
                    g.setColour (darkened.overlaidWith (frameColour));
                    g.fillRect (area.withHeight (1));
                    g.fillRect (area.withTop (area.getBottom() - 1));
                    // The side strips leave out the top and bottom pixels, which are filled
                    // already. The colour is translucent, so painting the corners twice would make
                    // them stand out.
                    g.fillRect (area.reduced (0, 1).withWidth (1));
                    g.fillRect (area.reduced (0, 1).withLeft (area.getRight() - 1));
                }
            }

            continue;
        }

        const auto inset = isSelected ? 1.5f : 1.0f;
        // The rim takes at most a third of each side, so even a very small note keeps some of its
        // own colour in the middle.
        const auto ix = juce::jmin (0.33f * w, inset), iy = juce::jmin (0.33f * h, inset);
        const juce::Rectangle<float> bodyArea (x0 + ix, top + iy, juce::jmax (w - 2.0f * ix, 0.0f), juce::jmax (h - 2.0f * iy, 0.0f));

        juce::Path rim;
        rim.addRoundedRectangle (x0, top, w, h, r);
        rim.addRoundedRectangle (bodyArea, 0.8f * r);
        // With the even-odd rule the inner rectangle becomes a hole and just the ring is filled.
        // The body is translucent, and a rim colour beneath it would spoil the velocity shading.
        rim.setUsingNonZeroWinding (false);

        g.setColour (repeat ? juce::Colours::black.withAlpha ((juce::uint8) 0x4c)
                            : (isSelected ? schemeColours.red : juce::Colours::black.withAlpha ((juce::uint8) 0xcc)));
        g.fillPath (rim);
        g.setColour (colour);
        g.fillRoundedRectangle (bodyArea, 0.8f * r);

        // track is tested again because paint calls this method for clips without an audio track
        // too.
        if (! repeat && ! muted && h > 9.0f && w > 18.0f && track != nullptr)
        {
            g.setColour (colour.contrasting (1.0f));
            g.setFont (labelFont);
            g.drawText (track->getNameForMidiNoteNumber (n, 1),
                        juce::Rectangle<float> (x0 + 4.0f, top + 2.0f, juce::jmax (juce::jmax (w - 4.0f, 0.0f) - 2.0f, 0.0f),
                                                juce::jmax (h - 4.0f, 0.0f)),
                        juce::Justification::centredLeft, false);
        }
    }
}
