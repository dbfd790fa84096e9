// The audio patch bay's panel and its wiring editor.

#include "PatchBayFilterPanel.h"
#include "../../ColourScheme.h"
#include "../../LookAndFeelInstances.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_PatchBayFilter.h>

using namespace quorvelle_engine;
using namespace PatchBayEditor;

namespace
{
    // Shows the patch bay's channels as two scrolling columns of pins and lets the user wire
    // inputs to outputs with the mouse. EditorComp paints each wire as an arrow over both columns
    // and finds the wire under a point by testing the same arrow, only thicker. A drag begun on a
    // pin stays with that IOComp, which adds the wire on release. A drag begun on a wire reaches
    // EditorComp through the overlay; it removes the wire and passes the rest of the gesture to
    // the pin that keeps its end. Wires are known by list index, so a removal must also clear
    // selectedWire.
    juce::Path makeArrow (juce::Line<float> line, float thickness)
    {
        juce::Path p;
        p.addArrow (line, thickness, 12.0f, 14.0f);
        return p;
    }

    /** The pin under a point of the component's window, found as a click would be. */
    IOComp* findPinAt (juce::Component& from, juce::Point<int> p)
    {
        // The search starts from the top-level component because the pin wanted sits in the other
        // column, inside a different viewport.
        auto* top = from.getTopLevelComponent();
        auto* c = top->getComponentAt (top->getLocalPoint (&from, p));

        // The component found may be nested in a pin or have nothing to do with one, so the
        // parents are tried until a pin turns up or the window is passed.
        while (c != nullptr)
        {
            if (auto* pin = dynamic_cast<IOComp*> (c))
                return pin;

            c = c->getParentComponent();
        }

        return nullptr;
    }
}

//==============================================================================
UIPropertySet PatchBayFilterSelectableClass::createPropertySet (const SelectableList& list)
{
    UIPropertySet set (list);

    // The wiring editor works on one plug-in, so a multiple selection gets only the Delete button.
    if (list.size() == 1)
        if (auto* bay = dynamic_cast<PatchBayFilter*> (list.getFirst()))
            set.addProperty (new EditorComp (*bay, PropertyID (TRANS("Patch-bay Filter")), list), 0, 0, 32, 8);

    set.addButtonProperty (PropertyID ("Delete"), TRANS("Deletes the selected plugins"), 2, 28, 7, 4);
    return set;
}

//==============================================================================
IOComp::IOComp (PatchBayFilter& p, bool input, int index, const juce::String& name)
    : plugin (p), isInput (input), channelIndex (index)
{
    // Channels count from 0 in the code but from 1 on screen: index 0 named "Left" reads "1.
    // Left".
    setName (juce::String (index + 1) + ". " + name);
    setRepaintsOnMouseActivity (true);
}

juce::Point<int> IOComp::getConnectionPoint() const
{
    // Inputs are wired at their right tip and outputs at their left edge, so arrows cross the gap
    // between the columns. With a pin 150 wide and 24 high this gives (128, 10) for an input and
    // (0, 10) for an output.
    return { isInput ? getWidth() - 22 : 0, (getHeight() - 4) / 2 };
}

void IOComp::resized()
{
    // The shape stops 4 pixels short of the height, which leaves a gap between stacked pins.
    const float w = (float) getWidth(), d = (float) getHeight() - 4.0f;
    shape.clear();

    if (isInput)
    {
        // An input is a tag whose right side comes to a point, halfway down.
        shape.startNewSubPath (1.0f, 0.0f);
        shape.lineTo (w - 30.0f, 1.0f);
        shape.lineTo (w - 21.0f, d / 2.0f);
        shape.lineTo (w - 30.0f, d);
        shape.lineTo (1.0f, d);
    }
    else
    {
        // An output has a straight right side and a notch cut into its left one, where arrows
        // arrive.
        shape.startNewSubPath (1.0f, 1.0f);
        shape.lineTo (w - 21.0f, 1.0f);
        shape.lineTo (w - 21.0f, d);
        shape.lineTo (1.0f, d);
        shape.lineTo (10.0f, d / 2.0f);
    }

    shape.closeSubPath();
}

bool IOComp::hitTest (int x, int y)
{
    // Testing the outline lets clicks in the gaps and cut corners pass through. findPinAt relies
    // on the same test, so drops follow the outline too.
    return shape.contains ((float) x, (float) y);
}

