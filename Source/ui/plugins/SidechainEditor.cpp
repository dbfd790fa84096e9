// The side-chain routing editor: connectors, wires and the gestures that make, move and
// remove wires.

#include "SidechainEditor.h"
#include "../ColourScheme.h"
#include "../widgets/MousePointer.h"
#include "../../misc/UIInteraction.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>

namespace SidechainEditor
{
namespace
{
    // Arrow sizes: the drawn wires and the dragged arrow, and the wider hit shape.
    constexpr float arrowThickness = 4.0f, hitThickness = 12.0f, arrowHeadWidth = 12.0f, arrowHeadLength = 14.0f;

    // An arrow shorter than this is not drawn; a wire is grabbed after this much drag.
    constexpr int minArrowLength = 10, minWireDragDistance = 11;

    // A caption is laid out labelDepth high and then turned, so this becomes its width on screen.
    // The source column starts at 15, so its caption begins 3 pixels outside the left edge.
    constexpr int labelDepth = 18, sourceColumnX = 15;

    // getConnectionLine answers with an all-zero line when a wire has no connector to run to; this
    // recognises that answer.
    bool isEmptyLine (const juce::Line<float>& l)
    {
        return l.getStartX() == 0.0f && l.getStartY() == 0.0f && l.getEndX() == 0.0f && l.getEndY() == 0.0f;
    }

    juce::StringArray getInputNames (quorvelle_engine::AudioFilter& filter)
    {
        juce::StringArray ins;
        filter.getChannelNames (&ins, nullptr);
        return ins;
    }
}

//==============================================================================
DraggingArrowComp::DraggingArrowComp()
{
    // The arrow's head lies under the pointer during a drag. If it took mouse hits, getComponentAt
    // would find the arrow instead of the connector beneath it.
    setInterceptsMouseClicks (false, false);
}

void DraggingArrowComp::setPoints (juce::Point<int> newStart, juce::Point<int> newEnd)
{
    start = newStart;
    end = newEnd;
    // The margin leaves room for the arrow head and for a level wire, whose own rectangle has no
    // height: from 100, 40 to 220, 40 the bounds become 152 × 32 at 84, 24.
    setBounds (juce::Rectangle<int> (start, end).expanded (16));
}

void DraggingArrowComp::paint (juce::Graphics& g)
{
    if (! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown()
         || (int) start.getDistanceFrom (end) <= minArrowLength)
        return;

    // start and end are in the parent's coordinates, while painting is relative to this
    // component's own corner.
    const auto origin = getPosition();
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x7f));
    g.drawArrow (juce::Line<int> (start - origin, end - origin).toFloat(), arrowThickness, arrowHeadWidth, arrowHeadLength);
}

//==============================================================================
IOComp::IOComp (quorvelle_engine::AudioFilter& f, bool source, int i)
    : filter (f), isSource (source), index (i)
{
    // paint picks its colours by isMouseOverOrDragging, so the mouse coming or going must cause a
    // repaint.
    setRepaintsOnMouseActivity (true);
}

IOComp::~IOComp()
{
    deleteArrow();
}

EditorComp* IOComp::findEditor() const
{
    return findParentComponentOfClass<EditorComp>();
}

// The point where a wire meets this row, in the row's own coordinates. In a row of 135 × 25 it is
// 113, 10 for a source and 0, 10 for an input. The height must match the arrow tip and notch that
// resized draws.
juce::Point<int> IOComp::getConnector() const
{
    const int y = (getHeight() - 4) / 2;
    return isSource ? juce::Point<int> (getWidth() - 22, y) : juce::Point<int> (0, y);
}

IOComp* IOComp::findIOCompAt (juce::Point<int> localPoint) const
{
    auto* editor = findEditor();

    if (editor == nullptr)
        return nullptr;

    // The hit may be a child of a connector or something else entirely, so the search climbs
    // through the parents and gives up on reaching the editor.
    for (auto* c = editor->getComponentAt (editor->getLocalPoint (this, localPoint)); c != nullptr && c != editor;
         c = c->getParentComponent())
        if (auto* io = dynamic_cast<IOComp*> (c))
            return io;

    return nullptr;
}

