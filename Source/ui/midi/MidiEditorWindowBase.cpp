// The shared mouse handling, geometry, snapping and drawing of the MIDI editing panels.
#include "MidiEditorWindowBase.h"

#include "../ColourScheme.h"
#include "../edit/StripWindow.h"
#include "../edit/TrackComponent.h"

#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/midi/quorvelle_SelectedMidiEvents.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_TimecodeFormat.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_engine;

//==============================================================================
void GridLineBatch::add (float level, juce::Rectangle<float> r)
{
    // Levels match by exact float equality, so callers must pass the identical value for lines
    // that belong together.
    auto entry = std::find_if (entries.begin(), entries.end(), [level] (const Entry& e) { return e.level == level; });

    if (entry == entries.end())
    {
        entries.push_back ({ level, {} });
        // push_back may reallocate the vector and invalidate the old iterator, so the new entry is
        // looked up again.
        entry = std::prev (entries.end());
    }

    // The level's entry exists by now even if this rectangle is empty. Entries keep the order in
    // which their levels were first added, which is also the order of filling, so later levels are
    // drawn over earlier ones.
    if (r.getWidth() > 0.0f && r.getHeight() > 0.0f)
        entry->rectangles.addWithoutMerging (r);
}

void GridLineBatch::fillOnPixels (juce::Graphics& g, const std::function<juce::Colour (float)>& colourForLevel) const
{
    for (auto& entry : entries)
    {
        juce::RectangleList<int> pixels;

        // The integer container of a fractional line can be a pixel too wide, so the width is set
        // again from the rounded original, at least 1. A line at x 10.6 with width 1 has a
        // container from 10 to 12 and is drawn as one pixel column at 10.
        for (auto& r : entry.rectangles)
            pixels.addWithoutMerging (r.getSmallestIntegerContainer().withWidth (juce::jmax (1, juce::roundToInt (r.getWidth()))));

        g.setColour (colourForLevel (entry.level));
        g.fillRectList (pixels);
    }
}

//==============================================================================
MidiEditorWindowBase::MidiEditorWindowBase (MidiToolStatus& status, MidiEditingStrip& s, SelectionManager& sm)
    : toolStatus (status), strip (s), selectionManager (sm)
{
    // The tool state keeps a pointer to this panel until the destructor removes it. The tool
    // state, the strip and the selection manager are held by reference, so they must outlive the
    // panel.
    toolStatus.addListener (this);
}

MidiEditorWindowBase::~MidiEditorWindowBase()
{
    toolStatus.removeListener (this);
}

MidiClip& MidiEditorWindowBase::getClip() const      { return strip.getMidiClip(); }

MidiList* MidiEditorWindowBase::getCurrentTake() const
{
    auto& clip = getClip();
    // The sequence is asked for only after the take count is known to be above 0, so callers must
    // handle null.
    return clip.getNumTakes (true) > 0 ? &clip.getSequence() : nullptr;
}

double MidiEditorWindowBase::getSequenceBeatAtX (double x) const
{
    auto& clip = getClip();
    // Content beats count from the start of the loop, while the list's beats count from the start
    // of the sequence. With a loop starting at beat 4, content beat 1 is sequence beat 5.
    // getXOfSequenceBeat subtracts the same amount, and the two must stay inverse.
    return xToContentBeat (x) + (clip.isLooping() ? clip.getLoopStartBeats() : 0.0);
}

double MidiEditorWindowBase::getXOfSequenceBeat (double beat) const
{
    auto& clip = getClip();
    return contentBeatToX (beat - (clip.isLooping() ? clip.getLoopStartBeats() : 0.0));
}

void MidiEditorWindowBase::storeLaneProportion (juce::CachedValue<float> EditViewState::* share, float proportion)
{
    // The share is a pointer to a member, so each lane can name its own view state property. An
    // equal value is not written again, but the layout below runs in either case, also without a
    // view state.
    if (auto* viewState = strip.getViewState(); viewState != nullptr && (viewState->*share).get() != proportion)
        viewState->*share = proportion;

    strip.layOutEditorPanels();
}

juce::UndoManager* MidiEditorWindowBase::getUndoManager() const
{
    return &getClip().edit.getUndoManager();
}

SelectedMidiEvents* MidiEditorWindowBase::getSelectedEvents() const
{
    return SelectedMidiEvents::findIn (selectionManager);
}

