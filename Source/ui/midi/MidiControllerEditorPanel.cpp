// The controller lane: its step graph, label, value bubble and the four tools' edits.
#include "MidiControllerEditorPanel.h"

#include "../ColourScheme.h"

#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_TimecodeFormat.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

MidiControllerEditor::MidiControllerEditor (MidiToolStatus& status, MidiEditingStrip& s, SelectionManager& sm)
    : MidiEditorWindowBase (status, s, sm),
      MouseHoverDetector (400)
{
    // Applies the same test as toolPropertyChanged(), so the lane starts out in the state the tool
    // status asks for rather than waiting for the first property change.
    setVisible (MidiControllerEditorPanel::shouldBeShown (toolStatus));
    setHoverComponent (this, false);
}

MidiControllerEditor::~MidiControllerEditor()
{
    // Stops the hover detector watching this component before the component is torn down.
    setHoverComponent (nullptr, false);
}

juce::Colour MidiControllerEditor::getBackgroundColour() const
{
    // An alpha of 0x33 is about 20%, so whatever lies behind the lane shows through.
    return schemeColours.dark.withAlpha ((juce::uint8) 0x33);
}

//==============================================================================
// A note's lane keeps a 10-pixel band at its top clear of values: both its height and
// the y are reduced by 10 first.
int MidiControllerEditor::getValueForY (int y) const
{
    // The inverse of getYForValue(): 16383 sits 2 pixels below the margin and 0 sits 2 pixels
    // above the bottom edge. In a 104-pixel lane without the margin the span is 100, so y = 27
    // gives 0.75 × 16383, or 12287. The limit lets a drag run past either edge, and the minimum
    // span of 1 prevents a division by zero in a very low lane.
    const auto margin = isNoteAutomationLane() ? 10 : 0;
    const auto span = juce::jmax (1, getHeight() - margin - 4);
    return juce::jlimit (0, 16383, juce::roundToInt (((2.0 - (y - margin)) / span + 1.0) * 16383.0));
}

double MidiControllerEditor::getYForValue (int value) const
{
    const auto margin = isNoteAutomationLane() ? 10 : 0;
    return (16383 - value) * (getHeight() - margin - 4) / 16383.0 + 2.0 + margin;
}

double MidiControllerEditor::getEventBeatAtX (double x) const
{
    // A note's events are stored relative to the note's start, so the note's offset comes off the
    // content beat. Other lanes work in sequence beats, which for a looping clip still include the
    // loop start; mouseDragLine() and paint() subtract it before they ask for an x.
    if (isNoteAutomationLane())
        return xToContentBeat (x) - getEventBeatOffset();

    return getSequenceBeatAtX (x);
}

int MidiControllerEditor::getEventXForLaneX (int laneX) const
{
    return isNoteAutomationLane() && getParentComponent() != nullptr ? laneX + getX() : laneX;
}

int MidiControllerEditor::getLaneXForEventX (int eventX) const
{
    // The mouse positions kept by the tools are event x values. In a note's lane with a parent
    // they are offset by the lane's own x, so anything drawn in the lane or anchored to it has to
    // pass through here first.
    return isNoteAutomationLane() && getParentComponent() != nullptr ? eventX - getX() : eventX;
}

double MidiControllerEditor::snapEventBeat (bool snapKeyDown, double beat, bool start) const
{
    // A note's events count from the note: they snap to the edit's grid like any other
    // beat of the clip, and never before the note.
    const auto offset = isNoteAutomationLane() ? getEventBeatOffset() : 0.0;
    const auto snapped = start ? snapStartBeat (strip, snapKeyDown, beat + offset)
                               : snapEndBeat (strip, snapKeyDown, beat + offset);
    // Snapping can land before the note: with an offset of 2.5, a beat of 0.3 is snapped as 2.8,
    // and a result of 2.0 would come back as -0.5. The lower limit turns that into 0.
    return isNoteAutomationLane() ? juce::jmax (0.0, snapped - offset) : snapped;
}

