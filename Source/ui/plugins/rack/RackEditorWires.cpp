// The rack editor's wires: connections of the rack graph and the routings between the
// rack instances' track channels and the rack's pins.

#include "RackEditor.h"

#include "../../ColourScheme.h"
#include "../../QuorvelleLookAndFeelMethods.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

namespace RackEditorClasses
{

ConnectorCompBase::ConnectorCompBase()
{
    // paint() draws a hovered wire differently, so the mouse entering or leaving has to trigger a
    // repaint.
    setRepaintsOnMouseActivity (true);
}

ConnectorCompBase::~ConnectorCompBase() = default;

// Ends are stored as fractions of the parent's size: 0.25 in a parent 800 wide is pixel 200.
// Without a parent the result is the origin.
juce::Point<int> ConnectorCompBase::toPixels (juce::Point<float> p) const
{
    if (auto* parent = getParentComponent())
        return { juce::roundToInt (p.x * (float) parent->getWidth()), juce::roundToInt (p.y * (float) parent->getHeight()) };

    return {};
}

// Stores the end as a fraction but doesn't move the component; updateEndPositions (false) has to
// follow. A parent without a size is refused, as it would mean dividing by zero.
void ConnectorCompBase::setEnd (bool secondEnd, juce::Point<int> position)
{
    auto* parent = getParentComponent();

    if (parent == nullptr || parent->getWidth() <= 0 || parent->getHeight() <= 0)
        return;

    const juce::Point<float> p ((float) position.x / (float) parent->getWidth(),
                                (float) position.y / (float) parent->getHeight());
    (secondEnd ? second : first) = p;
}

// With fromPins the ends come from the pins, and an end whose pin isn't found keeps its stored
// position. Without it the stored ends are used, as during a drag, when the pins don't yet match
// the wire.
void ConnectorCompBase::updateEndPositions (bool fromPins)
{
    auto* parent = getParentComponent();

    if (parent == nullptr || parent->getWidth() <= 0 || parent->getHeight() <= 0)
        return;

    const float pw = (float) parent->getWidth(), ph = (float) parent->getHeight();
    auto a = toPixels (first), b = toPixels (second);

    if (fromPins)
    {
        isMidiWire = false;

        if (auto* s = getSourceNodule())
        {
            a = s->getCentreInWireParent();
            isMidiWire = s->isMidi;
        }

        if (auto* d = getDestNodule())
        {
            b = d->getCentreInWireParent();
            // The destination pin has the last word on the wire's type when both pins are found.
            isMidiWire = d->isMidi;
        }

        const juce::Point<float> na ((float) a.x / pw, (float) a.y / ph), nb ((float) b.x / pw, (float) b.y / ph);

        // Nothing moved, so the costly outlines are kept. Empty bounds mean the wire hasn't been
        // laid out yet and must go on.
        if (na == first && nb == second && ! getBounds().isEmpty())
            return;
    }

    // Limits the stored ends to the parent, so an end dragged past the edge is drawn on the edge.
    auto clamp = [] (juce::Point<float> p) { return juce::Point<float> (juce::jlimit (0.0f, 1.0f, p.x), juce::jlimit (0.0f, 1.0f, p.y)); };
    first = clamp ({ (float) a.x / pw, (float) a.y / ph });
    second = clamp ({ (float) b.x / pw, (float) b.y / ph });

    // The margin of 4 is half the 8 pixel hit stroke and gives a level wire some height: from
    // (100, 50) to (300, 50) the bounds are 96, 46, 208 x 8.
    setBounds (std::min (a.x, b.x) - 4, std::min (a.y, b.y) - 4, std::abs (b.x - a.x) + 8, std::abs (b.y - a.y) + 8);

    // A canvas full of wires repaints from their pictures: filling the stroked curves
    // again at every paint costs most of the canvas's time (a long flat curve is the
    // costliest thing to fill). The picture keeps only the strip along the curve.
    SparseCachedImage::setFor (*this, ! isNewWire);
    // setBounds() calls resized() only when the size changes, yet the curve can differ at the same
    // size, for instance when a rising wire becomes a falling one.
    resized();
    repaint();
}

void ConnectorCompBase::resized()
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    const float pw = (float) parent->getWidth(), ph = (float) parent->getHeight();
    // Turns the stored fractions into this component's own coordinates, in which the paths are
    // drawn and hit-tested.
    const juce::Point<float> s (first.x * pw - (float) getX(), first.y * ph - (float) getY());
    const juce::Point<float> e (second.x * pw - (float) getX(), second.y * ph - (float) getY());
    const float dx = e.x - s.x;

