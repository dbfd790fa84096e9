// The rack editor's I/O panels: the rack instances on tracks as entries with channel
// pins and level bars, wired to the rack's own pins.

#include "RackEditor.h"

#include "../../ColourScheme.h"
#include "../../QuorvelleLookAndFeelMethods.h"
#include "../../edit/TrackViewHelpers.h"
#include "../../widgets/FloatingParameterControl.h"
#include "../../widgets/MenuHelpers.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

namespace RackEditorClasses
{

//==============================================================================
TrackTreeWatcher::TrackTreeWatcher (RackInputOutputEditor& o, RackFilterType& r)
    : owner (o), editTree (r.edit.state)
{
    // The listener is registered on this ValueTree member rather than on the shared data behind
    // it, so the member has to live as long as the watcher. Listening at the edit's root also
    // delivers changes from deeper down, which is why the callbacks filter by type.
    editTree.addListener (this);
}

TrackTreeWatcher::~TrackTreeWatcher()
{
    editTree.removeListener (this);
}

bool TrackTreeWatcher::isTrackTree (const juce::ValueTree& v)
{
    return v.hasType (ModelIds::TRACK) || v.hasType (ModelIds::FOLDERTRACK) || v.hasType (ModelIds::AUTOMATIONTRACK)
            || v.hasType (ModelIds::MARKERTRACK) || v.hasType (ModelIds::TEMPOTRACK);
}

// A FILTER child counts when it sits directly in a track or in the master list, since those are
// the lists findInstances() searches. A FILTER under another parent is ignored and causes no
// rebuild.
bool TrackTreeWatcher::isTrackTreeChange (const juce::ValueTree& parent, const juce::ValueTree& child)
{
    return isTrackTree (child)
            || (child.hasType (ModelIds::FILTER) && (isTrackTree (parent) || parent.hasType (ModelIds::MASTERFILTERS)));
}

// The four routing properties decide which rack pin a wire ends on, so a change to one of them
// needs new wires even though no track or filter came or went.
void TrackTreeWatcher::valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier& p)
{
    if (v.hasType (ModelIds::FILTER)
         && (p == ModelIds::leftTo || p == ModelIds::rightTo || p == ModelIds::leftFrom || p == ModelIds::rightFrom))
    {
        wiringChanged = true;
        triggerAsyncUpdate();
    }
}

void TrackTreeWatcher::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (isTrackTreeChange (parent, child))
    {
        // The flag records what happened and the rebuild waits for the message loop. Several
        // changes in a row, such as a pasted group of tracks, collapse into one callback, and the
        // tree is no longer in mid-change when it is read.
        tracksChanged = true;
        triggerAsyncUpdate();
    }
}

void TrackTreeWatcher::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    // A removed child no longer knows its parent, but the callback still passes both, so the test
    // for additions works here unchanged.
    valueTreeChildAdded (parent, child);
}

void TrackTreeWatcher::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    // The order of entries follows the order of tracks and of the filters on them, so a reorder at
    // the top level, inside a folder or within a track moves entries.
    if (parent == editTree || isTrackTree (parent))
    {
        tracksChanged = true;
        triggerAsyncUpdate();
    }
}

void TrackTreeWatcher::handleAsyncUpdate()
{
    if (tracksChanged)
    {
        // The flag is cleared before the rebuild, so a change that arrives during
        // updateComponents() sets it again and is not lost.
        tracksChanged = false;
        owner.updateComponents();
    }

    if (wiringChanged)
    {
        wiringChanged = false;
        owner.updateComponents();
    }
}