void IOComp::deleteArrow()
{
    arrow.reset();
}

void IOComp::mouseEnter (const juce::MouseEvent&)
{
    highlighted = false;
    deleteArrow();
}

void IOComp::mouseExit (const juce::MouseEvent&)
{
    deleteArrow();
}

void IOComp::mouseDown (const juce::MouseEvent&)
{
    deleteArrow();

    if (auto* editor = findEditor())
    {
        // The connector owns the arrow, but the editor is its parent, so it can be drawn right
        // across from one column to the other. It stays invisible until the first drag.
        arrow = std::make_unique<DraggingArrowComp>();
        editor->addChildComponent (*arrow);
        editor->repaint();
    }
}

void IOComp::mouseDrag (const juce::MouseEvent& e)
{
    if (arrow == nullptr)
        return;

    // Drag events keep coming to the connector where the press began, so the one now under the
    // pointer has to be looked up.
    auto* c = findIOCompAt (e.getPosition());

    if (c != target.getComponent())
    {
        if (auto* old = target.getComponent())
        {
            old->highlighted = false;
            old->repaint();
        }

        // A wire joins a source to an input. A connector of the same kind, this one included, is
        // therefore no target.
        if (c == nullptr || c->isSource == isSource)
        {
            target = nullptr;
        }
        else
        {
            target = c;

            if (! c->highlighted)
            {
                c->highlighted = true;
                c->repaint();
            }
        }
    }

    auto* editor = findEditor();

    if (editor == nullptr)
        return;

    const auto own = editor->getLocalPoint (this, getConnector());
    // With a target the free end snaps to its connector; otherwise it follows the pointer.
    const auto freeEnd = target != nullptr ? editor->getLocalPoint (target.getComponent(), target->getConnector())
                                           : editor->getLocalPoint (this, e.getPosition());

    // The arrow points from source to input whichever end the drag began at.
    if (isSource)
        arrow->setPoints (own, freeEnd);
    else
        arrow->setPoints (freeEnd, own);

    arrow->repaint();
    arrow->setVisible (true);
}

void IOComp::mouseUp (const juce::MouseEvent&)
{
    deleteArrow();

    // Without a target nothing is added. For a wire that EditorComp::mouseDrag has already
    // removed, this is how dropping it in empty space disconnects it.
    if (auto* t = target.getComponent())
    {
        t->highlighted = false;
        t->repaint();

        // The pair is put in source, input order: a drag from input 1 to source 2 adds the wire 2,
        // 1.
        const int src = isSource ? index : t->index;
        const int dst = isSource ? t->index : index;

        filter.edit.restartUndoTransactionTimer();
        filter.addSidechainConnection (src, dst);
    }

    target = nullptr;
}

// Only the arrow shape takes the mouse, so the corners beside it and the 4 pixel gap below the row
// do not react.
bool IOComp::hitTest (int x, int y)
{
    return area.contains ((float) x, (float) y);
}

// A source is a bar with a tip pointing right, an input a bar with a notch in its left side, where
// the wire's head arrives. At 135 × 25 the tip is at 114, 10 and the notch at 10, 10.
void IOComp::resized()
{
    const auto w = (float) getWidth();
    const int d = getHeight() - 4;
    const auto fd = (float) d, halfD = (float) (d / 2);

    outline.clear();

    if (isSource)
    {
        outline.startNewSubPath (1.0f, 0.0f);
        outline.lineTo (w - 30.0f, 1.0f);
        outline.lineTo (w - 21.0f, halfD);
        outline.lineTo (w - 30.0f, fd);
        outline.lineTo (1.0f, fd);
    }
    else
    {
        outline.startNewSubPath (1.0f, 1.0f);
        outline.lineTo (w - 21.0f, 1.0f);
        outline.lineTo (w - 21.0f, fd);
        outline.lineTo (1.0f, fd);
        outline.lineTo (10.0f, halfD);
    }

    // The outline stays open for its stroke; filling and hit tests need the closed
    // shape (an open path fills only part of it).
    area = outline;
    area.closeSubPath();
}