    juce::Path curve;
    curve.startNewSubPath (s);
    // Control points at the height of their own end make the wire leave and arrive horizontally.
    // From (4, 4) to (204, 104) they are (70, 4) and (136, 104).
    curve.cubicTo (s.x + 0.33f * dx, s.y, s.x + 0.66f * dx, e.y, e.x, e.y);

    const auto strokeOf = [] (float w) { return juce::PathStrokeType (w, juce::PathStrokeType::mitered, juce::PathStrokeType::butt); };
    hitOutline.clear();
    strokeOf (8.0f).createStrokedPath (hitOutline, curve);
    shadowOutline.clear();
    strokeOf (4.0f).createStrokedPath (shadowOutline, curve);
    wireOutline.clear();
    strokeOf (2.0f).createStrokedPath (wireOutline, curve);

    // The arrow's tip points right at angle 0. A wire running right has base pi/2 and so angle 0;
    // one running straight down has base 0 and angle pi/2, which turns the tip down. The reversed
    // case differs by pi, half a turn.
    const float base = std::atan2 (dx, e.y - s.y);
    const float angle = isArrowReversed() ? -juce::MathConstants<float>::halfPi - base
                                          : juce::MathConstants<float>::halfPi - base;
    arrow.clear();
    arrow.addTriangle (-4.0f, 5.0f, -4.0f, -5.0f, 4.0f, 0.0f);
    arrow.applyTransform (juce::AffineTransform::rotation (angle).translated ((s.x + e.x) * 0.5f, (s.y + e.y) * 0.5f));
    arrowOutline.clear();
    strokeOf (1.0f).createStrokedPath (arrowOutline, arrow);
}

bool ConnectorCompBase::hitTest (int x, int y)
{
    // Just the 8 pixel band along the curve takes the mouse; elsewhere in the bounding box clicks
    // reach the components underneath.
    return hitOutline.contains ((float) x, (float) y);
}

void ConnectorCompBase::paint (juce::Graphics& g)
{
    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
        methods->drawRackConnector (g, wireOutline, shadowOutline, arrow, arrowOutline, isMidiWire, isNewWire,
                                    isMouseOverOrDragging());
}

void ConnectorCompBase::mouseEnter (const juce::MouseEvent&)
{
    // Either pin may be missing. Subtracting the pin's position gives its centre in its own
    // coordinates.
    for (auto* pin : { getSourceNodule(), getDestNodule() })
        if (pin != nullptr)
            RackTooltip::showFor (*pin, pin->getCentre() - pin->getPosition(), pin->destinationSide);
}

void ConnectorCompBase::mouseDown (const juce::MouseEvent&)
{
    draggedEnd = End::none;
    setAlwaysOnTop (true);

    // Above the blocks and other wires, below the rack's own pins.
    if (auto* parent = getParentComponent())
        for (int i = parent->getNumChildComponents(); --i >= 0;)
            if (auto* c = parent->getChildComponent (i); c != this && c->isAlwaysOnTop())
            {
                toBehind (c);
                break;
            }
}

void ConnectorCompBase::mouseDrag (const juce::MouseEvent& e)
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    // Measured in the parent, because the wire's own bounds change as it is dragged.
    const auto m = e.getEventRelativeTo (parent).getPosition();

    if (draggedEnd == End::none)
    {
        // Below 5 pixels no end is picked, so mouseUp() treats the gesture as a click and leaves
        // the connection alone.
        if (juce::roundToInt (e.getDistanceFromDragStart()) < 5)
            return;

        const auto a = toPixels (first), b = toPixels (second);
        // The end nearer the mouse is grabbed, and a tie goes to the second. At 30 pixels from the
        // first and 120 from the second, the first one moves.
        draggedEnd = m.getDistanceFrom (a) >= m.getDistanceFrom (b) ? End::second : End::first;
    }

    // The search goes down to the deepest child, so pins nested inside a block are found too;
    // other components cast to null.
    auto* candidate = dynamic_cast<ConnectionNodule*> (parent->getComponentAt (m));

    if (candidate != nullptr)
    {
        auto* src = getSourceNodule();
        auto* dst = getDestNodule();
        auto* other = draggedEnd == End::first ? dst : src;

        // The candidate is tested against the end that stays. The subclass can also accept a pair,
        // which it gets in source, destination order with the candidate in place of the dragged
        // end.
        if (! candidate->canConnectTo (other) && ! acceptsNodulePair (draggedEnd == End::first ? candidate : src,
                                                                       draggedEnd == End::first ? dst : candidate))
            candidate = nullptr;
    }

    if (candidate != hoveredPin.getComponent())
    {
        if (auto* old = hoveredPin.getComponent())
            old->clearHighlight();

        hoveredPin = candidate;

        if (candidate != nullptr)
            candidate->showHighlight();
    }

    // Snaps to an accepted pin, otherwise follows the mouse. The update must not read the pins, as
    // they would pull the dragged end back to its old place.
    setEnd (draggedEnd == End::second, hoveredPin != nullptr ? hoveredPin->getCentreInWireParent() : m);
    updateEndPositions (false);
}