//==============================================================================
TrackInputOutputComp::InputOutputComponent::InputOutputComponent (RackFilterType& r, SelectionManager& sm,
                                                                   ProjectItemID id, bool output)
    : rackType (r), selectionManager (sm), instanceID (id), outputSide (output)
{
    selectionManager.addChangeListener (this);

    // The instance is looked up by ID. If none is found, the pointers keep their defaults and
    // getBarsArea() returns an empty area once it sees a null parameter.
    if (auto* found = findRackFilterForID (rackType.edit, instanceID))
    {
        selected = selectionManager.isSelected (found);
        found->addSelectableListener (this);
        // The side picks the pair of level parameters: an entry in the outputs panel controls the
        // instance's output levels, one in the inputs panel its input levels.
        leftParam = outputSide ? found->leftOutParam : found->leftInParam;
        rightParam = outputSide ? found->rightOutParam : found->rightInParam;
        instance = found;
        levelsLinked = outputSide ? found->outputsLinked : found->inputsLinked;
    }
}

TrackInputOutputComp::InputOutputComponent::~InputOutputComponent()
{
    selectionManager.removeChangeListener (this);

    // selectableObjectDeleted() clears the pointer when the instance goes first, so this call is
    // made just for an instance that still exists.
    if (instance != nullptr)
        instance->removeSelectableListener (this);
}

void TrackInputOutputComp::InputOutputComponent::resized()
{
    // The shape keeps a one pixel margin for its outline. An input box of 100 by 40 gives w = 98
    // and h = 38, with corners at (1, 1), (94, 1), (94, 39) and (1, 39) and a tip at (99, 20)
    // pointing to the pins. An output box has a notch at (6, 20) instead.
    const float w = (float) std::max (getWidth() - 2, 0), h = (float) std::max (getHeight() - 2, 0);
    body.clear();

    if (! outputSide)
    {
        body.startNewSubPath (1.0f, 1.0f);
        body.lineTo (w - 4.0f, 1.0f);
        body.lineTo (w + 1.0f, 0.5f * h + 1.0f);
        body.lineTo (w - 4.0f, h + 1.0f);
        body.lineTo (1.0f, h + 1.0f);
    }
    else
    {
        body.startNewSubPath (1.0f, 1.0f);
        body.lineTo (w + 1.0f, 1.0f);
        body.lineTo (w + 1.0f, h + 1.0f);
        body.lineTo (1.0f, h + 1.0f);
        body.lineTo (6.0f, 0.5f * h + 1.0f);
    }

    body.closeSubPath();
    outline.clear();
    juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath (outline, body);
}

juce::Rectangle<int> TrackInputOutputComp::InputOutputComponent::getBarsArea() const
{
    const int w = getWidth(), h = getHeight();

    // An empty area means no bars: paint() then gives the label the full height and mouseDown()
    // treats a click as a selection.
    if (h < 36 || leftParam == nullptr || rightParam == nullptr)
        return {};

    // The bars take the lower 40 percent less a 3 pixel margin. For an output box of 60 by 36, y0
    // = floor(21.6) = 21 and bottom = 33, so the area is x 9, y 21, 46 wide and 12 high. The
    // larger x0 on the output side clears the notch.
    const int y0 = (int) std::floor (h - std::min (0.4 * h, (double) h));
    const int bottom = (int) std::ceil (h - 3.0);
    const int x0 = outputSide ? 9 : 5;
    return { x0, y0, std::max (w - 14, 0), std::max (bottom - y0, 0) };
}