void IOComp::paint (juce::Graphics& g)
{
    const bool active = isMouseOverOrDragging();
    const auto fill = active ? schemeColours.light.brighter (0.1f) : schemeColours.light;

    g.setColour (fill);
    g.fillPath (area);

    if (highlighted)
    {
        g.setColour (juce::Colours::white);
        g.strokePath (outline, juce::PathStrokeType (1.9f));
    }
    else if (active)
    {
        g.setColour (juce::Colours::white);
        g.strokePath (outline, juce::PathStrokeType (1.3f));
    }

    const int h = getHeight() - 4;
    g.setColour (schemeColours.light.contrasting (1.0f));
    g.setFont ((float) h * 0.7f);

    if (isSource)
        g.drawFittedText (getName(), 6, 0, getWidth() - 40, h, juce::Justification::centredLeft, 1);
    else
        g.drawFittedText (getName(), 0, 0, getWidth() - 46, h, juce::Justification::centredRight, 1);
}

juce::String IOComp::getTooltip()
{
    return TRANS("Drag this onto another I/O connector to create a connection");
}

//==============================================================================
void IOCompList::setNames (quorvelle_engine::AudioFilter& filter, const juce::StringArray& names, bool isSource)
{
    holdsSources = isSource;

    // Rows are removed and added only at the end, so a row's place in the list stays equal to its
    // index; getConnectionLine relies on that to find both ends of a wire. An empty list of names
    // removes all rows.
    while (comps.size() > names.size())
        comps.removeLast();

    for (int i = comps.size(); i < names.size(); ++i)
    {
        auto* c = comps.add (new IOComp (filter, isSource, i));
        // The index counts from 0 and the shown number from 1, so a first name of "Left" reads "1.
        // Left".
        c->setName (juce::String (i + 1) + ". " + names[i]);
        addAndMakeVisible (c);
    }
}

void IOCompList::layOut (int width, int rowHeight)
{
    for (int i = 0; i < comps.size(); ++i)
    {
        // Half a row separates the first two sources, the track's own channels, from the
        // side-chain pair. With rows of 25 the four sources start at 0, 25, 62 and 87, and the
        // list is 112 high.
        const int gap = (holdsSources && i >= 2) ? rowHeight / 2 : 0;
        comps.getUnchecked (i)->setBounds (0, i * rowHeight + gap, width, rowHeight);
    }

    setSize (width, rowHeight * comps.size() + (holdsSources ? rowHeight / 2 : 0));
}

//==============================================================================
IOLabelComp::IOLabelComp (const juce::String& caption)
{
    setName (caption);
    setInterceptsMouseClicks (false, false);
}

void IOLabelComp::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const juce::Font font ((float) h * 0.8f);

    g.setColour (schemeColours.containerBackground.contrasting (0.3f));
    g.setFont (font);
    g.drawText (getName(), 0, 0, w, h, juce::Justification::centred, false);

    // The 20 extra pixels leave 10 free on both sides of the text. In a width of 130 with text 70
    // wide, the lines run from 4 to 20 and from 110 to 126.
    const float textWidth = std::ceil (font.getStringWidthFloat (getName())) + 20.0f;
    const float side = ((float) w - textWidth) / 2.0f;
    const float mid = (float) h / 2.0f, bottom = (float) h - 4.0f, fw = (float) w;

    juce::Path brackets;
    brackets.startNewSubPath (4.0f, bottom);
    brackets.lineTo (4.0f, mid);
    brackets.lineTo (side, mid);
    brackets.startNewSubPath (fw - 4.0f, bottom);
    brackets.lineTo (fw - 4.0f, mid);
    brackets.lineTo (fw - side, mid);
    g.strokePath (brackets, juce::PathStrokeType (1.0f));
}