bool MidiControllerEditor::isShownType (const MidiControllerEvent& e) const
{
    if (e.getType() != toolStatus.controllerType)
        return false;

    // Aftertouch events of different notes share one type and carry their note in the metadata, so
    // the type alone would draw several notes as one graph.
    return toolStatus.controllerType != MidiToolStatus::aftertouchType || e.getMetadata() == toolStatus.lastNoteNumber;
}

int MidiControllerEditor::getMetadataForNewEvents() const
{
    // The lane's own note wins; a negative note number means it has none, and the last note used
    // stands in. getLabel() makes the same choice, so the label names the note that new events
    // get.
    if (toolStatus.controllerType == MidiToolStatus::aftertouchType)      return getNoteNumber() >= 0 ? getNoteNumber() : toolStatus.lastNoteNumber;
    if (toolStatus.controllerType == MidiToolStatus::programChangeType)   return toolStatus.programBank;
    return 0;
}

juce::String MidiControllerEditor::getLabel() const
{
    const auto type = toolStatus.controllerType;
    const auto name = MidiControllerEvent::getControllerTypeName (type);
    auto* track = dynamic_cast<AudioTrack*> (getClip().getTrack());

    // Types 0 to 127 are shown with their number in front; the special types handled below lie
    // outside that range and get a name only, with the note or bank in brackets where there is
    // one.
    if (type >= 0 && type < 128)
        return juce::String (type) + " - " + name;

    if (type == MidiToolStatus::aftertouchType)
    {
        const auto note = getNoteNumber() >= 0 ? getNoteNumber() : toolStatus.lastNoteNumber;
        return name + " (" + (track != nullptr ? track->getNameForMidiNoteNumber (note, 1) : juce::String (note)) + ")";
    }

    if (type == MidiToolStatus::programChangeType)
        return name + " (" + (track != nullptr ? track->getNameForBank (toolStatus.programBank) : juce::String (toolStatus.programBank)) + ")";

    return name;
}

//==============================================================================
void MidiControllerEditor::showValueBubble (int x)
{
    auto* list = findMidiList();

    if (list == nullptr)
        return;

    const auto beat = getEventBeatAtX (x);
    const auto& events = list->getControllerEvents();

    // Searching from the end finds the last event at or before the beat, which is the value in
    // force there. With events at beats 0, 2 and 5, beat 3 shows the one at 2. This relies on the
    // list being in beat order. Before the first event there is no value, so the bubble is hidden.
    for (int i = events.size(); --i >= 0;)
    {
        auto* e = events.getUnchecked (i);

        if (e->getType() == toolStatus.controllerType && e->getBeatPosition() <= beat)
        {
            BubbleController::showBubbleMessage (e->getLevelDescription (&getClip()), this, { getLaneXForEventX (x), 0, 1, getHeight() }, 3);
            return;
        }
    }

    hideValueBubble();
}

void MidiControllerEditor::hideValueBubble()
{
    hideBubbleMessage();
}

//==============================================================================
juce::Range<double> MidiControllerEditor::getSweptRange (bool snapKeyDown) const
{
    // Covers everything between the last two mouse positions, so a fast drag leaves no untouched
    // gaps between mouse events.
    auto a = getEventBeatAtX (previousMousePos.x), b = getEventBeatAtX (lastMousePos.x);

    if (b < a)
        std::swap (a, b);

    a = snapEventBeat (snapKeyDown, a, true);
    b = snapEventBeat (snapKeyDown, b, false);

    // A mouse that has not moved sideways, or two ends snapped to one grid line, would give an
    // empty range. It is widened to 1/960 of a beat so that there is still something to replace or
    // erase.
    if (std::abs (b - a) < 1.0 / 960.0)
        b = a + 1.0 / 960.0;

    // The two ends snap by different rules and may cross; the range then collapses to its start
    // instead of running backwards.
    return { a, juce::jmax (a, b) };
}