void TrackInputOutputComp::InputOutputComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    Track* track = instance != nullptr ? rackType.edit.getTrackContainingFilter (instance) : nullptr;
    const auto trackColour = track != nullptr ? TrackViewHelpers::getTrackColour (*track) : schemeColours.defaultTrackColour;
    const auto tint = trackColour.withAlpha ((juce::uint8) 40);

    g.setColour (schemeColours.background.isTransparent() ? tint : schemeColours.background.overlaidWith (tint));
    g.fillPath (body);

    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
    {
        methods->drawPluginBlock (g, { 0.0f, 0.0f, (float) w, (float) h }, body, outline, schemeColours.light, false);

        if (const auto bars = getBarsArea(); ! bars.isEmpty())
        {
            const int upper = std::min (bars.getHeight() / 2, bars.getHeight());
            // Maps the current value to its share of the parameter's range. A range of zero length
            // gives 0 rather than a division by zero.
            const auto proportion = [] (AutomatableParameter& p)
            {
                const auto r = p.getValueRange();
                return r.getLength() > 0.0f ? (p.getCurrentValue() - r.getStart()) / r.getLength() : 0.0f;
            };

            auto upperBar = bars.withHeight (upper), lowerBar = bars.withTrimmedTop (upper);
            methods->drawInputLevel (g, upperBar, proportion (*leftParam));
            // With linked levels the left parameter drives both channels, so the lower bar repeats
            // it. mouseDown() makes the same choice, which keeps the bar and the control it opens
            // in step.
            methods->drawInputLevel (g, lowerBar, proportion (levelsLinked ? *leftParam : *rightParam));
        }
    }

    if (h >= 16)
    {
        // The label must end where the bars begin, so this repeats the 40 percent split of
        // getBarsArea(). A height of 50 with bars leaves 30, and 22 after the margins.
        const float textBottom = getBarsArea().isEmpty() ? (float) h : (float) h - std::min (0.4f * h, (float) h);
        const juce::Rectangle<int> area (4, 4, (int) std::ceil (std::max (w - 8.0f, 0.0f)),
                                         (int) std::ceil (std::max (textBottom - 8.0f, 0.0f)));
        g.setColour (schemeColours.schemeTextColour);
        g.setFont (12.0f);
        // An instance with no containing track is labelled as being on the master, which matches
        // findInstances() searching the master list after the tracks.
        g.drawFittedText (track != nullptr ? track->getName() : "(" + TRANS("Master") + ")", area,
                          juce::Justification::centred, 6);
    }
}

void TrackInputOutputComp::InputOutputComponent::paintOverChildren (juce::Graphics& g)
{
    auto* content = findParentComponentOfClass<RackEditorContentComp>();

    if (instance != nullptr && content != nullptr && content->selectionManager.isSelected (instance))
    {
        g.setColour (schemeColours.red);
        g.strokePath (body, juce::PathStrokeType (2.0f));
    }
}

void TrackInputOutputComp::InputOutputComponent::mouseDown (const juce::MouseEvent& e)
{
    const auto bars = getBarsArea();

    if (getHeight() > 35 && ! bars.isEmpty() && bars.contains (e.getPosition()))
    {
        // The split is computed as in paint(), so the half that was clicked is the bar drawn
        // there. A bar area 13 high gives 6 rows to the upper bar and 7 to the lower.
        const bool upper = e.y < bars.getY() + std::min (bars.getHeight() / 2, bars.getHeight());
        auto param = upper || levelsLinked ? leftParam : rightParam;

        if (param != nullptr)
            if (auto* top = getTopLevelComponent())
                (new FloatingParameterControl (*param))->showFor (e, *top);

        return;
    }

    if (instance != nullptr)
        if (auto* content = findParentComponentOfClass<RackEditorContentComp>())
            content->selectionManager.select (instance, false);
}

void TrackInputOutputComp::InputOutputComponent::selectableObjectChanged (Selectable*)
{
    // The link state is a cached copy that paint() and mouseDown() read, so it has to be refreshed
    // whenever the instance reports a change.
    if (instance != nullptr)
        levelsLinked = outputSide ? instance->outputsLinked : instance->inputsLinked;

    repaint();
}

void TrackInputOutputComp::InputOutputComponent::selectableObjectDeleted (Selectable*)
{
    // The component can outlive its instance until the panel is rebuilt. With these pointers
    // cleared, painting falls back to the default colour without bars, and clicks do nothing.
    instance = nullptr;
    leftParam = nullptr;
    rightParam = nullptr;
    repaint();
}

void TrackInputOutputComp::InputOutputComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The selection manager reports each selection change to all entries, so comparing with the
    // stored state limits the repaint to entries whose own state flipped.
    const bool now = instance != nullptr && selectionManager.isSelected (instance);

    if (now != selected)
    {
        selected = now;
        repaint();
    }
}