//==============================================================================
void OverlayComp::mouseDown (const juce::MouseEvent& e)   { if (auto* p = getParentComponent()) p->mouseDown (e); }
// The event is passed on still relative to the overlay; the editor's handlers convert it
// themselves.
void OverlayComp::mouseDrag (const juce::MouseEvent& e)   { if (auto* p = getParentComponent()) p->mouseDrag (e); }
void OverlayComp::mouseUp (const juce::MouseEvent& e)     { if (auto* p = getParentComponent()) p->mouseUp (e); }

// The overlay covers the whole editor and stays on top, so it must claim the mouse only over a
// wire. Elsewhere the hit falls through to the connectors and scroll bars below.
bool OverlayComp::hitTest (int x, int y)
{
    if (auto* editor = dynamic_cast<EditorComp*> (getParentComponent()))
        return editor->findConnectionAt (editor->getLocalPoint (this, juce::Point<int> (x, y)).toFloat()) >= 0;

    return false;
}

//==============================================================================
EditorComp::EditorComp (quorvelle_engine::AudioFilter& f)
    : filter (&f),
      sourceLabel (TRANS("Source Channels")),
      inputLabel (TRANS("Plug-in Inputs"))
{
    addAndMakeVisible (sourceLabel);
    addAndMakeVisible (inputLabel);

    for (auto* v : { &sourceViewport, &inputViewport })
    {
        v->setScrollBarsShown (true, false);
        v->getVerticalScrollBar().addListener (this);
        addAndMakeVisible (*v);
    }

    // The false keeps ownership here: both lists are members of the editor, and the viewports must
    // not delete them.
    sourceViewport.setViewedComponent (&sources, false);
    inputViewport.setViewedComponent (&inputs, false);

    addAndMakeVisible (overlay);
    overlay.setAlwaysOnTop (true);

    setWantsKeyboardFocus (true);
    watchedEdit = &f.edit;
    watchedEdit->addSelectableListener (this);
    rebuildLists();
}

EditorComp::~EditorComp()
{
    // The pointer is null when the edit's deletion has already been handled, and the listener was
    // removed then.
    if (watchedEdit != nullptr)
        watchedEdit->removeSelectableListener (this);

    for (auto* v : { &sourceViewport, &inputViewport })
    {
        v->getVerticalScrollBar().removeListener (this);
        v->setViewedComponent (nullptr, false);
    }
}

void EditorComp::selectableObjectDeleted (quorvelle_engine::Selectable*)
{
    watchedEdit->removeSelectableListener (this);
    watchedEdit = nullptr;

    // Every connector refers to the plug-in: they go with it, while the edit is whole.
    dragTarget = nullptr;
    selectedConnection = -1;
    sources.setNames (*filter, {}, true);
    inputs.setNames (*filter, {}, false);
    // Cleared last, since the setNames calls above still need the plug-in. From here on the null
    // makes rebuildLists, wire drawing, wire drags and the delete key do nothing.
    filter = nullptr;
    repaint();

    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
}

void EditorComp::rebuildLists()
{
    if (filter == nullptr)
        return;

    auto& edit = filter->edit;
    const auto left = TRANS("Left"), right = TRANS("Right");
    juce::StringArray sourceNames;

    // The order of the names fixes the source numbers used in wires: 0 and 1 are the track's own
    // left and right, 2 and 3 those of the side-chain track.
    if (auto* own = edit.getTrackContainingFilter (filter.get()))
        sourceNames.addArray ({ own->getName() + " " + left, own->getName() + " " + right });
    else
        sourceNames.addArray ({ left, right });

    juce::String sidechainName;

    if (auto* source = edit.findTrackForID (filter->sidechainSourceID.get()))
        sidechainName = source->getName();

    // Covers both a source track that is not found and one whose name is empty.
    if (sidechainName.isEmpty())
        sidechainName = TRANS("Sidechain track");

    sourceNames.addArray ({ sidechainName + " " + left, sidechainName + " " + right });

    sources.setNames (*filter, sourceNames, true);
    inputs.setNames (*filter, getInputNames (*filter), false);

    repaint();
    // New rows have no bounds yet, and the editor's own size has not changed, so the layout is run
    // directly.
    resized();
}