//==============================================================================
double MidiEditorWindowBase::timeToX (double time) const
{
    const auto range = strip.getVisibleTimeRange();

    // An empty range would divide by zero. Otherwise the mapping is linear: in a strip 800 pixels
    // wide that shows 10 to 14 seconds, time 11 lies at x 200.
    if (range.getLength() <= 0.0)
        return 0.0;

    return strip.getStripComponent().getWidth() * (time - range.getStart()) / range.getLength();
}

double MidiEditorWindowBase::xToTime (double x) const
{
    const auto range = strip.getVisibleTimeRange();
    const auto width = strip.getStripComponent().getWidth();

    // A strip that has no width yet gives the left edge's time instead of dividing by zero.
    if (width <= 0)
        return range.getStart();

    return x * range.getLength() / width + range.getStart();
}

double MidiEditorWindowBase::contentBeatToX (double beat) const   { return timeToX (getClip().contentBeatToTime (beat)); }
double MidiEditorWindowBase::xToContentBeat (double x) const      { return getClip().timeToContentBeat (xToTime (x)); }

//==============================================================================
double MidiEditorWindowBase::snapBeat (MidiEditingStrip& s, bool snapKeyDown, double beat, double roundingOffset)
{
    auto* viewState = s.getViewState();

    if (viewState == nullptr)
        return beat;

    // Equal values mean that the setting and the key are both on or both off, and then nothing
    // snaps. Holding the key therefore reverses the setting: it turns snapping off when it is on,
    // and on when it is off.
    if (viewState->snapToTimecode.get() == snapKeyDown)
        return beat;

    auto& clip = s.getMidiClip();
    auto& tempo = clip.edit.getTempoSequence();
    // The grid belongs to the edit's timeline, so the beat is converted to an edit time, rounded
    // there and converted back. Rounding the content beat directly would miss the grid for a clip
    // that does not start on a grid line.
    const auto time = clip.contentBeatToTime (beat);
    auto* sig = tempo.getTimeSigAt (time);
    const auto snapped = viewState->getBestSnapType().roundTime (tempo, sig != nullptr && sig->triplets.get(),
                                                                 time, roundingOffset);
    // The grid line before the clip's start would give a negative content beat, so the result
    // stops at 0.
    return juce::jmax (0.0, clip.timeToContentBeat (snapped));
}

double MidiEditorWindowBase::snapStartBeat (MidiEditingStrip& s, bool snapKeyDown, double beat)
{
    return snapBeat (s, snapKeyDown, beat, 0.0);
}

double MidiEditorWindowBase::snapEndBeat (MidiEditingStrip& s, bool snapKeyDown, double beat)
{
    // An offset just under half a grid step turns rounding down into rounding to the nearest line.
    // On a one-beat grid, 2.9 becomes 3 here but 2 in snapStartBeat.
    return snapBeat (s, snapKeyDown, beat, 0.4999999999);
}

bool MidiEditorWindowBase::isNearEditCursor (int x) const
{
    auto* viewState = strip.getViewState();
    return viewState != nullptr && std::abs (x - timeToX (viewState->cursorPosition.get())) < 4.0;
}

juce::MouseEvent MidiEditorWindowBase::clampToFirstLoopCycle (const juce::MouseEvent& e) const
{
    auto& clip = getClip();

    if (! clip.isLooping())
        return e;

    // Content beats start at 0 with the first cycle, so the loop's length is also the beat at
    // which that cycle ends. Only x is changed; y keeps the mouse's height.
    const auto xe = (float) contentBeatToX (clip.getLoopLengthBeats());

    if (e.position.x <= xe)
        return e;

    return e.withNewPosition (juce::Point<float> (xe, e.position.y));
}

void MidiEditorWindowBase::recordMousePosition (const juce::MouseEvent& e)
{
    previousMousePos = lastMousePos;

    if (isNoteAutomationLane())
    {
        // A note's lane stores x in its parent's coordinates, which are the ones the beat
        // conversions use, but keeps its own y, from which values are read.
        if (auto* parent = getParentComponent())
            lastMousePos = { e.getEventRelativeTo (parent).getPosition().x, e.getPosition().y };
    }
    else
    {
        lastMousePos = e.getPosition();
    }
}

void MidiEditorWindowBase::takeTransportHold()
{
    // The old hold is released first, so none stays behind when no window or transport is found
    // below.
    transportHold.reset();

    if (auto* window = findParentComponentOfClass<StripWindow>())
        if (auto* transport = window->edit.getTransport())
            transportHold = std::make_unique<TransportControl::ScopedRebuildHold> (*transport);
}