void ConnectorCompBase::mouseUp (const juce::MouseEvent&)
{
    if (draggedEnd == End::none)
        return;

    // reconnect() may delete this wire, so members are touched afterwards only if self is still
    // set. The pin is copied for the same reason. A null pin means the end was dropped on nothing
    // usable.
    juce::Component::SafePointer<ConnectorCompBase> self (this);
    juce::Component::SafePointer<ConnectionNodule> pin (hoveredPin);
    reconnect (draggedEnd == End::second, pin.getComponent());

    if (auto* p = pin.getComponent())
        p->clearHighlight();

    if (self != nullptr)
    {
        hoveredPin = nullptr;
        draggedEnd = End::none;
        setAlwaysOnTop (false);
    }
}

//==============================================================================
ConnectorComp::ConnectorComp (RackFilterType& r, const juce::ValueTree& v)
    : rackType (r), state (v)
{
}

RackFilterEditor* ConnectorComp::findCanvas() const
{
    return findParentComponentOfClass<RackFilterEditor>();
}

ConnectionNodule* ConnectorComp::getSourceNodule()
{
    // The ends are read from the state at each call, so the wire follows later changes to it. The
    // flag asks for the source side here and the destination side in getDestNodule().
    if (auto* canvas = findCanvas())
        return canvas->findNodule (ProjectItemID::fromString (state[ModelIds::src].toString()), true, state[ModelIds::srcPin]);

    return nullptr;
}

ConnectionNodule* ConnectorComp::getDestNodule()
{
    if (auto* canvas = findCanvas())
        return canvas->findNodule (ProjectItemID::fromString (state[ModelIds::dst].toString()), false, state[ModelIds::dstPin]);

    return nullptr;
}

void ConnectorComp::reconnect (bool secondEndDragged, ConnectionNodule* target)
{
    // The rack, both IDs and both pins are copied to locals first, since no member may be used
    // once the connection is removed.
    auto& rack = rackType;
    rack.edit.restartUndoTransactionTimer();

    auto src = ProjectItemID::fromString (state[ModelIds::src].toString());
    auto dst = ProjectItemID::fromString (state[ModelIds::dst].toString());
    int srcPin = state[ModelIds::srcPin], dstPin = state[ModelIds::dstPin];

    // Removing the connection deletes this wire.
    rack.removeConnection (src, srcPin, dst, dstPin);

    if (target == nullptr)
        return;

    // The end that wasn't dragged keeps its old values: with pin 1 of A wired to pin 2 of B,
    // dropping the second end on pin 3 of C connects A 1 to C 3.
    if (secondEndDragged)
    {
        dst = target->filterID;
        dstPin = target->pinIndex;
    }
    else
    {
        src = target->filterID;
        srcPin = target->pinIndex;
    }

    rack.addConnection (src, srcPin, dst, dstPin);
}

void ConnectorComp::connectNodules (ConnectionNodule* a, ConnectionNodule* b)
{
    if (a == nullptr || b == nullptr)
        return;

    rackType.edit.restartUndoTransactionTimer();

    // A wire can be drawn from either end, so the side of the pin, not the order of the arguments,
    // decides which one is the source.
    if (! a->destinationSide)
        rackType.addConnection (a->filterID, a->pinIndex, b->filterID, b->pinIndex);
    else
        rackType.addConnection (b->filterID, b->pinIndex, a->filterID, a->pinIndex);
}

//==============================================================================
TrackConnectorComp::TrackConnectorComp (RackFilterType& r, ProjectItemID id, const juce::Identifier& p)
    : rackType (r), instanceID (id), property (p)
{
}