void EditorComp::resized()
{
    const int w = getWidth(), h = getHeight();
    // At a width of 450 the columns are 135 wide: sources from 15 to 150, inputs from 315 to 450,
    // with the space between left for the wires.
    const int columnWidth = juce::roundToInt (w * 0.3);

    sourceViewport.setBounds (sourceColumnX, 0, columnWidth, h);
    inputViewport.setBounds (juce::roundToInt (w * 0.7), 0, columnWidth, h);

    // The captions stand on their sides: the sources' reads upwards in the strip left of
    // its column, the inputs' reads downwards along the right edge of its column.
    sourceLabel.setBounds (0, 0, sourceViewport.getHeight(), labelDepth);
    sourceLabel.setTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi)
                                  .translated ((float) (sourceColumnX - labelDepth), (float) sourceViewport.getHeight()));

    inputLabel.setBounds (0, 0, inputViewport.getHeight(), labelDepth);
    inputLabel.setTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi)
                                 .translated ((float) inputViewport.getRight(), 0.0f));

    overlay.setBounds (0, 0, w, h);

    // Four sources in a height of 130 would get 32 each, limited to 25; in a height of 90 they get
    // 22. The jmax avoids dividing by zero once the rows have gone. Inputs use the same row
    // height, however many there are.
    const int rowHeight = juce::jlimit (20, 25, h / juce::jmax (1, sources.getComps().size()));
    sources.layOut (sourceViewport.getWidth(), rowHeight);
    inputs.layOut (inputViewport.getWidth(), rowHeight);
}

// An index without a row gives a null pointer from the list, and the wire then counts as not
// shown. The points are converted through the viewports, so the line follows their scrolling.
juce::Line<float> EditorComp::getConnectionLine (std::pair<int, int> wire) const
{
    auto* src = sources.getComps()[wire.first];
    auto* dst = inputs.getComps()[wire.second];

    if (src == nullptr || dst == nullptr)
        return {};

    return { getLocalPoint (src, src->getConnector()).toFloat(), getLocalPoint (dst, dst->getConnector()).toFloat() };
}

// Visits the wires that have both ends on show until visit returns false. The index passed is the
// place in the plug-in's full list, hidden wires included, so it can be kept as selectedConnection
// and used on that list later.
void EditorComp::forEachShownWire (const std::function<bool (int, juce::Line<float>)>& visit) const
{
    if (filter == nullptr)
        return;

    const auto wires = filter->getSidechainWires();

    for (int i = 0; i < wires.size(); ++i)
    {
        const auto line = getConnectionLine (wires.getReference (i));

        if (! isEmptyLine (line) && ! visit (i, line))
            return;
    }
}

int EditorComp::findConnectionAt (juce::Point<float> p) const
{
    int found = -1;

    forEachShownWire ([&] (int index, juce::Line<float> line)
    {
        juce::Path hit;
        // The tested arrow is 12 thick instead of the drawn 4, so a press up to 6 pixels off the
        // line still hits. Where wires overlap, the first in the list is found.
        hit.addArrow (line, hitThickness, arrowHeadWidth, arrowHeadLength);

        if (! hit.contains (p))
            return true;

        found = index;
        return false;
    });

    return found;
}

void EditorComp::paintOverChildren (juce::Graphics& g)
{
    juce::Path selectedShape;

    forEachShownWire ([&] (int index, juce::Line<float> line)
    {
        juce::Path arrow;
        arrow.addArrow (line, arrowThickness, arrowHeadWidth, arrowHeadLength);

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x99));
        g.fillPath (arrow);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x7f));
        g.strokePath (arrow, juce::PathStrokeType (0.45f));

        // The selected wire's outline is kept and stroked after the loop, so no later wire covers
        // it. With no selection the path stays empty.
        if (index == selectedConnection)
            selectedShape = arrow;

        return true;
    });

    g.setColour (schemeColours.red.withAlpha ((juce::uint8) 0xe6));
    g.strokePath (selectedShape, juce::PathStrokeType (1.6f));
}