void IOComp::paint (juce::Graphics& g)
{
    const bool active = isMouseOverOrDragging();
    auto fill = schemeColours.glow;

    // Each colour channel's distance from white shrinks by a factor of 1.1: 145 is 110 away,
    // becomes 100 away, and ends at 155.
    if (active)
        fill = juce::Colour::fromRGBA ((juce::uint8) (255 - (255 - fill.getRed()) / 1.1),
                                       (juce::uint8) (255 - (255 - fill.getGreen()) / 1.1),
                                       (juce::uint8) (255 - (255 - fill.getBlue()) / 1.1), fill.getAlpha());

    g.setColour (fill);
    g.fillPath (shape);

    if (isDropHighlighted || active)
    {
        g.setColour (juce::Colours::white);
        g.strokePath (shape, juce::PathStrokeType (isDropHighlighted ? 1.9f : 1.3f));
    }

    const int w = getWidth(), h = getHeight();
    g.setColour (schemeColours.glow.contrasting (1.0f));
    g.setFont (0.7f * (float) (h - 4));

    if (isInput)
        g.drawText (getName(), 6, 0, w - 20, h - 4, juce::Justification::centredLeft, true);
    else
        g.drawText (getName(), 0, 0, w - 26, h - 4, juce::Justification::centredRight, true);
}

juce::String IOComp::getTooltip()
{
    return TRANS("Drag this onto another I/O connector to create a connection");
}

void IOComp::mouseEnter (const juce::MouseEvent&)
{
    // A new hover starts without an outline or arrow, whatever the last gesture left behind.
    isDropHighlighted = false;
    arrow.reset();
}

void IOComp::mouseExit (const juce::MouseEvent&)
{
    arrow.reset();
}

void IOComp::mouseDown (const juce::MouseEvent&)
{
    auto* top = getTopLevelComponent();

    if (top == nullptr || top == this)
        return;

    // The arrow belongs to the top-level component so that it can be drawn beyond this pin and its
    // viewport. It stays hidden until the first drag gives it points.
    arrow = std::make_unique<DraggingArrowComp>();
    top->addChildComponent (*arrow);
    // A wire drawn from scratch has 0 dB gain; EditorComp replaces this value when it moves an
    // existing wire.
    newWireGainDb = 0.0f;
}

void IOComp::mouseDrag (const juce::MouseEvent& e)
{
    if (arrow == nullptr)
        return;

    auto* found = findPinAt (*this, e.getPosition());

    // Highlights are touched only when the pin under the mouse changes, so at most one target is
    // lit by this drag.
    if (found != dropTarget)
    {
        if (dropTarget != nullptr && dropTarget->isDropHighlighted)
        {
            dropTarget->isDropHighlighted = false;
            dropTarget->repaint();
        }

        // Only a pin of the opposite column can take the drop. This also rules out the pin the
        // drag began on.
        if (found == nullptr || found->isInput == isInput)
        {
            dropTarget = nullptr;
        }
        else
        {
            dropTarget = found;

            if (! found->isDropHighlighted)
            {
                found->isDropHighlighted = true;
                found->repaint();
            }
        }
    }

    // Over a valid target the arrow snaps to the point where the wire would end; elsewhere it
    // follows the mouse.
    const auto endPoint = dropTarget != nullptr ? getLocalPoint (dropTarget, dropTarget->getConnectionPoint()) : e.getPosition();
    auto* parent = arrow->getParentComponent();
    const auto end = parent->getLocalPoint (this, endPoint);
    const auto own = parent->getLocalPoint (this, getConnectionPoint());

    // The arrow points from input to output whichever end the drag began at, as finished wires do.
    if (isInput)
        arrow->setPoints (own, end);
    else
        arrow->setPoints (end, own);

    arrow->repaint();
    arrow->setVisible (true);
}

void IOComp::mouseUp (const juce::MouseEvent&)
{
    arrow.reset();

    if (dropTarget == nullptr)
        return;

    if (dropTarget->isDropHighlighted)
    {
        dropTarget->isDropHighlighted = false;
        dropTarget->repaint();
    }

    // The source is the input's channel in both directions: dragging output 1 onto input 0 still
    // adds source 0, destination 1.
    const int src = isInput ? channelIndex : dropTarget->channelIndex;
    const int dst = isInput ? dropTarget->channelIndex : channelIndex;
    plugin.addWire (src, dst, &plugin.getEdit().getUndoManager(), newWireGainDb);
    // Cleared so that a later release without a target cannot add this wire again.
    dropTarget = nullptr;
}