//==============================================================================
void MidiEditorWindowBase::mouseDown (const juce::MouseEvent& e)
{
    auto& clip = getClip();
    auto& edit = clip.edit;

    // A new transaction starts before anything can change, so that undo takes back this gesture
    // and not the one before it as well.
    edit.getUndoManager().beginNewTransaction();
    takeTransportHold();
    // While the button is held, drag events repeat every 10 ms even if the mouse stands still, so
    // drag handlers must cope with repeated events at one position.
    juce::Desktop::getInstance().beginDragAutoRepeat (10);

    verticalDragActive = false;

    // A note's lane sits inside the note editor: its x across the strip is the editor's.
    const auto stripX = isNoteAutomationLane() && getParentComponent() != nullptr ? e.getEventRelativeTo (getParentComponent()).x : e.x;
    // This is decided once at the press and kept for the whole gesture, so a drag that starts near
    // the edit cursor or past the first loop cycle goes to the parent throughout. The checks below
    // still come first: a loop boundary or the lane's top edge wins over the parent.
    passToParent = isNearEditCursor (stripX)
                    || (clip.isLooping() && (e.x >= getWidth() || stripX > contentBeatToX (clip.getLoopLengthBeats())));

    // In a strip of 16 pixels or less the boundaries are not offered for dragging, as they would
    // cover much of its width.
    loopDrag.index = strip.getStripComponent().getWidth() <= 16 ? -1 : strip.findLoopBoundaryAt (e.getEventRelativeTo (&strip.getStripComponent()).x);

    if (loopDrag.index >= 0)
    {
        edit.restartUndoTransactionTimer();
        loopDrag.offset = xToTime (e.getEventRelativeTo (&strip.getStripComponent()).x) - strip.getItemStartTime();
        loopDrag.plain = ! (e.mods.isShiftDown() || e.mods.isAltDown() || e.mods.isCommandDown());
        return;
    }

    if (canResizeFromTopEdge() && e.y < 2)
    {
        resizingLane = true;
        return;
    }

    if (passToParent)
    {
        if (auto* parent = getParentComponent())
            parent->mouseDown (e.getEventRelativeTo (parent));

        return;
    }

    edit.restartUndoTransactionTimer();
    strip.noteEditingMouseDown();

    if (e.mods.isRightButtonDown())
    {
        strip.getStripComponent().mouseDown (e.getEventRelativeTo (&strip.getStripComponent()));
        return;
    }

    if (e.mods.isAltDown())
    {
        if (auto* row = strip.getTrackRow())
        {
            verticalDragActive = true;
            verticalDragStartOffset = 0;

            // The stored offset is a proportion and is turned into pixels here. The check for a
            // proportion above 0 also prevents a division by zero. With a row 122 pixels high, an
            // offset of 0.25 and a proportion of 0.5, the start is 100 * 0.25 / 0.5 = 50.
            if (auto* audioTrack = dynamic_cast<AudioTrack*> (row->getTrack()); audioTrack != nullptr && audioTrack->midiVProp.get() > 0.0)
                verticalDragStartOffset = juce::roundToInt ((row->getHeight() - 22) * audioTrack->midiVOffset.get() / audioTrack->midiVProp.get());

            verticalDragStartY = e.y;
            resized();
        }

        return;
    }

    recordMousePosition (e);
    // The recording has just moved an older position, or the origin, into previousMousePos.
    // Setting both to the press keeps the first tool call from sweeping across from there.
    previousMousePos = lastMousePos;

    switch (toolStatus.currentTool)
    {
        case MidiTool::selection:   mouseDownSelect (e); break;
        case MidiTool::pencil:      mouseDownPencil (e); break;
        case MidiTool::eraser:      mouseDownEraser (e); break;
        case MidiTool::line:        mouseDownLine (e); break;
    }
}