void MidiControllerEditor::mouseDragSelect (const juce::MouseEvent&)
{
    auto* list = findMidiList();   // it only changes values that exist

    if (list == nullptr)
        return;

    modified = true;
    const auto value = getValueForY (lastMousePos.y);
    // Limiting the beat to 0 lets a drag that strays left of the start still reach an event at
    // beat 0.
    const auto beat = juce::jmax (0.0, getEventBeatAtX (lastMousePos.x));
    const auto& events = list->getControllerEvents();

    for (int i = events.size(); --i >= 0;)
    {
        auto* e = events.getUnchecked (i);

        // Picks the event in force under the mouse, as showValueBubble() does, and changes only
        // that one. Its beat stays as it is, so dragging sideways moves on to other events rather
        // than moving this one.
        if (e->getType() == toolStatus.controllerType && e->getBeatPosition() <= beat)
        {
            if (e->getControllerValue() != value)
                e->setControllerValue (value, getUndoManager());

            break;
        }
    }

    repaint();
    showValueBubble (lastMousePos.x);
}

void MidiControllerEditor::mouseDragPencil (const juce::MouseEvent& e)
{
    auto* list = getMidiList();

    if (list == nullptr)
        return;

    modified = true;

    if (e.mods.isShiftDown())
    {
        // With shift held the pencil adjusts existing events and adds none.
        mouseDragSelect (e);
        return;
    }

    const auto range = getSweptRange (e.mods.isCommandDown());
    // Each drag step replaces what it swept with a single event at the start of the range. The
    // removal has to come first, because the new event lies on the edge of the range being
    // cleared.
    list->removeControllerEventsInRange (toolStatus.controllerType, range.getStart(), range.getEnd(), getUndoManager());
    list->addControllerEvent (toolStatus.controllerType, getValueForY (lastMousePos.y), getMetadataForNewEvents(),
                              range.getStart(), getUndoManager());
    repaint();
    showValueBubble (lastMousePos.x);
}

void MidiControllerEditor::mouseDragEraser (const juce::MouseEvent& e)
{
    auto* list = findMidiList();   // it only removes events

    if (list == nullptr)
        return;

    modified = true;
    const auto range = getSweptRange (e.mods.isCommandDown());
    list->removeControllerEventsInRange (toolStatus.controllerType, range.getStart(), range.getEnd(), getUndoManager());
    repaint();
}

void MidiControllerEditor::mouseUpSelect (const juce::MouseEvent&)     { hideValueBubble(); commitChanges(); }
void MidiControllerEditor::mouseUpPencil (const juce::MouseEvent&)     { hideValueBubble(); commitChanges(); }
void MidiControllerEditor::mouseUpEraser (const juce::MouseEvent&)     { commitChanges(); }

void MidiControllerEditor::commitChanges()
{
    // The drag handlers only set the flag; the clip is notified and playback restarted once, on
    // release, instead of at every mouse move. Clearing the flag makes a further call do nothing.
    if (! modified)
        return;

    getClip().changed();
    getClip().edit.restartPlayback();
    modified = false;
}

//==============================================================================
juce::Rectangle<int> MidiControllerEditor::getBandArea() const
{
    // The line can be dragged in any direction, so the corners are sorted first. The extra 3
    // pixels cover the 3-pixel stroke that paintLineBand() draws, which reaches beyond its end
    // points.
    return juce::Rectangle<int>::leftTopRightBottom (juce::jmin (lineBandX1, lineBandX2), juce::jmin (lineBandY1, lineBandY2),
                                                     juce::jmax (lineBandX1, lineBandX2), juce::jmax (lineBandY1, lineBandY2))
               .expanded (3);
}

void MidiControllerEditor::mouseDownLine (const juce::MouseEvent&)
{
    lineActive = true;
    lineStartX = lastMousePos.x;
    // The start is kept as a beat as well as an x, so that mouseDragLine() can work out its
    // position again if the view moves during the drag.
    lineStartBeat = getEventBeatAtX (lineStartX);
    repaint();
}