//==============================================================================
void IOCompList::updatePins (PatchBayFilter& plugin, const juce::StringArray& names, bool isInput)
{
    // The count is clipped to the array's end: with 4 names and 6 pins, only pins 4 and 5 are
    // deleted. With no surplus nothing happens.
    pins.removeRange (names.size(), pins.size());

    while (pins.size() < names.size())
    {
        // A pin's place in the array equals its channel index, and getWireEnds depends on that to
        // look pins up.
        const int i = pins.size();
        addAndMakeVisible (pins.add (new IOComp (plugin, isInput, i, names[i])));
    }
}

//==============================================================================
void IOLabelComp::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    juce::Font font (juce::jlimit (0.1f, 10000.0f, 0.8f * (float) h));
    g.setColour (schemeColours.dark.contrasting (0.3f));
    g.setFont (font);
    g.drawText (getName(), 0, 0, w, h, juce::Justification::centred, false);

    // The brackets leave 10 pixels free on each side of the text. With a width of 200 and text 80
    // wide, t is 100, so the lines stop at 50 and resume at 150.
    const float t = std::ceil (font.getStringWidthFloat (getName())) + 20.0f;
    juce::Path brackets;
    brackets.startNewSubPath (4.0f, (float) (h - 4));
    brackets.lineTo (4.0f, (float) (h / 2));
    brackets.lineTo (((float) w - t) / 2.0f, (float) (h / 2));
    brackets.startNewSubPath ((float) (w - 4), (float) (h - 4));
    brackets.lineTo ((float) (w - 4), (float) (h / 2));
    brackets.lineTo (((float) w + t) / 2.0f, (float) (h / 2));
    g.strokePath (brackets, juce::PathStrokeType (1.0f));
}

//==============================================================================
EditorComp::EditorComp (PatchBayFilter& p, const PropertyID& id, const SelectableList& list)
    : PropertyComp (id, {}, list), plugin (p)
{
    inputsCaption.setName (TRANS("Input Channels"));
    outputsCaption.setName (TRANS("Output Channels"));
    for (auto* caption : { &inputsCaption, &outputsCaption })
    {
        caption->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*caption);
    }

    for (auto* v : { &inputsViewport, &outputsViewport })
    {
        addAndMakeVisible (*v);
        v->setScrollBarsShown (true, false);
        // The editor paints the wires, not the columns, so it must repaint when a column scrolls.
        v->getVerticalScrollBar().addListener (this);
    }

    // Passing false leaves ownership with the editor, whose members the columns are.
    inputsViewport.setViewedComponent (&inputs, false);
    outputsViewport.setViewedComponent (&outputs, false);

    addChildComponent (gainSlider);
    LookAndFeelInstances::useNumberCompLookAndFeel (gainSlider);
    gainSlider.setName ("Gain");
    gainSlider.setRange (-90.0, 12.0, 0.1);
    // A skew above 1 gives the top of the range more travel: 0 dB sits about 78% of the way along
    // instead of 88%.
    gainSlider.setSkewFactor (2.0);
    gainSlider.setTooltip (TRANS("Adjusts the gain applied to signals passing through the currently selected connector"));
    gainSlider.addListener (this);

    addAndMakeVisible (overlay);
    // The overlay must lie above the pins so that a wire can be grabbed where it crosses them.
    overlay.setAlwaysOnTop (true);
    setWantsKeyboardFocus (true);
    refresh();
}

EditorComp::~EditorComp()
{
    draggingPin = nullptr;
    // The viewports let go of the columns before the members are destroyed.
    inputsViewport.setViewedComponent (nullptr, false);
    outputsViewport.setViewedComponent (nullptr, false);
}

void EditorComp::refresh()
{
    juce::StringArray ins, outs;
    plugin.getChannelNames (&ins, &outs);
    inputs.updatePins (plugin, ins, true);
    outputs.updatePins (plugin, outs, false);
    repaint();
    // Called directly because new pins need bounds even when the editor's own size has not
    // changed.
    resized();
}