void EditorComp::mouseDown (const juce::MouseEvent& e)
{
    // The event may come from the overlay, so it is converted first. A press away from the wires
    // gives -1, which clears the selection.
    const auto newSelection = findConnectionAt (e.getEventRelativeTo (this).position);

    if (newSelection != selectedConnection)
    {
        selectedConnection = newSelection;
        repaint();
    }

    dragTarget = nullptr;
}

void EditorComp::mouseDrag (const juce::MouseEvent& e)
{
    const auto event = e.getEventRelativeTo (this);

    if (filter == nullptr)
        return;

    if (dragTarget == nullptr)
    {
        const auto wires = filter->getSidechainWires();

        // Nothing is removed until the pointer has moved 11 pixels, so a plain click only selects
        // the wire.
        if (! juce::isPositiveAndBelow (selectedConnection, wires.size())
             || juce::roundToInt (event.getDistanceFromDragStart()) < minWireDragDistance)
            return;

        const auto wire = wires.getReference (selectedConnection);
        filter->edit.restartUndoTransactionTimer();
        filter->removeSidechainConnection (wire.first, wire.second);

        // Grabbed near the source end, the wire's input end stays put and the drag
        // continues from it; otherwise from its source end.
        const bool grabbedSourceEnd = event.getMouseDownX() < juce::roundToInt (getWidth() * 0.4375);
        // At a width of 450 the divide is at 197: a press at 150 takes the source end and the drag
        // goes on from the input's row, a press at 250 the reverse.
        auto* from = grabbedSourceEnd ? inputs.getComps()[wire.second] : sources.getComps()[wire.first];

        // The removed wire's number may now belong to another wire, so it must not stay selected.
        selectedConnection = -1;
        repaint();

        if (from == nullptr)
            return;

        dragTarget = from;
        // From here the row acts as if the press had begun on it: its mouseDown makes the arrow,
        // and the later drag and release events are handed to it.
        from->mouseDown (event.getEventRelativeTo (from));
    }

    if (auto* target = dragTarget.getComponent())
        target->mouseDrag (event.getEventRelativeTo (target));
}

void EditorComp::mouseUp (const juce::MouseEvent& e)
{
    // The plug-in may have gone during the drag. Otherwise the row's mouseUp adds the new wire if
    // it has a target, before the plug-in is told of the change.
    if (auto* target = dragTarget.getComponent(); target != nullptr && filter != nullptr)
    {
        target->mouseUp (e.getEventRelativeTo (target));
        filter->changed();
        repaint();
    }

    dragTarget = nullptr;
}

// Returns false for a key it has no use for, or with no wire selected, so that the key can travel
// on to the parent components.
bool EditorComp::keyPressed (const juce::KeyPress& key)
{
    if (filter == nullptr
         || (key.getKeyCode() != juce::KeyPress::deleteKey && key.getKeyCode() != juce::KeyPress::backspaceKey))
        return false;

    const auto wires = filter->getSidechainWires();

    if (! juce::isPositiveAndBelow (selectedConnection, wires.size()))
        return false;

    const auto wire = wires.getReference (selectedConnection);
    filter->edit.restartUndoTransactionTimer();
    filter->removeSidechainConnection (wire.first, wire.second);
    selectedConnection = -1;
    repaint();
    return true;
}

juce::String EditorComp::getTooltip()
{
    // With a null source component, getLocalPoint takes the position as screen coordinates.
    const auto mouse = getLocalPoint (nullptr, MousePointer::get().getScreenPosition());
    return findConnectionAt (mouse) >= 0 ? TRANS("Click and drag the ends of this connector to move/disconnect it")
                                         : juce::String();
}
}

//==============================================================================
void showSidechainEditor (quorvelle_engine::AudioFilter& filter, juce::Component& pointAt)
{
    auto editor = std::make_unique<SidechainEditor::EditorComp> (filter);
    // At this size the four source rows need 112 of the 130 pixels, so they show without
    // scrolling.
    editor->setSize (450, 130);
    UIInteraction::launchCallOutBox (std::move (editor), pointAt.getScreenBounds());
}