void MidiControllerEditor::mouseDragLine (const juce::MouseEvent& e)
{
    // Movements of up to 4 pixels count as a click. Once the threshold is passed lineDragged stays
    // set, so the line can be brought back close to its start without freezing.
    if (! lineDragged && juce::roundToInt (e.getDistanceFromDragStart()) <= 4)
        return;

    lineDragged = true;
    // The old band must be repainted before its corners change, or its pixels would stay on
    // screen; the call at the end covers the new one.
    repaint (getBandArea());

    auto& clip = getClip();
    // contentBeatToX() wants a content beat: a note's lane adds the note's offset back, and a
    // looping clip takes off the loop start.
    const auto startContentBeat = isNoteAutomationLane() ? lineStartBeat + getEventBeatOffset()
                                                         : lineStartBeat - (clip.isLooping() ? clip.getLoopStartBeats() : 0.0);
    lineBandX1 = getLaneXForEventX (juce::roundToInt (contentBeatToX (startContentBeat)));
    lineBandY1 = juce::roundToInt (e.getMouseDownPosition().toFloat().y);
    lineBandX2 = getLaneXForEventX (lastMousePos.x);
    lineBandY2 = lastMousePos.y;
    repaint (getBandArea());
}

void MidiControllerEditor::mouseUpLine (const juce::MouseEvent& e)
{
    auto* list = getMidiList();

    if (! lineDragged || list == nullptr)
        return;

    auto from = juce::jmax (0.0, lineStartBeat);
    auto fromValue = getValueForY (e.getMouseDownY());
    // Keeps the end just above 0, so a line dragged wholly left of the start becomes 0 to 0.001
    // instead of having no length.
    auto to = juce::jmax (0.001, getEventBeatAtX (lastMousePos.x));
    auto toValue = getValueForY (lastMousePos.y);

    if (to < from)
    {
        // The values swap along with the beats, so the code below can work from left to right and
        // the slope is kept.
        std::swap (from, to);
        std::swap (fromValue, toValue);
    }

    auto* um = getUndoManager();
    const auto type = toolStatus.controllerType;
    list->removeControllerEventsInRange (type, from, to, um);

    // The step: one grid interval when the view snaps, else one event per pixel.
    double step = 0.0;
    auto& clip = getClip();

    if (auto* viewState = strip.getViewState(); viewState != nullptr && viewState->snapToTimecode.get())
    {
        auto& tempo = clip.edit.getTempoSequence();
        const auto fromContentBeat = from + (isNoteAutomationLane() ? getEventBeatOffset() : 0.0);
        // The grid interval is known in seconds and depends on the tempo, so it is added to the
        // line's start time and converted back to beats. It is measured once, at the start, and
        // used for the whole line.
        const auto fromTime = clip.contentBeatToTime (fromContentBeat);

        if (auto* tempoHere = tempo.getTempoAt (fromTime))
        {
            auto* sig = tempo.getTimeSigAt (fromTime);
            const auto seconds = viewState->getBestSnapType().getIntervalTime (*tempoHere, sig != nullptr && sig->triplets.get());
            step = clip.timeToContentBeat (fromTime + seconds) - fromContentBeat;
        }
    }

    // Also the fallback when snapping is on but yields no usable interval. A line of 4 beats over
    // 200 pixels steps by 0.02 beats; the minimum of 1 pixel avoids dividing by zero.
    if (step <= 0.0)
        step = (to - from) / juce::jmax (1, std::abs (lastMousePos.x - lineStartX));

    const auto metadata = getMetadataForNewEvents();
    auto addEvent = [&] (double beat, int value)
    {
        auto event = MidiControllerEvent::createTree (type, value, beat);

        if (metadata != 0)
            event.setProperty (ModelIds::metadata, metadata, nullptr);

        list->state.appendChild (event, um);
    };

    // A vertical line is a jump: two events on the same beat, the old level and then the new. It
    // must be kept apart because the interpolation below divides by the length.
    if (to == from)
    {
        addEvent (from, fromValue);
        addEvent (from, toValue);
    }
    else
    {
        const auto n = juce::roundToInt ((to - from) / step);
        const auto span = std::abs (toValue - fromValue);
        // More events than there are distinct values would only repeat them. Pitch wheel counts
        // single units, other types steps of 128. From 0 to 1280 over 4 beats at a step of 0.1, n
        // is 40 but the limit is 10, so the step becomes 0.4 and the values rise by 128 each. A
        // flat line still gets 2.
        const auto limit = juce::jmax (2, type == MidiToolStatus::pitchWheelType ? span : span / 128);
        const auto count = n < 2 ? 2 : juce::jmin (n, limit);

        if (count != n)
            step = (to - from) / count;

        double lastBeat = from;

        for (int i = 0; i < count; ++i)
        {
            lastBeat = from + i * step;
            addEvent (lastBeat, juce::roundToInt ((lastBeat - from) * (toValue - fromValue) / (to - from) + fromValue));
        }

        // The loop stops one step short of the end, so the exact end value is added here. In the
        // example above the loop finishes at beat 3.6 with 1152, and this adds 1280 at beat 4.
        if (lastBeat < to)
            addEvent (to, toValue);
    }

    modified = true;
    lineActive = false;
    lineBandX1 = lineBandX2 = lineBandY1 = lineBandY2 = 0;
    repaint();
    commitChanges();
}