void EditorComp::resized()
{
    const int W = getWidth(), H = getHeight();
    // At a width of 400 the inputs span 15 to 120 and the outputs 245 to 350, leaving the middle
    // for the wires and the gain slider.
    inputsViewport.setBounds (15, 0, juce::roundToInt (W * 0.2625), H);
    outputsViewport.setBounds (juce::roundToInt (W * 0.6125), 0, juce::roundToInt (W * 0.2625), H);

    // The captions stand on their sides: the inputs' left of its column reading upwards,
    // the outputs' in the column's free right strip reading downwards.
    const auto in = inputsViewport.getBounds(), out = outputsViewport.getBounds();
    inputsCaption.setBounds (0, 0, in.getHeight(), 18);
    // The caption is laid out flat, as wide as the column is high, then given a quarter turn: its
    // point (x, y) lands at (left - 18 + y, bottom - x).
    inputsCaption.setTransform (juce::AffineTransform (0.0f, 1.0f, (float) (in.getX() - 18), -1.0f, 0.0f, (float) in.getBottom()));
    outputsCaption.setBounds (0, 0, out.getHeight(), 18);
    outputsCaption.setTransform (juce::AffineTransform (0.0f, -1.0f, (float) out.getRight(), 1.0f, 0.0f, (float) in.getY()));

    const int between = inputsViewport.getRight();
    gainSlider.setBounds (between + 2, H - 24, outputsViewport.getX() - between - 4, 20);
    overlay.setBounds (getLocalBounds());

    // Both columns share a row height set by the number of inputs. At a height of 200, 4 inputs
    // give 50, cut to 25; 9 give 22; 20 give 10, raised to 20, so the column scrolls. The max
    // avoids dividing by zero.
    const int h = juce::jlimit (20, 25, H / std::max (1, inputs.pins.size()));

    for (auto [list, viewport] : { std::pair (&inputs, &inputsViewport), std::pair (&outputs, &outputsViewport) })
    {
        for (int i = 0; i < list->pins.size(); ++i)
            list->pins[i]->setBounds (0, i * h, viewport->getWidth(), h);

        list->setSize (viewport->getWidth(), h * list->pins.size());
    }
}

juce::Line<float> EditorComp::getWireEnds (int index) const
{
    auto* wire = plugin.getWires().objectArray[index];

    if (wire == nullptr)
        return {};

    // OwnedArray returns null for an index without a pin. Such a wire gets the all-zero line,
    // which the callers skip.
    auto* in = inputs.pins[wire->srcChan.get()];
    auto* out = outputs.pins[wire->dstChan.get()];

    if (in == nullptr || out == nullptr)
        return {};

    // The conversion takes in each viewport's scroll position, so wire ends move with their pins.
    return { getLocalPoint (in, in->getConnectionPoint()).toFloat(), getLocalPoint (out, out->getConnectionPoint()).toFloat() };
}

int EditorComp::getWireAt (juce::Point<float> p) const
{
    for (int i = 0; i < plugin.getWires().objectArray.size(); ++i)
    {
        const auto ends = getWireEnds (i);

        if (ends.getStart().isOrigin() && ends.getEnd().isOrigin())
            continue;

        // The shaft tested is 12 thick against 4 when painted, so a press up to 6 pixels from the
        // centre line still counts.
        if (makeArrow (ends, 12.0f).contains (p))
            return i;
    }

    return -1;
}

void EditorComp::paint (juce::Graphics& g)
{
    if (! gainSlider.isVisible())
        return;

    g.setColour (schemeColours.dark.contrasting (0.5f));
    g.setFont (11.5f);
    g.drawText (TRANS("Attenuation of selected connector") + ":", gainSlider.getX(), gainSlider.getY() - 18,
                gainSlider.getWidth(), 14, juce::Justification::centredLeft, true);
}

void EditorComp::paintOverChildren (juce::Graphics& g)
{
    juce::Path selected;

    for (int i = 0; i < plugin.getWires().objectArray.size(); ++i)
    {
        const auto ends = getWireEnds (i);

        if (ends.getStart().isOrigin() && ends.getEnd().isOrigin())
            continue;

        const auto arrow = makeArrow (ends, 4.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x99));
        g.fillPath (arrow);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x7f));
        g.strokePath (arrow, juce::PathStrokeType (0.45f));

        // The selected outline is kept back and stroked after the loop, so that no later wire
        // covers it.
        if (i == selectedWire)
            selected.addPath (arrow);
    }

    g.setColour (schemeColours.yellow.withAlpha ((juce::uint8) 0xe6));
    g.strokePath (selected, juce::PathStrokeType (1.6f));
}