//==============================================================================
TrackInputOutputComp::TrackInputOutputComp (RackFilter& r, SelectionManager& sm, bool panelIsInputs, float position)
    : rackType (*r.getRackType()), instanceID (r.itemID), outputSide (! panelIsInputs), relativePosition (position),
      box (*r.getRackType(), sm, r.itemID, ! panelIsInputs)
{
    const juce::StringArray names { TRANS("Left"), TRANS("Right") };
    sizeStep = 4 + 6 * (names.size() - 2);
    addAndMakeVisible (box);

    for (int i = 0; i < names.size(); ++i)
        addAndMakeVisible (pins.add (new ConnectionNodule (instanceID, rackType, schemeColours.rackEditorAudioConnector,
                                                           names[i], i, outputSide, false, true)));

    // There is no parent yet, so this first layout uses the display's size. updateComponents()
    // calls parentSizeChanged() again once the entry has been added to the panel.
    parentSizeChanged();
}

TrackInputOutputComp::~TrackInputOutputComp()
{
    for (int i = pins.size(); --i >= 0;)
        pins.remove (i);
}

// The entry counts as hit just where a visible child is hit, so clicks in the gaps around the box
// and pins pass through to what lies behind, such as the wires.
bool TrackInputOutputComp::hitTest (int x, int y)
{
    for (int i = getNumChildComponents(); --i >= 0;)
    {
        auto* c = getChildComponent (i);

        if (c->isVisible() && c->getBounds().contains (x, y) && c->hitTest (x - c->getX(), y - c->getY()))
            return true;
    }

    return false;
}

void TrackInputOutputComp::parentSizeChanged()
{
    juce::Rectangle<int> area;

    if (auto* p = getParentComponent())
        area = p->getLocalBounds();
    else
        area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr
                 ? juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea
                 : juce::Rectangle<int> (0, 0, 1024, 768);

    const int pw = area.getWidth(), ph = area.getHeight();
    const int h = juce::jlimit (2 * sizeStep + 2, 2 * sizeStep + 60, ph / 4);
    // Panels narrower than 80 give a fixed width of 40, so entries stay usable. Wider ones give
    // half the panel up to 200: a panel of 300 gives 150, one of 500 gives 200.
    const int w = pw < 80 ? 40 : std::min (pw / 2, 200);
    const int left = outputSide ? pw - w : 0;
    const int top = juce::roundToInt ((ph - getHeight()) * relativePosition);
    setBounds (left, top, w, h);
}

void TrackInputOutputComp::resized()
{
    const int w = getWidth(), h = getHeight(), r = ConnectionNodule::radius;
    const int bh = std::max (juce::roundToInt (0.7 * h), h - 4 * sizeStep);
    const int bw = std::max (w, 30) - 6;
    // The 3 pixel shift pushes the box against the panel's outer edge and leaves the spare 6
    // pixels on the pin side. With w = 150, bw is 144 and bx is 0 for inputs or 6 for outputs.
    const int bx = (w - bw) / 2 + (outputSide ? 3 : -3);
    box.setBounds (bx, (h - bh) / 2, bw, bh);

    const int n = pins.size();

    for (int i = n; --i >= 0;)
    {
        auto* p = pins.getUnchecked (i);
        // Pins that receive signal sit on the left and pins that send it on the right, so in both
        // panels they face the rack's own pins.
        const int cx = p->destinationSide ? r + 5 : w - r - 5;
        const int cy = r + juce::roundToInt ((i + 1) / (double) (n + 1) * (h - 2 * r));
        p->setCentreAndAnchor (cx, cy, { w / 2, h / 2 });
    }
}