void MidiControllerEditor::resetDragState()
{
    // mouseUpLine() leaves lineDragged set, so this has to run before another line is drawn;
    // otherwise the click threshold in mouseDragLine() would be skipped.
    lineStartBeat = 0.0;
    lineStartX = 0;
    lineActive = lineDragged = modified = false;
    lineBandX1 = lineBandX2 = lineBandY1 = lineBandY2 = 0;
}

void MidiControllerEditor::setLaneProportion (float proportion)
{
    storeLaneProportion (&EditViewState::midiControllerHeight, proportion);
}

//==============================================================================
void MidiControllerEditor::paint (juce::Graphics& g)
{
    g.fillAll (getBackgroundColour());
    g.setColour (schemeColours.dark);
    g.fillRect (0, 0, getWidth(), 1);   // the note-automation lane has a background of its own

    auto& clip = getClip();
    const auto region = g.getClipBounds();
    juce::RectangleList<int> steps;
    bool any = false;
    int previousX = 0, previousY = 0;

    if (isNoteAutomationLane())
    {
        paintNoteAutomation (g, region, steps);
        g.setColour (schemeColours.dark);
        g.fillRectList (steps);
        drawLaneLabel (g, getLabel());
        paintLineBand (g, schemeColours.dark);
        return;
    }

    if (clip.getNumTakes (true) > 0)
    {
        for (auto* e : clip.getSequenceLooped().getControllerEvents())
        {
            const auto x = juce::roundToInt (contentBeatToX (clip.getQuantisedContentBeat (e->getBeatPosition())
                                                              - (clip.isLooping() ? clip.getLoopStartBeats() : 0.0)));

            // Events further right cannot affect the region being painted. The closing segment
            // below then runs from the last event reached to the lane's right edge, which also
            // fills the stretch up to the event that ended the loop.
            if (x > region.getRight())
                break;

            if (! isShownType (*e))
                continue;

            const auto y = juce::roundToInt (getYForValue (e->getControllerValue()));

            // The first event has no predecessor to join to, and segments that end left of the
            // region are skipped. The previous point is still updated for those, so the first
            // visible segment starts from its true position.
            if (any && x >= region.getX() - 1)
            {
                // The value holds until the next event and then jumps. From (10, 50) to (30, 20)
                // this adds a row 21 pixels wide at y = 50 and a column 30 pixels high at x = 30.
                // The test drops a row whose event lands left of the previous one.
                if (x - previousX + 1 > 0)
                    steps.addWithoutMerging ({ previousX, previousY, x - previousX + 1, 1 });

                if (y != previousY)
                    steps.addWithoutMerging ({ x, juce::jmin (y, previousY), 1, std::abs (y - previousY) });
            }

            any = true;
            previousX = x;
            previousY = y;
        }

        if (any)
            steps.addWithoutMerging ({ previousX, previousY, getWidth() - previousX + 1, 1 });
    }

    const auto graphColour = (schemeColours.background.getPerceivedBrightness() >= 0.6f ? juce::Colours::black : juce::Colours::white)
                                .withAlpha ((juce::uint8) 0xa3);
    g.setColour (graphColour);
    g.fillRectList (steps);

    drawLaneLabel (g, getLabel());
    paintLineBand (g, graphColour);
    MidiEditorWindowBase::paint (g);
}