void EditorComp::mouseDown (const juce::MouseEvent& e)
{
    const int index = getWireAt (e.getPosition().toFloat());

    if (index != selectedWire)
    {
        // Must be set before the slider's value: the notification arrives later and
        // sliderValueChanged writes to whichever wire is selected by then. A press off the wires
        // gives -1 and clears the selection.
        selectedWire = index;
        repaint();

        if (auto* wire = plugin.getWires().objectArray[index])
        {
            gainSlider.setVisible (true);
            gainSlider.setValue (wire->gainDb.get(), juce::sendNotificationAsync);
        }
        else
        {
            gainSlider.setVisible (false);
        }
    }

    draggingPin = nullptr;
}

void EditorComp::removeWire (int src, int dst)
{
    // Looks the wire up by its channels, and returns straight after the removal instead of walking
    // on through a list that has changed.
    for (auto* w : plugin.getWires().objectArray)
        if (w->srcChan.get() == src && w->dstChan.get() == dst)
        {
            plugin.state.removeChild (w->state, &plugin.getEdit().getUndoManager());
            return;
        }
}

void EditorComp::mouseDrag (const juce::MouseEvent& e)
{
    if (draggingPin == nullptr)
    {
        // A press that moves less than 11 pixels only selects; the wire comes loose beyond that.
        if (selectedWire < 0 || juce::roundToInt (e.getDistanceFromDragStart()) < 11)
            return;

        auto* wire = plugin.getWires().objectArray[selectedWire];

        if (wire == nullptr)
            return;

        // Copied now because the wire must not be read once it has been removed.
        const int src = wire->srcChan.get(), dst = wire->dstChan.get();
        const float gain = wire->gainDb.get();
        // The place of the press decides which end comes loose, not where the mouse is now. At a
        // width of 400 the split is 175, so a press at 150 frees the input end.
        const int split = juce::roundToInt (getWidth() * 0.4375);
        const int downX = juce::roundToInt (e.mouseDownPosition.x);

        removeWire (src, dst);

        // Grabbed near its input it comes loose there and stays on its output pin.
        IOComp* anchor = downX < split ? outputs.pins[dst] : inputs.pins[src];

        if (anchor != nullptr)
        {
            draggingPin = anchor;
            // This call sets newWireGainDb to 0, so the old gain has to be put back after it.
            anchor->mouseDown (e.getEventRelativeTo (anchor));
            anchor->newWireGainDb = gain;
        }

        selectedWire = -1;
        gainSlider.setVisible (false);
    }

    if (draggingPin != nullptr)
        draggingPin->mouseDrag (e.getEventRelativeTo (draggingPin));
}

void EditorComp::mouseUp (const juce::MouseEvent& e)
{
    if (draggingPin != nullptr)
    {
        // The pin adds a wire only if it has a drop target; released elsewhere, the wire stays
        // removed.
        draggingPin->mouseUp (e.getEventRelativeTo (draggingPin));
        plugin.changed();
    }

    draggingPin = nullptr;
}

bool EditorComp::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::deleteKey && key != juce::KeyPress::backspaceKey)
        return false;

    auto* wire = plugin.getWires().objectArray[selectedWire];

    if (wire == nullptr)
        return false;

    removeWire (wire->srcChan.get(), wire->dstChan.get());

    // The index would now name the wire that followed: nothing stays selected.
    selectedWire = -1;
    gainSlider.setVisible (false);
    repaint();
    return true;
}

void EditorComp::sliderValueChanged (juce::Slider*)
{
    if (auto* wire = plugin.getWires().objectArray[selectedWire])
    {
        const float v = juce::jlimit (-90.0f, 12.0f, (float) gainSlider.getValue());

        // Skipping equal values keeps a notification that merely repeats the wire's gain from
        // becoming an edit.
        if (v != wire->gainDb.get())
            wire->gainDb = v;
    }

    repaint();
}

juce::String EditorComp::getTooltip()
{
    const auto mouse = getMouseXYRelative().toFloat();
    return getWireAt (mouse) >= 0 ? TRANS("Click and drag the ends of this connector to move/disconnect it") : juce::String();
}

void EditorComp::DbSlider::lookAndFeelChanged()
{
    juce::Slider::lookAndFeelChanged();
    LookAndFeelInstances::useNumberCompLookAndFeel (*this);
}

bool EditorComp::OverlayComp::hitTest (int x, int y)
{
    // Only over a wire does the overlay take the mouse for the editor.
    auto* editor = dynamic_cast<EditorComp*> (getParentComponent());
    // The overlay covers the editor exactly, so its coordinates serve as the editor's. Other
    // points fall through to the pins and columns.
    return editor != nullptr && editor->getWireAt ({ (float) x, (float) y }) >= 0;
}