void MidiEditorWindowBase::mouseDrag (const juce::MouseEvent& e)
{
    // The tests follow the order of mouseDown, so the mode chosen at the press handles the whole
    // drag, even if the mouse has since moved off the boundary or edge.
    if (loopDrag.index >= 0)
    {
        strip.dragLoopBoundary (loopDrag, e.getEventRelativeTo (&strip.getStripComponent()).x, e.mods);
        return;
    }

    if (resizingLane)
    {
        if (auto* parent = getParentComponent(); parent != nullptr && parent->getHeight() > 0)
        {
            // The lane's share is measured up from the parent's bottom edge. In a parent 200
            // pixels high, a mouse at y 150 gives 0.25. The limits keep both the lane and the rest
            // of the strip from vanishing.
            auto p = 1.0f - e.getEventRelativeTo (parent).position.y / (float) parent->getHeight();
            setLaneProportion (juce::jlimit (0.1f, 0.9f, p));
        }

        return;
    }

    if (passToParent)
    {
        if (auto* parent = getParentComponent())
            parent->mouseDrag (e.getEventRelativeTo (parent));

        return;
    }

    if (verticalDragActive)
    {
        if (auto* row = strip.getTrackRow())
        {
            // Moving the mouse up by 10 pixels adds 10 to the offset. It is computed from the
            // press and not from the last event, so repeated drag events do not add up.
            row->setVerticalOffset (verticalDragStartOffset + verticalDragStartY - e.y);
            resized();
        }

        return;
    }

    if (e.mods.isRightButtonDown())
    {
        strip.getStripComponent().mouseDrag (e.getEventRelativeTo (&strip.getStripComponent()));
        return;
    }

    const auto clamped = clampToFirstLoopCycle (e);
    recordMousePosition (clamped);

    switch (toolStatus.currentTool)
    {
        case MidiTool::selection:   mouseDragSelect (clamped); break;
        case MidiTool::pencil:      mouseDragPencil (clamped); break;
        case MidiTool::eraser:      mouseDragEraser (clamped); break;
        case MidiTool::line:        mouseDragLine (clamped); break;
    }
}

void MidiEditorWindowBase::mouseUp (const juce::MouseEvent& e)
{
    // The hold taken at the press ends before any of the branches below, including those that
    // return the gesture to the parent or the strip.
    transportHold.reset();
    auto& edit = getClip().edit;
    bool restartTimer = true;

    if (loopDrag.index >= 0)
    {
        loopDrag.index = -1;
    }
    else if (resizingLane || passToParent || verticalDragActive)
    {
        // These gestures left mouseDown before it restarted the undo timer, except for the
        // vertical drag, and none of them restarts it here.
        restartTimer = false;
        resizingLane = false;

        if (passToParent)
            if (auto* parent = getParentComponent())
                parent->mouseUp (e.getEventRelativeTo (parent));
    }
    else if (e.mods.isRightButtonDown())
    {
        strip.getStripComponent().mouseUp (e.getEventRelativeTo (&strip.getStripComponent()));
    }
    else
    {
        const auto clamped = clampToFirstLoopCycle (e);
        // Tool handlers see the last drag position as previousMousePos and the release as
        // lastMousePos, so they can still cover the final stretch. Both are cleared only after the
        // handler has run.
        recordMousePosition (clamped);

        switch (toolStatus.currentTool)
        {
            case MidiTool::selection:   mouseUpSelect (clamped); break;
            case MidiTool::pencil:      mouseUpPencil (clamped); break;
            case MidiTool::eraser:      mouseUpEraser (clamped); break;
            case MidiTool::line:        mouseUpLine (clamped); break;
        }

        previousMousePos = lastMousePos = {};
    }

    if (restartTimer)
        edit.restartUndoTransactionTimer();

    // The flags are cleared after the branches above have read them. resetDragState runs for every
    // kind of gesture, so a panel's version must also work when no tool handler was called.
    verticalDragActive = false;
    passToParent = false;
    resetDragState();
}

void MidiEditorWindowBase::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto clamped = clampToFirstLoopCycle (e);
    recordMousePosition (clamped);

    switch (toolStatus.currentTool)
    {
        case MidiTool::selection:   mouseDoubleClickSelect (clamped); break;
        case MidiTool::pencil:      mouseDoubleClickPencil (clamped); break;
        case MidiTool::eraser:      mouseDoubleClickEraser (clamped); break;
        case MidiTool::line:        mouseDoubleClickLine (clamped); break;
    }
}

void MidiEditorWindowBase::mouseMove (const juce::MouseEvent& e)
{
    // The result is kept for getMouseCursor, which reads the flag instead of searching for the
    // boundary again.
    mouseOverLoopBoundary = getWidth() > 16 && strip.findLoopBoundaryAt (e.getEventRelativeTo (&strip.getStripComponent()).x) >= 0;
}

void MidiEditorWindowBase::mouseEnter (const juce::MouseEvent& e)
{
    // The panel covers the strip, so the strip is told about the mouse in its own coordinates.
    strip.getStripComponent().mouseEnter (e.getEventRelativeTo (&strip.getStripComponent()));
}

void MidiEditorWindowBase::mouseExit (const juce::MouseEvent& e)
{
    transportHold.reset();
    strip.getStripComponent().mouseExit (e.getEventRelativeTo (&strip.getStripComponent()));
}