//==============================================================================
RackInputOutputEditor::RackInputOutputEditor (RackFilterType& r, SelectionManager& sm, bool isInputs)
    : rackType (r), selectionManager (sm), inputs (isInputs)
{
    setOpaque (true);
    addAndMakeVisible (plusButton);
    plusButton.addListener (this);
    watcher = std::make_unique<TrackTreeWatcher> (*this, rackType);
    rackType.state.addListener (this);
}

RackInputOutputEditor::~RackInputOutputEditor()
{
    // The listener goes first, so nothing done while the children are torn down can queue another
    // update.
    rackType.state.removeListener (this);

    for (int i = wires.size(); --i >= 0;)      wires.remove (i);
    for (int i = rackPins.size(); --i >= 0;)   rackPins.remove (i);
    for (int i = entries.size(); --i >= 0;)    entries.remove (i);

    watcher.reset();
}

void RackInputOutputEditor::paint (juce::Graphics& g)
{
    const auto panel = schemeColours.containerBackground;
    const auto text = schemeColours.schemeTextColour.withAlpha ((juce::uint8) 10);
    g.fillAll (panel.isTransparent() ? text : panel.overlaidWith (text));
}

void RackInputOutputEditor::resized()
{
    const int a = std::min (getWidth(), 20), b = std::min (getHeight(), 20);
    plusButton.setBounds (inputs ? 0 : getWidth() - a, getHeight() - b, a, b);
    updateComponents();
}

void RackInputOutputEditor::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& p)
{
    // The panels show names, wiring and instances but no positions, so moves that change just x or
    // y need no rebuild.
    if (p != ModelIds::x && p != ModelIds::y)
        triggerAsyncUpdate();
}

void RackInputOutputEditor::handleAsyncUpdate()
{
    // A hidden panel skips this rebuild. resized() and the track watcher call updateComponents()
    // without the check.
    if (isShowing())
        updateComponents();
}

void RackInputOutputEditor::buttonClicked (juce::Button* b)
{
    if (b == &plusButton)
        showMenu();
}

// The order of the result, tracks first and the master list last, sets the index of each entry and
// of its pair of wires in updateComponents().
juce::Array<RackFilter*> RackInputOutputEditor::findInstances() const
{
    juce::Array<RackFilter*> result;
    const auto consider = [&] (AudioFilterList* list)
    {
        if (list != nullptr)
            for (auto* f : list->getFilters())
                if (auto* r = dynamic_cast<RackFilter*> (f); r != nullptr && r->getRackType() == &rackType)
                    result.addIfNotAlreadyThere (r);
    };

    for (auto* t : rackType.edit.getAllTracks (true))
        consider (t->getFilterList());

    consider (rackType.edit.getMasterFilterList());
    return result;
}