// Channel 0 is left and 1 is right, so channel 1 on the destination side gives rightFrom. Other
// channels give an invalid identifier, which callers must test for.
juce::Identifier TrackConnectorComp::propertyFor (int channel, bool destinationSide)
{
    if (channel == 0)  return destinationSide ? ModelIds::leftFrom : ModelIds::leftTo;
    if (channel == 1)  return destinationSide ? ModelIds::rightFrom : ModelIds::rightTo;
    return {};
}

ConnectionNodule* TrackConnectorComp::getSourceNodule()
{
    auto* panel = findParentComponentOfClass<RackInputOutputEditor>();

    if (panel == nullptr || ! property.isValid())
        return nullptr;

    // Source here means the track's channel pin, whichever way the signal runs; isArrowReversed()
    // accounts for the direction.
    const int channel = (property == ModelIds::leftTo || property == ModelIds::leftFrom) ? 0 : 1;

    for (auto* entry : panel->getEntries())
        if (entry->instanceID == instanceID)
            if (auto* pin = entry->getPins()[channel])
                return pin;

    return nullptr;
}

ConnectionNodule* TrackConnectorComp::getDestNodule()
{
    auto* panel = findParentComponentOfClass<RackInputOutputEditor>();

    if (panel == nullptr)
        return nullptr;

    auto* instance = findRackFilterForID (rackType.edit, instanceID);
    // The property holds the index of a rack pin, with -1 for unconnected. A missing instance is
    // handled like an unconnected one.
    const int value = instance != nullptr ? getTrackPinProperty (*instance, property) : -1;
    return value >= 0 ? panel->getRackPins()[value] : nullptr;
}

bool TrackConnectorComp::acceptsNodulePair (ConnectionNodule* a, ConnectionNodule* b)
{
    return a != nullptr && b != nullptr && a->destinationSide != b->destinationSide && ! a->isMidi && ! b->isMidi;
}

void TrackConnectorComp::reconnect (bool secondEndDragged, ConnectionNodule* target)
{
    auto* instance = findRackFilterForID (rackType.edit, instanceID);

    if (instance == nullptr)
        return;

    rackType.edit.restartUndoTransactionTimer();

    if (target == nullptr)
    {
        setTrackPinProperty (*instance, property, -1);
        return;
    }

    if (secondEndDragged)
    {
        // The second end is the rack pin, so the channel stays and just the stored index changes.
        setTrackPinProperty (*instance, property, target->pinIndex);
        return;
    }

    // The track end moved to another channel pin, perhaps of another instance.
    const auto newProperty = propertyFor (target->pinIndex, target->destinationSide);
    // Has to be read before the property is cleared, or -1 would be carried to the new channel.
    const int value = getTrackPinProperty (*instance, property);
    auto* targetInstance = findRackFilterForID (rackType.edit, target->filterID);

    // Clears the old routing if the instance or the property changed. Moving rack pin 3 from left
    // to right in one instance sets leftTo to -1, then rightTo to 3. Dropping on the same channel
    // again just rewrites its value.
    if (targetInstance != instance)
        setTrackPinProperty (*instance, property, -1);
    else if (newProperty != property)
        setTrackPinProperty (*instance, property, -1);

    if (targetInstance != nullptr && newProperty.isValid())
        setTrackPinProperty (*targetInstance, newProperty, value);
}

void TrackConnectorComp::connectNodules (ConnectionNodule* a, ConnectionNodule* b)
{
    if (a == nullptr || b == nullptr)
        return;

    rackType.edit.restartUndoTransactionTimer();

    // A valid filterID marks the track's pin; the other one is taken as the rack's. The two may
    // therefore come in either order.
    auto* trackPin = a->filterID.isValid() ? a : b;
    auto* rackPin = trackPin == a ? b : a;

    if (auto* instance = findRackFilterForID (rackType.edit, trackPin->filterID))
    {
        const auto p = propertyFor (trackPin->pinIndex, trackPin->destinationSide);

        if (p.isValid())
            setTrackPinProperty (*instance, p, rackPin->pinIndex);
    }
}

bool TrackConnectorComp::isArrowReversed()
{
    // These two carry signal from the rack to the track, while the wire is drawn from track pin to
    // rack pin, so the arrow must turn round.
    return property == ModelIds::leftFrom || property == ModelIds::rightFrom;
}

} // namespace RackEditorClasses