juce::MouseCursor MidiEditorWindowBase::getMouseCursor()
{
    auto toolCursor = [this]
    {
        switch (toolStatus.currentTool)
        {
            case MidiTool::selection:   return getSelectCursor();
            case MidiTool::pencil:      return getPencilCursor();
            case MidiTool::eraser:      return getEraserCursor();
            case MidiTool::line:        return getLineCursor();
        }

        return getSelectCursor();
    };

    auto source = juce::Desktop::getInstance().getMainMouseSource();

    // A note's lane gets the tool cursor at once, because the tests below compare this panel's x
    // with positions across the strip.
    if (auto* under = dynamic_cast<MidiEditorWindowBase*> (source.getComponentUnderMouse()); under != nullptr && under->isNoteAutomationLane())
        return toolCursor();

    const auto p = getLocalPoint (nullptr, source.getScreenPosition()).roundToInt();
    auto& clip = getClip();

    if (mouseOverLoopBoundary)
        return juce::MouseCursor::LeftRightResizeCursor;

    // Beyond the first loop cycle the tools do not act, so the plain cursor is shown there.
    if (clip.isLooping() && (p.x >= getWidth() || p.x > contentBeatToX (clip.getLoopLengthBeats())))
        return juce::MouseCursor::NormalCursor;

    const auto mods = juce::ModifierKeys::currentModifiers;

    // The edge counts only while no button is down, so a tool drag that passes over it keeps its
    // cursor. A resize in progress keeps the resize cursor wherever the mouse goes.
    if ((canResizeFromTopEdge() && p.y <= 1 && ! (isMouseButtonDown())) || resizingLane)
        return juce::MouseCursor::UpDownResizeCursor;

    if (passToParent || isNearEditCursor (p.x))
        return juce::MouseCursor::LeftRightResizeCursor;

    if (mods.isAltDown())
        return juce::MouseCursor::DraggingHandCursor;

    if (mods.isCtrlDown() || mods.isRightButtonDown())
        return juce::MouseCursor::NormalCursor;

    return toolCursor();
}

//==============================================================================
void MidiEditorWindowBase::paint (juce::Graphics& g)
{
    auto& clip = getClip();

    if (! clip.isLooping())
        return;

    const auto loopLength = clip.getLoopLengthBeats();
    auto& tempo = clip.edit.getTempoSequence();
    const auto bpm = tempo.getTempoAt (clip.getStartTime()) != nullptr ? tempo.getBpmAt (clip.getStartTime()) : 120.0;
    // The clip's offset is in seconds and is converted to beats with the tempo at the clip's
    // start, or 120 bpm if there is none. Both counts are rounded up so that partly shown cycles
    // get their boundaries too.
    const int offsetCycles = (int) std::ceil (clip.getOffset() * bpm / 60.0 / loopLength);
    const int clipCycles = (int) std::ceil (clip.getLengthInBeats() / loopLength);

    g.setColour (juce::Colours::white);

    // Beat 0 and the clip's end get no line. A 16-beat clip with a 4-beat loop and no offset has 4
    // cycles and lines at beats 4, 8 and 12. Each line is 2 pixels wide and centred on its beat.
    for (int k = 1; k <= offsetCycles + clipCycles - 1; ++k)
        g.fillRect ((float) contentBeatToX (k * loopLength) - 1.0f, 0.0f, 2.0f, (float) getHeight());
}

void MidiEditorWindowBase::paintLaneBackground (juce::Graphics& g, juce::Colour topLine) const
{
    g.fillAll (schemeColours.dark.withAlpha ((juce::uint8) 0x33));
    g.setColour (topLine);
    g.fillRect (0, 0, getWidth(), 1);
}

double MidiEditorWindowBase::getLoopEndX() const
{
    auto& clip = getClip();
    // The large value lies far right of any usual strip, so callers can compare an x with it
    // without asking whether the clip loops.
    return clip.isLooping() ? contentBeatToX (clip.getLoopLengthBeats()) : 1000000.0;
}

void MidiEditorWindowBase::drawLaneLabel (juce::Graphics& g, const juce::String& text) const
{
    const juce::Font font (11.0f);
    // The width is rounded up so that the last character is not cut off. The box is 6 pixels wider
    // than the text, leaving 4 on its left and 2 on its right.
    const auto w = (int) std::ceil (font.getStringWidthFloat (text));

    g.setColour (schemeColours.light.withAlpha ((juce::uint8) 0x66));
    g.fillRect (2, 2, w + 6, 10);
    g.setColour (schemeColours.dark);
    g.setFont (font);
    g.drawText (text, 6, 2, w, 10, juce::Justification::centredLeft, false);
}
