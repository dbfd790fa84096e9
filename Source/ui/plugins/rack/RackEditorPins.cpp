// The rack editor's pins, their menus and the name labels shown beside them.

#include "RackEditor.h"

#include "../../ColourScheme.h"
#include "../../QuorvelleLookAndFeelMethods.h"
#include "../../widgets/MenuHelpers.h"
#include "../../../misc/UIInteraction.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

namespace RackEditorClasses
{

// Returns null for an invalid ID and for the ID of a plug-in that is not a rack instance.
// ConnectionNodule::mouseUp() relies on this to tell pins on track entries from the others.
RackFilter* findRackFilterForID (Edit& edit, ProjectItemID id)
{
    if (id.isInvalid())
        return nullptr;

    for (auto* f : edit.getAllFilters (false))
        if (f->itemID == id)
            if (auto* r = dynamic_cast<RackFilter*> (f))
                return r;

    return nullptr;
}

// Yields null for a property that is not one of the four routings, which turns the setter below
// into a no-op and makes the getter return -1.
static juce::CachedValue<int>* routingValue (RackFilter& r, const juce::Identifier& p)
{
    if (p == ModelIds::leftTo)     return &r.leftTo;
    if (p == ModelIds::rightTo)    return &r.rightTo;
    if (p == ModelIds::leftFrom)   return &r.leftFrom;
    if (p == ModelIds::rightFrom)  return &r.rightFrom;
    return nullptr;
}

void setTrackPinProperty (RackFilter& r, const juce::Identifier& p, int value)
{
    // Writing an unchanged value is skipped, so it adds nothing to the undo history. The write
    // goes through the state tree with the undo manager, so it can be undone and the tree's
    // listeners hear of it.
    if (auto* v = routingValue (r, p))
        if (v->get() != value)
            r.state.setProperty (p, value, &r.edit.getUndoManager());
}

int getTrackPinProperty (const RackFilter& r, const juce::Identifier& p)
{
    // The const_cast just lets both accessors share routingValue(); the value is read and not
    // changed.
    if (auto* v = routingValue (const_cast<RackFilter&> (r), p))
        return v->get();

    return -1;
}

//==============================================================================
static juce::Array<juce::WeakReference<juce::Component>>& liveTooltips()
{
    // Tooltips belong to no owner, so this list is how hideTooltipFor() finds them. The references
    // are weak and turn null when a tooltip is gone.
    static juce::Array<juce::WeakReference<juce::Component>> list;
    return list;
}

RackTooltip::RackTooltip (juce::Component& p, juce::Point<int> point, const juce::String& text, bool onLeft)
    : pin (&p),
      componentUnderMouse (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse()),
      font (fontHeight, juce::Font::bold)
{
    setName (text);
    // The width is rounded up with 5 pixels of padding on each side: text 40.3 wide gives 41 + 10
    // = 51.
    const int width = (int) std::ceil (font.getStringWidthFloat (text)) + 10;
    setSize (width, 20);

    // The label is a child of the top-level component, so the small pin and its panel do not clip
    // it. The point therefore has to be converted from the pin's coordinates.
    auto* top = p.getTopLevelComponent();
    const auto inTop = top->getLocalPoint (&p, point);
    setTopLeftPosition (onLeft ? inTop.x - 6 - width : inTop.x + 6, inTop.y - (int) font.getAscent());
    // The label must stay invisible to the mouse. Otherwise it could become the component under
    // the mouse itself and timerCallback() would close it.
    setInterceptsMouseClicks (false, false);
    top->addAndMakeVisible (this);
    toFront (false);

    glow.setGlowProperties (2.0f, juce::Colours::black.withAlpha ((juce::uint8) 0xcc));
    setComponentEffect (&glow);
    startTimer (50);
    liveTooltips().add (this);
}

RackTooltip::~RackTooltip()
{
    auto& list = liveTooltips();

    for (int i = list.size(); --i >= 0;)
        if (list.getReference (i).get() == this || list.getReference (i).get() == nullptr)
            list.remove (i);
}

void RackTooltip::hideTooltipFor (juce::Component* p)
{
    auto& list = liveTooltips();

    for (int i = list.size(); --i >= 0;)
        if (auto* t = dynamic_cast<RackTooltip*> (list.getReference (i).get()))
            if (t->pin == p)
            {
                // The destructor edits the list being walked, so the loop ends here. One match is
                // enough because showFor() removes a pin's old label before making a new one.
                delete t;
                return;
            }
}

void RackTooltip::showFor (juce::Component& p, juce::Point<int> centreInPin, bool onLeft)
{
    hideTooltipFor (&p);

    // A pin without a parent is its own top-level component and has nowhere to put a label.
    // Otherwise the new tooltip owns itself until hideTooltipFor() or its timer deletes it.
    if (p.getTopLevelComponent() != &p)
        new RackTooltip (p, centreInPin, p.getName(), onLeft);
}

void RackTooltip::paint (juce::Graphics& g)
{
    g.setColour (schemeColours.light);
    g.setFont (font);
    g.drawText (getName(), getLocalBounds(), juce::Justification::centred, false);
}

void RackTooltip::timerCallback()
{
    if (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() == componentUnderMouse)
        return;

    stopTimer();

    if (isShowing())
        juce::Desktop::getInstance().getAnimator().fadeOut (this, 100);

    setVisible (false);
    delete this;
}

//==============================================================================
ConnectionNodule::ConnectionNodule (ProjectItemID id, RackFilterType& type, juce::Colour c, const juce::String& name,
                                    int index, bool destination, bool midi, bool trackPin)
    : filterID (id), rackType (type), colour (c), pinIndex (index),
      destinationSide (destination), isMidi (midi), isTrackPin (trackPin)
{
    setName (name);
    // An invalid ID marks the rack's own pins. They stay above the entries that updateComponents()
    // brings to the front.
    setAlwaysOnTop (id.isInvalid());
    setRepaintsOnMouseActivity (true);

    // Hundreds of pins repaint from a small picture each until they change.
    SparseCachedImage::setFor (*this, true);
}

ConnectionNodule::~ConnectionNodule()
{
    // The label refers to this pin and lives in the top-level component, so it would not go away
    // along with the pin's own children.
    RackTooltip::hideTooltipFor (this);
    dragWire.reset();
}

void ConnectionNodule::setCentreAndAnchor (int cx, int cy, juce::Point<int> a)
{
    centre = { cx, cy };
    anchor = a;

    // The bounds have to enclose both the circle and the anchor point. The margin of 4 leaves room
    // for the hit circle, which reaches 3 beyond the drawn one.
    const int left = std::min (cx - radius - 4, a.x), right = std::max (cx + radius + 4, a.x);
    const int top = std::min (cy - radius - 4, a.y), bottom = std::max (cy + radius + 4, a.y);
    setBounds (left, top, right - left, bottom - top);

    // The centre and anchor are kept in the parent's coordinates, while the paths need the pin's
    // own, so this conversion has to come after setBounds().
    const auto c = (centre - getPosition()).toFloat();
    const auto an = (anchor - getPosition()).toFloat();
    const juce::PathStrokeType stroke (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    circle.clear();
    circle.addEllipse (c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius);
    circleOutline.clear();
    stroke.createStrokedPath (circleOutline, circle);

    anchorLine.clear();
    anchorLineOutline.clear();
    hitArea.clear();
    // The hit circle and the hit line overlap. With non-zero winding the overlap counts as inside,
    // where even-odd filling could leave a hole.
    hitArea.setUsingNonZeroWinding (true);
    hitArea.addEllipse (c.x - (radius + 3), c.y - (radius + 3), 2.0f * (radius + 3), 2.0f * (radius + 3));

    if (filterID.isInvalid())
    {
        anchorLine.addLineSegment ({ c, an }, 0.6f * radius);
        stroke.createStrokedPath (anchorLineOutline, anchorLine);
        hitArea.addLineSegment ({ c, an }, 0.6f * radius + 4.0f);
    }

    repaint();
}

juce::Component* ConnectionNodule::getWireParent() const
{
    auto* p = getParentComponent();

    // A pin with a valid ID sits inside a plug-in or track entry, so its wires belong one level
    // further up. The rack's own pins are direct children of the component that holds the wires.
    if (p != nullptr && filterID.isValid())
        p = p->getParentComponent();

    return p;
}

juce::Point<int> ConnectionNodule::getCentreInWireParent() const
{
    auto c = centre;

    if (filterID.isValid())
        if (auto* p = getParentComponent())
            c += p->getPosition();

    return c;
}

bool ConnectionNodule::canConnectTo (const ConnectionNodule* other) const
{
    if (other == nullptr || other->destinationSide == destinationSide || other->isMidi != isMidi)
        return false;

    // A drag may start at either end, so the pair is put in signal order before the rack is asked.
    const auto* dst = destinationSide ? this : other;
    const auto* src = destinationSide ? other : this;
    return rackType.isConnectionLegal (src->filterID, src->pinIndex, dst->filterID, dst->pinIndex);
}

bool ConnectionNodule::wouldMakeLoopWith (const ConnectionNodule* other) const
{
    if (other == nullptr || other->destinationSide == destinationSide || other->isMidi != isMidi
         || isTrackPin || other->isTrackPin)
        return false;

    const auto* dst = destinationSide ? this : other;
    const auto* src = destinationSide ? other : this;

    // Every pin shown exists, so between two plug-ins the rack refuses a wire only when
    // it would run back into its own source.
    return src->filterID.isValid() && dst->filterID.isValid() && ! canConnectTo (other);
}

void ConnectionNodule::showHighlight()
{
    // During a drag the target can be set repeatedly; this check keeps the tooltip from being
    // recreated while the pin is already lit.
    if (highlighted)
        return;

    highlighted = true;
    repaint();
    RackTooltip::showFor (*this, centre - getPosition(), destinationSide);
}

void ConnectionNodule::clearHighlight()
{
    highlighted = false;
    repaint();
    RackTooltip::hideTooltipFor (this);
}

void ConnectionNodule::setDropTarget (ConnectionNodule* candidate)
{
    // Dragging within the same target changes nothing. On a real change the old pin is cleared
    // first, so this drag lights one pin at a time.
    if (candidate == dropTarget.getComponent())
        return;

    if (auto* old = dropTarget.getComponent())
        old->clearHighlight();

    dropTarget = candidate;

    if (candidate != nullptr)
        candidate->showHighlight();
}

//==============================================================================
void ConnectionNodule::mouseEnter (const juce::MouseEvent&)
{
    RackTooltip::showFor (*this, centre - getPosition(), destinationSide);
}

void ConnectionNodule::mouseDown (const juce::MouseEvent&)
{
    if (highlighted)
        clearHighlight();

    dragWire.reset();
}

void ConnectionNodule::mouseDrag (const juce::MouseEvent& e)
{
    auto* p = getWireParent();

    if (p == nullptr || p->getWidth() <= 0 || p->getHeight() <= 0)
        return;

    if (dragWire == nullptr)
    {
        // Until the mouse has moved 6 pixels there is no wire, so a slightly shaky click still
        // reaches the menu code in mouseUp().
        if (juce::roundToInt (e.getDistanceFromDragStart()) < 6)
            return;

        if (isTrackPin)
            dragWire = std::make_unique<TrackConnectorComp> (rackType, ProjectItemID(), juce::Identifier());
        else
            dragWire = std::make_unique<ConnectorComp> (rackType, juce::ValueTree (ModelIds::FILTERCONNECTION));

        dragWire->isNewWire = true;
        dragWire->isMidiWire = isMidi;
        p->addAndMakeVisible (*dragWire);
        // Both ends start at this pin: false is the source end and true the destination end. One
        // stays here and the other follows the mouse.
        dragWire->setEnd (false, getCentreInWireParent());
        dragWire->setEnd (true, getCentreInWireParent());
        dragWire->updateEndPositions (false);
        // The wire goes behind its siblings so that it does not cover the pins getComponentAt()
        // has to find below.
        dragWire->toBack();
    }

    // The position is carried up to the wire parent's coordinates. An event at (12, 8) in a pin at
    // (100, 20) inside an entry at (0, 150) becomes (112, 178).
    auto m = e.getPosition() + getPosition();

    if (filterID.isValid())
        if (auto* parent = getParentComponent())
            m += parent->getPosition();

    auto* candidate = dynamic_cast<ConnectionNodule*> (p->getComponentAt (m));

    // Either test is enough to keep the candidate: the rack may allow the connection, or the wire
    // type itself may accept the pair.
    if (candidate != nullptr && ! canConnectTo (candidate) && ! dragWire->acceptsNodulePair (this, candidate))
        candidate = nullptr;

    setDropTarget (candidate);

    // Over a valid target the free end snaps to that pin's centre; otherwise it follows the mouse.
    const auto freeEnd = dropTarget != nullptr ? dropTarget->getCentreInWireParent() : m;
    dragWire->setEnd (! destinationSide, freeEnd);
    dragWire->updateEndPositions (false);
}

void ConnectionNodule::mouseUp (const juce::MouseEvent& e)
{
    if (dragWire != nullptr)
    {
        juce::Component::SafePointer<ConnectionNodule> self (this);

        if (auto* target = dropTarget.getComponent())
        {
            dragWire->connectNodules (this, target);

            if (auto* t = dropTarget.getComponent())
                t->clearHighlight();

            if (self != nullptr)
                dropTarget = nullptr;
        }
        else if (auto* p = getWireParent())
        {
            // A pin that would take the wire but for a loop through the rack's plug-ins
            // says why nothing was connected.
            auto m = e.getPosition() + getPosition();

            if (filterID.isValid())
                if (auto* parent = getParentComponent())
                    m += parent->getPosition();

            if (auto* refused = dynamic_cast<ConnectionNodule*> (p->getComponentAt (m)))
                if (wouldMakeLoopWith (refused))
                    BubbleController::showBubbleMessage (TRANS("This connection would make a feedback loop, so it can't be made"),
                                                         refused);
        }

        // A pin deleted while connecting has already dropped its wire in its destructor, so the
        // reset is limited to a pin that survived.
        if (self != nullptr)
            dragWire.reset();

        // A drag ends here, so releasing it does not also open a menu.
        return;
    }

    if (! isMidi && e.mouseWasClicked() && e.mods.isPopupMenu())
    {
        // Pins on track entries carry the ID of a rack instance and have no menu. What remains are
        // the rack's own pins, with an invalid ID, and the pins of plug-ins inside the rack.
        if (findRackFilterForID (rackType.edit, filterID) != nullptr)
            return;

        if (filterID.isInvalid())
            showRackTypeMenu();
        else if (destinationSide)
            showSidechainMenu();
    }
}

bool ConnectionNodule::hitTest (int x, int y)
{
    return hitArea.contains ((float) x, (float) y);
}

void ConnectionNodule::paintOverChildren (juce::Graphics& g)
{
    const bool active = isMouseOverOrDragging() || highlighted;

    if (active)
    {
        g.setColour (schemeColours.schemeTextColour);
        g.fillPath (hitArea);
    }

    // While the pin is active the filled hit area already covers the line and the rim, so empty
    // paths are passed for them.
    const bool showAnchor = ! active && filterID.isInvalid();

    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
        methods->drawRackConnector (g, showAnchor ? anchorLine : juce::Path(), showAnchor ? anchorLineOutline : juce::Path(),
                                    circle, active ? juce::Path() : circleOutline, isMidi, false, false);
}

juce::String ConnectionNodule::getTooltip()
{
    return (destinationSide ? TRANS("Input") : TRANS("Output")) + ": " + getName() + "$rackconnectionnode$";
}

//==============================================================================
void ConnectionNodule::showRackTypeMenu()
{
    // The rack's input pin receives signal in the track panels but sends it to the plug-ins
    // inside. So destinationSide true with isTrackPin true is an input, and so is false with
    // false.
    const bool isInput = destinationSide == isTrackPin;

    juce::PopupMenu m;
    m.addItem (1, isInput ? TRANS("Remove this input") : TRANS("Remove this output"));

    showMenuWithCallback (m, getOptionsAtButtonUnderMouse(), *this, [this, isInput] (int result)
    {
        if (result != 1)
            return;

        // Removing the pin rebuilds the editor, which deletes this pin.
        auto& rack = rackType;
        const int pin = pinIndex;
        rack.edit.restartUndoTransactionTimer();

        if (isInput)
            rack.removeInput (pin);
        else
            rack.removeOutput (pin);
    });
}

void ConnectionNodule::showSidechainMenu()
{
    auto& edit = rackType.edit;
    juce::Array<Track*> sources;

    for (auto* t : edit.getAllTracks (true))
    {
        // Sources are limited to audio tracks and folders that act as a submix; other track types
        // are left out of the menu.
        if (dynamic_cast<AudioTrack*> (t) != nullptr)
            sources.add (t);
        else if (auto* folder = dynamic_cast<FolderTrack*> (t); folder != nullptr && folder->isSubmixFolder())
            sources.add (t);
    }

    int numInputs = 0;

    for (auto* f : rackType.getFilters())
        if (f->itemID == filterID)
        {
            juce::StringArray ins;
            f->getChannelNames (&ins, nullptr);
            numInputs = ins.size();
        }

    juce::PopupMenu tracksMenu;

    for (int i = 0; i < sources.size(); ++i)
    {
        // The track and channels share one item number, 4 * k plus a bit mask: 1 is left, 2 right
        // and 3 both. Starting k at 1 keeps the numbers clear of 0, the result of a dismissed
        // menu.
        const int k = i + 1;
        juce::PopupMenu sub;
        sub.addItem (4 * k + 1, TRANS("Left"));
        sub.addItem (4 * k + 2, TRANS("Right"));

        if (pinIndex < numInputs)
            sub.addItem (4 * k + 3, TRANS("Left + Right"));

        tracksMenu.addSubMenu (sources.getUnchecked (i)->getName(), sub);
    }

    juce::PopupMenu top;
    top.addSubMenu (TRANS("Use this input as a side-chain from:"), tracksMenu);

    const int r = UIInteraction::showPopupMenu (top);
    // Undoes the packing above. Both channels of the third track is 4 * 3 + 3 = 15, so 15 >> 2 = 3
    // gives index 2 and 15 & 3 gives the mask 3.
    const int trackIndex = (r >> 2) - 1;

    if (r == 0 || ! juce::isPositiveAndBelow (trackIndex, sources.size()))
        return;

    const int bits = r & 3;
    // This is the index of the highest channel in the mask: left alone gives 0, while right alone
    // or both give 1.
    const int highest = bits == 0 ? -1 : (bits & 2) != 0 ? 1 : 0;
    edit.restartUndoTransactionTimer();
    rackType.addSidechainFromTrack (*sources.getUnchecked (trackIndex), bits, highest, filterID, pinIndex);
}

} // namespace RackEditorClasses