void MidiControllerEditor::paintLineBand (juce::Graphics& g, juce::Colour graphColour) const
{
    // A press without a drag leaves the corners equal, so nothing is drawn until mouseDragLine()
    // has set them.
    if (lineActive && (lineBandX1 != lineBandX2 || lineBandY1 != lineBandY2))
    {
        const auto contrasting = schemeColours.background.getPerceivedBrightness() >= 0.6f ? juce::Colours::black : juce::Colours::white;
        const auto colour = isNoteAutomationLane() ? contrasting.withAlpha ((juce::uint8) 0xa3) : graphColour;
        g.setColour (colour.withMultipliedAlpha (0.7f));
        g.drawLine ((float) lineBandX1, (float) lineBandY1, (float) lineBandX2, (float) lineBandY2, 3.0f);
    }
}

void MidiControllerEditor::paintNoteAutomation (juce::Graphics&, juce::Rectangle<int> region, juce::RectangleList<int>& steps) const
{
    auto* list = findMidiList();

    if (list == nullptr)
        return;

    // x counts from the note's start; values are drawn at 7-bit resolution.
    const auto offset = getEventBeatOffset();
    // Subtracting the origin turns the x into one counted from the lane's left edge, which is
    // where drawing in this component starts.
    const auto originX = offset > 0.0 ? contentBeatToX (offset) : (double) getX();
    const auto height = getHeight();
    bool any = false;
    int previousX = 0, previousY = 0;

    for (auto* e : list->getControllerEvents())
    {
        if (e->getType() != toolStatus.controllerType || e->getControllerValue() >= 16384)
            continue;

        const auto x = juce::roundToInt (contentBeatToX (e->getBeatPosition() + offset) - originX);

        if (x > region.getRight())
            break;

        // Whole-number division drops the lower 7 bits, so 8200 is drawn as 8192. The line below
        // is the getYForValue() formula with the 10-pixel margin worked in: 10 + 4 off the height
        // and 2 + 10 added to the y.
        const auto value = (e->getControllerValue() / 128) * 128;
        const auto y = juce::roundToInt ((16383 - value) * (height - 14) / 16383.0 + 12.0);

        if (any && x >= region.getX() - 1)
        {
            if (x != previousX)
                steps.addWithoutMerging ({ juce::jmin (x, previousX), previousY, std::abs (x - previousX), 1 });

            if (y != previousY)
                steps.addWithoutMerging ({ x, juce::jmin (y, previousY), 1, std::abs (y - previousY) });
        }

        any = true;
        previousX = x;
        previousY = y;
    }

    if (any)
        steps.addWithoutMerging ({ previousX, previousY, getWidth() - previousX + 1, 1 });
}

//==============================================================================
MidiControllerEditorPanel::MidiControllerEditorPanel (MidiToolStatus& status, MidiEditingStrip& s, SelectionManager& sm)
    : MidiControllerEditor (status, s, sm)
{
}

MidiList* MidiControllerEditorPanel::getMidiList() const
{
    // The panel edits whichever take is current, so the list can change between gestures and is
    // fetched anew for each edit.
    return getCurrentTake();
}

bool MidiControllerEditorPanel::shouldBeShown (const MidiToolStatus& status)
{
    return status.showControllers && status.controllerType != MidiToolStatus::sysexType;
}

void MidiControllerEditorPanel::toolPropertyChanged (MidiToolStatus&)
{
    setVisible (shouldBeShown (toolStatus));
    // The controller type, note or bank may have changed while the lane stayed visible, and both
    // the graph and the label depend on them.
    repaint();
}