void RackInputOutputEditor::updateComponents()
{
    const auto names = inputs ? rackType.getInputNames() : rackType.getOutputNames();
    const int n = names.size();
    const auto instances = findInstances();
    const int m = instances.size();
    const int w = getWidth(), h = getHeight();

    // Wires: two slots per instance, left channel then right.
    while (wires.size() > 2 * m)
        wires.removeLast();

    while (wires.size() < 2 * m)
        wires.add (nullptr);

    for (int j = 0; j < m; ++j)
    {
        for (int c = 0; c < 2; ++c)
        {
            // Slot numbers are fixed by instance and channel: the right channel of the second
            // instance is 2 * 1 + 1 = 3. An unconnected channel keeps a null slot, so the later
            // ones do not shift.
            const int s = 2 * j + c;
            const auto p = inputs ? (c == 0 ? ModelIds::leftTo : ModelIds::rightTo)
                                  : (c == 0 ? ModelIds::leftFrom : ModelIds::rightFrom);
            const int v = getTrackPinProperty (*instances.getUnchecked (j), p);

            // A value outside the rack's pin list, including the -1 for no value, means there is
            // nothing to draw a wire to. Passing true to set() deletes the wire that was there.
            if (v < 0 || v >= n)
            {
                wires.set (s, nullptr, true);
                continue;
            }

            auto* wire = wires[s];

            // After instances are added, removed or reordered, a slot may hold a wire for another
            // instance. Such a wire is replaced, while a matching one is kept.
            if (wire == nullptr || wire->instanceID != instances.getUnchecked (j)->itemID || wire->property != p)
            {
                wire = new TrackConnectorComp (*instances.getUnchecked (j)->getRackType(), instances.getUnchecked (j)->itemID, p);
                wires.set (s, wire, true);
            }

            addAndMakeVisible (wire);
        }
    }

    // The rack's pins along the edge next to the canvas.
    while (rackPins.size() > n)
        rackPins.removeLast();

    for (int i = 0; i < n; ++i)
    {
        auto* pin = rackPins[i];

        if (pin != nullptr)
        {
            pin->setName (names[i]);
        }
        else
        {
            pin = rackPins.add (new ConnectionNodule ({}, rackType, i == 0 ? schemeColours.rackEditorMidiConnector
                                                                           : schemeColours.rackEditorAudioConnector,
                                                      names[i], i, inputs, i == 0, true));

            // Tracks carry audio only: the MIDI pin is kept but never shown.
            if (i > 0)
                addAndMakeVisible (pin);
        }

        // The hidden MIDI pin still takes up a place. With three names and a height of 400 the
        // pins fall at 100, 200 and 300, and the first of these stays empty.
        const int y = h * (i + 1) / (n + 1);

        if (inputs)
            pin->setCentreAndAnchor (w - 20, y, { w + 2, y });
        else
            pin->setCentreAndAnchor (20, y, { -2, y });
    }

    // Entries.
    while (entries.size() > m)
        entries.removeLast();

    // Entries are spread evenly with a gap at both ends: two instances get the positions 1/3 and
    // 2/3.
    const float step = 1.0f / (float) (m + 1);

    for (int j = 0; j < m; ++j)
    {
        auto* instance = instances.getUnchecked (j);
        const float position = (float) (j + 1) * step;
        auto* entry = entries[j];

        if (entry != nullptr && entry->instanceID == instance->itemID)
        {
            // A kept entry still needs a new position, because the number of instances or its
            // place among them may have changed. It takes effect in parentSizeChanged() below.
            entry->relativePosition = position;
        }
        else
        {
            entry = new TrackInputOutputComp (*instance, selectionManager, inputs, position);

            if (j < entries.size())
                entries.set (j, entry, true);
            else
                entries.add (entry);
        }

        addAndMakeVisible (entry);
        entry->toFront (false);
    }

    // This runs last because entries take their bounds from the panel's size and the
    // relativePosition set above.
    for (int i = getNumChildComponents(); --i >= 0;)
        getChildComponent (i)->parentSizeChanged();
}

void RackInputOutputEditor::showMenu()
{
    const auto tracks = rackType.edit.getAllTracks (false);
    juce::PopupMenu trackMenu;

    // Item numbers start at 1 because a popup menu returns 0 when it is dismissed. The callback
    // subtracts 1 again, so a dismissal becomes -1 and fails the range check.
    for (int i = 0; i < tracks.size(); ++i)
        trackMenu.addItem (i + 1, juce::String (i + 1) + ". " + tracks.getUnchecked (i)->getName());

    juce::PopupMenu m;
    m.addSubMenu (TRANS("Add to track"), trackMenu);

    showMenuWithCallback (m, getOptionsAtButtonUnderMouse(), *this, [this, tracks] (int r)
    {
        if (! juce::isPositiveAndBelow (r - 1, tracks.size()))
            return;

        // The track may have gone while the menu was open.
        auto* track = tracks.getUnchecked (r - 1);

        if (! rackType.edit.getAllTracks (false).contains (track))
            return;

        if (auto* list = track->getFilterList())
        {
            rackType.edit.restartUndoTransactionTimer();
            list->insertFilter (RackFilter::create (rackType), 0);
        }
    });
}

} // namespace RackEditorClasses
